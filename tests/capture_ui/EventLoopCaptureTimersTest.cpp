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
// never again once the timer is gone. Times are taken from the timer's start, so a loop
// that a loaded machine holds up late fires late, never early or in a burst.
TEST_F(CaptureTimers, FireAfterTheDelayThenEveryIntervalUntilRemoved) {
  std::vector<TimerClock::time_point> fired;
  const auto started = TimerClock::now();
  auto timer = ICaptureTimerMaker::StartTimer(0.2, 0.05, [&] { fired.push_back(TimerClock::now()); });
  PumpEvents(0.5);
  const auto giveUp = TimerClock::now() + std::chrono::seconds(5);
  while (fired.size() < 4 && TimerClock::now() < giveUp) PumpEvents(0.01);
  ASSERT_GE(fired.size(), 4u);
  EXPECT_GE(fired.front() - started, std::chrono::milliseconds(200)) << "before the delay";
  // At most one tick per interval since the first (and one for the first itself).
  const double span = std::chrono::duration<double>(fired.back() - fired.front()).count();
  EXPECT_LE(double(fired.size()), span / 0.05 + 2);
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
