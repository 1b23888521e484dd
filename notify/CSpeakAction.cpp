#include "notify/CSpeakAction.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include <log4cpp/Category.hh>

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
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

// How long deleting an action waits for its run to end (the run is in one engine call at
// most); past it the run closes the channel itself when that call returns.
constexpr auto kEndWait = std::chrono::seconds(1);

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
// own lock, and the callback takes this one).
struct CSpeakAction::SSpeechQueue {
  std::mutex mutex;
  std::condition_variable ended;  // the run has ended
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

  std::atomic<bool> speaking{false};
  std::atomic<bool> failed{false};  // the last text could not be spoken

  ~SSpeechQueue() { CloseChannel(); }

  // Stops and closes the channel, if any. Not while holding the mutex.
  void CloseChannel() {
    SpeechChannel closing = nullptr;
    ISpeechEngine* engine = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex);
      closing = std::exchange(channel, nullptr);
      engine = std::exchange(channelEngine, nullptr);
      channelUsed = false;
    }
    if (closing != nullptr) {
      engine->Stop(closing);
      engine->DisposeChannel(closing);
    }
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
    queue->ended.notify_all();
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
  SSpeechQueue& q = *mQueue;
  UInt64 replaced = 0;
  UInt64 cut = 0;
  {
    std::unique_lock<std::mutex> lock(q.mutex);
    q.ownerGone = true;
    q.next.reset();
    // The run ends after the engine call it is in, if any. An engine that takes longer
    // does not hold up the caller: the run, which shares the queue, closes the channel
    // and tells its counts when the call returns.
    if (!q.ended.wait_for(lock, kEndWait, [&q] { return !q.running; })) {
      SpeakActionLog().warn("speak action \"%s\": the speech engine did not return; its run ends on its own",
                            GetName().c_str());
      return;
    }
    replaced = std::exchange(q.replaced, 0);
    cut = std::exchange(q.cut, 0);
  }
  TellNotSpoken(GetName(), replaced, cut);
  q.CloseChannel();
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
      q.name = GetName();
    }
  }
  StartIdling();
  if (!start) {
    return;
  }
  // A run is started only when none lives, so a burst costs one thread. A run dropped
  // before it began (the quit drops the waiting ones) ends through its ticket.
  auto ticket = std::make_shared<SRunTicket>(mQueue);
  if (!UActionThreads::IsStopping()) {
    UActionThreads::Start(GetID(), "speak action \"" + GetName() + "\"",
                          [ticket] {
                            ticket->began = true;
                            RunSpeech(ticket->queue);
                          },
                          {});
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
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      quitting = q.ownerGone || stopping;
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
    TellNotSpoken(name, replaced, cut);
    if (quitting) {
      // Nothing is said after quit or after the action went.
      q.CloseChannel();
      std::lock_guard<std::mutex> lock(q.mutex);
      q.next.reset();
      q.speaking.store(false);
      q.running = false;
      q.ended.notify_all();
      return;
    }
    if (!text) {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.next) {
        continue;  // came while the count was told
      }
      q.running = false;
      q.ended.notify_all();
      return;
    }
    SpeakOne(q, std::move(*text), sTextDoneProcPtr);
  }
}

namespace {

void SpeakOne(CSpeakAction::SSpeechQueue& q, std::string text, SpeechTextDoneUPP textDone) {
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
      ThrowIfError(engine->NewChannel(&voice, &channel));
      {
        std::lock_guard<std::mutex> lock(q.mutex);
        q.channel = channel;
        q.channelEngine = engine;
      }
      const long refCon = long(reinterpret_cast<intptr_t>(&q));
      ThrowIfError(engine->SetInfo(channel, soRefCon, &refCon));
      ThrowIfError(engine->SetInfo(channel, soTextDoneCallBack, reinterpret_cast<const void*>(textDone)));
    }
    if (engine == nullptr) {
      engine = &CurrentEngine();  // without a voice: the engine refuses the request
    }
    // A new text interrupts the one still being spoken.
    if (channel != nullptr && used) {
      engine->Stop(channel);
    }
    q.spoken = std::move(text);
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      q.taking = true;
      q.endWhileTaking = false;
    }
    const OSErr err = engine->Speak(channel, q.spoken.data(), q.spoken.size());
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      q.taking = false;
      q.channelUsed = channel != nullptr;
      // An engine that speaks within the call reported the end already.
      if (err == noErr && q.endWhileTaking && !q.next) {
        q.speaking.store(false);
      }
    }
    ThrowIfError(err);
    return;
  }
  SquelchExceptions_(SpeakActionLog(), log4cpp::Priority::DEBUG, "DoNotify")
  q.CloseChannel();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.taking = false;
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

void CSpeakAction::DisposeChannel() {
  {
    std::lock_guard<std::mutex> lock(mQueue->mutex);
    if (mQueue->running) {
      // The run closes it before its next text.
      mQueue->reopen = true;
      return;
    }
  }
  mQueue->CloseChannel();
}

void CSpeakAction::SpendTime(const EventRecord&) {
  if (!mQueue->speaking.load()) {
    StopIdling();
    if (mQueue->failed.exchange(false)) {
      mText.clear();
    }
  }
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

bool CSpeakAction::TestVoice(const unsigned char* name) {
  static SpeechChannel sChannel = nullptr;
  static Str255 sSample;
  VoiceSpec voice;
  VoiceDescription description;
  if (!HasSpeechManager() || !NameToVoice(name, voice) ||
      GetVoiceDescription(&voice, &description, sizeof description) != noErr) {
    return false;
  }
  if (sChannel != nullptr) {
    StopSpeech(sChannel);
    DisposeSpeechChannel(sChannel);
    sChannel = nullptr;
  }
  if (NewSpeechChannel(&voice, &sChannel) != noErr) {
    sChannel = nullptr;
    return false;
  }
  // The text must outlive the call: the sample is spoken from a copy kept here.
  std::memcpy(sSample, description.comment, sizeof sSample);
  return SpeakText(sChannel, sSample + 1, sSample[0]) == noErr;
}

void CSpeakAction::TextDoneCallback(SpeechChannel channel, long refCon, const void** nextBuffer,
                                    unsigned long*, long* controlFlags) {
  const bool cutOff = controlFlags != nullptr && *controlFlags == kSpeechTextCutOff;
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
  if (q->taking) {
    q->endWhileTaking = true;
  } else if (!q->next) {
    q->speaking.store(false);
  }
}
