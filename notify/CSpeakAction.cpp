#include "notify/CSpeakAction.h"

#include <cstring>

#include <log4cpp/Category.hh>

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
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

}  // namespace

SpeechTextDoneUPP CSpeakAction::sTextDoneProcPtr = NewSpeechTextDoneUPP(CSpeakAction::TextDoneCallback);
UInt8 CSpeakAction::sSpeechState = 2;

CSpeakAction::CSpeakAction() = default;

CSpeakAction::CSpeakAction(const CSpeakAction& other)
    : CAction(other), LPeriodical(), mVoice(other.mVoice), mVoiceValid(other.mVoiceValid) {}

CSpeakAction::~CSpeakAction() {
  if (mChannel != nullptr && mSpeaking.load()) {
    StopSpeech(mChannel);
  }
  DisposeChannel();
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
  if (stream->AtEnd()) {
    SignalText_("!(!inByteStream->AtEnd())");
  }
  ReadExactly(stream, &mVoiceValid, 1);
}

CAction* CSpeakAction::Duplicate() { return new CSpeakAction(*this); }

void CSpeakAction::DoNotify(const char* shortText, const char*, UInt8, CPluginClient*) {
  if (shortText == nullptr) {
    return;
  }
  try {
    if (mChannel == nullptr && mVoiceValid != 0) {
      ThrowIfError(NewSpeechChannel(&mVoice, &mChannel));
      const long refCon = long(reinterpret_cast<intptr_t>(this));
      ThrowIfError(SetSpeechInfo(mChannel, soRefCon, &refCon));
      ThrowIfError(SetSpeechInfo(mChannel, soTextDoneCallBack, reinterpret_cast<const void*>(sTextDoneProcPtr)));
    }
    if (mSpeaking.load()) {
      StopSpeech(mChannel);
      FinishUsingText();
    }
    mSpeaking.store(true);
    mText = shortText;
    StartIdling();
    ThrowIfError(SpeakText(mChannel, mText.data(), mText.size()));
    return;
  }
  SquelchExceptions_(SpeakActionLog(), log4cpp::Priority::DEBUG, "DoNotify")
  StopIdling();
  mText.clear();
  mSpeaking.store(false);
  DisposeChannel();
}

void CSpeakAction::SetVoice(const VoiceSpec& voice) {
  mVoice = voice;
  mVoiceValid = 1;
  if (mChannel != nullptr && mSpeaking.load()) {
    StopSpeech(mChannel);
  }
  DisposeChannel();
  FinishUsingText();
}

void CSpeakAction::FinishUsingText() {
  if (mSpeaking.load()) {
    mSpeaking.store(false);
    SpendTime(EventRecord{});
  }
}

void CSpeakAction::DisposeChannel() {
  if (mChannel != nullptr) {
    DisposeSpeechChannel(mChannel);
    mChannel = nullptr;
  }
}

void CSpeakAction::SpendTime(const EventRecord&) {
  if (!mSpeaking.load()) {
    StopIdling();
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
                                    unsigned long*, long*) {
  if (nextBuffer != nullptr) {
    *nextBuffer = nullptr;
  }
  auto* action = reinterpret_cast<CSpeakAction*>(intptr_t(refCon));
  if (action != nullptr && action->mChannel == channel) {
    action->mSpeaking.store(false);
  }
}
