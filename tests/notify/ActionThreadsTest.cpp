// The action threads: work off the main thread, the completion on it at idle time.
#include "notify/UActionThreads.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/powerplant/LPeriodical.h"
#include "tests/notify/NotifyTestSupport.h"

namespace {

using notifytest::FinishThreads;
using notifytest::LogCapture;
using notifytest::WaitFor;

// Runs that hold until released, counting how many run at once and the most that did.
struct HeldRuns {
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> ran{0};
  std::atomic<bool> release{false};

  std::function<void()> Work() {
    return [this] {
      const int now = ++running;
      for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --running;
      ++ran;
    };
  }
};

TEST(ActionThreadsTest, TheCompletionRunsOnTheMainThreadAtIdleTimeAfterTheWork) {
  const std::thread::id main = std::this_thread::get_id();
  const double idleBefore = LPeriodical::SecondsToNextCall();
  std::atomic<bool> worked{false};
  std::thread::id workedOn;
  std::vector<std::thread::id> doneOn;
  bool workDoneFirst = false;
  UActionThreads::Start(
      [&] {
        workedOn = std::this_thread::get_id();
        worked = true;
      },
      [&] {
        workDoneFirst = worked.load();
        doneOn.push_back(std::this_thread::get_id());
      });
  EXPECT_EQ(UActionThreads::CountLive(), 1);
  const double idle = LPeriodical::SecondsToNextCall();
  EXPECT_GE(idle, 0) << "the loop wakes to collect the thread";
  EXPECT_LE(idle, UActionThreads::kCollectInterval);
  ASSERT_TRUE(WaitFor([&] { return worked.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(doneOn.empty()) << "nothing runs the completion before the main thread gives idle time";
  EXPECT_EQ(UActionThreads::CountLive(), 1);

  ASSERT_TRUE(FinishThreads());
  EXPECT_NE(workedOn, main);
  ASSERT_EQ(doneOn.size(), 1u);
  EXPECT_EQ(doneOn[0], main);
  EXPECT_TRUE(workDoneFirst);
  EXPECT_EQ(LPeriodical::SecondsToNextCall() < 0, idleBefore < 0) << "the collector stops with the last thread";
}

TEST(ActionThreadsTest, AThrowingWorkIsLoggedAndItsCompletionStillRuns) {
  LogCapture lines("UActionThreads");
  std::vector<int> order;
  UActionThreads::Start([] { throw std::runtime_error("no route"); }, [&] { order.push_back(1); });
  UActionThreads::Start([] {}, {});
  ASSERT_TRUE(FinishThreads());
  EXPECT_EQ(order, std::vector<int>{1});
  EXPECT_TRUE(lines.Contains("no route")) << lines.Text();
}

// The runs of one lane: a bounded number at once, a bounded number waiting, the rest dropped
// and counted in the log; another lane goes on meanwhile.
TEST(ActionThreadsTest, ALaneRunsABoundedNumberAtOnceQueuesSomeAndDropsTheRestWithACount) {
  LogCapture lines("UActionThreads");
  HeldRuns held;
  auto& [running, most, ran, release] = held;
  int done = 0;
  const auto work = held.Work();
  const int runs = 100;
  for (int i = 0; i < runs; ++i) UActionThreads::Start(4711, "busy lane", work, [&] { ++done; });
  EXPECT_EQ(UActionThreads::CountLive(), UActionThreads::kMaxRunning + UActionThreads::kMaxWaiting);
  bool otherDone = false;
  UActionThreads::Start(
      4712, "other lane", [] {}, [&] { otherDone = true; });
  ASSERT_TRUE(WaitFor([&] {
    UActionThreads::DeliverFinished();
    return otherDone;
  })) << "a busy lane holds up no other";
  EXPECT_TRUE(WaitFor([&] { return running == UActionThreads::kMaxRunning; }));
  EXPECT_EQ(UActionThreads::CountRunning(), UActionThreads::kMaxRunning);

  release = true;
  ASSERT_TRUE(FinishThreads());
  const int accepted = UActionThreads::kMaxRunning + UActionThreads::kMaxWaiting;
  EXPECT_EQ(most, UActionThreads::kMaxRunning);
  EXPECT_EQ(ran, accepted);
  EXPECT_EQ(done, accepted);
  // Told once at the first drop, the count a second later.
  const std::string counted = "busy lane: " + std::to_string(runs - accepted) + " runs dropped";
  EXPECT_TRUE(WaitFor([&] {
    LPeriodical::DevoteTimeToIdlers(EventRecord{});
    return lines.Contains(counted);
  }, 3)) << lines.Text();
  EXPECT_TRUE(lines.Contains("busy lane: more than 16 runs wait")) << lines.Text();
  // Only this lane's lines: a run another test's action dropped may still be told now.
  const std::string text = lines.Text();
  size_t told = 0;
  for (size_t at = text.find("busy lane:"); at != std::string::npos; at = text.find("busy lane:", at + 1)) ++told;
  EXPECT_EQ(told, 2u) << text;
  EXPECT_EQ(UActionThreads::CountRunning(), 0);
}

// Actions replaced again and again each bring a lane of their own: all lanes together get
// no more than kMaxThreads threads, the runs beyond them wait and all run in the end, and
// the lanes go with their runs.
TEST(ActionThreadsTest, ManyLanesShareABoundedNumberOfThreadsAndLeaveNoLanesBehind) {
  ASSERT_TRUE(FinishThreads());
  const int lanesBefore = UActionThreads::CountLanes();
  HeldRuns held;
  [[maybe_unused]] auto& [running, most, ran, release] = held;
  int done = 0;
  const auto work = held.Work();
  const int lanes = 100;
  for (int i = 0; i < lanes; ++i) {
    EXPECT_TRUE(UActionThreads::Start(UInt64(9000 + i), "lane " + std::to_string(i), work, [&] { ++done; }));
  }
  EXPECT_EQ(UActionThreads::CountLive(), lanes) << "every run is accepted";
  EXPECT_TRUE(WaitFor([&] { return running == UActionThreads::kMaxThreads; }));
  EXPECT_EQ(UActionThreads::CountRunning(), UActionThreads::kMaxThreads);

  release = true;
  ASSERT_TRUE(FinishThreads(30));
  EXPECT_EQ(done, lanes);
  EXPECT_EQ(most, UActionThreads::kMaxThreads);
  EXPECT_EQ(UActionThreads::CountRunning(), 0);
  EXPECT_LE(UActionThreads::CountLanes(), lanesBefore) << "lanes of runs that ended are kept";
}

// The child's side of the test below: exits 0 when all went as it should.
[[noreturn]] void ShutDownWithRunsInALane() {
  LogCapture lines("UActionThreads");
  std::atomic<int> stopped{0};
  int completions = 0;
  const auto waitForStop = [&] {
    pollfd stop{UActionThreads::StopDescriptor(), POLLIN, 0};
    poll(&stop, 1, 60000);
    ++stopped;
  };
  for (int i = 0; i < 10; ++i) UActionThreads::Start(7, "waiting lane", waitForStop, [&] { ++completions; });
  WaitFor([] { return UActionThreads::CountRunning() == UActionThreads::kMaxRunning; });
  const auto start = std::chrono::steady_clock::now();
  const bool ended = UActionThreads::Shutdown(5);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  bool ranLater = false;
  UActionThreads::Start(7, "waiting lane", [&] { ranLater = true; }, {});
  UActionThreads::DeliverFinished();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const bool ok = ended && took < 1 && stopped == UActionThreads::kMaxRunning && completions == 0 &&
                  !ranLater && UActionThreads::CountRunning() == 0 &&
                  lines.Contains("waiting lane: 8 runs dropped (the program quit before their turn)");
  if (!ok) {
    std::fprintf(stderr, "ended=%d took=%g stopped=%d completions=%d ranLater=%d log:\n%s\n", ended, took,
                 stopped.load(), completions, ranLater, lines.Text().c_str());
  }
  std::exit(ok ? 0 : 1);
}

// The child's side of the test below: a lane overloaded just before the quit.
[[noreturn]] void ShutDownAfterAnOverload() try {
  LogCapture lines("UActionThreads");
  const auto waitForStop = [] {
    pollfd stop{UActionThreads::StopDescriptor(), POLLIN, 0};
    poll(&stop, 1, 60000);
  };
  const int accepted = UActionThreads::kMaxRunning + UActionThreads::kMaxWaiting;
  const int overload = 25;
  for (int i = 0; i < accepted + overload; ++i) UActionThreads::Start(8, "full lane", waitForStop, {});
  const bool ended = UActionThreads::Shutdown(5);
  const std::string quit =
      "full lane: " + std::to_string(UActionThreads::kMaxWaiting) + " runs dropped (the program quit before their turn)";
  const std::string earlier = "full lane: " + std::to_string(overload) + " runs dropped (too many waited)";
  const bool ok = ended && lines.Contains(quit) && lines.Contains(earlier);
  if (!ok) std::fprintf(stderr, "ended=%d log:\n%s\n", ended, lines.Text().c_str());
  _exit(ok ? 0 : 1);
} catch (...) {
  _exit(2);
}

// The quit's count holds only the runs the quit dropped; those an overload dropped before are
// told apart, for what they are.
TEST(ActionThreadsDeathTest, TheQuitCountsOnlyTheRunsItDropped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ShutDownAfterAnOverload(), ::testing::ExitedWithCode(0), "");
}

// The quit: waiting runs are dropped with their count, running ones hear the stop and end,
// later ones are refused; the process then exits normally.
TEST(ActionThreadsDeathTest, ShutdownStopsTheRunningDropsTheWaitingAndRefusesMore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ShutDownWithRunsInALane(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
