#include "notify/CSpeakAction.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include <log4cpp/Category.hh>

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UReporter.h"
#include "notify/UActionThreads.h"
#include "packets/BigEndian.h"
#include "platform/powerplant/LException.h"
#include "platform/toolbox/Gestalt.h"
#include "platform/toolbox/TextUtils.h"

namespace {

log4cpp::Category& SpeakActionLog() { return log4cpp::Category::getInstance("CSpeakAction"); }

void ThrowIfError(OSErr err) {
  if (err != noErr) {
    ThrowCode_(err);
  }
}

// The count of texts replaced before their turn is told at most this often (the rest when
// the action goes or the program quits), so a flood of notifications writes a line now and
// then.
constexpr auto kReplacedTellInterval = std::chrono::seconds(10);

void TellReplaced(const std::string& name, UInt64 replaced) {
  SpeakActionLog().info("speak action \"%s\": %llu notifications not spoken (newer ones came before their turn)",
                        name.c_str(), static_cast<unsigned long long>(replaced));
}

void TellCut(const std::string& name, UInt64 cut) {
  SpeakActionLog().info(
      "speak action \"%s\": %llu notifications not spoken in full (another speak action took the speech engine)",
      name.c_str(), static_cast<unsigned long long>(cut));
}

void TellNotSpoken(const std::string& name, UInt64 replaced, UInt64 cut) {
  if (replaced != 0) TellReplaced(name, replaced);
  if (cut != 0) TellCut(name, cut);
}

// An engine call that has not returned after this long is told as a stalled engine.
constexpr auto kStallTellAfter = std::chrono::seconds(5);

// Why the engine did not speak, in words.
std::string SpeechFailureReason(OSErr err) {
  switch (err) {
    case speechOutputFailed:
      return "the sound output could not be used";
    case noSynthFound:
      return "no voice is chosen";
    case synthOpenFailed:
      return "the speech engine could not be started";
    case synthNotReady:
      return "the speech engine is not ready";
    case voiceNotFound:
      return "the voice is not installed";
    case incompatibleVoice:
      return "the voice cannot be used";
    case badInputText:
      return "the text cannot be spoken";
    default:
      return "the speech engine failed, code " + std::to_string(err);
  }
}

// The engine calls in progress on every run, by when they began: a call that never returns
// (a sound output that stopped) is told to the user once, however many runs wait behind it.
struct SEngineCalls {
  std::mutex mutex;
  std::multiset<std::chrono::steady_clock::time_point> since;
};

SEngineCalls& EngineCalls() {
  static auto* const sCalls = new SEngineCalls;  // never destroyed: a run may be left in a call
  return *sCalls;
}

// Held around a call into the engine that may never return.
class StEngineCall {
 public:
  StEngineCall() {
    std::lock_guard<std::mutex> lock(EngineCalls().mutex);
    mEntry = EngineCalls().since.insert(std::chrono::steady_clock::now());
  }
  ~StEngineCall() {
    std::lock_guard<std::mutex> lock(EngineCalls().mutex);
    EngineCalls().since.erase(mEntry);
  }
  StEngineCall(const StEngineCall&) = delete;
  StEngineCall& operator=(const StEngineCall&) = delete;

 private:
  UActionThreads::StUnboundedCall mUnbounded;
  std::multiset<std::chrono::steady_clock::time_point>::iterator mEntry;
};

// Main thread: tells once that the engine has not answered for kStallTellAfter, and again
// only after it has answered. True while a call is in progress that may yet be told.
bool TellStalledEngine() {
  static bool sTold = false;
  std::optional<std::chrono::steady_clock::duration> longest;
  {
    std::lock_guard<std::mutex> lock(EngineCalls().mutex);
    if (!EngineCalls().since.empty())
      longest = std::chrono::steady_clock::now() - *EngineCalls().since.begin();
  }
  if (!longest || *longest < kStallTellAfter) {
    sTold = false;
    return longest.has_value();
  }
  if (sTold) return false;
  sTold = true;
  const std::string text =
      "The speech engine has not answered for " +
      std::to_string(std::chrono::duration_cast<std::chrono::seconds>(*longest).count()) +
      " seconds; the sound output may have stopped. Speak actions say nothing until it answers.";
  SpeakActionLog().error(text);
  UReporter::Error(text, "speech engine", "stalled");
  return false;
}

class CSystemSpeechEngine : public ISpeechEngine {
 public:
  OSErr NewChannel(VoiceSpec* voice, SpeechChannel* chan) override { return NewSpeechChannel(voice, chan); }
  OSErr SetInfo(SpeechChannel chan, OSType selector, const void* info) override {
    return SetSpeechInfo(chan, selector, info);
  }
  OSErr Speak(SpeechChannel chan, const void* text, unsigned long length) override {
    return SpeakText(chan, text, length);
  }
  OSErr Stop(SpeechChannel chan) override { return StopSpeech(chan); }
  OSErr DisposeChannel(SpeechChannel chan) override { return DisposeSpeechChannel(chan); }
};

std::atomic<ISpeechEngine*> gInstalledEngine{nullptr};

ISpeechEngine& CurrentEngine() {
  // Never destroyed: a channel closed while statics go still finds its engine.
  static auto* const sSystem = new CSystemSpeechEngine;
  ISpeechEngine* installed = gInstalledEngine.load();
  return installed != nullptr ? *installed : *sSystem;
}

}  // namespace

// What the action shares with its speech run. The mutex guards everything but the two
// flags; engine calls are made without it (the engine calls TextDoneCallback holding its
// own lock, and the callback takes this one). Only the run calls into the engine, apart from
// DisposeChannel, which waits for nothing the engine does.
struct CSpeakAction::SSpeechQueue {
  std::mutex mutex;
  std::optional<std::string> next;
  UInt64 replaced = 0;  // texts replaced while waiting, not yet told
  UInt64 cut = 0;       // texts another channel ended in the engine, not yet told
  std::chrono::steady_clock::time_point lastTold{};  // the first count is told at once
  bool running = false;  // a run is started and has not ended
  bool taking = false;   // the run is handing a text to the engine
  bool endWhileTaking = false;
  bool ownerGone = false;
  bool reopen = false;  // the channel is to be closed before the next text
  VoiceSpec voice{0, 0};
  bool voiceValid = false;
  std::string name;
  SpeechChannel channel = nullptr;
  ISpeechEngine* channelEngine = nullptr;  // the engine that opened the channel
  bool channelUsed = false;
  std::string spoken;  // the text the engine reads; only the run touches it

  UInt64 failures = 0;    // texts the engine did not speak, not yet taken by the action
  OSErr failure = noErr;  // why the last of them was not spoken

  std::atomic<bool> speaking{false};
  std::atomic<bool> failed{false};  // the last text could not be spoken

  ~SSpeechQueue() { DropChannel(); }

  // On the run's thread: stops and closes the channel, if any. Stopping may wait on the
  // engine for ever. Not while holding the mutex.
  void CloseChannel() {
    ISpeechEngine* engine = nullptr;
    const SpeechChannel closing = TakeChannel(engine);
    if (closing != nullptr) {
      StEngineCall call;
      engine->Stop(closing);
      engine->DisposeChannel(closing);
    }
  }

  // On any thread: closes the channel, if any, without stopping what it says. Its callback
  // is not called after. Not while holding the mutex.
  void DropChannel() {
    ISpeechEngine* engine = nullptr;
    const SpeechChannel closing = TakeChannel(engine);
    if (closing != nullptr) {
      engine->DisposeChannel(closing);
    }
  }

 private:
  SpeechChannel TakeChannel(ISpeechEngine*& engine) {
    std::lock_guard<std::mutex> lock(mutex);
    engine = std::exchange(channelEngine, nullptr);
    channelUsed = false;
    return std::exchange(channel, nullptr);
  }
};

// Held by a run's work until the work has run or been dropped; a run that never began
// leaves the queue as a run that ended. Its end may come under the action threads' lock,
// so nothing that holds the queue's mutex may take that lock.
struct CSpeakAction::SRunTicket {
  explicit SRunTicket(std::shared_ptr<SSpeechQueue> q) : queue(std::move(q)) {}
  ~SRunTicket() {
    if (began) return;
    std::lock_guard<std::mutex> lock(queue->mutex);
    queue->running = false;
    queue->next.reset();
    queue->speaking.store(false);
  }
  SRunTicket(const SRunTicket&) = delete;
  SRunTicket& operator=(const SRunTicket&) = delete;

  std::shared_ptr<SSpeechQueue> queue;
  bool began = false;
};

SpeechTextDoneUPP CSpeakAction::sTextDoneProcPtr = NewSpeechTextDoneUPP(CSpeakAction::TextDoneCallback);
UInt8 CSpeakAction::sSpeechState = 2;

CSpeakAction::CSpeakAction() : mQueue(std::make_shared<SSpeechQueue>()) {}

CSpeakAction::CSpeakAction(const CSpeakAction& other)
    : CAction(other),
      LPeriodical(),
      mVoice(other.mVoice),
      mVoiceValid(other.mVoiceValid),
      mQueue(std::make_shared<SSpeechQueue>()) {
  PublishVoice();
}

CSpeakAction::~CSpeakAction() {
  // Told before the action goes; an alert shown now gives no idle time to it.
  StopIdling();
  TellFailures(true);
  SSpeechQueue& q = *mQueue;
  UInt64 replaced = 0;
  UInt64 cut = 0;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.ownerGone = true;
    q.next.reset();
    // A live run, however long its engine call lasts, closes the channel and tells its
    // counts when the call returns: it shares the queue, not the action.
    if (q.running) {
      return;
    }
    replaced = std::exchange(q.replaced, 0);
    cut = std::exchange(q.cut, 0);
  }
  TellNotSpoken(GetName(), replaced, cut);
  ReleaseChannel();
}

void CSpeakAction::ReleaseChannel() {
  SSpeechQueue& q = *mQueue;
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.channel == nullptr) {
      return;
    }
    // Closed before the run's next text (at its end, when the action has gone).
    q.reopen = true;
    if (q.running) {
      return;
    }
    // A channel still sounding is stopped first, which may wait on the engine: a run does
    // it. No run lives, and only this thread starts one.
    start = q.running = q.speaking.load();
  }
  if (start && StartRun()) {
    return;
  }
  // Silent, or no run may start (the quit): closed at once, without a stop.
  q.DropChannel();
}

bool CSpeakAction::StartRun() {
  {
    std::lock_guard<std::mutex> lock(mQueue->mutex);
    mQueue->name = GetName();
  }
  // A run dropped before it began (the quit drops the waiting ones) ends through its ticket.
  auto ticket = std::make_shared<SRunTicket>(mQueue);
  return !UActionThreads::IsStopping() && UActionThreads::Start(kSpeechLane, "speak actions",
                                                                [ticket] {
                                                                  ticket->began = true;
                                                                  RunSpeech(ticket->queue);
                                                                },
                                                                {});
}

ISpeechEngine* CSpeakAction::InstallSpeechEngine(ISpeechEngine* engine) { return gInstalledEngine.exchange(engine); }

void CSpeakAction::PublishVoice() {
  std::lock_guard<std::mutex> lock(mQueue->mutex);
  mQueue->voice = mVoice;
  mQueue->voiceValid = mVoiceValid != 0;
}

void CSpeakAction::SaveToStream(CByteStream* stream) {
  CAction::SaveToStream(stream);
  UInt8 bytes[9];
  BigEndian::Store32(bytes, mVoice.creator);
  BigEndian::Store32(bytes + 4, mVoice.id);
  bytes[8] = mVoiceValid;
  stream->WriteBytes(bytes, sizeof bytes);
}

void CSpeakAction::ReadStream(CByteStream* stream) {
  CAction::ReadStream(stream);
  if (stream->AtEnd()) {
    SignalText_("!(!inByteStream->AtEnd())");
  }
  UInt8 voice[8];
  ReadExactly(stream, voice, sizeof voice);
  mVoice.creator = BigEndian::Load32(voice);
  mVoice.id = BigEndian::Load32(voice + 4);
  PublishVoice();
  if (stream->AtEnd()) {
    SignalText_("!(!inByteStream->AtEnd())");
  }
  ReadExactly(stream, &mVoiceValid, 1);
  PublishVoice();
}

CAction* CSpeakAction::Duplicate() { return new CSpeakAction(*this); }

void CSpeakAction::DoNotify(const char* shortText, const char*, UInt8, CPluginClient*) {
  if (shortText == nullptr) {
    return;
  }
  mText = shortText;
  SSpeechQueue& q = *mQueue;
  bool start = false;
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.next) {
      ++q.replaced;
    }
    q.next = mText;
    q.speaking.store(true);
    q.failed.store(false);
    if (!q.running) {
      q.running = start = true;
    }
  }
  StartIdling();
  // A run is started only when none lives, so a burst costs one thread. One the full lane
  // refused leaves the text unspoken: counted, and told with the action's next failure.
  if (start && !StartRun() && !UActionThreads::IsStopping()) {
    ++mRunsDropped;
  }
}

namespace {

// Hands one text to the engine on the queue's channel (opened first when there is none);
// a failure is logged at debug level and closes the channel.
void SpeakOne(CSpeakAction::SSpeechQueue& q, std::string text, SpeechTextDoneUPP textDone);

}  // namespace

void CSpeakAction::RunSpeech(const std::shared_ptr<SSpeechQueue>& queue) {
  SSpeechQueue& q = *queue;
  for (;;) {
    std::optional<std::string> text;
    std::string name;
    UInt64 replaced = 0;
    UInt64 cut = 0;
    const bool stopping = UActionThreads::IsStopping();  // not under the queue's mutex
    bool quitting = false;
    bool reopen = false;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      quitting = q.ownerGone || stopping;
      reopen = std::exchange(q.reopen, false);
      name = q.name;
      const auto now = std::chrono::steady_clock::now();
      if ((q.replaced != 0 || q.cut != 0) && (quitting || now - q.lastTold >= kReplacedTellInterval)) {
        replaced = std::exchange(q.replaced, 0);
        cut = std::exchange(q.cut, 0);
        q.lastTold = now;
      }
      if (!quitting && q.next) {
        text = std::move(q.next);
        q.next.reset();
      }
    }
    if (!UActionThreads::IsShutDown()) {
      TellNotSpoken(name, replaced, cut);
    }
    if (quitting || reopen) {
      // Nothing is said after quit or after the action went.
      q.CloseChannel();
    }
    if (quitting) {
      std::lock_guard<std::mutex> lock(q.mutex);
      q.next.reset();
      q.speaking.store(false);
      q.running = false;
      return;
    }
    if (!text) {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.next || q.reopen) {
        continue;  // came while the count was told
      }
      q.running = false;
      return;
    }
    SpeakOne(q, std::move(*text), sTextDoneProcPtr);
  }
}

namespace {

// Thrown on a speech run the quit left in an engine call, once the call has returned.
struct SLeftAtQuit {};

// Makes one engine call, which may wait for ever (a sound output that stopped): the quit
// leaves the run in it.
template <class Call>
OSErr EngineCall(Call&& call) {
  StEngineCall unbounded;
  return call();
}

// After an engine call: its error is thrown (and logged), unless the quit left the run in
// the call, which then says nothing more.
void ThrowUnlessLeft(OSErr err) {
  if (UActionThreads::IsShutDown()) {
    throw SLeftAtQuit{};
  }
  ThrowIfError(err);
}

void SpeakOne(CSpeakAction::SSpeechQueue& q, std::string text, SpeechTextDoneUPP textDone) {
  OSErr err = synthNotReady;
  try {
    bool reopen = false;
    VoiceSpec voice{0, 0};
    bool voiceValid = false;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      reopen = std::exchange(q.reopen, false);
      voice = q.voice;
      voiceValid = q.voiceValid;
    }
    if (reopen) {
      q.CloseChannel();
    }
    SpeechChannel channel = nullptr;
    ISpeechEngine* engine = nullptr;
    bool used = false;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      channel = q.channel;
      engine = q.channelEngine;
      used = q.channelUsed;
    }
    if (channel == nullptr && voiceValid) {
      engine = &CurrentEngine();
      const OSErr err = EngineCall([&] { return engine->NewChannel(&voice, &channel); });
      if (err == noErr) {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.channel = channel;
        q.channelEngine = engine;
      }
      ThrowUnlessLeft(err);
      const long refCon = long(reinterpret_cast<intptr_t>(&q));
      ThrowUnlessLeft(EngineCall([&] { return engine->SetInfo(channel, soRefCon, &refCon); }));
      ThrowUnlessLeft(EngineCall(
          [&] { return engine->SetInfo(channel, soTextDoneCallBack, reinterpret_cast<const void*>(textDone)); }));
    }
    if (engine == nullptr) {
      engine = &CurrentEngine();  // without a voice: the engine refuses the request
    }
    // A new text interrupts the one still being spoken.
    if (channel != nullptr && used) {
      ThrowUnlessLeft(EngineCall([&] {
        engine->Stop(channel);
        return OSErr(noErr);
      }));
    }
    q.spoken = std::move(text);
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      q.taking = true;
      q.endWhileTaking = false;
    }
    const OSErr err = EngineCall([&] { return engine->Speak(channel, q.spoken.data(), q.spoken.size()); });
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      q.taking = false;
      q.channelUsed = channel != nullptr;
      // An engine that speaks within the call reported the end already.
      if (err == noErr && q.endWhileTaking && !q.next) {
        q.speaking.store(false);
      }
    }
    ThrowUnlessLeft(err);
    return;
  } catch (const SLeftAtQuit&) {
    // The run ends quietly; its loop closes the channel.
    std::lock_guard<std::mutex> lock(q.mutex);
    q.taking = false;
    return;
  } catch (const LException& e) {
    SpeakActionLog().debug(ULog4CppSquelch::LExceptionText("DoNotify", e));
    err = OSErr(e.GetErrorCode());
  } catch (const std::exception& e) {
    SpeakActionLog().debug(ULog4CppSquelch::StdExceptionText("DoNotify", e));
  } catch (...) {
    SpeakActionLog().debug(ULog4CppSquelch::UnknownText("DoNotify"));
  }
  q.CloseChannel();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.taking = false;
  // Told by the action on the main thread.
  ++q.failures;
  q.failure = err;
  if (!q.next) {
    q.speaking.store(false);
    q.failed.store(true);
  }
}

}  // namespace

bool CSpeakAction::IsSpeaking() const { return mQueue->speaking.load(); }

bool CSpeakAction::HasChannel() const {
  std::lock_guard<std::mutex> lock(mQueue->mutex);
  return mQueue->channel != nullptr;
}

bool CSpeakAction::IsRunning() const {
  std::lock_guard<std::mutex> lock(mQueue->mutex);
  return mQueue->running;
}

void CSpeakAction::SetVoice(const VoiceSpec& voice) {
  mVoice = voice;
  mVoiceValid = 1;
  PublishVoice();
  DisposeChannel();
  FinishUsingText();
}

void CSpeakAction::SetVoiceValid(bool valid) {
  mVoiceValid = valid ? 1 : 0;
  PublishVoice();
}

void CSpeakAction::FinishUsingText() {
  if (mQueue->speaking.exchange(false)) {
    SpendTime(EventRecord{});
  }
}

void CSpeakAction::DisposeChannel() { ReleaseChannel(); }

void CSpeakAction::SpendTime(const EventRecord&) {
  TellFailures(false);
  // Also when this action's text was dropped: it waited behind the runs the engine holds.
  const bool stallUntold = TellStalledEngine();
  if (mQueue->speaking.load()) {
    return;
  }
  if (mQueue->failed.exchange(false)) {
    mText.clear();
  }
  // Failures not told yet, and an engine call that may turn out stalled, keep the action
  // idling until they are told or over.
  if (mFailuresUntold == 0 && !stallUntold) {
    StopIdling();
  }
}

void CSpeakAction::TellFailures(bool now) {
  {
    std::lock_guard<std::mutex> lock(mQueue->mutex);
    mFailuresUntold += std::exchange(mQueue->failures, 0);
    if (mQueue->failure != noErr) mLastFailure = std::exchange(mQueue->failure, OSErr(noErr));
  }
  const auto time = std::chrono::steady_clock::now();
  if (mFailuresUntold == 0 || (!now && time < mNextFailureTell)) {
    return;
  }
  // No more often than the reporter tells a failure again: each alert has its own count.
  mNextFailureTell = time + UReporter::RetellInterval();
  const UInt64 failed = std::exchange(mFailuresUntold, 0);
  const UInt64 dropped = std::exchange(mRunsDropped, 0);
  const std::string reason = SpeechFailureReason(mLastFailure);
  // Merged reports of the reason tell the sum of their texts.
  const auto text = [name = GetName(), reason](UInt64 count) {
    return "The speak action \"" + name + "\" could not speak " +
           (count == 1 ? std::string("its text") : std::to_string(count) + " texts") + " (" + reason + ").";
  };
  std::string logged = text(failed) + " (error " + std::to_string(mLastFailure) + ")";
  if (dropped != 0) {
    logged += ' ';
    logged += std::to_string(dropped) + " more were dropped, as too many speech runs waited.";
  }
  SpeakActionLog().error(logged);
  const std::string source = "speak action " + std::to_string(GetID());
  // The drops first: the failure merges into them rather than coming up without them.
  if (dropped != 0) UReporter::Dropped(source, "The speak action \"" + GetName() + "\"", "text", dropped);
  UReporter::ErrorCounted(text, failed, source, reason);
  UReporter::DeliverPending();
}

bool CSpeakAction::HasSpeechManager() {
  if (sSpeechState == 2) {
    InstallSpeechGestalt();
    SInt32 response = 0;
    sSpeechState = (Gestalt(gestaltSpeechAttr, &response) == noErr && (response & 1) != 0) ? 1 : 0;
  }
  return sSpeechState == 1;
}

bool CSpeakAction::NameToVoice(const unsigned char* name, VoiceSpec& voice) {
  if (!HasSpeechManager()) {
    return false;
  }
  SInt16 count = 0;
  if (CountVoices(&count) != noErr) {
    return false;
  }
  for (SInt16 i = 1; i <= count; ++i) {
    VoiceSpec spec;
    VoiceDescription description;
    if (GetIndVoice(i, &spec) != noErr ||
        GetVoiceDescription(&spec, &description, sizeof description) != noErr) {
      continue;
    }
    if (EqualString(name, description.name, true, true)) {
      voice = spec;
      return true;
    }
  }
  return false;
}

bool CSpeakAction::TestVoice(const unsigned char* name, std::function<void()> failed) {
  VoiceSpec voice;
  VoiceDescription description;
  if (!HasSpeechManager() || !NameToVoice(name, voice) ||
      GetVoiceDescription(&voice, &description, sizeof description) != noErr) {
    return false;
  }
  // The engine may wait for ever (a sound output that stopped): the sample is spoken on an
  // action thread of its own lane, and a failure is told on the main thread.
  auto status = std::make_shared<OSErr>(noErr);
  std::string sample(reinterpret_cast<const char*>(description.comment + 1), description.comment[0]);
  return UActionThreads::Start(
      kVoiceSampleLane, "voice sample",
      [voice, sample = std::move(sample), status]() mutable { *status = SpeakSample(voice, std::move(sample)); },
      [status, failed = std::move(failed)] {
        if (*status != noErr && failed) failed();
      });
}

OSErr CSpeakAction::SpeakSample(VoiceSpec voice, std::string sample) {
  // The sample channel stays open until the next sample; one sample at a time uses it.
  struct SSampleChannel {
    std::mutex mutex;
    SpeechChannel channel = nullptr;
    ISpeechEngine* engine = nullptr;  // the engine that opened the channel
    std::string text;                 // read by the engine until the next sample
  };
  static auto* const sSample = new SSampleChannel;  // never destroyed: a run may be left in it
  StEngineCall call;
  std::lock_guard<std::mutex> lock(sSample->mutex);
  if (sSample->channel != nullptr) {
    sSample->engine->Stop(sSample->channel);
    sSample->engine->DisposeChannel(sSample->channel);
    sSample->channel = nullptr;
  }
  if (UActionThreads::IsStopping()) {
    return noErr;
  }
  ISpeechEngine& engine = CurrentEngine();
  const OSErr err = engine.NewChannel(&voice, &sSample->channel);
  if (err != noErr) {
    sSample->channel = nullptr;
    return err;
  }
  sSample->engine = &engine;
  sSample->text = std::move(sample);
  return engine.Speak(sSample->channel, sSample->text.data(), sSample->text.size());
}

void CSpeakAction::TextDoneCallback(SpeechChannel channel, long refCon, const void** nextBuffer,
                                    unsigned long*, long* controlFlags) {
  const long flags = controlFlags != nullptr ? *controlFlags : 0;
  // The outcome of a text that ended before: counted, the latest text goes on.
  const bool earlier = (flags & kSpeechTextEarlier) != 0;
  const bool cutOff = (flags & kSpeechTextCutOff) != 0;
  const bool dropped = (flags & kSpeechTextFailed) != 0;
  if (nextBuffer != nullptr) {
    *nextBuffer = nullptr;
  }
  auto* q = reinterpret_cast<SSpeechQueue*>(intptr_t(refCon));
  if (q == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> lock(q->mutex);
  if (q->channel != channel) {
    return;
  }
  if (cutOff) {
    ++q->cut;
  }
  if (dropped) {
    ++q->failures;
    q->failure = speechOutputFailed;
  }
  if (earlier) {
    return;
  }
  if (q->taking) {
    q->endWhileTaking = true;
  } else if (!q->next) {
    q->speaking.store(false);
    if (dropped) q->failed.store(true);
  }
}
