#include "capture/ui/CEventLoopCaptureTimers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/hitoolbox/Events.h"

namespace {

using TimerClock = std::chrono::steady_clock;

// Runs the event loop for a while, as the application's main thread does.
void PumpEvents(double seconds) {
  const auto end = TimerClock::now() + std::chrono::duration<double>(seconds);
  while (TimerClock::now() < end) {
    EventRecord event;
    WaitNextEvent(everyEvent, &event, 1, nullptr);
  }
}

class CaptureTimers : public ::testing::Test {
 protected:
  void SetUp() override { mOuter = ICaptureTimerMaker::Install(&CEventLoopCaptureTimers::Get()); }
  void TearDown() override { ICaptureTimerMaker::Install(mOuter); }

  ICaptureTimerMaker* mOuter = nullptr;
};

// First after the delay, then once per interval, on the thread that runs the loop, and
// never again once the timer is gone.
TEST_F(CaptureTimers, FireAfterTheDelayThenEveryIntervalUntilRemoved) {
  std::vector<TimerClock::time_point> fired;
  const auto started = TimerClock::now();
  auto timer = ICaptureTimerMaker::StartTimer(0.2, 0.05, [&] { fired.push_back(TimerClock::now()); });
  PumpEvents(0.15);
  EXPECT_TRUE(fired.empty()) << "before the delay";
  PumpEvents(0.35);
  ASSERT_GE(fired.size(), 4u);
  EXPECT_LE(fired.size(), 8u);
  EXPECT_GE(fired.front() - started, std::chrono::milliseconds(200));
  timer.reset();
  const size_t count = fired.size();
  PumpEvents(0.15);
  EXPECT_EQ(fired.size(), count);
}

// An adapter stops its timers from inside their own ticks.
TEST_F(CaptureTimers, ATimerMayRemoveItselfFromItsAction) {
  int ticks = 0;
  std::unique_ptr<ICaptureTimer> timer;
  timer = ICaptureTimerMaker::StartTimer(0, 0.01, [&] {
    ++ticks;
    timer.reset();
  });
  PumpEvents(0.1);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(timer, nullptr);
}

TEST(CaptureTimersMissing, WithoutAMakerNoTimerStarts) {
  ICaptureTimerMaker* outer = ICaptureTimerMaker::Install(nullptr);
  EXPECT_THROW(ICaptureTimerMaker::StartTimer(0, 0.1, [] {}), std::runtime_error);
  ICaptureTimerMaker::Install(outer);
}

}  // namespace
