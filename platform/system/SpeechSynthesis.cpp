#include "platform/system/SpeechSynthesis.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/toolbox/Gestalt.h"
#include "platform/toolbox/TextUtils.h"

struct SpeechChannelRecord {
  std::string voiceName;  // the engine's identifier
  long refCon = 0;
  SpeechTextDoneUPP textDone = nullptr;
  uintptr_t serial = 0;
  // The text whose end is awaited (0: none). The end of a text that was stopped or
  // replaced since is not reported.
  UInt32 pendingText = 0;
  UInt32 lastText = 0;
  // Of the pending text spoken to the sound output: when it was handed over, and whether
  // the engine has reported on it since.
  std::chrono::steady_clock::time_point textSince{};
  bool textHeard = false;
  // Texts spoken to the sound output that ended (stopped by this channel, or cut off by
  // another) before the engine reported on them, handed over at or after earlierSince: whether
  // the output dropped them is not known yet.
  UInt64 earlierStopped = 0;
  UInt64 earlierCut = 0;
  std::chrono::steady_clock::time_point earlierSince{};
  // The watcher's looks since earlierSince that found the engine idle, and playing.
  int earlierIdle = 0;
  int earlierBusy = 0;
};

static_assert(sizeof(uintptr_t) == 8, "a text tag holds the channel and the text number");

namespace {

// The library is not safe from two threads: every call into it is made holding `calls`,
// which also guards the voice it speaks with. The engine's own thread calls SynthCallback,
// which takes `mutex` alone; so `mutex` is taken after `calls` or on its own, never before it,
// and neither is held while calling back into a caller that could wait for `calls`.
struct Engine {
  std::mutex calls;
  std::mutex mutex;  // the channel registry and the sample buffer
  std::once_flag started;
  std::atomic<int> sampleRate{0};
  std::atomic<bool> toBuffer{false};
  std::atomic<bool> playback{false};  // the engine started with the sound output
  std::map<uintptr_t, SpeechChannelRecord*> channels;
  uintptr_t nextSerial = 1;
  std::vector<SInt16> samples;
  std::string voice;  // under `calls`: the engine's voice now; changed only while it is idle
  bool watching = false;  // under `mutex`: a watcher looks for texts the output dropped
};

// How often the watcher looks, how long the engine must be seen idle after a text was
// handed over before the text, never reported on, counts as dropped, and how long a text is
// watched at most (an output that stalls keeps the engine busy: that is no failure of the text).
// Texts that ended unheard are judged over kIdleBeforeDropped and at least kEarlierLooks looks.
constexpr auto kWatchInterval = std::chrono::milliseconds(10);
constexpr int kEarlierLooks = 5;
constexpr auto kIdleBeforeDropped = std::chrono::milliseconds(150);
constexpr auto kWatchLimit = std::chrono::seconds(30);

Engine& TheEngine() {
  // Never destroyed: the engine's thread may still call back while the program exits.
  static auto* const engine = new Engine;
  return *engine;
}

// Under `mutex`.
void Report(SpeechChannelRecord* chan, long flags) {
  if (chan->textDone != nullptr) {
    const void* next = nullptr;
    unsigned long length = 0;
    chan->textDone(chan, chan->refCon, &next, &length, &flags);
  }
}

// Ends the channel's pending text before its end: cut off by another channel's request, or
// stopped by the channel itself (which is not reported). A text the engine has not reported
// on may have been dropped by the sound output already: it waits for the watcher's verdict.
// Under `mutex`.
void EndPendingText(Engine& engine, SpeechChannelRecord* chan, bool cut) {
  chan->pendingText = 0;
  if (chan->textHeard || !engine.playback.load()) {
    if (cut) Report(chan, kSpeechTextCutOff);
    return;
  }
  if (chan->earlierStopped == 0 && chan->earlierCut == 0) {
    chan->earlierSince = chan->textSince;
    chan->earlierIdle = chan->earlierBusy = 0;
  }
  ++(cut ? chan->earlierCut : chan->earlierStopped);
  if (cut) Report(chan, kSpeechTextEndedUnheard);
}

// Tells the outcome of the channel's earlier texts: all dropped by the sound output, or
// (it plays) the cut ones cut off. Under `mutex`.
void TellEarlierTexts(SpeechChannelRecord* chan, bool dropped) {
  const UInt64 cut = std::exchange(chan->earlierCut, 0);
  const UInt64 stopped = std::exchange(chan->earlierStopped, 0);
  const UInt64 told = dropped ? cut + stopped : cut;
  for (UInt64 i = 0; i < told; ++i) {
    Report(chan, kSpeechTextEarlier | (dropped ? kSpeechTextFailed : kSpeechTextCutOff));
  }
}

// Tells the other channels whose text the engine was speaking that it has ended, cut off.
// Under `calls` and `mutex`.
void CutOtherTexts(Engine& engine, SpeechChannelRecord* chan) {
  for (auto& [serial, other] : engine.channels) {
    if (other != chan && other->pendingText != 0) {
      EndPendingText(engine, other, true);
    }
  }
}

int SynthCallback(short* wav, int count, espeak_EVENT* events) {
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> lock(engine.mutex);
  if (engine.toBuffer.load() && wav != nullptr && count > 0) {
    engine.samples.insert(engine.samples.end(), wav, wav + count);
  }
  for (espeak_EVENT* e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    // Only a channel that still exists hears of its text, and only of its latest one.
    const auto tag = reinterpret_cast<uintptr_t>(e->user_data);
    auto it = engine.channels.find(tag >> 32);
    if (it == engine.channels.end() || it->second->pendingText != UInt32(tag)) {
      continue;
    }
    // The engine reports on the channel's latest text: the output takes its texts, so the
    // earlier ones were stopped or cut, not dropped.
    it->second->textHeard = true;
    TellEarlierTexts(it->second, false);
    if (e->type == espeakEVENT_MSG_TERMINATED && it->second->textDone != nullptr) {
      it->second->pendingText = 0;
      const void* next = nullptr;
      unsigned long length = 0;
      long flags = 0;
      it->second->textDone(it->second, it->second->refCon, &next, &length, &flags);
    }
  }
  return 0;
}

// Tells the channels whose texts the engine dropped unspoken (the sound output failed): a
// pending text it has not reported on while it was seen idle for kIdleBeforeDropped from
// the text's handing over on; texts ended meanwhile by newer ones (under a steady stream,
// nearly all) when it was seen idle more often than playing over kIdleBeforeDropped from
// their handing over on and reported on no newer text. Ends when no text is left to watch.
// Never waits for `calls`: while an engine call is in progress the engine's state is not
// known, and an engine call that does not return is no dropped text.
void WatchOutput() {
  using Clock = std::chrono::steady_clock;
  Engine& engine = TheEngine();
  // The idle stretch now: its first look and the last look that found the engine idle.
  struct IdleStretch {
    Clock::time_point since;
    Clock::time_point last;
  };
  std::optional<IdleStretch> idle;
  for (;;) {
    std::this_thread::sleep_for(kWatchInterval);
    std::optional<bool> playing;
    if (engine.calls.try_lock()) {
      playing = espeak_IsPlaying() != 0;
      engine.calls.unlock();
    }
    const Clock::time_point now = Clock::now();
    if (playing == true) {
      idle.reset();
    } else if (playing == false) {
      if (idle) {
        idle->last = now;
      } else {
        idle = IdleStretch{now, now};
      }
    }
    // Seen idle for kIdleBeforeDropped from since on.
    const auto idleFrom = [&](Clock::time_point since) {
      return idle && idle->last - std::max(idle->since, since) >= kIdleBeforeDropped;
    };
    std::lock_guard<std::mutex> lock(engine.mutex);
    bool watched = false;
    for (auto& [serial, chan] : engine.channels) {
      if (chan->earlierStopped != 0 || chan->earlierCut != 0) {
        // An output that plays keeps the engine busy; one that cannot be used leaves it idle
        // but for the moments it tries a text.
        if (playing.has_value()) ++(*playing ? chan->earlierBusy : chan->earlierIdle);
        if (now - chan->earlierSince >= kIdleBeforeDropped && chan->earlierIdle + chan->earlierBusy >= kEarlierLooks) {
          TellEarlierTexts(chan, chan->earlierIdle > chan->earlierBusy);
        } else if (now - chan->earlierSince >= kWatchLimit) {
          TellEarlierTexts(chan, false);
        } else {
          watched = true;
        }
      }
      if (chan->pendingText == 0 || chan->textHeard) {
        continue;
      }
      // Not reported on while the engine was idle: dropped.
      if (idleFrom(chan->textSince)) {
        chan->pendingText = 0;
        Report(chan, kSpeechTextFailed);
        continue;
      }
      if (now - chan->textSince >= kWatchLimit) {
        chan->textHeard = true;  // watched long enough
        continue;
      }
      watched = true;
    }
    if (!watched) {
      engine.watching = false;
      return;
    }
  }
}

// Under `mutex`.
void StartWatching(Engine& engine) {
  if (engine.watching) {
    return;
  }
  try {
    std::thread(WatchOutput).detach();
    engine.watching = true;
  } catch (const std::system_error&) {
    // No thread: a dropped text then goes untold, as without the watcher.
  }
}

bool Start() {
  Engine& engine = TheEngine();
  std::call_once(engine.started, [&engine] {
    std::lock_guard<std::mutex> calls(engine.calls);
    const bool playback = !engine.toBuffer.load();
    const int rate = espeak_Initialize(playback ? AUDIO_OUTPUT_PLAYBACK : AUDIO_OUTPUT_RETRIEVAL, 200,
                                       nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate > 0) {
      engine.playback = playback;
      espeak_SetSynthCallback(SynthCallback);
      engine.sampleRate = rate;
    }
  });
  return engine.sampleRate > 0;
}

OSType HashIdentifier(const char* identifier) {
  UInt32 hash = 2166136261u;
  for (const char* p = identifier; *p != 0; ++p) {
    hash = (hash ^ UInt8(*p)) * 16777619u;
  }
  return hash;
}

struct Voice {
  std::string identifier;
  std::string name;     // UTF-8, as the engine has it
  std::string macName;  // Mac Roman, for the description
  // The languages the voice speaks ("en-gb", "en", ...), each with its priority (lower
  // is better).
  std::vector<std::pair<int, std::string>> languages;
  int gender;
  int age;
};

// The base letters of Latin Extended-A (U+0100 to U+017F), for the characters that Mac
// Roman lacks.
constexpr char kLatinExtendedABase[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof kLatinExtendedABase == 0x80 + 1);

// Voice names are UTF-8; a description holds Mac Roman. A character without a Mac Roman
// form becomes its base letter where it has one ("Māori" gives "Maori"), else "?".
std::string VoiceNameToMacRoman(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const UInt8 lead = UInt8(utf8[i]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    char32_t c = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
    bool valid = extra >= 0 && i + size_t(extra) < utf8.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const UInt8 next = UInt8(utf8[i + size_t(k)]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    i += valid ? size_t(extra) + 1 : 1;
    const int mac = valid ? UnicodeToMacRoman(c) : -1;
    if (mac >= 0) {
      out += char(mac);
    } else if (valid && c >= 0x100 && c < 0x180) {
      out += kLatinExtendedABase[c - 0x100];
    } else {
      out += '?';
    }
  }
  return out;
}

// The "languages" field: pairs of a priority byte and a NUL-terminated name, ended by a
// zero byte.
std::vector<std::pair<int, std::string>> VoiceLanguages(const char* languages) {
  std::vector<std::pair<int, std::string>> list;
  for (const char* p = languages; p != nullptr && *p != 0;) {
    const int priority = UInt8(*p++);
    const std::string name = p;
    p += name.size() + 1;
    list.emplace_back(priority, name);
  }
  return list;
}

// "de_AT.UTF-8@euro" gives {"de-at", "de"}; "C", "POSIX" and nothing give none.
std::vector<std::string> UserLanguages() {
  const char* locale = nullptr;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != 0) {
      locale = value;
      break;
    }
  }
  std::string tag = locale != nullptr ? locale : "";
  tag = tag.substr(0, tag.find_first_of(".@"));
  if (tag.empty() || tag == "C" || tag == "POSIX") {
    return {};
  }
  for (char& c : tag) {
    c = c == '_' ? '-' : char(std::tolower(UInt8(c)));
  }
  std::vector<std::string> languages{tag};
  const size_t dash = tag.find('-');
  if (dash != std::string::npos) {
    languages.push_back(tag.substr(0, dash));
  }
  return languages;
}

// The engine's voices, read once: listing them scans the voice files.
const std::vector<Voice>& Voices() {
  static std::vector<Voice> voices;
  static std::once_flag listed;
  if (!Start()) {
    static const std::vector<Voice> none;
    return none;
  }
  std::call_once(listed, [] {
    std::lock_guard<std::mutex> calls(TheEngine().calls);
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v != nullptr && *v != nullptr; ++v) {
      const char* id = (*v)->identifier != nullptr ? (*v)->identifier : "";
      const std::string name = (*v)->name != nullptr ? (*v)->name : id;
      voices.push_back({id, name, VoiceNameToMacRoman(name), VoiceLanguages((*v)->languages),
                        (*v)->gender, (*v)->age});
    }
  });
  return voices;
}

const Voice* FindVoice(const VoiceSpec& spec) {
  if (spec.creator != kVoiceCreatorEspeak) {
    return nullptr;
  }
  for (const Voice& v : Voices()) {
    if (HashIdentifier(v.identifier.c_str()) == spec.id) {
      return &v;
    }
  }
  return nullptr;
}

}  // namespace

void InstallSpeechGestalt() {
  static std::once_flag once;
  std::call_once(once, [] { SetGestaltValue(gestaltSpeechAttr, Start() ? 1 : 0); });
}

void SetSpeechOutputToBuffer(bool toBuffer) { TheEngine().toBuffer.store(toBuffer); }

std::vector<SInt16> TakeSynthesizedSamples() {
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> lock(engine.mutex);
  std::vector<SInt16> samples;
  samples.swap(engine.samples);
  return samples;
}

int GetSpeechSampleRate() { return TheEngine().sampleRate.load(); }

OSErr NewSpeechChannel(VoiceSpec* voice, SpeechChannel* chan) {
  if (chan == nullptr) {
    return paramErr;
  }
  *chan = nullptr;
  if (!Start()) {
    return synthOpenFailed;
  }
  auto* record = new SpeechChannelRecord;
  if (voice != nullptr) {
    const Voice* found = FindVoice(*voice);
    if (found == nullptr) {
      delete record;
      return voiceNotFound;
    }
    record->voiceName = found->identifier;
  }
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> lock(engine.mutex);
  record->serial = engine.nextSerial++;
  engine.channels[record->serial] = record;
  *chan = record;
  return noErr;
}

OSErr DisposeSpeechChannel(SpeechChannel chan) {
  if (chan == nullptr) {
    return paramErr;
  }
  Engine& engine = TheEngine();
  {
    std::lock_guard<std::mutex> lock(engine.mutex);
    if (engine.channels.erase(chan->serial) == 0) {
      return paramErr;
    }
  }
  delete chan;
  return noErr;
}

OSErr SetSpeechInfo(SpeechChannel chan, OSType selector, const void* info) {
  if (chan == nullptr) {
    return paramErr;
  }
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> lock(engine.mutex);
  switch (selector) {
    case soRefCon:
      chan->refCon = info != nullptr ? *static_cast<const long*>(info) : 0;
      return noErr;
    case soTextDoneCallBack:
      chan->textDone = reinterpret_cast<SpeechTextDoneUPP>(const_cast<void*>(info));
      return noErr;
    default:
      return siUnknownInfoType;
  }
}

OSErr SpeakText(SpeechChannel chan, const void* textBuf, unsigned long textBytes) {
  if (chan == nullptr) {
    return noSynthFound;
  }
  if (textBuf == nullptr && textBytes != 0) {
    return badInputText;
  }
  if (!Start()) {
    return synthNotReady;
  }
  const std::string text =
      MacRomanToUTF8(std::string_view(static_cast<const char*>(textBuf), textBytes));
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> calls(engine.calls);
  if (!chan->voiceName.empty() && chan->voiceName != engine.voice) {
    // The engine must not change voices under a text it is synthesizing: the other
    // channels' texts end here, and they hear of it.
    // Their texts end before the engine is told: it reports on the texts it cancels.
    {
      std::lock_guard<std::mutex> lock(engine.mutex);
      CutOtherTexts(engine, chan);
    }
    espeak_Cancel();
    if (espeak_SetVoiceByName(chan->voiceName.c_str()) != EE_OK) {
      engine.voice.clear();
      return incompatibleVoice;
    }
    engine.voice = chan->voiceName;
  }
  uintptr_t tag = 0;
  {
    std::lock_guard<std::mutex> lock(engine.mutex);
    chan->pendingText = ++chan->lastText;
    chan->textSince = std::chrono::steady_clock::now();
    chan->textHeard = false;
    tag = (chan->serial << 32) | chan->pendingText;
  }
  const espeak_ERROR err = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8, nullptr, reinterpret_cast<void*>(tag));
  if (err != EE_OK) {
    return synthNotReady;
  }
  // Samples that go to the buffer cannot fail on the way.
  if (engine.playback.load()) {
    std::lock_guard<std::mutex> lock(engine.mutex);
    StartWatching(engine);
  }
  return noErr;
}

OSErr StopSpeech(SpeechChannel chan) {
  if (chan == nullptr) {
    return paramErr;
  }
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> calls(engine.calls);
  {
    std::lock_guard<std::mutex> lock(engine.mutex);
    // A channel with nothing to say stops nobody else's text.
    if (chan->pendingText == 0) {
      return noErr;
    }
    EndPendingText(engine, chan, false);
    // The engine drops the texts queued after this one too.
    CutOtherTexts(engine, chan);
  }
  espeak_Cancel();
  return noErr;
}

OSErr CountVoices(SInt16* numVoices) {
  if (numVoices == nullptr) {
    return paramErr;
  }
  *numVoices = SInt16(std::min<size_t>(Voices().size(), 0x7FFF));
  return noErr;
}

OSErr GetIndVoice(SInt16 index, VoiceSpec* voice) {
  const auto& voices = Voices();
  if (voice == nullptr || index < 1 || size_t(index) > voices.size()) {
    return voiceNotFound;
  }
  voice->creator = kVoiceCreatorEspeak;
  voice->id = HashIdentifier(voices[size_t(index) - 1].identifier.c_str());
  return noErr;
}

OSErr GetVoiceDescription(const VoiceSpec* voice, VoiceDescription* info, long infoLength) {
  if (voice == nullptr || info == nullptr || infoLength < long(sizeof(VoiceDescription))) {
    return paramErr;
  }
  const Voice* found = FindVoice(*voice);
  if (found == nullptr) {
    return voiceNotFound;
  }
  std::memset(info, 0, sizeof *info);
  info->length = SInt32(sizeof *info);
  info->voice = *voice;
  info->version = 1;
  const std::string& name = found->macName;
  StdStringToPascal(name.substr(0, 63), info->name);
  StdStringToPascal("This is the voice " + name + ".", info->comment);
  info->gender = SInt16(found->gender);
  info->age = SInt16(found->age);
  return noErr;
}

OSErr GetVoiceName(const VoiceSpec* voice, std::string& outName) {
  const Voice* found = voice != nullptr ? FindVoice(*voice) : nullptr;
  if (found == nullptr) {
    return voiceNotFound;
  }
  outName = found->name;
  return noErr;
}

OSErr GetDefaultVoice(VoiceSpec* voice) {
  if (voice == nullptr) {
    return paramErr;
  }
  std::vector<std::string> wanted = UserLanguages();
  wanted.push_back("en");
  for (const std::string& language : wanted) {
    const Voice* best = nullptr;
    int bestPriority = 0;
    for (const Voice& v : Voices()) {
      for (const auto& [priority, name] : v.languages) {
        if (name == language && (best == nullptr || priority < bestPriority)) {
          best = &v;
          bestPriority = priority;
        }
      }
    }
    if (best != nullptr) {
      voice->creator = kVoiceCreatorEspeak;
      voice->id = HashIdentifier(best->identifier.c_str());
      return noErr;
    }
  }
  return GetIndVoice(1, voice);
}
