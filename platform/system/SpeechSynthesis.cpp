#include "platform/system/SpeechSynthesis.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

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
};

static_assert(sizeof(uintptr_t) == 8, "a text tag holds the channel and the text number");

namespace {

struct Engine {
  std::mutex mutex;  // the channel registry and the sample buffer
  std::once_flag started;
  int sampleRate = 0;
  bool toBuffer = false;
  std::map<uintptr_t, SpeechChannelRecord*> channels;
  uintptr_t nextSerial = 1;
  std::vector<SInt16> samples;
  std::string voice;  // the voice the engine speaks with now; changed only while it is idle
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

int SynthCallback(short* wav, int count, espeak_EVENT* events) {
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> lock(engine.mutex);
  if (engine.toBuffer && wav != nullptr && count > 0) {
    engine.samples.insert(engine.samples.end(), wav, wav + count);
  }
  for (espeak_EVENT* e = events; e != nullptr && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type != espeakEVENT_MSG_TERMINATED) {
      continue;
    }
    // Only a channel that still exists hears of its text, and only of its latest one.
    const auto tag = reinterpret_cast<uintptr_t>(e->user_data);
    auto it = engine.channels.find(tag >> 32);
    if (it != engine.channels.end() && it->second->pendingText == UInt32(tag) &&
        it->second->textDone != nullptr) {
      it->second->pendingText = 0;
      const void* next = nullptr;
      unsigned long length = 0;
      long flags = 0;
      it->second->textDone(it->second, it->second->refCon, &next, &length, &flags);
    }
  }
  return 0;
}

bool Start() {
  Engine& engine = TheEngine();
  std::call_once(engine.started, [&engine] {
    const int rate = espeak_Initialize(engine.toBuffer ? AUDIO_OUTPUT_RETRIEVAL : AUDIO_OUTPUT_PLAYBACK,
                                       200, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate > 0) {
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
  std::string name;
  int gender;
  int age;
};

// The engine's voices, read once: listing them scans the voice files.
const std::vector<Voice>& Voices() {
  static std::vector<Voice> voices;
  static std::once_flag listed;
  if (!Start()) {
    static const std::vector<Voice> none;
    return none;
  }
  std::call_once(listed, [] {
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v != nullptr && *v != nullptr; ++v) {
      const char* id = (*v)->identifier != nullptr ? (*v)->identifier : "";
      voices.push_back({id, (*v)->name != nullptr ? (*v)->name : id, (*v)->gender, (*v)->age});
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

void SetSpeechOutputToBuffer(bool toBuffer) { TheEngine().toBuffer = toBuffer; }

std::vector<SInt16> TakeSynthesizedSamples() {
  Engine& engine = TheEngine();
  std::lock_guard<std::mutex> lock(engine.mutex);
  std::vector<SInt16> samples;
  samples.swap(engine.samples);
  return samples;
}

int GetSpeechSampleRate() { return TheEngine().sampleRate; }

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
  if (!chan->voiceName.empty() && chan->voiceName != engine.voice) {
    // The engine must not change voices under a text it is synthesizing: the other
    // channels' texts end here, and they hear of it.
    espeak_Cancel();
    {
      std::lock_guard<std::mutex> lock(engine.mutex);
      for (auto& [serial, other] : engine.channels) {
        if (other != chan && other->pendingText != 0 && other->textDone != nullptr) {
          other->pendingText = 0;
          const void* next = nullptr;
          unsigned long length = 0;
          long flags = 0;
          other->textDone(other, other->refCon, &next, &length, &flags);
        }
      }
    }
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
    tag = (chan->serial << 32) | chan->pendingText;
  }
  const espeak_ERROR err = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                        espeakCHARS_UTF8, nullptr, reinterpret_cast<void*>(tag));
  return err == EE_OK ? OSErr(noErr) : OSErr(synthNotReady);
}

OSErr StopSpeech(SpeechChannel chan) {
  if (chan == nullptr) {
    return paramErr;
  }
  {
    std::lock_guard<std::mutex> lock(TheEngine().mutex);
    chan->pendingText = 0;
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
  const std::string& name = found->name;
  StdStringToPascal(name.substr(0, 63), info->name);
  StdStringToPascal("This is the voice " + name + ".", info->comment);
  info->gender = SInt16(found->gender);
  info->age = SInt16(found->age);
  return noErr;
}
