// The speak action over the speech engine, synthesizing into a buffer (no audio device).
#include "notify/CSpeakAction.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ByteStream.h"
#include "platform/system/SpeechSynthesis.h"
#include "platform/toolbox/TextUtils.h"
#include "tests/notify/NotifyTestSupport.h"

using notifytest::LogCapture;
using notifytest::WaitFor;

namespace {

class SpeakActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSpeechOutputToBuffer(true);
    if (!CSpeakAction::HasSpeechManager()) GTEST_SKIP() << "no speech engine";
    SInt16 count = 0;
    ASSERT_EQ(CountVoices(&count), noErr);
    ASSERT_GT(count, 0);
    ASSERT_EQ(GetIndVoice(1, &voice), noErr);
    ASSERT_EQ(GetVoiceDescription(&voice, &description, sizeof description), noErr);
    action.SetName("Speaker");
    action.SetVoice(voice);
    TakeSynthesizedSamples();
  }

  // Waits until the engine reports the text done, giving idle time meanwhile.
  bool FinishSpeaking(CSpeakAction& a) {
    const bool done = WaitFor([&a] { return !a.IsSpeaking(); });
    WaitFor([] { return false; }, 0.05);  // let the engine hand over its last samples
    a.SpendTime(EventRecord{});
    return done;
  }

  VoiceSpec voice{};
  VoiceDescription description{};
  CSpeakAction action;
};

}  // namespace

TEST_F(SpeakActionTest, TheShortTextIsSynthesized) {
  action.DoNotify("Capture stopped", "not spoken", 3, nullptr);
  EXPECT_TRUE(action.HasChannel());
  EXPECT_EQ(action.GetText(), "Capture stopped");
  EXPECT_TRUE(action.IsIdling());
  ASSERT_TRUE(FinishSpeaking(action));
  EXPECT_FALSE(action.IsIdling());
  const std::vector<SInt16> samples = TakeSynthesizedSamples();
  EXPECT_GT(samples.size(), size_t(GetSpeechSampleRate() / 4)) << "a quarter second at least";
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](SInt16 s) { return s > 1000 || s < -1000; }));
  EXPECT_TRUE(action.HasChannel()) << "the channel stays open between notifications";
}

TEST_F(SpeakActionTest, ANewNotificationInterruptsTheLastOne) {
  LogCapture lines("CSpeakAction");
  action.DoNotify("This is a long sentence that will not be finished before the next one", nullptr, 0, nullptr);
  action.DoNotify("Second", nullptr, 0, nullptr);
  EXPECT_EQ(action.GetText(), "Second");
  ASSERT_TRUE(FinishSpeaking(action));
  EXPECT_FALSE(TakeSynthesizedSamples().empty());
  EXPECT_FALSE(lines.Contains("squelched")) << lines.Text();
  EXPECT_TRUE(action.HasChannel());

  // A null short text does nothing at all.
  action.DoNotify(nullptr, "long", 0, nullptr);
  EXPECT_FALSE(action.IsSpeaking());
  EXPECT_EQ(action.GetText(), "Second");
}

TEST_F(SpeakActionTest, WithoutAValidVoiceTheRequestFailsQuietly) {
  LogCapture lines("CSpeakAction");
  CSpeakAction silent;
  silent.DoNotify("nobody hears this", nullptr, 0, nullptr);
  EXPECT_TRUE(lines.Contains("squelched in DoNotify"));
  EXPECT_FALSE(silent.IsSpeaking());
  EXPECT_FALSE(silent.HasChannel());
  EXPECT_FALSE(silent.IsIdling());
  EXPECT_EQ(silent.GetText(), "");

  CSpeakAction unknown;
  unknown.SetVoice(VoiceSpec{kVoiceCreatorEspeak, 0});
  unknown.DoNotify("unknown voice", nullptr, 0, nullptr);
  EXPECT_FALSE(unknown.IsSpeaking());
  EXPECT_FALSE(unknown.HasChannel());
}

TEST_F(SpeakActionTest, SettingsSurviveTheStreamAndCopiesAreSilent) {
  action.DoNotify("speaking", nullptr, 0, nullptr);
  CByteStream stream;
  action.SaveToStream(&stream);
  ASSERT_EQ(stream.GetLength(), 8u + 9u);
  const auto* bytes = static_cast<const UInt8*>(stream.GetData());
  EXPECT_EQ(bytes[8], UInt8(voice.creator >> 24));
  EXPECT_EQ(bytes[16], 1);
  stream.SetMarker(0, kMarkerFromStart);
  CSpeakAction loaded;
  loaded.ReadStream(&stream);
  EXPECT_EQ(loaded.GetName(), "Speaker");
  EXPECT_EQ(loaded.GetVoice().creator, voice.creator);
  EXPECT_EQ(loaded.GetVoice().id, voice.id);
  EXPECT_TRUE(loaded.IsVoiceValid());

  std::unique_ptr<CAction> copy(action.Duplicate());
  auto* speaker = static_cast<CSpeakAction*>(copy.get());
  EXPECT_FALSE(speaker->HasChannel());
  EXPECT_FALSE(speaker->IsSpeaking());
  EXPECT_EQ(speaker->GetText(), "");
  FinishSpeaking(action);
}

TEST_F(SpeakActionTest, VoicesAreFoundByTheirExactName) {
  VoiceSpec found{};
  ASSERT_TRUE(CSpeakAction::NameToVoice(description.name, found));
  EXPECT_EQ(found.id, voice.id);

  std::string name = PascalToStdString(description.name);
  for (char& c : name) c = char(std::isupper(UInt8(c)) ? std::tolower(UInt8(c)) : std::toupper(UInt8(c)));
  Str255 changed;
  StdStringToPascal(name, changed);
  EXPECT_FALSE(CSpeakAction::NameToVoice(changed, found));
  Str255 none;
  StdStringToPascal("no such voice", none);
  EXPECT_FALSE(CSpeakAction::NameToVoice(none, found));
}

namespace {
std::atomic<int> gTextsDone{0};
std::atomic<long> gLastRefCon{0};
void CountTextDone(SpeechChannel, long refCon, const void** next, unsigned long*, long*) {
  *next = nullptr;
  gLastRefCon = refCon;
  ++gTextsDone;
}
}  // namespace

// A text replaced or stopped before its end never reports that end: it would clear the
// speaking state of the text that replaced it.
TEST_F(SpeakActionTest, OnlyTheLatestTextOfAChannelReportsItsEnd) {
  SpeechChannel channel = nullptr;
  ASSERT_EQ(NewSpeechChannel(&voice, &channel), noErr);
  const long refCon = 77;
  ASSERT_EQ(SetSpeechInfo(channel, soRefCon, &refCon), noErr);
  ASSERT_EQ(SetSpeechInfo(channel, soTextDoneCallBack,
                          reinterpret_cast<const void*>(NewSpeechTextDoneUPP(CountTextDone))),
            noErr);
  gTextsDone = 0;
  // Long enough that its synthesis lasts far longer than the gap to the next call.
  static const std::string kFirst = [] {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "This first text goes on and on for a long while. ";
    return text;
  }();
  static const char kSecond[] = "second text";
  ASSERT_EQ(SpeakText(channel, kFirst.data(), kFirst.size()), noErr);
  ASSERT_EQ(SpeakText(channel, kSecond, sizeof kSecond - 1), noErr);
  ASSERT_TRUE(WaitFor([] { return gTextsDone.load() > 0; }));
  WaitFor([] { return false; }, 0.3);
  EXPECT_EQ(gTextsDone.load(), 1);
  EXPECT_EQ(gLastRefCon.load(), 77);

  ASSERT_EQ(SpeakText(channel, kFirst.data(), kFirst.size()), noErr);
  ASSERT_EQ(StopSpeech(channel), noErr);
  WaitFor([] { return false; }, 0.3);
  EXPECT_EQ(gTextsDone.load(), 1) << "a stopped text reports nothing";
  EXPECT_EQ(DisposeSpeechChannel(channel), noErr);
  EXPECT_EQ(SpeakText(nullptr, kFirst.data(), 1), noSynthFound);
  TakeSynthesizedSamples();
}

namespace {

// Sets the locale variables for the test's life and puts them back after.
class StLocale {
 public:
  explicit StLocale(const char* lang) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      mSaved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    if (lang != nullptr) setenv("LANG", lang, 1);
  }
  ~StLocale() {
    for (const auto& [name, value] : mSaved) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::pair<const char*, std::optional<std::string>>> mSaved;
};

std::string DefaultVoiceName() {
  VoiceSpec spec{};
  std::string name;
  if (GetDefaultVoice(&spec) != noErr || GetVoiceName(&spec, name) != noErr) return "<none>";
  return name;
}

}  // namespace

// The engine's names are UTF-8: the list keeps every letter, and a description (Mac Roman)
// holds the same name where Mac Roman can, the base letter where it cannot.
TEST_F(SpeakActionTest, VoiceNamesAreSpelledAsTheEngineHasThem) {
  SInt16 count = 0;
  ASSERT_EQ(CountVoices(&count), noErr);
  std::map<std::string, std::string> described;  // UTF-8 name -> description name
  for (SInt16 i = 1; i <= count; ++i) {
    VoiceSpec spec{};
    VoiceDescription info{};
    std::string name;
    ASSERT_EQ(GetIndVoice(i, &spec), noErr);
    ASSERT_EQ(GetVoiceName(&spec, name), noErr);
    ASSERT_EQ(GetVoiceDescription(&spec, &info, sizeof info), noErr);
    described[name] = PascalToStdString(info.name);
  }
  ASSERT_EQ(described.count("Māori"), 1u) << "the voice list lacks \"Māori\"";
  EXPECT_EQ(described["Māori"], "Maori");
  ASSERT_EQ(described.count("Norwegian Bokmål"), 1u);
  EXPECT_EQ(MacRomanToUTF8(described["Norwegian Bokmål"]), "Norwegian Bokmål");
  for (const auto& [name, macName] : described) {
    EXPECT_EQ(macName.find('?'), std::string::npos) << name;
  }
}

// A new speech action speaks the user's language: the region's voice first, then the
// language's, and English when none matches.
TEST_F(SpeakActionTest, TheDefaultVoiceSpeaksTheUsersLanguage) {
  const struct {
    const char* lang;
    const char* voice;
  } cases[] = {
      {"de_DE.UTF-8", "German"},
      {"nb_NO.UTF-8", "Norwegian Bokmål"},
      {"en_US.UTF-8", "English (America)"},
      {"pt_BR.UTF-8", "Portuguese (Brazil)"},
      {"xx_YY.UTF-8", "English (Great Britain)"},
      {"C", "English (Great Britain)"},
      {nullptr, "English (Great Britain)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang != nullptr ? c.lang : "(no locale)");
    StLocale locale(c.lang);
    EXPECT_EQ(DefaultVoiceName(), c.voice);
  }
  StLocale locale("fr_FR.UTF-8");
  setenv("LC_MESSAGES", "mi_NZ.UTF-8", 1);
  EXPECT_EQ(DefaultVoiceName(), "Māori") << "LC_MESSAGES comes before LANG";
}
