// The speak action over the speech engine, synthesizing into a buffer (no audio device).
#include "notify/CSpeakAction.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ByteStream.h"
#include "foundation/UReporter.h"
#include "foundation/UReporterTesting.h"
#include "notify/UActionThreads.h"
#include "platform/system/SpeechSynthesis.h"
#include "platform/toolbox/TextUtils.h"
#include "tests/notify/NotifyTestSupport.h"
#include "ui/UAlertUtilsTesting.h"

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

  // The runs' completions are taken, so that no run of this test counts in the next one.
  void TearDown() override { EXPECT_TRUE(notifytest::FinishThreads()) << "a speech run did not end"; }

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
  EXPECT_TRUE(WaitFor([this] { return action.HasChannel(); })) << "the speech run opens the channel";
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

TEST_F(SpeakActionTest, WithoutAValidVoiceTheRequestFailsAndIsTold) {
  LogCapture lines("CSpeakAction");
  CSpeakAction silent;
  silent.DoNotify("nobody hears this", nullptr, 0, nullptr);
  // The refusal comes on the speech run; the next idle call sees it.
  ASSERT_TRUE(WaitFor([&silent] { return !silent.IsRunning(); }));
  silent.SpendTime(EventRecord{});
  EXPECT_TRUE(lines.Contains("squelched in DoNotify"));
  EXPECT_TRUE(lines.Contains("could not speak its text (no voice is chosen)")) << lines.Text();
  EXPECT_FALSE(silent.IsSpeaking());
  EXPECT_FALSE(silent.HasChannel());
  EXPECT_FALSE(silent.IsIdling());
  EXPECT_EQ(silent.GetText(), "");

  CSpeakAction unknown;
  unknown.SetVoice(VoiceSpec{kVoiceCreatorEspeak, 0});
  unknown.DoNotify("unknown voice", nullptr, 0, nullptr);
  ASSERT_TRUE(WaitFor([&unknown] { return !unknown.IsRunning(); }));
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

namespace {

struct SStandInChannel {
  long refCon = 0;
  SpeechTextDoneUPP textDone = nullptr;

  // Keeps what SetInfo hands the channel.
  void Take(OSType selector, const void* info) {
    if (selector == soRefCon) refCon = *static_cast<const long*>(info);
    if (selector == soTextDoneCallBack) textDone = reinterpret_cast<SpeechTextDoneUPP>(const_cast<void*>(info));
  }
  // Reports the end of the text, with flags, as an engine does.
  void ReportEnd(SpeechChannel chan, long flags) {
    const void* next = nullptr;
    unsigned long nextLength = 0;
    textDone(chan, refCon, &next, &nextLength, &flags);
  }
};

// A speech engine that takes its time: each Speak call lasts `delay` and reports the text's
// end before it returns, as an engine without a thread of its own does.
class CSlowSpeechEngine : public ISpeechEngine {
 public:
  explicit CSlowSpeechEngine(std::chrono::milliseconds delay) : mDelay(delay) {}

  OSErr NewChannel(VoiceSpec*, SpeechChannel* chan) override {
    if (const OSErr refused = channelError.load(); refused != noErr) return refused;
    std::lock_guard<std::mutex> lock(mutex);
    *chan = reinterpret_cast<SpeechChannel>(new SStandInChannel);
    ++open;
    return noErr;
  }
  OSErr SetInfo(SpeechChannel chan, OSType selector, const void* info) override {
    auto* c = reinterpret_cast<SStandInChannel*>(chan);
    std::lock_guard<std::mutex> lock(mutex);
    c->Take(selector, info);
    return noErr;
  }
  OSErr Speak(SpeechChannel chan, const void* text, unsigned long length) override {
    if (chan == nullptr) return noSynthFound;
    auto* c = reinterpret_cast<SStandInChannel*>(chan);
    {
      std::lock_guard<std::mutex> lock(mutex);
      spoken.emplace_back(static_cast<const char*>(text), length);
      threads.push_back(std::this_thread::get_id());
    }
    speaking = true;
    std::this_thread::sleep_for(mDelay);
    speaking = false;
    c->ReportEnd(chan, endFlags.load());
    return noErr;
  }
  OSErr Stop(SpeechChannel) override {
    ++stops;
    return noErr;
  }
  OSErr DisposeChannel(SpeechChannel chan) override {
    std::lock_guard<std::mutex> lock(mutex);
    delete reinterpret_cast<SStandInChannel*>(chan);
    --open;
    return noErr;
  }

  std::vector<std::string> Spoken() {
    std::lock_guard<std::mutex> lock(mutex);
    return spoken;
  }
  int Open() {
    std::lock_guard<std::mutex> lock(mutex);
    return open;
  }

  std::mutex mutex;
  std::vector<std::string> spoken;
  std::vector<std::thread::id> threads;
  int open = 0;
  std::atomic<int> stops{0};
  std::atomic<bool> speaking{false};
  std::atomic<long> endFlags{0};  // as each text's end is reported
  std::atomic<OSErr> channelError{noErr};  // NewChannel's answer when not noErr

 private:
  std::chrono::milliseconds mDelay;
};

// Puts the stand-in in place of the engine for a scope.
class StSpeechEngine {
 public:
  explicit StSpeechEngine(ISpeechEngine& engine) : mSaved(CSpeakAction::InstallSpeechEngine(&engine)) {}
  ~StSpeechEngine() { CSpeakAction::InstallSpeechEngine(mSaved); }
  StSpeechEngine(const StSpeechEngine&) = delete;
  StSpeechEngine& operator=(const StSpeechEngine&) = delete;

 private:
  ISpeechEngine* mSaved;
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

class SpeakActionEngineTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(notifytest::FinishThreads()) << "a speech run did not end"; }
};

// Speaking takes 100 ms a text, yet a burst of notifications costs the caller next to
// nothing: the texts go to the speech run, which speaks one and then the last, interrupting
// as it goes, and counts the ones it skipped.
TEST_F(SpeakActionEngineTest, ASlowEngineNeverHoldsUpTheNotifications) {
  CSlowSpeechEngine engine(std::chrono::milliseconds(100));
  StSpeechEngine installed(engine);
  LogCapture lines("CSpeakAction");
  auto action = std::make_unique<CSpeakAction>();
  action->SetName("Speaker");
  action->SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
  const int notifications = 200;
  action->DoNotify("alarm 0", nullptr, 2, nullptr);
  ASSERT_TRUE(WaitFor([&] { return engine.speaking.load(); }));
  double slowest = 0;
  const Clock::time_point start = Clock::now();
  for (int i = 1; i < notifications; ++i) {
    const Clock::time_point before = Clock::now();
    action->DoNotify(("alarm " + std::to_string(i)).c_str(), nullptr, 2, nullptr);
    slowest = std::max(slowest, Seconds(Clock::now() - before));
  }
  const double all = Seconds(Clock::now() - start);
  EXPECT_LT(all, 0.1) << "the burst waited for the engine";
  EXPECT_LT(slowest, 0.02);
  EXPECT_TRUE(action->IsSpeaking());
  EXPECT_EQ(action->GetText(), "alarm 199");

  ASSERT_TRUE(WaitFor([&] { return !action->IsRunning(); }, 5));
  EXPECT_FALSE(action->IsSpeaking()) << "the engine reported the last text's end";
  const std::vector<std::string> spoken = engine.Spoken();
  ASSERT_GE(spoken.size(), 2u);
  EXPECT_LE(spoken.size(), 3u) << "each text waiting was replaced by a newer one";
  EXPECT_EQ(spoken.front(), "alarm 0");
  EXPECT_EQ(spoken.back(), "alarm 199");
  for (std::thread::id id : engine.threads) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(engine.stops.load(), int(spoken.size()) - 1) << "each later text interrupts the one before";
  const std::string skipped = std::to_string(notifications - int(spoken.size())) + " notifications not spoken";
  EXPECT_TRUE(lines.Contains(skipped)) << lines.Text();
  EXPECT_EQ(engine.Open(), 1) << "the channel stays open between notifications";
  action.reset();
  EXPECT_EQ(engine.Open(), 0) << "a silent channel is closed with its action";
}

// An action that goes ends its run, without waiting for it: the text being spoken is
// finished by the engine, the one waiting is never spoken, and the run closes the channel.
TEST_F(SpeakActionEngineTest, TheRunEndsWithItsAction) {
  CSlowSpeechEngine engine(std::chrono::milliseconds(300));
  StSpeechEngine installed(engine);
  auto action = std::make_unique<CSpeakAction>();
  action->SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
  action->DoNotify("first", nullptr, 0, nullptr);
  ASSERT_TRUE(WaitFor([&] { return engine.speaking.load(); }));
  action->DoNotify("waiting", nullptr, 0, nullptr);
  const Clock::time_point start = Clock::now();
  action.reset();
  EXPECT_LT(Seconds(Clock::now() - start), 0.2) << "the call in progress was waited for";
  EXPECT_TRUE(WaitFor([&] { return engine.Open() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(engine.Spoken(), std::vector<std::string>{"first"});
  EXPECT_TRUE(WaitFor([] { return UActionThreads::CountRunning() == 0; }));
}

// A text another speak action cut off in the engine is counted as not spoken, as the texts
// replaced before their turn are.
TEST_F(SpeakActionEngineTest, ATextAnotherActionCutOffIsCountedAsNotSpoken) {
  CSlowSpeechEngine engine(std::chrono::milliseconds(0));
  StSpeechEngine installed(engine);
  LogCapture lines("CSpeakAction");
  CSpeakAction action;
  action.SetName("Speaker");
  action.SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
  engine.endFlags = kSpeechTextCutOff;
  action.DoNotify("cut off", nullptr, 0, nullptr);
  // The run tells its counts before it ends.
  ASSERT_TRUE(WaitFor([&] { return !action.IsRunning(); })) << "the speech run did not end";
  EXPECT_TRUE(lines.Contains("speak action \"Speaker\": 1 notifications not spoken in full")) << lines.Text();
  EXPECT_FALSE(action.IsSpeaking());
  engine.endFlags = 0;
  action.DoNotify("spoken", nullptr, 0, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !action.IsRunning(); }));
  const std::string text = lines.Text();
  EXPECT_EQ(text.find("not spoken"), text.rfind("not spoken")) << "a text spoken to its end was counted: " << text;
}

// A text the engine does not speak is told as a failed e-mail is: a log line and an alert,
// both with the action's name and the reason in words. Of a run of failures the first is
// told at once and the rest together, with their count, when the action goes (or some
// seconds later).
TEST_F(SpeakActionEngineTest, ATextTheEngineDoesNotSpeakIsToldWithTheReason) {
  struct Case {
    const char* what;
    OSErr channelError;
    long endFlags;
    const char* reason;
  };
  const Case cases[] = {
      {"the channel is refused", synthOpenFailed, 0, "the speech engine could not be started"},
      {"the sound output drops the text", noErr, kSpeechTextFailed, "the sound output could not be used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSlowSpeechEngine engine(std::chrono::milliseconds(0));
    engine.channelError = c.channelError;
    engine.endFlags = c.endFlags;
    StSpeechEngine installed(engine);
    StAlertScript alerts;
    LogCapture lines("CSpeakAction");
    auto action = std::make_unique<CSpeakAction>();
    action->SetName("Alarm");
    action->SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
    const int notifications = 5;
    for (int i = 0; i < notifications; ++i) {
      action->DoNotify("alarm", nullptr, 3, nullptr);
      ASSERT_TRUE(WaitFor([&] { return !action->IsRunning() && !action->IsSpeaking(); }));
      LPeriodical::DevoteTimeToIdlers(EventRecord{});
    }
    ASSERT_EQ(alerts.Shown().size(), 1u) << lines.Text();
    const std::string first =
        "The speak action \"Alarm\" could not speak its text (" + std::string(c.reason) + ").";
    EXPECT_EQ(alerts.Shown()[0].message, first);
    EXPECT_TRUE(lines.Contains(first)) << lines.Text();
    EXPECT_TRUE(action->IsIdling()) << "failures are left to tell";
    StRetellInterval retell(std::chrono::milliseconds(0));  // the rest is shown at once
    action.reset();
    ASSERT_EQ(alerts.Shown().size(), 2u) << lines.Text();
    const std::string rest = "The speak action \"Alarm\" could not speak " +
                             std::to_string(notifications - 1) + " texts (" + c.reason + ").";
    EXPECT_EQ(alerts.Shown()[1].message, rest);
    EXPECT_TRUE(lines.Contains(rest)) << lines.Text();
  }
}

// Failures told while the action's alert waits merge into it with their counts added.
TEST_F(SpeakActionEngineTest, FailuresToldWhileTheAlertWaitsAddTheirCounts) {
  CSlowSpeechEngine engine(std::chrono::milliseconds(0));
  engine.channelError = synthOpenFailed;
  StSpeechEngine installed(engine);
  StRetellInterval retell(std::chrono::milliseconds(0));  // each idle time tells
  StAlertScript alerts;
  auto action = std::make_unique<CSpeakAction>();
  action->SetName("Alarm");
  action->SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
  UReporter::HoldReports(true);
  for (const int notifications : {2, 3}) {
    for (int i = 0; i < notifications; ++i) {
      action->DoNotify("alarm", nullptr, 3, nullptr);
      ASSERT_TRUE(WaitFor([&] { return !action->IsRunning() && !action->IsSpeaking(); }));
    }
    LPeriodical::DevoteTimeToIdlers(EventRecord{});
  }
  UReporter::HoldReports(false);
  UReporter::DeliverPending();
  action.reset();
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].message,
            "The speak action \"Alarm\" could not speak 5 texts (the speech engine could not be started).");
}

namespace {

// The child's side of the quit test: exits 0 when all went as it should.
[[noreturn]] void QuitWhileSpeaking() {
  CSlowSpeechEngine engine(std::chrono::milliseconds(200));
  CSpeakAction::InstallSpeechEngine(&engine);
  CSpeakAction action;
  action.SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
  action.DoNotify("first", nullptr, 0, nullptr);
  const bool speaking = WaitFor([&] { return engine.speaking.load(); });
  action.DoNotify("second", nullptr, 0, nullptr);
  const Clock::time_point quit = Clock::now();
  const bool ended = UActionThreads::Shutdown(5);
  const double took = Seconds(Clock::now() - quit);
  action.DoNotify("after quit", nullptr, 0, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::string> spoken = engine.Spoken();
  const bool ok = speaking && ended && took < 1 && !action.IsRunning() && engine.Open() == 0 &&
                  spoken == std::vector<std::string>{"first"} && UActionThreads::CountRunning() == 0;
  if (!ok) {
    std::fprintf(stderr, "speaking=%d ended=%d took=%g open=%d spoken=%zu\n", speaking, ended, took, engine.Open(),
                 spoken.size());
  }
  std::exit(ok ? 0 : 1);
}

}  // namespace

// Quit ends the speech run after the engine call in progress: nothing more is said, the
// channel is closed, and later notifications start no run.
TEST(SpeakActionEngineDeathTest, QuitEndsTheSpeechRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QuitWhileSpeaking(), ::testing::ExitedWithCode(0), "");
}

namespace {

// What the child of the test below is doing, told if it hangs.
const char* volatile gStep = "starting";

void TellHungStep(int) {
  const char* step = gStep;
  (void)!write(2, "hung while ", 11);
  (void)!write(2, step, std::strlen(step));
  (void)!write(2, "\n", 1);
  _exit(4);
}

// The child's side of the test below, on the real engine: exits 0 when all went as it
// should.
[[noreturn]] void TwoActionsNotifiedTogether() try {
  signal(SIGALRM, TellHungStep);
  alarm(60);
  SetSpeechOutputToBuffer(true);
  VoiceSpec first{};
  VoiceSpec second{};
  if (!CSpeakAction::HasSpeechManager() || GetIndVoice(1, &first) != noErr || GetIndVoice(2, &second) != noErr) {
    std::fprintf(stderr, "no speech engine\n");
    _exit(3);
  }
  const auto make = [](const char* name, const VoiceSpec& voice) {
    auto action = std::make_unique<CSpeakAction>();
    action->SetName(name);
    action->SetVoice(voice);
    return action;
  };
  auto a = make("A", first);
  auto b = make("B", second);
  const int rounds = 120;
  const int deleteAt = 40;
  const int quitAt = 100;
  double deleteTook = 0;
  double quitTook = 0;
  bool ended = false;
  bool handedOver = true;
  for (int i = 0; i < rounds; ++i) {
    const std::string text = "alarm number " + std::to_string(i);
    a->DoNotify(text.c_str(), nullptr, 0, nullptr);
    b->DoNotify(text.c_str(), nullptr, 0, nullptr);
    if (i == deleteAt) {
      // While its run speaks; the new one has the first one's voice (the same voice twice).
      gStep = "deleting an action";
      const Clock::time_point start = Clock::now();
      b.reset();
      deleteTook = Seconds(Clock::now() - start);
      b = make("B2", first);
    } else if (i == quitAt) {
      gStep = "quitting";
      const Clock::time_point start = Clock::now();
      ended = UActionThreads::Shutdown(5);
      quitTook = Seconds(Clock::now() - start);
    } else if (i < quitAt) {
      // Both runs hand their text to the engine at once, round after round.
      gStep = "speaking";
      handedOver = handedOver && WaitFor([&] { return !a->IsRunning() && !b->IsRunning(); });
    }
  }
  gStep = "ending";
  const bool spoke = WaitFor([] { return !TakeSynthesizedSamples().empty(); }, 5);
  a.reset();
  b.reset();
  const bool ok =
      handedOver && spoke && deleteTook < 1 && ended && quitTook < 1 && UActionThreads::CountRunning() == 0;
  if (!ok || !spoke) {
    std::fprintf(stderr, "handedOver=%d deleteTook=%g ended=%d quitTook=%g running=%d spoke=%d\n", handedOver,
                 deleteTook, ended, quitTook, UActionThreads::CountRunning(), spoke);
  }
  _exit(ok ? 0 : 1);
} catch (...) {
  _exit(2);
}

}  // namespace

// Two speak actions notified together again and again on the real engine (into its buffer),
// one of them deleted and the program quitting while they speak: nothing crashes, nothing
// waits for ever, and the quit is done within a second.
TEST(SpeakActionEngineDeathTest, TwoActionsOnTheRealEngineSurviveDeletionAndQuit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(TwoActionsNotifiedTogether(), ::testing::ExitedWithCode(0), "");
}

namespace {

// A speech engine whose sound output can stall: while stalled, Stop (the engine's cancel)
// and Speak (its synthesis) wait until Release, as calls into an engine whose sound device
// stopped taking samples do. Closing a channel never waits. Speak reports its text's end,
// once it returns, when reportEnds is set.
class CStallingSpeechEngine : public ISpeechEngine {
 public:
  OSErr NewChannel(VoiceSpec*, SpeechChannel* chan) override {
    std::lock_guard<std::mutex> lock(mMutex);
    *chan = reinterpret_cast<SpeechChannel>(new SStandInChannel);
    ++mOpen;
    return noErr;
  }
  OSErr SetInfo(SpeechChannel chan, OSType selector, const void* info) override {
    auto* c = reinterpret_cast<SStandInChannel*>(chan);
    std::lock_guard<std::mutex> lock(mMutex);
    c->Take(selector, info);
    return noErr;
  }
  OSErr Speak(SpeechChannel chan, const void*, unsigned long) override {
    if (chan == nullptr) return noSynthFound;
    WaitWhileStalled();
    auto* c = reinterpret_cast<SStandInChannel*>(chan);
    if (reportEnds && c->textDone != nullptr) c->ReportEnd(chan, 0);
    return noErr;
  }
  OSErr Stop(SpeechChannel) override {
    WaitWhileStalled();
    return noErr;
  }
  OSErr DisposeChannel(SpeechChannel chan) override {
    std::lock_guard<std::mutex> lock(mMutex);
    delete reinterpret_cast<SStandInChannel*>(chan);
    --mOpen;
    return noErr;
  }

  void Stall() {
    std::lock_guard<std::mutex> lock(mMutex);
    mStalled = true;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mMutex);
    mStalled = false;
    mReleased.notify_all();
  }
  // Calls waiting for the output.
  int Waiting() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mWaiting;
  }
  int Open() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mOpen;
  }

  std::atomic<bool> reportEnds{true};

 private:
  void WaitWhileStalled() {
    std::unique_lock<std::mutex> lock(mMutex);
    ++mWaiting;
    mReleased.wait(lock, [this] { return !mStalled; });
    --mWaiting;
  }

  std::mutex mMutex;
  std::condition_variable mReleased;
  bool mStalled = false;
  int mWaiting = 0;
  int mOpen = 0;
};

// The child's side of the test below: exits 0 when all went as it should.
[[noreturn]] void DeleteAndQuitWhileTheOutputIsStalled() try {
  signal(SIGALRM, TellHungStep);
  alarm(20);
  // The voice names come from the system's engine; the samples go to the stand-in.
  SetSpeechOutputToBuffer(true);
  VoiceSpec voice{};
  VoiceDescription description{};
  const bool voices = CSpeakAction::HasSpeechManager() && GetIndVoice(1, &voice) == noErr &&
                      GetVoiceDescription(&voice, &description, sizeof description) == noErr;
  CStallingSpeechEngine engine;
  CSpeakAction::InstallSpeechEngine(&engine);
  const auto make = [](const char* name) {
    auto action = std::make_unique<CSpeakAction>();
    action->SetName(name);
    action->SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
    return action;
  };
  auto interrupting = make("interrupting");  // its run waits in Stop
  auto silent = make("silent");              // its run has ended, its text with it
  auto sounding = make("sounding");          // its run has ended, its text may still sound
  auto synthesizing = make("synthesizing");  // its run waits in Speak
  auto atQuit = make("at quit");             // sounding too, deleted after the quit

  gStep = "speaking before the stall";
  silent->DoNotify("silent", nullptr, 0, nullptr);
  interrupting->DoNotify("first", nullptr, 0, nullptr);
  bool ok = WaitFor([&] { return !silent->IsRunning() && !interrupting->IsRunning(); }) && !silent->IsSpeaking();
  engine.reportEnds = false;
  sounding->DoNotify("sounding", nullptr, 0, nullptr);
  atQuit->DoNotify("at quit", nullptr, 0, nullptr);
  ok = ok && WaitFor([&] { return !sounding->IsRunning() && !atQuit->IsRunning(); }) && sounding->IsSpeaking();

  engine.Stall();
  interrupting->DoNotify("second", nullptr, 0, nullptr);
  synthesizing->DoNotify("synthesizing", nullptr, 0, nullptr);
  gStep = "waiting for the runs to reach the stalled output";
  ok = ok && WaitFor([&] { return engine.Waiting() == 2; });

  // Each step, timed. The engine is stalled throughout.
  std::vector<std::pair<const char*, double>> took;
  const auto timed = [&](const char* what, const std::function<void()>& step) {
    gStep = what;
    const Clock::time_point start = Clock::now();
    step();
    took.emplace_back(what, Seconds(Clock::now() - start));
  };
  // A voice sample waits for the output on its thread; the next one waits for it there.
  int waiting = 2;
  if (voices) {
    timed("sampling a voice", [&] { ok = CSpeakAction::TestVoice(description.name) && ok; });
    ok = ok && WaitFor([&] { return engine.Waiting() == 3; });
    timed("sampling a voice again", [&] { ok = CSpeakAction::TestVoice(description.name) && ok; });
    waiting = 3;
  }
  const int openBefore = engine.Open();
  timed("deleting the silent action", [&] { silent.reset(); });
  const bool silentClosed = engine.Open() == openBefore - 1;
  timed("deleting the sounding action", [&] { sounding.reset(); });
  timed("deleting the action whose run waits in Stop", [&] { interrupting.reset(); });
  bool ended = true;
  timed("quitting", [&] {
    ended = UActionThreads::Shutdown(3);
    // As the quit deletes the actions, after the threads.
    synthesizing.reset();
    atQuit.reset();
  });
  const int leftWaiting = engine.Waiting();

  // The engine returns: the runs left in it close their channels and end, touching nothing
  // of their deleted actions (AddressSanitizer would stop the child).
  gStep = "releasing the output";
  engine.reportEnds = true;
  engine.Release();
  const bool closed =
      WaitFor([&] { return engine.Open() == 0 && UActionThreads::CountRunning() == 0 && engine.Waiting() == 0; });
  gStep = "ending";
  CSpeakAction::InstallSpeechEngine(nullptr);

  for (const auto& [what, seconds] : took) {
    if (seconds >= 1) {
      std::fprintf(stderr, "%s took %g s\n", what, seconds);
      ok = false;
    }
  }
  // The sounding action's stop waits its turn behind the two runs the output holds (the
  // speak actions share their lane): the quit drops it, and its channel is closed without
  // a stop, so no further call waits for the output.
  ok = ok && silentClosed && !ended && leftWaiting == waiting && closed;
  if (!ok) {
    std::fprintf(stderr, "voices=%d silentClosed=%d ended=%d leftWaiting=%d closed=%d open=%d running=%d\n", voices,
                 silentClosed, ended, leftWaiting, closed, engine.Open(), UActionThreads::CountRunning());
  }
  _exit(ok ? 0 : 1);
} catch (...) {
  _exit(2);
}

}  // namespace

// Speak actions while the sound output stalls (the engine's cancel and synthesis wait for
// ever): sampling a voice, deleting an action whose run waits in the engine, one whose run
// has ended, one whose text may still sound, and quitting with every speech run stuck each
// take well under a second; when the engine returns at last, the runs close every channel
// and end.
TEST(SpeakActionEngineDeathTest, AStalledOutputNeverHoldsUpDeleteOrQuit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DeleteAndQuitWhileTheOutputIsStalled(), ::testing::ExitedWithCode(0), "");
}

namespace {

// The threads of this process, as the system counts them.
int ProcessThreads() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  int threads = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "Threads: %d", &threads) == 1) break;
  }
  std::fclose(status);
  return threads;
}

// The child's side of the test below: exits 0 when all went as it should.
[[noreturn]] void ReplaceActionsWhileTheOutputIsStalled() try {
  signal(SIGALRM, TellHungStep);
  alarm(90);
  CStallingSpeechEngine engine;
  CSpeakAction::InstallSpeechEngine(&engine);
  StAlertScript alerts;
  LogCapture speech("CSpeakAction");
  LogCapture threads("UActionThreads");
  const int threadsBefore = ProcessThreads();
  std::vector<std::unique_ptr<CAction>> live;
  for (const char* name : {"A", "B", "C"}) {
    auto action = std::make_unique<CSpeakAction>();
    action->SetName(name);
    action->SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
    live.push_back(std::move(action));
  }
  engine.Stall();
  // Notifications keep coming while the user accepts the notification dialog again and
  // again, which replaces every action by its working copy.
  gStep = "replacing the actions";
  const int replacements = 200;
  int mostRunning = 0;
  int mostLanes = 0;
  for (int round = 0; round < replacements; ++round) {
    for (auto& action : live) action->DoNotify("alarm", nullptr, 3, nullptr);
    std::vector<std::unique_ptr<CAction>> copies;
    for (auto& action : live) copies.emplace_back(action->Duplicate());
    live = std::move(copies);
    LPeriodical::DevoteTimeToIdlers(EventRecord{});
    mostRunning = std::max(mostRunning, UActionThreads::CountRunning());
    mostLanes = std::max(mostLanes, UActionThreads::CountLanes());
  }
  // The stall is told once, however many actions wait behind it. Notifications go on
  // coming: on a busy machine the lane's threads may reach the replaced actions' runs only
  // after those actions went (such a run ends without calling the engine), and a run of a
  // live action may be dropped while the lane is full; a later one reaches the engine.
  gStep = "waiting for the stall to be told";
  const bool stallTold = WaitFor(
      [&] {
        for (auto& action : live) action->DoNotify("still there?", nullptr, 3, nullptr);
        LPeriodical::DevoteTimeToIdlers(EventRecord{});
        return !alerts.Shown().empty();
      },
      60);
  // Threads that ended a run may not have left the system yet when the next one starts:
  // the process settles to the lane's threads held by the engine (old code kept about two
  // more for each replaced action, for as long as the output stalled).
  int threadsHeld = 0;
  WaitFor([&] {
    threadsHeld = ProcessThreads() - threadsBefore;
    return threadsHeld <= UActionThreads::kMaxRunning + 1;
  });
  LPeriodical::DevoteTimeToIdlers(EventRecord{});
  const bool toldOnce = alerts.Shown().size() == 1 &&
                        alerts.Shown()[0].message.find("speech engine has not answered") != std::string::npos;

  // The quit leaves the runs in the engine and says so; when the engine returns at last
  // they end and close every channel.
  gStep = "quitting";
  const bool ended = UActionThreads::Shutdown(2);
  live.clear();
  const bool lossTold = threads.Contains("left inside calls that did not return");
  gStep = "releasing the output";
  engine.Release();
  const bool closed = WaitFor([&] { return engine.Open() == 0 && UActionThreads::CountRunning() == 0; }, 30);
  CSpeakAction::InstallSpeechEngine(nullptr);
  std::fprintf(stderr, "threads: %d more held, at most %d running action threads, %d lanes\n", threadsHeld,
               mostRunning, mostLanes);
  const bool ok = mostRunning <= UActionThreads::kMaxRunning &&
                  threadsHeld <= UActionThreads::kMaxRunning + 1 && mostLanes <= 1 && stallTold && toldOnce &&
                  !ended && lossTold && closed;
  if (!ok) {
    std::fprintf(stderr, "stallTold=%d toldOnce=%d ended=%d lossTold=%d closed=%d open=%d\n%s\n", stallTold,
                 toldOnce, ended, lossTold, closed, engine.Open(), threads.Text().c_str());
  }
  _exit(ok ? 0 : 1);
} catch (...) {
  _exit(2);
}

// The real engine's sound output, for a test child: a device that takes every sample (a
// null device) or one that cannot be opened. A child ending with _exit removes its
// configuration first.
struct StSoundOutput {
  StSoundOutput(const char* inTag, bool inWorks) {
    folder = std::string("/tmp/") + inTag + "-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) _exit(3);
    config = folder + "/asound.conf";
    FILE* file = std::fopen(config.c_str(), "w");
    if (file == nullptr) _exit(3);
    std::fputs(inWorks ? "pcm.!default { type null }\n" : "pcm.!default { type hw card 99 }\n", file);
    std::fclose(file);
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + folder + "/no-server").c_str(), 1);
    SetSpeechOutputToBuffer(false);
  }
  ~StSoundOutput() { Remove(); }
  void Remove() {
    if (config.empty()) return;
    std::remove(config.c_str());
    rmdir(folder.c_str());
    config.clear();
  }
  std::string folder;
  std::string config;
};

// The child's side of the test below, on the real engine with its sound output: the
// output is a device that takes every sample (a null device) or one that cannot be opened.
// Exits 0 when all went as it should.
[[noreturn]] void SpeakToTheSoundOutput(bool outputWorks) try {
  signal(SIGALRM, TellHungStep);
  alarm(60);
  StSoundOutput output("speakoutput", outputWorks);
  VoiceSpec voice{};
  if (!CSpeakAction::HasSpeechManager() || GetIndVoice(1, &voice) != noErr) _exit(3);
  StAlertScript alerts;
  LogCapture lines("CSpeakAction");
  CSpeakAction action;
  action.SetName("Alarm");
  action.SetVoice(voice);
  gStep = "speaking";
  action.DoNotify("capture stopped", nullptr, 3, nullptr);
  const bool done = WaitFor(
      [&] {
        LPeriodical::DevoteTimeToIdlers(EventRecord{});
        return !action.IsSpeaking();
      },
      30);
  LPeriodical::DevoteTimeToIdlers(EventRecord{});
  const std::string told = "could not speak its text (the sound output could not be used)";
  const bool ok = done && (outputWorks ? alerts.Shown().empty() && !lines.Contains("could not speak")
                                       : alerts.Shown().size() == 1 &&
                                             alerts.Shown()[0].message.find(told) != std::string::npos &&
                                             lines.Contains(told));
  if (!ok)
    std::fprintf(stderr, "done=%d alerts=%zu log:\n%s\n", done, alerts.Shown().size(), lines.Text().c_str());
  output.Remove();
  _exit(ok ? 0 : 1);
} catch (...) {
  _exit(2);
}

// The exit of a stream over a working output whose engine said it could not use the output
// (its own "error: ..." lines), which the actions then rightly told.
constexpr int kEngineFailedTheOutput = 5;

// The child's side of the test below: a steady stream of texts to one or two actions (two
// voices, which cut each other's texts) over a sound output that cannot be opened, or over
// a null device. Each action's failure is told again and again while the stream goes on;
// texts cut or stopped on a working output are no failures. Exits 0 when all went as it
// should; kEngineFailedTheOutput when failures were told over the null device after the
// engine itself printed that it could not open it.
[[noreturn]] void StreamTexts(int actionCount, bool outputWorks) try {
  using namespace std::chrono;
  signal(SIGALRM, TellHungStep);
  alarm(90);
  StSoundOutput output("speakstream", outputWorks);
  // The engine prints its output's failures to the standard error: gathered to be read.
  const std::string engineErrors = output.folder + "/engine.err";
  const int savedError = ::dup(2);
  if (outputWorks) {
    FILE* file = std::fopen(engineErrors.c_str(), "w");
    if (file == nullptr || savedError < 0) _exit(3);
    std::fflush(stderr);
    ::dup2(::fileno(file), 2);
    std::fclose(file);
  }
  SInt16 voices = 0;
  if (!CSpeakAction::HasSpeechManager() || CountVoices(&voices) != noErr || voices < 2) _exit(3);
  StRetellInterval retell(milliseconds(300));
  StAlertScript alerts;
  LogCapture lines("CSpeakAction");
  std::vector<std::unique_ptr<CSpeakAction>> actions;
  for (int i = 0; i < actionCount; ++i) {
    VoiceSpec voice{};
    if (GetIndVoice(SInt16(i + 1), &voice) != noErr) _exit(3);
    actions.push_back(std::make_unique<CSpeakAction>());
    actions.back()->SetName(i == 0 ? "First" : "Second");
    actions.back()->SetVoice(voice);
  }
  gStep = "streaming";
  std::map<std::string, int> told;
  size_t seen = 0;
  // Told at the start, then again twice at least (one 300 ms apart); a working output is
  // given the stream for a while and tells nothing.
  const auto toldEnough = [&] {
    for (auto& action : actions) {
      if (told[action->GetName()] < 3) return false;
    }
    return true;
  };
  const auto end = steady_clock::now() + (outputWorks ? milliseconds(2500) : seconds(30));
  while (steady_clock::now() < end && (outputWorks || !toldEnough())) {
    for (auto& action : actions) action->DoNotify("capture stopped", nullptr, 3, nullptr);
    LPeriodical::DevoteTimeToIdlers(EventRecord{});
    UReporter::DeliverPending();
    for (; seen < alerts.Shown().size(); ++seen) {
      const std::string& message = alerts.Shown()[seen].message;
      if (message.find("(the sound output could not be used)") == std::string::npos) continue;
      told[message.find("\"First\"") != std::string::npos ? "First" : "Second"] += 1;
    }
    std::this_thread::sleep_for(milliseconds(2));  // notifications as a plug-in sends them
  }
  gStep = "ending";
  bool ok = outputWorks || toldEnough();
  for (auto& action : actions) {
    std::fprintf(stderr, "%s: told %d times\n", action->GetName().c_str(), told[action->GetName()]);
  }
  actions.clear();
  ok = ok && WaitFor([] { return UActionThreads::CountRunning() == 0; }, 10);
  LPeriodical::DevoteTimeToIdlers(EventRecord{});
  ok = ok && (!outputWorks || alerts.Shown().empty());
  if (!ok) std::fprintf(stderr, "alerts=%zu log:\n%s\n", alerts.Shown().size(), lines.Text().substr(0, 4000).c_str());
  bool engineFailed = false;
  if (outputWorks) {
    std::fflush(stderr);
    ::dup2(savedError, 2);
    std::string printed;
    if (FILE* file = std::fopen(engineErrors.c_str(), "r")) {
      char chunk[4096];
      for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) printed.append(chunk, got);
      std::fclose(file);
    }
    std::fputs(printed.substr(0, 4000).c_str(), stderr);
    engineFailed = printed.find("error: ") != std::string::npos;
    std::remove(engineErrors.c_str());
  }
  output.Remove();
  _exit(ok ? 0 : engineFailed ? kEngineFailedTheOutput : 1);
} catch (...) {
  _exit(2);
}

}  // namespace

// With the sound output stalled, speak actions replaced 200 times while notifications keep
// coming hold no more than the speak actions' lane of threads (2) and one lane; the stall is
// told once; the quit says what it left, and the runs end when the engine returns.
TEST(SpeakActionEngineDeathTest, ReplacingActionsOverAStalledOutputKeepsTheThreadsBounded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ReplaceActionsWhileTheOutputIsStalled(), ::testing::ExitedWithCode(0), "");
}

// A text the sound output cannot take (no such device) is told with the reason; one a
// working output takes is not.
TEST(SpeakActionEngineDeathTest, ATextTheSoundOutputCannotTakeIsTold) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool works : {true, false}) {
    SCOPED_TRACE(works ? "a null device" : "a device that cannot be opened");
    EXPECT_EXIT(SpeakToTheSoundOutput(works), ::testing::ExitedWithCode(0), "");
  }
}

// While the sound output cannot be used, a steady stream of texts keeps each action's
// failure counted and told again, for one action and for two with different voices; over
// a working output the same streams tell no failure. Now and then the speech library
// itself fails to open the null device while texts cut each other (it prints "error: File
// exists" for every later text): the failures told then are true, and the stream is run
// again, three times at most.
TEST(SpeakActionEngineDeathTest, AnOutputThatCannotBeUsedIsToldAgainUnderASteadyStream) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool works : {false, true}) {
    for (const int count : {1, 2}) {
      SCOPED_TRACE(std::to_string(count) + (works ? " actions, a null device" : " actions, no device"));
      int status = -1;
      const auto exited = [&status](int inStatus) {
        status = inStatus;
        return WIFEXITED(inStatus) &&
               (WEXITSTATUS(inStatus) == 0 || WEXITSTATUS(inStatus) == kEngineFailedTheOutput);
      };
      const auto engineFailed = [&status] {
        return WIFEXITED(status) && WEXITSTATUS(status) == kEngineFailedTheOutput;
      };
      for (int run = 0; run < 3; ++run) {
        EXPECT_EXIT(StreamTexts(count, works), exited, "");
        if (!engineFailed()) break;
      }
      EXPECT_FALSE(engineFailed()) << "the speech library failed its own output in all three runs";
    }
  }
}

namespace {

// A speech engine that fails the text "fail" at once (its sound output drops it) and holds
// every other text until Open.
class CGatedSpeechEngine : public ISpeechEngine {
 public:
  OSErr NewChannel(VoiceSpec*, SpeechChannel* chan) override {
    *chan = reinterpret_cast<SpeechChannel>(new SStandInChannel);
    return noErr;
  }
  OSErr SetInfo(SpeechChannel chan, OSType selector, const void* info) override {
    auto* c = reinterpret_cast<SStandInChannel*>(chan);
    c->Take(selector, info);
    return noErr;
  }
  OSErr Speak(SpeechChannel chan, const void* text, unsigned long length) override {
    auto* c = reinterpret_cast<SStandInChannel*>(chan);
    long flags = 0;
    if (std::string(static_cast<const char*>(text), length) == "fail") {
      flags = kSpeechTextFailed;
    } else {
      std::unique_lock<std::mutex> lock(mMutex);
      ++mHeld;
      mOpened.wait(lock, [this] { return mOpen; });
      --mHeld;
    }
    c->ReportEnd(chan, flags);
    return noErr;
  }
  OSErr Stop(SpeechChannel) override { return noErr; }
  OSErr DisposeChannel(SpeechChannel chan) override {
    delete reinterpret_cast<SStandInChannel*>(chan);
    return noErr;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mMutex);
    mOpen = true;
    mOpened.notify_all();
  }
  int Held() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mHeld;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mOpened;
  bool mOpen = false;
  int mHeld = 0;
};

}  // namespace

// Texts of an action whose run the full speech lane refused are not spoken: they are
// counted in the alert of the action's failure, not left to the log alone.
TEST_F(SpeakActionEngineTest, TextsTheFullLaneRefusedAreCountedInTheFailuresAlert) {
  CGatedSpeechEngine engine;
  StSpeechEngine installed(engine);
  StAlertScript alerts;
  LogCapture lines("CSpeakAction");
  CSpeakAction failing;
  failing.SetName("Alarm");
  failing.SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
  failing.DoNotify("fail", nullptr, 3, nullptr);
  ASSERT_TRUE(WaitFor([&] { return !failing.IsRunning() && UActionThreads::CountRunning() == 0; }));
  // Other actions' runs fill the lane: kMaxRunning in the engine, kMaxWaiting behind them.
  std::vector<std::unique_ptr<CSpeakAction>> holders;
  for (int i = 0; i < UActionThreads::kMaxRunning + UActionThreads::kMaxWaiting; ++i) {
    holders.push_back(std::make_unique<CSpeakAction>());
    holders.back()->SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
    holders.back()->DoNotify("hold", nullptr, 3, nullptr);
  }
  ASSERT_TRUE(WaitFor([&] { return engine.Held() == UActionThreads::kMaxRunning; }));
  const int refused = 7;
  for (int i = 0; i < refused; ++i) failing.DoNotify("fail", nullptr, 3, nullptr);
  EXPECT_FALSE(failing.IsRunning()) << "the lane took a run";
  LPeriodical::DevoteTimeToIdlers(EventRecord{});
  engine.Open();
  ASSERT_TRUE(WaitFor([&] { return UActionThreads::CountRunning() == 0; }));
  const std::string failed =
      "The speak action \"Alarm\" could not speak its text (the sound output could not be used).";
  ASSERT_EQ(alerts.Shown().size(), 1u) << lines.Text();
  EXPECT_EQ(alerts.Shown()[0].message,
            failed + "\n" + std::to_string(refused) + " more texts were dropped, as too many waited.");
  EXPECT_TRUE(lines.Contains(failed)) << lines.Text();
  EXPECT_TRUE(lines.Contains(std::to_string(refused) + " more were dropped, as too many speech runs waited."))
      << lines.Text();
}

// Two actions that keep failing while each alert is dismissed at once: each action's
// failure reaches the user, and is told again while it goes on, with the count since, no
// more often than the reporter's retell interval.
TEST_F(SpeakActionEngineTest, EachFailingActionIsToldAgainWhileItKeepsFailing) {
  using namespace std::chrono;
  const milliseconds interval(300);
  StRetellInterval retell(interval);
  CSlowSpeechEngine engine(milliseconds(0));
  engine.endFlags = kSpeechTextFailed;
  StSpeechEngine installed(engine);
  StAlertScript alerts;
  std::vector<std::unique_ptr<CSpeakAction>> actions;
  for (const char* name : {"First", "Second"}) {
    actions.push_back(std::make_unique<CSpeakAction>());
    actions.back()->SetName(name);
    actions.back()->SetVoice(VoiceSpec{kVoiceCreatorEspeak, 1});
  }
  std::map<std::string, std::vector<std::pair<steady_clock::time_point, std::string>>> told;
  size_t seen = 0;
  const auto enough = [&] { return told["\"First\""].size() >= 3 && told["\"Second\""].size() >= 3; };
  // Notifications and idle time as the event loop gives them; alerts answered at once.
  WaitFor(
      [&] {
        for (auto& action : actions) action->DoNotify("alarm", nullptr, 3, nullptr);
        LPeriodical::DevoteTimeToIdlers(EventRecord{});
        UReporter::DeliverPending();
        for (; seen < alerts.Shown().size(); ++seen) {
          const std::string& message = alerts.Shown()[seen].message;
          const std::string name = message.substr(message.find('"'), message.find('"', message.find('"') + 1) -
                                                                          message.find('"') + 1);
          told[name].emplace_back(steady_clock::now(), message);
        }
        return enough();
      },
      5);
  actions.clear();  // their runs end before the engine goes
  ASSERT_TRUE(WaitFor([] { return UActionThreads::CountRunning() == 0; }));
  ASSERT_TRUE(enough()) << told["\"First\""].size() << " and " << told["\"Second\""].size() << " alerts";
  for (const auto& [name, alertsOfOne] : told) {
    for (size_t i = 1; i < alertsOfOne.size(); ++i) {
      EXPECT_GE(alertsOfOne[i].first - alertsOfOne[i - 1].first, interval - milliseconds(50)) << name;
      EXPECT_EQ(alertsOfOne[i].second.find("could not speak its text"), std::string::npos)
          << "a later alert counts the texts since: " << alertsOfOne[i].second;
    }
  }
}
