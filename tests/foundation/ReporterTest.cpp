// Reports from the engines: through the installed reporter, else logged and answered Cancel;
// reports raised off the main thread or during packet delivery wait for DeliverPending.
#include "foundation/UReporter.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include "foundation/UReporterTesting.h"

namespace {

class RecordingReporter : public IReporter {
 public:
  struct Shown {
    short alertID, iconID, soundID;
    std::string message;
    std::thread::id thread;
  };
  SInt32 Alert(short alertID, const unsigned char* message, short iconID, short soundID) override {
    shown.push_back({alertID, iconID, soundID,
                     message != nullptr ? std::string(reinterpret_cast<const char*>(message + 1), message[0]) : "",
                     std::this_thread::get_id()});
    const std::string up = shown.back().message;  // shown may grow meanwhile
    if (whileUp) whileUp(up);
    return answer;
  }
  void Update(const unsigned char* message) override {
    updates.emplace_back(reinterpret_cast<const char*>(message + 1), message[0]);
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const Shown& s : shown) messages.push_back(s.message);
    return messages;
  }
  std::vector<Shown> shown;
  std::vector<std::string> updates;  // messages the count of the alert up changed to
  SInt32 answer = UReporter::kFirstChoice;
  std::function<void(const std::string&)> whileUp;  // runs while an alert is up
};

// Installs a recording reporter while it lives.
struct StRecordingReporter : RecordingReporter {
  StRecordingReporter() : before(UReporter::Install(this)) {}
  ~StRecordingReporter() override {
    UReporter::DeliverPending();
    UReporter::Install(before);
  }
  IReporter* before;
};

// Collects what the "Report" category logs while it lives.
class StReportLog {
 public:
  StReportLog() : mAppender(new log4cpp::StringQueueAppender("report-test")) { Category().addAppender(mAppender); }
  ~StReportLog() { Category().removeAppender(mAppender); }
  std::string Take() {
    std::string logged;
    for (; !mAppender->getQueue().empty(); mAppender->popMessage()) logged += mAppender->getQueue().front();
    return logged;
  }

 private:
  static log4cpp::Category& Category() { return log4cpp::Category::getInstance("Report"); }
  log4cpp::StringQueueAppender* mAppender;  // owned by the category
};

}  // namespace

TEST(Reporter, ReportsReachTheInstalledReporterWithTheirAnswer) {
  RecordingReporter reporter;
  IReporter* const before = UReporter::Install(&reporter);
  ASSERT_EQ(UReporter::Installed(), &reporter);

  const unsigned char question[] = "\x08" "Go on?!!";
  EXPECT_EQ(UReporter::Alert(UReporter::kOKCancelAlert, question, 2, 3), UReporter::kFirstChoice);
  reporter.answer = UReporter::kCancel;
  EXPECT_EQ(UReporter::Alert(UReporter::kOKCancelAlert, question, 2, 3), UReporter::kCancel);
  UReporter::Error(std::string(300, 'x'));  // longer than a Pascal string holds

  ASSERT_EQ(reporter.shown.size(), 3u);
  EXPECT_EQ(reporter.shown[0].alertID, 10001);
  EXPECT_EQ(reporter.shown[0].message, "Go on?!!");
  EXPECT_EQ(reporter.shown[0].iconID, 2);
  EXPECT_EQ(reporter.shown[0].soundID, 3);
  EXPECT_EQ(reporter.shown[2].alertID, 10000);
  EXPECT_EQ(reporter.shown[2].iconID, 128);
  EXPECT_EQ(reporter.shown[2].soundID, -1);
  EXPECT_EQ(reporter.shown[2].message, std::string(255, 'x'));

  EXPECT_EQ(UReporter::Install(before), &reporter);
}

TEST(Reporter, WithoutAReporterReportsAreLoggedAndQuestionsCancelled) {
  IReporter* const before = UReporter::Install(nullptr);
  auto* appender = new log4cpp::StringQueueAppender("report-test");  // owned by the category
  log4cpp::Category& log = log4cpp::Category::getInstance("Report");
  log.addAppender(appender);

  const unsigned char question[] = "\x0C" "Open anyway?";
  EXPECT_EQ(UReporter::Alert(UReporter::kOKCancelAlert, question, 128, -1), UReporter::kCancel);
  UReporter::Error("The file is damaged.");
  EXPECT_EQ(UReporter::Alert(UReporter::kOneButtonAlert, nullptr, 128, -1), UReporter::kCancel);

  std::string logged;
  for (; !appender->getQueue().empty(); appender->popMessage()) logged += appender->getQueue().front();
  log.removeAppender(appender);
  UReporter::Install(before);
  EXPECT_NE(logged.find("Open anyway?"), std::string::npos) << logged;
  EXPECT_NE(logged.find("The file is damaged."), std::string::npos) << logged;
}

TEST(Reporter, ReportsDuringPacketDeliveryWaitForDeliverPendingAndKeepTheirOrder) {
  StRecordingReporter reporter;
  {
    UReporter::StDeliveringPackets delivering;
    UReporter::Error("first");
    {
      UReporter::StDeliveringPackets nested;
      const unsigned char second[] = "\x06" "second";
      EXPECT_EQ(UReporter::Alert(UReporter::kOneButtonAlert, second, 7, 8), UReporter::kFirstChoice);
    }
    EXPECT_TRUE(UReporter::IsDeliveringPackets()) << "the outer scope still delivers";
    UReporter::DeliverPending();
    EXPECT_TRUE(reporter.shown.empty()) << "nothing is shown during delivery";
  }
  EXPECT_FALSE(UReporter::IsDeliveringPackets());
  UReporter::Error("third");  // shown at once, after the ones that waited
  EXPECT_EQ(reporter.Messages(), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(reporter.shown[1].iconID, 7);
  EXPECT_EQ(reporter.shown[1].soundID, 8);
  UReporter::DeliverPending();
  EXPECT_EQ(reporter.shown.size(), 3u) << "each report is shown once";
}

TEST(Reporter, ReportsStillWaitingWhenTheReporterIsReplacedAreLoggedNotShown) {
  StRecordingReporter first;
  {
    UReporter::StDeliveringPackets delivering;
    UReporter::Error("left waiting");
  }
  StReportLog log;
  StRecordingReporter second;
  UReporter::DeliverPending();
  EXPECT_TRUE(first.shown.empty());
  EXPECT_TRUE(second.shown.empty());
  EXPECT_NE(log.Take().find("left waiting"), std::string::npos);
}

TEST(Reporter, ReportsFromAnotherThreadAreShownOnTheMainThread) {
  StRecordingReporter reporter;
  std::thread worker([] {
    UReporter::Error("from the worker");
    UReporter::DeliverPending();  // not the main thread: nothing is shown here
  });
  worker.join();
  EXPECT_TRUE(reporter.shown.empty());
  UReporter::DeliverPending();
  ASSERT_EQ(reporter.Messages(), std::vector<std::string>{"from the worker"});
  EXPECT_EQ(reporter.shown[0].thread, std::this_thread::get_id());
  EXPECT_EQ(reporter.shown[0].alertID, UReporter::kOneButtonAlert);
}

TEST(Reporter, ReportsRaisedWhileAnAlertIsUpFollowIt) {
  StRecordingReporter reporter;
  reporter.whileUp = [](const std::string& message) {
    if (message == "Go on?") UReporter::Error("raised meanwhile");
    UReporter::DeliverPending();  // an alert is up: nothing more is shown over it
  };
  EXPECT_EQ(UReporter::Ask(UReporter::kOKCancelAlert, "Go on?"), UReporter::kFirstChoice);
  EXPECT_EQ(reporter.Messages(), std::vector<std::string>{"Go on?"});
  UReporter::DeliverPending();
  EXPECT_EQ(reporter.Messages(), (std::vector<std::string>{"Go on?", "raised meanwhile"}));
}

TEST(Reporter, QuestionsOffTheMainThreadOrDuringDeliveryAreCancelledUnseenAndLogged) {
  struct Case {
    const char* label;
    std::function<SInt32()> ask;
    const char* where;
  };
  const Case cases[] = {
      {"during delivery",
       [] {
         UReporter::StDeliveringPackets delivering;
         return UReporter::Ask(UReporter::kMergeAlert, "Merge the names?", UReporter::kFirstChoice);
       },
       "during packet delivery"},
      {"on another thread",
       [] {
         SInt32 answer = 0;
         std::thread([&answer] {
           answer = UReporter::Ask(UReporter::kMergeAlert, "Merge the names?", UReporter::kFirstChoice);
         }).join();
         return answer;
       },
       "off the main thread"},
  };
  for (const Case& c : cases) {
    for (bool installed : {true, false}) {
      StRecordingReporter reporter;
      if (!installed) UReporter::Install(nullptr);
      reporter.answer = UReporter::kThirdChoice;
      StReportLog log;
      EXPECT_EQ(c.ask(), UReporter::kCancel) << c.label << " installed=" << installed;
      EXPECT_TRUE(reporter.shown.empty()) << c.label;
      const std::string logged = log.Take();
      EXPECT_NE(logged.find(c.where), std::string::npos) << logged;
      EXPECT_NE(logged.find("Merge the names?"), std::string::npos) << logged;
    }
  }
}

TEST(Reporter, QuestionsAnswerTheButtonOrTheCallersHeadlessAnswer) {
  StRecordingReporter reporter;
  for (SInt32 button : {UReporter::kFirstChoice, UReporter::kCancel, UReporter::kThirdChoice}) {
    reporter.answer = button;
    EXPECT_EQ(UReporter::Ask(UReporter::kMergeAlert, "Merge?", UReporter::kFirstChoice), button);
  }
  ASSERT_EQ(reporter.shown.size(), 3u);
  EXPECT_EQ(reporter.shown[0].alertID, UReporter::kMergeAlert);
  EXPECT_EQ(reporter.shown[0].iconID, UReporter::kAlertIcon);
  EXPECT_EQ(reporter.shown[0].soundID, UReporter::kNoSound);

  UReporter::Install(nullptr);
  for (SInt32 headless : {UReporter::kFirstChoice, UReporter::kCancel}) {
    EXPECT_EQ(UReporter::Ask(UReporter::kMergeAlert, "Merge?", headless), headless);
    EXPECT_EQ(UReporter::Alert(UReporter::kOneButtonAlert, "Done.", headless), headless);
  }
  EXPECT_EQ(reporter.shown.size(), 3u);
}

TEST(Reporter, CountedTextsKeepTheCountWithinTheLimit) {
  const struct {
    std::string text;
    UInt64 count;
    bool mixed;
    size_t limit;
    std::string expected;
  } cases[] = {
      {"disk full", 1, false, 255, "disk full"},
      {std::string(300, 'a'), 1, false, 255, std::string(255, 'a')},
      {"disk full", 2, false, 255, "disk full (2 times)"},
      {std::string(300, 'a'), 1000, false, 255, std::string(242, 'a') + " (1000 times)"},
      {"timeout", 3, true, 255, "timeout (3 times, not all alike: the log has each)"},
      {std::string(300, 'a'), 7, false, std::string::npos, std::string(300, 'a') + " (7 times)"},
  };
  for (const auto& c : cases) {
    const std::string counted = UReporter::CountedText(c.text, c.count, c.mixed, c.limit);
    EXPECT_EQ(counted, c.expected) << c.text.substr(0, 20) << " x" << c.count;
    EXPECT_LE(counted.size(), c.limit);
  }
}

// Reports that wait (raised during packet delivery) merge by source, or by text when they
// have no source; each group is one alert with its count.
TEST(Reporter, WaitingReportsMergeIntoOneAlertPerSourceOrText) {
  struct Raised {
    std::string text, source;
  };
  const struct {
    const char* label;
    std::vector<Raised> raised;
    std::vector<std::string> expected;
    const char* logged;  // a text the log must keep, or null
  } cases[] = {
      {"one text",
       {{"disk full", ""}, {"disk full", ""}, {"disk full", ""}},
       {"disk full (3 times)"},
       nullptr},
      {"two texts", {{"a", ""}, {"b", ""}, {"a", ""}}, {"a (2 times)", "b"}, nullptr},
      {"one source, two reasons",
       {{"timed out", "mail 1"}, {"refused", "mail 1"}, {"timed out", "mail 1"}},
       {"timed out (2 times)\nrefused"},
       "refused"},
      {"one source, texts unlike in their ids only",
       {{"refused id-17", "mail 1"}, {"refused id-18", "mail 1"}},
       {"refused id-18 (2 times, not all alike: the log has each)"},
       "refused id-17"},
      {"two sources",
       {{"timed out", "mail 1"}, {"timed out", "mail 2"}},
       {"timed out", "timed out"},
       nullptr},
      {"a source and none", {{"x", "s"}, {"x", ""}, {"x", "s"}}, {"x (2 times)", "x"}, nullptr},
  };
  for (const auto& c : cases) {
    StRecordingReporter reporter;
    StReportLog log;
    {
      UReporter::StDeliveringPackets delivering;
      for (const Raised& r : c.raised) UReporter::Error(r.text, r.source);
    }
    UReporter::DeliverPending();
    EXPECT_EQ(reporter.Messages(), c.expected) << c.label;
    if (c.logged != nullptr) {
      EXPECT_NE(log.Take().find(c.logged), std::string::npos) << c.label;
    }
  }
}

// Like reports raised while their alert is up (on the main thread or another) count in that
// alert; another text waits for an alert of its own; once it is down a like report is new.
TEST(Reporter, ReportsRaisedWhileTheirAlertIsUpCountInIt) {
  StRecordingReporter reporter;
  std::vector<std::string> updatesWhileUp;
  reporter.whileUp = [&](const std::string& message) {
    if (message != "no route") return;
    UReporter::Error("no route");
    updatesWhileUp = reporter.updates;
    std::thread([] {
      UReporter::Error("no route");
      UReporter::Error("no route");
    }).join();
    UReporter::Error("another");
    // Idle time in the alert's loop: the count grows (no sooner than kShortestRefresh after
    // the last), nothing more is shown.
    const auto start = std::chrono::steady_clock::now();
    while (reporter.updates.size() < 2 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
      UReporter::DeliverPending();
    }
  };
  UReporter::Error("no route");
  EXPECT_EQ(updatesWhileUp, std::vector<std::string>{"no route (2 times)"}) << "the main thread's at once";
  EXPECT_EQ(reporter.updates, (std::vector<std::string>{"no route (2 times)", "no route (4 times)"}));
  EXPECT_EQ(reporter.Messages(), std::vector<std::string>{"no route"});
  UReporter::DeliverPending();
  UReporter::Error("no route");
  EXPECT_EQ(reporter.Messages(), (std::vector<std::string>{"no route", "another", "no route"}));
}

// Reports raised while the alerts a call shows are up wait for the next call: two sources
// that fail whenever the other's alert is up never keep the caller (an idler of the event
// loop) showing alerts, and a source's reports merge into its own that waits.
TEST(Reporter, ReportsRaisedWhileACallsAlertsAreUpWaitForTheNextCall) {
  StRetellInterval retell(std::chrono::milliseconds(0));
  StRecordingReporter reporter;
  int raised = 0;
  reporter.whileUp = [&](const std::string& message) {
    const std::string other = message.rfind("first", 0) == 0 ? "second" : "first";
    if (++raised <= 10) UReporter::Error(other + " failed", other);
  };
  {
    UReporter::StDeliveringPackets delivering;
    UReporter::Error("second failed", "second");
  }
  UReporter::Error("first failed", "first");
  EXPECT_EQ(reporter.Messages(), (std::vector<std::string>{"second failed", "first failed (2 times)"}));
  UReporter::DeliverPending();
  EXPECT_EQ(reporter.Messages(),
            (std::vector<std::string>{"second failed", "first failed (2 times)", "second failed"}));
}

// Only the alert of the report is changed, not a question shown over it.
TEST(Reporter, TheCountIsNotWrittenIntoAQuestionUpOverTheReport) {
  StRecordingReporter reporter;
  reporter.whileUp = [](const std::string& message) {
    if (message == "no route") UReporter::Ask(UReporter::kOKCancelAlert, "Go on?");
    if (message == "Go on?") {
      UReporter::Error("no route");
      UReporter::DeliverPending();
    }
  };
  UReporter::Error("no route");
  EXPECT_TRUE(reporter.updates.empty());
  EXPECT_EQ(reporter.Messages(), (std::vector<std::string>{"no route", "Go on?"}));
}

TEST(Reporter, DistinctReportsBeyondTheBoundAreLoggedNotQueued) {
  StRecordingReporter reporter;
  StReportLog log;
  const int extra = 5;
  {
    UReporter::StDeliveringPackets delivering;
    for (int i = 0; i < int(UReporter::kMaxWaiting) + extra; ++i)
      UReporter::Error("report " + std::to_string(i));
    for (int i = 0; i < 100; ++i) UReporter::Error("report 0");
  }
  UReporter::DeliverPending();
  ASSERT_EQ(reporter.shown.size(), UReporter::kMaxWaiting);
  EXPECT_EQ(reporter.shown[0].message, "report 0 (101 times)");
  const std::string logged = log.Take();
  for (int i = 0; i < extra; ++i) {
    const std::string text = "report " + std::to_string(UReporter::kMaxWaiting + size_t(i));
    EXPECT_NE(logged.find(text), std::string::npos) << text;
  }
}

// While the program quits, reports wait (merged) instead of being shown, questions are still
// asked, and what waits when the reporter goes is logged with its count.
TEST(Reporter, HeldReportsWaitAndAreLoggedWithTheirCountWhenTheReporterGoes) {
  StRecordingReporter reporter;
  UReporter::HoldReports(true);
  EXPECT_TRUE(UReporter::AreReportsHeld());
  for (int i = 0; i < 3; ++i) UReporter::Error("left over");
  UReporter::DeliverPending();
  EXPECT_TRUE(reporter.shown.empty());
  EXPECT_EQ(UReporter::Ask(UReporter::kOKCancelAlert, "Save first?"), UReporter::kFirstChoice);
  EXPECT_EQ(reporter.Messages(), std::vector<std::string>{"Save first?"});
  StReportLog log;
  UReporter::Install(nullptr);
  UReporter::HoldReports(false);
  EXPECT_NE(log.Take().find("left over (3 times)"), std::string::npos);
  UReporter::Install(&reporter);
  UReporter::DeliverPending();
  EXPECT_EQ(reporter.shown.size(), 1u) << "what was logged is not shown";
}

// A failure of a source that goes on after its alert was dismissed is told again once the
// retell interval has passed since the dismissal, merged with the count since; each source
// keeps its own time, and reports without a source are shown at once as before.
TEST(Reporter, AFailureThatGoesOnIsToldAgainMergedOncePerInterval) {
  using namespace std::chrono;
  const milliseconds interval(300);
  StRetellInterval retell(interval);
  StRecordingReporter reporter;
  std::vector<steady_clock::time_point> shownAt;
  reporter.whileUp = [&](const std::string&) { shownAt.push_back(steady_clock::now()); };

  UReporter::Error("no route", "mail 1");
  UReporter::Error("no route", "mail 2");  // another source: its first alert is not held back
  const steady_clock::time_point dismissed = steady_clock::now();
  for (int i = 0; i < 5; ++i) UReporter::Error("no route", "mail 1");
  UReporter::Error("no route", "mail 2");
  UReporter::Error("disk full");
  UReporter::Error("disk full");  // no source: each shown at once
  UReporter::DeliverPending();
  EXPECT_EQ(reporter.Messages(), (std::vector<std::string>{"no route", "no route", "disk full", "disk full"}));

  // DeliverPending from idle time, as the application calls it, until both sources spoke again.
  while (reporter.shown.size() < 6 && steady_clock::now() - dismissed < seconds(10)) UReporter::DeliverPending();
  ASSERT_EQ(reporter.Messages(), (std::vector<std::string>{"no route", "no route", "disk full", "disk full",
                                                           "no route (5 times)", "no route"}));
  EXPECT_GE(shownAt[4] - shownAt[0], interval) << "told again too soon";
  // Still failing: told again, no sooner than an interval after the last alert went.
  UReporter::Error("no route", "mail 1");
  const steady_clock::time_point again = steady_clock::now();
  UReporter::DeliverPending();
  EXPECT_EQ(reporter.shown.size(), 6u);
  while (reporter.shown.size() < 7 && steady_clock::now() - again < seconds(10)) UReporter::DeliverPending();
  ASSERT_EQ(reporter.shown.size(), 7u);
  EXPECT_EQ(reporter.shown[6].message, "no route");
  EXPECT_GE(shownAt[6] - shownAt[4], interval);
}

// A report whose text tells all so far (a count that grows) replaces the text that waits or
// is up, without a count; what waits when the reporter goes is logged with its text.
TEST(Reporter, TheNewestTextOfAGrowingCountReplacesTheOneThatWaits) {
  StRecordingReporter reporter;
  {
    UReporter::StDeliveringPackets delivering;
    UReporter::ErrorLatest("10 messages were dropped.", "log");
    UReporter::ErrorLatest("25 messages were dropped.", "log");
  }
  UReporter::DeliverPending();
  EXPECT_EQ(reporter.Messages(), std::vector<std::string>{"25 messages were dropped."});
  reporter.whileUp = [](const std::string& message) {
    if (message == "30 messages were dropped.") UReporter::ErrorLatest("40 messages were dropped.", "log 2");
  };
  UReporter::ErrorLatest("30 messages were dropped.", "log 2");
  EXPECT_EQ(reporter.updates, std::vector<std::string>{"40 messages were dropped."});
  reporter.whileUp = nullptr;
  // Raised again soon after its alert went: waits for the retell interval.
  StReportLog log;
  {
    UReporter::StDeliveringPackets delivering;
    UReporter::ErrorLatest("50 messages were dropped.", "log");
    UReporter::ErrorLatest("60 messages were dropped.", "log");
  }
  UReporter::Install(nullptr);
  const std::string logged = log.Take();
  EXPECT_NE(logged.find("report not shown: 60 messages were dropped."), std::string::npos) << logged;
  EXPECT_EQ(logged.find("alert 10000"), std::string::npos) << logged;
}

// Runs DeliverPending, as idle time does, until done answers true or seconds pass.
bool DeliverUntil(const std::function<bool()>& done, int seconds = 10) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    UReporter::DeliverPending();
    if (done()) return true;
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A source has one alert an interval at most, whatever its texts: refusals that differ only
// in their ids are one reason, and nine reasons cycling wait their turn as well.
TEST(Reporter, ASourceIsToldOnceAnIntervalWhateverItsTextsCarry) {
  StRetellInterval retell(std::chrono::seconds(600));
  StRecordingReporter reporter;
  for (int i = 0; i < 20; ++i) {
    UReporter::Error("550 5.7.1 refused id-" + std::to_string(4711000 + i) + " - gsmtp", "mail");
    UReporter::Error("failure " + std::string(1, char('a' + i % 9)), "cycling");
    UReporter::DeliverPending();
  }
  EXPECT_EQ(reporter.Messages(), (std::vector<std::string>{"550 5.7.1 refused id-4711000 - gsmtp", "failure a"}));
  EXPECT_EQ(UReporter::ReasonOf("550 5.7.1 refused id-4711001 - gsmtp"),
            UReporter::ReasonOf("550 5.7.1 refused id-99 - gsmtp"));
  EXPECT_NE(UReporter::ReasonOf("550 5.7.1 refused"), UReporter::ReasonOf("connection refused"));
}

// The next alert of a source tells each reason since with its count, the lines their texts
// share once; reasons that do not fit are told by the newest and the number of the others.
TEST(Reporter, TheNextAlertTellsEachReasonSinceWithItsCount) {
  StRetellInterval retell(std::chrono::milliseconds(200));
  StRecordingReporter reporter;
  const std::string head = "Result from email action \"M\"\n";
  const std::string refused = head + "Result: 550 5.1.1 no such user";
  const std::string timeout = head + "timed out after 30 seconds waiting for the server's greeting";
  UReporter::Error(refused, "mail", "SMTP 550 5.1.1");
  for (int i = 0; i < 1384; ++i) UReporter::Error(refused, "mail", "SMTP 550 5.1.1");
  UReporter::Error(timeout, "mail");
  UReporter::Error(refused, "mail", "SMTP 550 5.1.1");
  ASSERT_TRUE(DeliverUntil([&] { return reporter.shown.size() == 2; }));
  EXPECT_EQ(reporter.shown[1].message,
            refused + " (1385 times)\ntimed out after 30 seconds waiting for the server's greeting");

  StReportLog log;
  for (int i = 0; i < 20; ++i) {
    UReporter::Error(head + "failure of kind " + std::string(1, char('a' + i)) + std::string(40, '.'), "mail");
  }
  ASSERT_TRUE(DeliverUntil([&] { return reporter.shown.size() == 3; }));
  const std::string& shown = reporter.shown[2].message;
  EXPECT_LE(shown.size(), 255u);
  EXPECT_EQ(shown, head + "failure of kind t" + std::string(40, '.') + "\nand 19 other reasons (the log has each)");
  EXPECT_NE(log.Take().find("failure of kind a"), std::string::npos) << "the log has each";
}

// A source that works again: its report that waits is withdrawn when the work that failed is
// kept and done later, and told with the end of the failure when that work is lost; either
// way the end is told in the source's turn, one alert an interval. A failure that was never
// told and lost nothing is never told after it ended. An alert still up when its source
// recovers says so itself.
TEST(Reporter, ASourceThatWorksAgainIsToldItsEndInItsTurnAndItsLossesAllTheSame) {
  using namespace std::chrono;
  const milliseconds interval(300);
  struct Case {
    bool workKept;
    std::vector<std::string> told;
  } const cases[] = {
      {true, {"disk full", "written again"}},
      {false, {"disk full", "disk full (3 times)\nwritten again"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workKept ? "work kept" : "work lost");
    StRetellInterval retell(interval);
    StRecordingReporter reporter;
    std::vector<steady_clock::time_point> shownAt;
    reporter.whileUp = [&](const std::string&) { shownAt.push_back(steady_clock::now()); };
    StReportLog log;
    const std::string source = c.workKept ? "kept" : "lost";
    UReporter::Error("disk full", source);
    for (int i = 0; i < 3; ++i) UReporter::Error("disk full", source);  // wait for the interval
    UReporter::Recovered(source, "written again", c.workKept);
    ASSERT_TRUE(DeliverUntil([&] { return reporter.shown.size() == 2; }));
    EXPECT_EQ(reporter.Messages(), c.told);
    EXPECT_GE(shownAt[1] - shownAt[0], interval) << "the end came within the source's interval";
    EXPECT_EQ(
        log.Take().find("report withdrawn, its source works again: disk full (3 times)") != std::string::npos,
        c.workKept);

    // Full again and freed before its turn: nothing lost, nothing told; lost, told.
    const steady_clock::time_point flap = steady_clock::now();
    UReporter::Error("disk full", source);
    UReporter::Recovered(source, "written again", c.workKept);
    DeliverUntil([&] { return steady_clock::now() - flap > 2 * interval; });
    EXPECT_EQ(reporter.shown.size(), c.workKept ? 2u : 3u);
  }

  StRecordingReporter reporter;
  reporter.whileUp = [](const std::string& message) {
    if (message == "no route") UReporter::Recovered("mail", "sends again", false);
  };
  UReporter::Error("no route", "mail");
  EXPECT_EQ(reporter.updates, std::vector<std::string>{"no route\nsends again"});
  UReporter::DeliverPending();
  EXPECT_EQ(reporter.shown.size(), 1u) << reporter.shown.back().message;
}

// A disk that fills and frees again and again within the interval: its end is told in the
// source's turn, only while it holds, so the source has one alert an interval at most.
TEST(Reporter, AFlappingSourceHasOneAlertAnInterval) {
  using namespace std::chrono;
  const milliseconds interval(400);
  StRetellInterval retell(interval);
  StRecordingReporter reporter;
  std::vector<steady_clock::time_point> shownAt;
  reporter.whileUp = [&](const std::string&) { shownAt.push_back(steady_clock::now()); };
  UReporter::Error("disk full", "log");
  for (int i = 0; i < 3; ++i) {
    UReporter::Recovered("log", "written again", true);
    UReporter::DeliverPending();
    UReporter::Error("disk full", "log");
    UReporter::DeliverPending();
  }
  // Failing at its turn: the failure is told, not its end.
  ASSERT_TRUE(DeliverUntil([&] { return reporter.shown.size() == 2; }));
  EXPECT_EQ(reporter.Messages(), (std::vector<std::string>{"disk full", "disk full"}));
  UReporter::Recovered("log", "written again", true);
  UReporter::Error("disk full", "log");
  UReporter::Recovered("log", "written again", true);
  ASSERT_TRUE(DeliverUntil([&] { return reporter.shown.size() == 3; }));
  EXPECT_EQ(reporter.shown[2].message, "written again");
  for (size_t i = 1; i < shownAt.size(); ++i) EXPECT_GE(shownAt[i] - shownAt[i - 1], interval) << i;
}

// Reports that count work add their counts when they merge, within a reason and across
// reasons, rather than the newest count standing for all.
TEST(Reporter, MergedReportsOfCountedWorkTellTheSum) {
  StRecordingReporter reporter;
  const auto unspoken = [](const char* why) {
    return [why](UInt64 n) { return "could not speak " + std::to_string(n) + " texts (" + why + ")."; };
  };
  {
    UReporter::StDeliveringPackets delivering;
    UReporter::ErrorCounted(unspoken("no voice"), 7255, "speak", "no voice");
    UReporter::ErrorCounted(unspoken("no voice"), 1866, "speak", "no voice");
    UReporter::ErrorCounted(unspoken("no voice"), 12, "speak 2", "no voice");
    UReporter::ErrorCounted(unspoken("busy"), 30, "speak 2", "busy");
    UReporter::ErrorCounted(unspoken("no voice"), 8, "speak 2", "no voice");
  }
  UReporter::DeliverPending();
  EXPECT_EQ(
      reporter.Messages(),
      (std::vector<std::string>{"could not speak 9121 texts (no voice).",
                                "could not speak 20 texts (no voice).\ncould not speak 30 texts (busy)."}));
}

// A flood of failures into the alert that is up changes it a few times a second at most,
// so that it can always be closed, and its newest count shows soon after.
TEST(Reporter, AFloodIntoTheAlertUpRefreshesItAFewTimesASecond) {
  using namespace std::chrono;
  StRecordingReporter reporter;
  UInt64 raised = 1;
  steady_clock::duration flooded{};
  reporter.whileUp = [&](const std::string&) {
    const steady_clock::time_point start = steady_clock::now();
    while (steady_clock::now() - start < milliseconds(1000)) {
      UReporter::Error("550 refused", "mail");
      ++raised;
      UReporter::DeliverPending();  // the alert's idle time
    }
    flooded = steady_clock::now() - start;
    DeliverUntil([&] { return !reporter.updates.empty() && reporter.updates.back().find(std::to_string(raised)) != std::string::npos; });
  };
  UReporter::Error("550 refused", "mail");
  ASSERT_GT(raised, 100u);
  EXPECT_LE(reporter.updates.size(), size_t(flooded / UReporter::kShortestRefresh) + 2);
  ASSERT_FALSE(reporter.updates.empty());
  EXPECT_EQ(reporter.updates.back(), "550 refused (" + std::to_string(raised) + " times)");
}

// Reports held while the program quits are told at its end, due or not, in one alert that
// says the program quits, a line each with its count; those beyond what fits are counted,
// and the log has each whole.
TEST(Reporter, ReportsHeldAtQuitAreToldAtItsEndInOneAlert) {
  StRetellInterval retell(std::chrono::seconds(600));
  StRecordingReporter reporter;
  UReporter::Error("Result from email action \"M\"\nResult: 550 refused", "mail");
  UReporter::HoldReports(true);
  for (int i = 0; i < 3; ++i) UReporter::Error("Result from email action \"M\"\nResult: 550 refused", "mail");
  UReporter::Error("3 messages could not be written; they are lost.", "log");
  UReporter::DeliverPending();
  EXPECT_EQ(reporter.shown.size(), 1u);
  UReporter::TellAllAtQuit();
  EXPECT_FALSE(UReporter::AreReportsHeld());
  ASSERT_EQ(reporter.shown.size(), 2u);
  EXPECT_EQ(reporter.shown[1].message,
            "Skelvar is quitting. Not told yet (2):\nResult from email action \"M\" (3 times)\n"
            "3 messages could not be written; they are lost.");

  StReportLog log;
  UReporter::HoldReports(true);
  for (int i = 0; i < 10; ++i) {
    for (int n = 0; n <= i; ++n) {
      UReporter::Error("Result from email action \"MX " + std::to_string(i) +
                           "\"\nResult: 550 5.7.1 id=" + std::to_string(n),
                       "mail " + std::to_string(i));
    }
  }
  UReporter::TellAllAtQuit();
  ASSERT_EQ(reporter.shown.size(), 3u);
  const std::string& all = reporter.shown[2].message;
  EXPECT_LE(all.size(), 255u);
  EXPECT_EQ(all.rfind("Skelvar is quitting. Not told yet (10):\nResult from email action \"MX 0\"\n"
                      "Result from email action \"MX 1\" (2 times)\n",
                      0),
            0u)
      << all;
  EXPECT_NE(all.find(" more (the log has each)"), std::string::npos) << all;
  const std::string logged = log.Take();
  EXPECT_NE(logged.find("id=9 (10 times, not all alike: the log has each)"), std::string::npos) << logged;
}

// Work a source dropped unseen is counted in its failure alert, and told in an alert of its
// own when there is no failure; a failure then takes the drops over.
TEST(Reporter, DroppedWorkIsCountedInTheSourcesAlert) {
  StRecordingReporter reporter;
  {
    UReporter::StDeliveringPackets delivering;
    UReporter::Error("550 refused", "mail");
    for (int i = 0; i < 40; ++i) UReporter::Dropped("mail", "The e-mail action \"M\"", "sending");
    UReporter::Error("550 refused", "mail");
    UReporter::Dropped("script", "The script action \"S\"", "run");
    UReporter::Dropped("script", "The script action \"S\"", "run", 4);
    UReporter::Dropped("one", "The script action \"O\"", "run");
    UReporter::Dropped("taken", "The e-mail action \"T\"", "sending", 7);
    UReporter::Error("timed out", "taken");
  }
  UReporter::DeliverPending();
  EXPECT_EQ(
      reporter.Messages(),
      (std::vector<std::string>{"550 refused (2 times)\n40 more sendings were dropped, as too many waited.",
                                "The script action \"S\" dropped 5 runs, as too many waited.",
                                "The script action \"O\" dropped 1 run, as too many waited.",
                                "timed out\n7 more sendings were dropped, as too many waited."}));
  // The drops are told whole however long the failure's text is.
  const std::string longText(400, 'x');
  {
    UReporter::StDeliveringPackets delivering;
    UReporter::Error(longText, "long");
    UReporter::Dropped("long", "The e-mail action \"L\"", "sending", 3);
  }
  UReporter::DeliverPending();
  ASSERT_EQ(reporter.shown.size(), 5u);
  const std::string& shown = reporter.shown[4].message;
  EXPECT_EQ(shown.size(), 255u);
  EXPECT_NE(shown.find("\n3 more sendings were dropped, as too many waited."), std::string::npos) << shown;
}
