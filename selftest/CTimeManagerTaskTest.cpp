#include "selftest/CTimeManagerTaskTest.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>

#include <cppunit/TestSuite.h>

#include "foundation/CTimeManagerTask.h"
#include "selftest/SelfTestAssert.h"

CppUnit::Test* CTimeManagerTaskTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CTimeManagerTaskTest");
  suite->addTest(SELFTEST_CASE(CTimeManagerTaskTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CTimeManagerTaskTest, testRunnable));
  return suite.release();
}

void CTimeManagerTaskTest::testConstructor() {
  class Runnable : public CTimeManagerTask::IRunnable {
   public:
    void Run() override { ++mCounter; }
    UInt32 Count() const { return mCounter.load(); }

   private:
    std::atomic<UInt32> mCounter{0};
  };
  // A task that was made but never started never runs its object.
  Runnable runnable;
  {
    CTimeManagerTask task(runnable);
    usleep(250000);
    SELFTEST_ASSERT(runnable.Count() == 0);
  }
  SELFTEST_ASSERT(runnable.Count() == 0);
}

void CTimeManagerTaskTest::testRunnable() {
  class Runnable : public CTimeManagerTask::IRunnable {
   public:
    void Run() override { ++mCounter; }
    UInt32 Count() const { return mCounter.load(); }

   private:
    std::atomic<UInt32> mCounter{0};
  };
  Runnable runnable;
  CTimeManagerTask task(runnable);
  // About a second of runs every 100 ms. A busy machine may make them late, so the case
  // waits for eight of them (within a generous bound) and then holds the count to the time
  // that passed: never more than one run a period.
  const auto began = std::chrono::steady_clock::now();
  task.Start(100);
  const auto until = began + std::chrono::seconds(30);
  while (runnable.Count() < 8 && std::chrono::steady_clock::now() < until) {
    usleep(10000);
  }
  UInt32 count = runnable.Count();
  const auto periods = (std::chrono::steady_clock::now() - began) / std::chrono::milliseconds(100);
  if (count == 0) {
    SELFTEST_FAIL("never ran Runnable()");
  }
  if (count < 8 || count > periods + 2) {
    std::ostringstream message;
    message << "Runnable count=" << count << " expected " << 8 << "-" << periods + 2;
    SELFTEST_FAIL(message.str());
  }
  task.Stop();
  count = runnable.Count();  // a Run may have ended between the reading above and Stop
  sleep(1);
  UInt32 later = runnable.Count();
  if (later != count) {
    std::ostringstream message;
    message << "Who cut the brake lines?!?!?! Stop() not stopping." << " counter=" << later
            << " expected=" << count;
    SELFTEST_FAIL(message.str());
  }
}
