// The speak action: reads each notification's short text aloud with the chosen voice.
// DoNotify only hands the text over and returns: the channel is opened and the text spoken
// by the action's speech run, off the main thread (one run at a time per action, in the
// lane all speak actions share in UActionThreads). A text that comes while another still
// waits replaces it (the replaced ones are counted in the log), and each text interrupts the
// one being spoken, so of a burst only the last is heard in full. Speak actions share the
// one engine: a text that another action's voice or stop ended early is counted in the log
// as well. The run ends when nothing waits, at quit (UActionThreads::Shutdown) and with the
// action. Only the run calls into the engine, whose calls may never return (a sound output
// that stopped): the action and the quit never wait for it. A text the engine did not speak
// (no voice, no sound output, ...) is logged and shown in an alert with the reason, as the
// action's idle time finds it, with the count of texts whose run the full lane refused
// meanwhile; repeats merge with a count. An engine call that has not
// returned for a while is told once. Stream form after the name: voice creator, voice ID
// (four bytes each) and the voice-valid flag.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "notify/CAction.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/system/SpeechSynthesis.h"

// The speech calls of the speak actions' runs. The system's engine unless a stand-in is
// installed (tests, benchmarks). Called on the runs' threads, which may be left in a call
// that never returns; DisposeChannel also on the main thread, for a channel no run holds: it
// must not wait for the engine's work, and the channel's callback is not called after it.
class ISpeechEngine {
 public:
  virtual ~ISpeechEngine() = default;
  virtual OSErr NewChannel(VoiceSpec* voice, SpeechChannel* chan) = 0;
  virtual OSErr SetInfo(SpeechChannel chan, OSType selector, const void* info) = 0;
  virtual OSErr Speak(SpeechChannel chan, const void* text, unsigned long length) = 0;
  virtual OSErr Stop(SpeechChannel chan) = 0;
  virtual OSErr DisposeChannel(SpeechChannel chan) = 0;
};

class CSpeakAction : public CAction, public LPeriodical {
 public:
  CSpeakAction();
  // Copies name, voice and flag; the copy has no channel and is silent.
  CSpeakAction(const CSpeakAction& other);
  // Waits for nothing: a live run closes the channel when its engine call returns; else a
  // channel whose text may still sound is stopped and closed by a run, a silent one (or any,
  // once the program quits) closed at once.
  ~CSpeakAction() override;

  void SaveToStream(CByteStream* stream) override;
  void ReadStream(CByteStream* stream) override;
  CAction* Duplicate() override;
  // Constant time on the calling thread: copies the text for the speech run and returns.
  void DoNotify(const char* shortText, const char* longText, UInt8 severity,
                CPluginClient* client) override;
  UInt32 GetType() const override { return kActionType_Speak; }
  void SpendTime(const EventRecord& event) override;

  const VoiceSpec& GetVoice() const { return mVoice; }
  // Marks the voice valid, closes the channel and ends speaking in progress.
  void SetVoice(const VoiceSpec& voice);
  bool IsVoiceValid() const { return mVoiceValid != 0; }
  void SetVoiceValid(bool valid);
  // True from a notification until its text is consumed (or its speaking failed).
  bool IsSpeaking() const;
  bool HasChannel() const;
  // The last text handed over; emptied when speaking it failed.
  const std::string& GetText() const { return mText; }
  // True while the action's speech run lives.
  bool IsRunning() const;

  void FinishUsingText();
  // The channel is closed as the action's is when it goes, or by the run before its next
  // text; the next notification opens a new one.
  void DisposeChannel();

  // Installs the engine the runs use (null: the system's) and returns the one it replaces.
  // Channels keep the engine that opened them.
  static ISpeechEngine* InstallSpeechEngine(ISpeechEngine* engine);

  static bool HasSpeechManager();
  // An installed voice whose name equals name exactly (case and marks count).
  static bool NameToVoice(const unsigned char* name, VoiceSpec& voice);
  // Speaks the named voice's sample sentence on a channel of its own, on an action thread;
  // false when the voice could not be used. failed (may be empty) runs on the main thread
  // when the engine refused the sample.
  static bool TestVoice(const unsigned char* name, std::function<void()> failed = {});
  // refCon is the action's speech queue.
  static void TextDoneCallback(SpeechChannel channel, long refCon, const void** nextBuffer,
                               unsigned long* byteLength, long* controlFlags);

  struct SSpeechQueue;

 private:
  struct SRunTicket;

  // The lanes of the voice samples and of the actions' speech runs (no action's ID is 0 or
  // beyond 2^63). The actions share one lane: there is one engine, and an engine that stops
  // answering then holds a bounded number of runs, however often actions are replaced.
  static constexpr UInt64 kVoiceSampleLane = UInt64(1) << 63;
  static constexpr UInt64 kSpeechLane = kVoiceSampleLane | 1;

  void PublishVoice();
  // Logs and alerts the texts the engine did not speak (with those whose run was refused):
  // the first at once, later ones together at most as often as the reporter tells a
  // failure again (at once when now is set).
  void TellFailures(bool now);
  // Closes the channel without waiting on the engine (see the destructor).
  void ReleaseChannel();
  // Starts the speech run, the queue being marked running; false when the run was refused
  // (the quit, an overloaded lane), which leaves the queue not running.
  bool StartRun();
  static void RunSpeech(const std::shared_ptr<SSpeechQueue>& queue);
  static OSErr SpeakSample(VoiceSpec voice, std::string sample);

  VoiceSpec mVoice{0, 0};
  std::string mText;
  UInt8 mVoiceValid = 0;
  UInt64 mFailuresUntold = 0;
  UInt64 mRunsDropped = 0;  // texts whose run the full lane refused, told with a failure
  OSErr mLastFailure = noErr;
  std::chrono::steady_clock::time_point mNextFailureTell{};
  // Shared with the speech run, which may outlive a call but not the action.
  std::shared_ptr<SSpeechQueue> mQueue;

  static SpeechTextDoneUPP sTextDoneProcPtr;
  static UInt8 sSpeechState;
};
