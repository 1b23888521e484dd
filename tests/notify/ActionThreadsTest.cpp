// The action threads: work off the main thread, the completion on it at idle time.
#include "notify/UActionThreads.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/powerplant/LPeriodical.h"
#include "tests/notify/NotifyTestSupport.h"

namespace {

using notifytest::FinishThreads;
using notifytest::LogCapture;
using notifytest::WaitFor;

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

}  // namespace
