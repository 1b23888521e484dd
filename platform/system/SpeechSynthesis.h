// Speech Synthesis Manager on espeak-ng. Speaking is asynchronous: SpeakText returns at
// once and the channel's text-done callback (selector 'tdcb') is called, on the speech
// engine's thread, when the engine has consumed the text, or with kSpeechTextFailed when
// the engine dropped it because the sound output failed (the engine says so in no other
// way: a text it has not reported on while it stayed idle from the text's handing over is
// taken as dropped, also when a newer text stopped it meanwhile). There is one
// engine: channels share it, StopSpeech stops whatever it is saying, and a text in another voice than the one
// the engine speaks with ends the other channels' texts (their callbacks are called with kSpeechTextCutOff).
// Every call into the engine is made under one lock, so channels may be used from any threads.
//
// Voices are the engine's voices: creator 'espk', ID a hash of the voice's identifier
// (stable across runs). A description's name is the engine's name in Mac Roman, a
// character Mac Roman lacks given as its base letter ("Maori" for "Māori"); its comment is
// a sample sentence.
#pragma once

#include <string>
#include <vector>

#include "platform/toolbox/Gestalt.h"
#include "platform/toolbox/MacTypes.h"

struct VoiceSpec {
  OSType creator;
  OSType id;
};

struct VoiceDescription {
  SInt32 length;
  VoiceSpec voice;
  SInt32 version;
  Str63 name;
  Str255 comment;
  SInt16 gender;
  SInt16 age;
  SInt16 script;
  SInt16 language;
  SInt16 region;
  SInt32 reserved[4];
};

struct SpeechChannelRecord;
using SpeechChannel = SpeechChannelRecord*;

using SpeechTextDoneProcPtr = void (*)(SpeechChannel channel, long refCon, const void** nextBuffer,
                                       unsigned long* byteLength, long* controlFlags);
using SpeechTextDoneUPP = SpeechTextDoneProcPtr;

enum : OSType {
  kVoiceCreatorEspeak = 0x6573706B,  // 'espk'
  soRefCon = 0x72656663,             // 'refc': info is a long* (the value is copied)
  soTextDoneCallBack = 0x74646362,   // 'tdcb': info is the SpeechTextDoneUPP itself
};

enum : OSErr {
  noSynthFound = -240,
  synthOpenFailed = -241,
  synthNotReady = -242,
  voiceNotFound = -244,
  incompatibleVoice = -245,
  badInputText = -246,
  siUnknownInfoType = -231,
};

// Platform addition: *controlFlags as the text-done callback is called. 0: the engine
// consumed the text; kSpeechTextCutOff: another channel's request ended it before its end
// (a change of voice, or a stop); kSpeechTextFailed: the engine dropped it unspoken because
// the sound output could not be used (no sound device, say). Only a text spoken to the
// sound output can fail so, a while after SpeakText has returned.
// kSpeechTextEndedUnheard: another channel's request ended it before the engine reported on
// it; whether it was cut off or dropped is told later, as kSpeechTextEarlier with
// kSpeechTextCutOff or kSpeechTextFailed. kSpeechTextEarlier: the outcome of an earlier text
// of the channel that ended (cut off, or stopped by the channel's own StopSpeech or next
// text) before the engine reported on it; the channel's latest text is not concerned. A
// stopped text is told so only when it was dropped.
enum : long { kSpeechTextCutOff = 1, kSpeechTextFailed = 2, kSpeechTextEndedUnheard = 4, kSpeechTextEarlier = 8 };

// Platform addition: the error that stands for kSpeechTextFailed.
enum : OSErr { speechOutputFailed = -249 };

inline SpeechTextDoneUPP NewSpeechTextDoneUPP(SpeechTextDoneProcPtr proc) { return proc; }
inline void DisposeSpeechTextDoneUPP(SpeechTextDoneUPP) {}

// A null voice: the engine's default voice.
OSErr NewSpeechChannel(VoiceSpec* voice, SpeechChannel* chan);
OSErr DisposeSpeechChannel(SpeechChannel chan);
OSErr SetSpeechInfo(SpeechChannel chan, OSType selector, const void* info);
// The text (Mac Roman) must stay alive until the text-done callback. A null channel is
// refused with noSynthFound.
OSErr SpeakText(SpeechChannel chan, const void* textBuf, unsigned long textBytes);
OSErr StopSpeech(SpeechChannel chan);
OSErr CountVoices(SInt16* numVoices);
// Index from 1.
OSErr GetIndVoice(SInt16 index, VoiceSpec* voice);
OSErr GetVoiceDescription(const VoiceSpec* voice, VoiceDescription* info, long infoLength);

// Platform additions.
// The voice's name as the engine has it (UTF-8).
OSErr GetVoiceName(const VoiceSpec* voice, std::string& outName);
// The voice for the user's language (LC_ALL, LC_MESSAGES or LANG, the region first, then
// the language alone), else an English one, else the first.
OSErr GetDefaultVoice(VoiceSpec* voice);
// Registers 'ttsc' with Gestalt (bit 0 when the engine starts); does nothing after the
// first call.
void InstallSpeechGestalt();
// Before the engine starts: synthesize into a buffer instead of the audio device.
void SetSpeechOutputToBuffer(bool toBuffer);
// The samples synthesized into the buffer so far (16-bit mono), handed over and cleared.
std::vector<SInt16> TakeSynthesizedSamples();
// 0 while the engine has not started or failed to.
int GetSpeechSampleRate();
