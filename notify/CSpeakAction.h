// The speak action: reads each notification's short text aloud with the chosen voice.
// Speaking is asynchronous; a new notification interrupts the text still being spoken.
// Stream form after the name: voice creator, voice ID (four bytes each) and the
// voice-valid flag.
#pragma once

#include <atomic>
#include <string>

#include "notify/CAction.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/system/SpeechSynthesis.h"

class CSpeakAction : public CAction, public LPeriodical {
 public:
  CSpeakAction();
  // Copies name, voice and flag; the copy has no channel and is silent.
  CSpeakAction(const CSpeakAction& other);
  ~CSpeakAction() override;

  void SaveToStream(CByteStream* stream) override;
  void ReadStream(CByteStream* stream) override;
  CAction* Duplicate() override;
  void DoNotify(const char* shortText, const char* longText, UInt8 severity,
                CPluginClient* client) override;
  UInt32 GetType() const override { return kActionType_Speak; }
  void SpendTime(const EventRecord& event) override;

  const VoiceSpec& GetVoice() const { return mVoice; }
  // Marks the voice valid, closes the channel and ends speaking in progress.
  void SetVoice(const VoiceSpec& voice);
  bool IsVoiceValid() const { return mVoiceValid != 0; }
  void SetVoiceValid(bool valid) { mVoiceValid = valid ? 1 : 0; }
  bool IsSpeaking() const { return mSpeaking.load(); }
  bool HasChannel() const { return mChannel != nullptr; }
  const std::string& GetText() const { return mText; }

  void FinishUsingText();
  void DisposeChannel();

  static bool HasSpeechManager();
  // An installed voice whose name equals name exactly (case and marks count).
  static bool NameToVoice(const unsigned char* name, VoiceSpec& voice);
  // Speaks the named voice's sample sentence on a channel of its own; false when the
  // voice or the speech engine could not be used.
  static bool TestVoice(const unsigned char* name);
  static void TextDoneCallback(SpeechChannel channel, long refCon, const void** nextBuffer,
                               unsigned long* byteLength, long* controlFlags);

 private:
  VoiceSpec mVoice{0, 0};
  SpeechChannel mChannel = nullptr;
  std::string mText;
  // Cleared by the text-done callback on the speech engine's thread.
  std::atomic<bool> mSpeaking{false};
  UInt8 mVoiceValid = 0;

  static SpeechTextDoneUPP sTextDoneProcPtr;
  static UInt8 sSpeechState;
};
