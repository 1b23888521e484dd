/*
 * Checks CTimeManagerTask, which calls an IRunnable's Run repeatedly after Start until Stop. The
 * tests check that there is no run before Start or after Stop, that Stop waits for a run under
 * way, and that a throwing run does not end the task. They also check that a second Start takes
 * the new period and that Run may stop its own task. WaitFor polls an atomic counter every 10 ms
 * for up to 3000 tries.
 */
#include "foundation/CTimeManagerTask.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Counts runs, raises mInside for the length of a run, and can throw or sleep; mThrow and mSleep
// are plain fields set before Start.
class Counter : public CTimeManagerTask::IRunnable {
 public:
  void Run() override {
    mInside = true;
    ++mCount;
    if (mThrow) {
      mInside = false;
      throw std::runtime_error("run failed");
    }
    std::this_thread::sleep_for(mSleep);
    mInside = false;
  }
  std::atomic<int> mCount{0};
  std::atomic<bool> mInside{false};
  bool mThrow = false;
  std::chrono::milliseconds mSleep{0};
};

// Waits (within a bound generous for a busy machine) for count to reach atLeast.
bool WaitFor(const std::atomic<int>& count, int atLeast) {
  for (int i = 0; i < 3000 && count.load() < atLeast; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  return count.load() >= atLeast;
}

}  // namespace

TEST(CTimeManagerTask, NeverRunsBeforeStartOrAfterStop) {
  Counter counter;
  {
    CTimeManagerTask task(counter);
    std::this_thread::sleep_for(50ms);
  }
  // A task that is constructed and destroyed without Start must not run at all.
  EXPECT_EQ(counter.mCount.load(), 0);

  CTimeManagerTask task(counter);
  task.Start(10);
  ASSERT_TRUE(WaitFor(counter.mCount, 3));
  task.Stop();
  int stopped = counter.mCount.load();
  std::this_thread::sleep_for(60ms);
  // Once Stop returns, no further run may begin.
  EXPECT_EQ(counter.mCount.load(), stopped);
}

TEST(CTimeManagerTask, StopWaitsForARunUnderWay) {
  Counter counter;
  counter.mSleep = 80ms;
  CTimeManagerTask task(counter);
  task.Start(1);
  for (int i = 0; i < 30000 && !counter.mInside.load(); ++i) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(counter.mInside.load()) << "no run began";
  task.Stop();
  // Stop must not return while the 80 ms run is still inside Run.
  EXPECT_FALSE(counter.mInside.load());
}

TEST(CTimeManagerTask, AThrowingRunDoesNotEndTheTask) {
  Counter counter;
  counter.mThrow = true;
  CTimeManagerTask task(counter);
  task.Start(5);
  EXPECT_TRUE(WaitFor(counter.mCount, 3));
}

TEST(CTimeManagerTask, StartAgainRestartsWithTheNewPeriod) {
  Counter counter;
  CTimeManagerTask task(counter);
  task.Start(10000);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(counter.mCount.load(), 0);
  // The second Start replaces the 10000 period before its first run comes due.
  task.Start(5);
  EXPECT_TRUE(WaitFor(counter.mCount, 2));
}

TEST(CTimeManagerTask, ARunMayStopItsOwnTask) {
  class SelfStopping : public CTimeManagerTask::IRunnable {
   public:
    void Run() override {
      ++mCount;
      // Stop called from inside Run must neither deadlock nor let another run begin.
      mTask->Stop();
    }
    CTimeManagerTask* mTask = nullptr;
    std::atomic<int> mCount{0};
  };
  SelfStopping runnable;
  CTimeManagerTask task(runnable);
  runnable.mTask = &task;
  task.Start(5);
  ASSERT_TRUE(WaitFor(runnable.mCount, 1));
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(runnable.mCount.load(), 1);
}
