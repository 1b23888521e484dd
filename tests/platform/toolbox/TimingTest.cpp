/*
 * Tests the process clocks: TickCount runs at sixty a second and agrees with Microseconds64 and
 * Microseconds, never goes backward, and reads the same in a forked child. Delay and the
 * event-time conversions must also agree with it.
 */
#include "platform/toolbox/Timing.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/ForkedChild.h"

TEST(Timing, TickCountAdvancesSixtyPerSecondAndAgreesWithMicroseconds) {
  const UInt32 t0 = TickCount();
  const UInt64 us0 = Microseconds64();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const UInt32 t1 = TickCount();
  const UInt64 us1 = Microseconds64();
  // Half a second is 30 ticks; 29 allows for the reads falling on either side of a tick edge.
  EXPECT_GE(t1 - t0, 29u);
  // Sixty a second over the time that passed (a busy machine may sleep longer).
  EXPECT_NEAR(double(t1 - t0), double(us1 - us0) * 60 / 1e6, 1.5);
  // Both read the same clock: ticks = microseconds × 60 / 10^6.
  EXPECT_NEAR(double(t1), double(us1) * 60 / 1e6, 1.0);
  // sleep_for never returns early, so at least 500000 µs have passed.
  EXPECT_GE(us1 - us0, 500000u);

  UnsignedWide wide{};
  Microseconds(&wide);
  // Microseconds gives the 64-bit count as hi and lo halves; it is read after us1, so the joined
  // value cannot be smaller.
  const UInt64 joined = (UInt64(wide.hi) << 32) | wide.lo;
  EXPECT_GE(joined, us1);
}

TEST(Timing, TickCountNeverGoesBackward) {
  UInt32 last = TickCount();
  for (int i = 0; i < 100000; ++i) {
    const UInt32 now = TickCount();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(Timing, TickCountIsTheSameInAnotherProcess) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const UInt32 before = TickCount();
  const pid_t pid = forked::Fork([&]() -> int {
    const UInt32 ticks = TickCount();
    // The child reports success only if the whole count went into the pipe.
    return write(fds[1], &ticks, sizeof ticks) == sizeof ticks ? 0 : 1;
  });
  // Closing the parent's copy of the write end lets the read see end of file if the child exits
  // without writing.
  close(fds[1]);
  ASSERT_GE(pid, 0);
  UInt32 childTicks = 0;
  const bool got = forked::ReadWithin(fds[0], &childTicks, sizeof childTicks);
  const UInt32 after = TickCount();
  close(fds[0]);
  EXPECT_EQ(forked::Wait(pid).value_or(-1), 0) << "the child's end";
  ASSERT_TRUE(got) << "no tick count came from the child";
  // A count between before and after shows that the child's ticks start from the same origin as
  // the parent's.
  EXPECT_GE(childTicks, before);
  EXPECT_LE(childTicks, after);
}

TEST(Timing, DelayWaitsTheTicksAndReportsTheFinalCount) {
  const UInt64 began = Microseconds64();
  const UInt32 start = TickCount();
  UInt32 final = 0;
  Delay(6, &final);
  const UInt64 took = Microseconds64() - began;
  // Delay must have waited at least the six ticks it was asked for.
  EXPECT_GE(final - start, 6u);
  // No longer than it took (a busy machine may take longer than the six ticks).
  EXPECT_LE(double(final - start), double(took) * 60 / 1e6 + 1);
  EXPECT_LE(final, TickCount());
}

TEST(Timing, EventTimeConversions) {
  EXPECT_DOUBLE_EQ(TicksToEventTime(60), 1.0);
  EXPECT_DOUBLE_EQ(TicksToEventTime(90), 1.5);
  // Half a second is 30 ticks, and the conversions round-trip 12345 ticks exactly.
  EXPECT_EQ(EventTimeToTicks(0.5), 30u);
  EXPECT_EQ(EventTimeToTicks(TicksToEventTime(12345)), 12345u);
  // A negative time clamps to 0 ticks.
  EXPECT_EQ(EventTimeToTicks(-1.0), 0u);
  EXPECT_NEAR(GetCurrentEventTime(), TicksToEventTime(TickCount()), 0.05);
}
