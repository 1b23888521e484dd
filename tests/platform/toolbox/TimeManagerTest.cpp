#include "platform/toolbox/TimeManager.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Polls until done answers true or a generous bound has passed (a busy machine may hold a
// thread up for seconds); done's last word.
template <class Done>
bool WaitUntil(Done done, std::chrono::seconds bound = 30s) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  return done();
}

// A task record followed by the test's own state, as the program lays out its records.
struct CountingTask {
  TMTask task;
  std::atomic<int> runs{0};
  std::atomic<bool> inRoutine{false};
  std::atomic<std::thread::id> routineThread{};
  long reprimeCount = 0;  // PrimeTime count for the next run; 0 = do not re-prime
  std::chrono::milliseconds workTime{0};
  int removeSelfAfter = 0;  // RmvTime from the routine on this run
  bool reinstallAsReplay = false;  // RmvTime, InsXTime, PrimeTime from the routine

  CountingTask() {
    std::memset(&task, 0, sizeof task);
    task.tmAddr = NewTimerUPP(&Routine);
  }

  static void Routine(TMTask* t) {
    auto* self = reinterpret_cast<CountingTask*>(t);
    self->inRoutine = true;
    self->routineThread = std::this_thread::get_id();
    const int run = ++self->runs;
    if (self->workTime.count() > 0) std::this_thread::sleep_for(self->workTime);
    if (self->removeSelfAfter == run) {
      EXPECT_EQ(RmvTime(t), noErr);
    } else if (self->reinstallAsReplay) {
      EXPECT_EQ(RmvTime(t), noErr);
      EXPECT_EQ(InsXTime(t), noErr);
      EXPECT_EQ(PrimeTime(t, self->reprimeCount), noErr);
    } else if (self->reprimeCount != 0) {
      PrimeTime(t, self->reprimeCount);
    }
    self->inRoutine = false;
  }
};

TEST(TimeManager, SelfPrimingTaskRunsAtItsPeriodOffTheCallingThread) {
  CountingTask t;
  t.reprimeCount = 20;
  ASSERT_EQ(InsTime(&t.task), noErr);
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(t.runs, 0) << "an installed task must not run before it is primed";

  const auto primed = std::chrono::steady_clock::now();
  ASSERT_EQ(PrimeTime(&t.task, 20), noErr);
  EXPECT_TRUE(WaitUntil([&] { return t.runs >= 12; })) << "12 runs did not come; " << t.runs << " did";
  ASSERT_EQ(RmvTime(&t.task), noErr);
  const int runs = t.runs;
  // One run per 20 ms at most (scheduling delays only make them fewer).
  EXPECT_LE(runs, (std::chrono::steady_clock::now() - primed) / 20ms + 1);
  EXPECT_NE(t.routineThread.load(), std::this_thread::get_id());

  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(t.runs, runs) << "the task ran after RmvTime returned";
}

TEST(TimeManager, PrimeCountsAndErrors) {
  CountingTask t;
  EXPECT_EQ(PrimeTime(&t.task, 1), qErr) << "priming a record that is not installed";
  EXPECT_EQ(RmvTime(&t.task), qErr) << "removing a record that is not installed";

  ASSERT_EQ(InsTime(&t.task), noErr);
  EXPECT_EQ(InsTime(&t.task), qErr) << "second install of an installed record";

  // Negative counts are microseconds: 20 ms, where milliseconds would be 20 s. A busy
  // machine may fire late by seconds, still far short of that.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(PrimeTime(&t.task, -20000), noErr);
  EXPECT_TRUE(WaitUntil([&] { return t.runs != 0; }, 10s)) << "the task did not run within 10 s";
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(t.runs, 1);
  EXPECT_GE(elapsed, 20ms);

  // Priming again re-arms: the later deadline replaces the earlier one. Out-of-range
  // counts are capped.
  ASSERT_EQ(PrimeTime(&t.task, std::numeric_limits<long>::min()), noErr);
  ASSERT_EQ(PrimeTime(&t.task, 40), noErr);
  const auto rearmed = std::chrono::steady_clock::now();
  ASSERT_EQ(PrimeTime(&t.task, 400), noErr);
  std::this_thread::sleep_for(150ms);
  const int runsBeforeRemoval = t.runs;

  // Removing an armed task reports the time left as negated microseconds.
  ASSERT_EQ(RmvTime(&t.task), noErr);
  // Only when this thread was not held up past the later deadline can it tell anything.
  if (std::chrono::steady_clock::now() - rearmed < 400ms) {
    EXPECT_EQ(runsBeforeRemoval, 1) << "the earlier deadline was kept";
    EXPECT_LT(t.task.tmCount, 0);
    EXPECT_GT(t.task.tmCount, -400000);
  }
  const int runs = t.runs;
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(t.runs, runs) << "the task ran after RmvTime returned";

  // The record can be installed and used again.
  ASSERT_EQ(InsTime(&t.task), noErr);
  ASSERT_EQ(PrimeTime(&t.task, 0), noErr);
  EXPECT_TRUE(WaitUntil([&] { return t.runs == runs + 1; })) << "the task did not run again";
  EXPECT_EQ(RmvTime(&t.task), noErr);
  EXPECT_EQ(t.runs, runs + 1);
}

TEST(TimeManager, RemovalRacingARunningRoutineWaitsForItAndStopsIt) {
  for (int round = 0; round < 40; ++round) {
    CountingTask t;
    t.reprimeCount = -100;  // busy: runs again 100 µs after each run
    t.workTime = 2ms;
    ASSERT_EQ(InsTime(&t.task), noErr);
    ASSERT_EQ(PrimeTime(&t.task, 0), noErr);
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 250 * (round % 12)));
    ASSERT_EQ(RmvTime(&t.task), noErr);
    EXPECT_FALSE(t.inRoutine) << "routine still running after RmvTime, round " << round;
    const int runs = t.runs;
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(t.runs, runs) << "routine ran after RmvTime, round " << round;
  }
}

TEST(TimeManager, RoutineThatRemovesAndReinstallsItselfIsStoppedForGood) {
  // The file replay pattern: each run removes the record, installs it again and primes it.
  for (int round = 0; round < 20; ++round) {
    CountingTask t;
    t.reinstallAsReplay = true;
    t.reprimeCount = -200;
    t.workTime = 1ms;
    ASSERT_EQ(InsXTime(&t.task), noErr);
    ASSERT_EQ(PrimeTime(&t.task, 0), noErr);
    // Wait for the first run (a loaded machine may start the thread late), then let the
    // removal land at a different point of the run cycle each round.
    for (int i = 0; i < 2000 && t.runs == 0; ++i) {
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300 * round));
    RmvTime(&t.task);
    EXPECT_FALSE(t.inRoutine);
    const int runs = t.runs;
    EXPECT_GT(runs, 0);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(t.runs, runs) << "round " << round;
  }
}

TEST(TimeManager, RoutineRemovingItselfDoesNotDeadlockAndNeverRunsAgain) {
  CountingTask t;
  t.reprimeCount = 5;
  t.removeSelfAfter = 3;
  ASSERT_EQ(InsTime(&t.task), noErr);
  ASSERT_EQ(PrimeTime(&t.task, 5), noErr);
  EXPECT_TRUE(WaitUntil([&] { return t.runs == 3 && !t.inRoutine; })) << "the third run did not end; runs: " << t.runs;
  EXPECT_EQ(t.runs, 3);
  EXPECT_EQ(PrimeTime(&t.task, 0), qErr);
  EXPECT_EQ(RmvTime(&t.task), qErr);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(t.runs, 3);
}

TEST(TimeManager, InstalledButNeverPrimedTaskIsRemovedWithoutRunning) {
  CountingTask t;
  ASSERT_EQ(InsTime(&t.task), noErr);
  ASSERT_EQ(RmvTime(&t.task), noErr);
  EXPECT_EQ(t.task.tmCount, 0);
  EXPECT_EQ(t.runs, 0);
}

}  // namespace
