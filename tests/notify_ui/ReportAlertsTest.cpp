// The engines' reports in the real alert window, as the application shows them: sources
// raise them from idle time, an idler shows the waiting ones every tenth of a second, and a
// user dismisses each alert through the event loop as soon as it is up.
#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UReporter.h"
#include "foundation/UReporterTesting.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// The application's idler that shows the reports that waited.
class PendingReportDelivery : public LPeriodical {
 public:
  PendingReportDelivery() { StartIdling(0.1); }
  void SpendTime(const EventRecord&) override { UReporter::DeliverPending(); }
};

// Clicks OK in each alert once it is up and notes its message.
class User : public LPeriodical {
 public:
  User() { StartIdling(); }
  void SpendTime(const EventRecord&) override {
    WindowRef front = FrontWindow();
    LWindow* window = front != nullptr ? LWindow::FetchWindowObject(front) : nullptr;
    // The user constant marks a window clicked: the next alert may take its address.
    if (window == nullptr || !window->IsVisible() || window->GetUserCon() == kClicked) return;
    LPane* ok = window->FindPaneByID(1);
    if (ok == nullptr) return;
    messages.push_back(UKitchenSink::GetDescriptorForPaneID(*window, 3));
    Rect frame;
    ok->CalcPortFrameRect(frame);
    HIToolboxTesting::PostClick(front, Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
    window->SetUserCon(kClicked);
  }
  std::vector<std::string> messages;

 private:
  static constexpr SInt32 kClicked = 0x636C6B64;
};

// A source that keeps failing until end: from its idle time it raises its report every
// 50 ms, as the actions tell their failures. Notes how many alerts each raise lasted.
class FailingSource : public LPeriodical {
 public:
  FailingSource(std::string name, bool withSource, const User& user, SteadyClock::time_point end)
      : end(end), mName(std::move(name)), mWithSource(withSource), mUser(user) {
    StartIdling();
  }
  void SpendTime(const EventRecord&) override {
    const SteadyClock::time_point now = SteadyClock::now();
    if (now < mNext || now >= end) return;
    mNext = now + std::chrono::milliseconds(50);
    const size_t before = mUser.messages.size();
    UReporter::Error(mName + " failed", mWithSource ? mName : std::string());
    mostAlertsInARaise = std::max(mostAlertsInARaise, mUser.messages.size() - before);
  }
  size_t mostAlertsInARaise = 0;
  SteadyClock::time_point end;

 private:
  std::string mName;
  bool mWithSource;
  const User& mUser;
  SteadyClock::time_point mNext{};
};

// The application's event loop.
class EventLoop : public LEventDispatcher {
 public:
  void Turn() { DoEventTurn(nullptr, 1); }
};

class ReportAlertsTest : public uitest::DialogTest {
 protected:
  void SetUp() override {
    uitest::DialogTest::SetUp();
    mBefore = UReporter::Install(&UAlertUtils::Reporter());
  }
  void TearDown() override {
    UReporter::Install(mBefore);
    uitest::DialogTest::TearDown();
  }
  IReporter* mBefore = nullptr;
};

}  // namespace

// Two sources fail again and again, on the main thread, while each alert is dismissed at
// once: a raise shows what waited and its own report, and returns; the reports raised while
// those alerts were up are left to the idler, and each source is told again and again.
TEST_F(ReportAlertsTest, ARaiseShowsWhatWaitedAndItsOwnReportWhileOthersKeepComing) {
  StRetellInterval retell(std::chrono::milliseconds(0));
  for (bool withSource : {true, false}) {
    PendingReportDelivery delivery;
    User user;
    // The sources give up after a while, so that a loop they keep showing alerts ends.
    const SteadyClock::time_point giveUp = SteadyClock::now() + std::chrono::seconds(10);
    FailingSource first("first", withSource, user, giveUp);
    FailingSource second("second", withSource, user, giveUp);
    EventLoop loop;
    std::map<std::string, int> told;
    const auto toldOften = [&] {
      told.clear();
      for (const std::string& message : user.messages) ++told[message.substr(0, message.find(' '))];
      return told["first"] >= 3 && told["second"] >= 3;
    };
    while (!toldOften() && SteadyClock::now() < giveUp) loop.Turn();
    first.end = second.end = SteadyClock::now();
    EXPECT_LE(first.mostAlertsInARaise, 2u) << "with a source: " << withSource;
    EXPECT_LE(second.mostAlertsInARaise, 2u) << "with a source: " << withSource;
    EXPECT_GE(told["first"], 3) << "with a source: " << withSource;
    EXPECT_GE(told["second"], 3) << "with a source: " << withSource;
  }
}

namespace {

// The real alerts, with a count of the updates of the one that is up.
class CountingReporter : public IReporter {
 public:
  SInt32 Alert(short alertID, const unsigned char* message, short iconID, short soundID) override {
    return UAlertUtils::Reporter().Alert(alertID, message, iconID, soundID);
  }
  void Update(const unsigned char* message) override {
    ++updates;
    UAlertUtils::Reporter().Update(message);
  }
  int updates = 0;
};

// A user who reads an alert for a second, then clicks OK, and clicks again each second it
// stays up.
class ReadingUser : public LPeriodical {
 public:
  ReadingUser() { StartIdling(); }
  void SpendTime(const EventRecord&) override {
    WindowRef front = FrontWindow();
    LWindow* window = front != nullptr ? LWindow::FetchWindowObject(front) : nullptr;
    LPane* ok = window != nullptr && window->IsVisible() ? window->FindPaneByID(1) : nullptr;
    const SteadyClock::time_point now = SteadyClock::now();
    if (ok == nullptr) {
      mUpSince = {};
      return;
    }
    if (mUpSince == SteadyClock::time_point{}) mUpSince = mLastClick = now;
    if (now - mLastClick < std::chrono::seconds(1)) return;
    Rect frame;
    ok->CalcPortFrameRect(frame);
    HIToolboxTesting::PostClick(front, Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
    mLastClick = now;
    ++clicks;
  }
  int clicks = 0;

 private:
  SteadyClock::time_point mUpSince{};
  SteadyClock::time_point mLastClick{};
};

// A source that fails a hundred times at every idle time, as the sendings to a refusing
// server end.
class FloodingSource : public LPeriodical {
 public:
  FloodingSource() { StartIdling(); }
  void SpendTime(const EventRecord&) override {
    for (int i = 0; i < 100; ++i) UReporter::Error("Result: 550 5.7.1 refused id-" + std::to_string(++raised), "mail");
  }
  UInt64 raised = 0;
};

}  // namespace

// A failure alert that is up while its source floods it with failures takes in their count
// a few times a second, and the user's one click closes it.
TEST_F(ReportAlertsTest, AnAlertUpUnderAFloodOfFailuresClosesAtOneClick) {
  StRetellInterval retell(std::chrono::seconds(600));
  CountingReporter counting;
  UReporter::Install(&counting);
  PendingReportDelivery delivery;
  ReadingUser user;
  const SteadyClock::time_point start = SteadyClock::now();
  {
    FloodingSource flood;
    UReporter::Error("Result: 550 5.7.1 refused id-0", "mail");  // returns when the alert is closed
    flood.StopIdling();
    EXPECT_GT(flood.raised, 100u) << "too few failures for a flood";
    RecordProperty("failures", std::to_string(flood.raised));
  }
  const auto up = SteadyClock::now() - start;
  RecordProperty("updates", counting.updates);
  EXPECT_EQ(user.clicks, 1);
  EXPECT_LE(counting.updates, int(up / UReporter::kShortestRefresh) + 2)
      << counting.updates << " updates in " << std::chrono::duration<double>(up).count() << " s";
}
