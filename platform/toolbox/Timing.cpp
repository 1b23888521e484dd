/*
 * Turns CLOCK_MONOTONIC readings into sixtieth-of-a-second ticks, microseconds and double-second
 * event times, and sleeps the caller for a number of ticks. Every function takes its reading
 * through MonotonicNow, so all of their values share one time base.
 */
#include "platform/toolbox/Timing.h"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace {

timespec MonotonicNow() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

}  // namespace

UInt32 TickCount() {
  const timespec ts = MonotonicNow();
  // The nanosecond part is scaled separately so that it adds whole ticks only: tv_nsec 500,000,000
  // gives 500,000,000 × 60 / 1e9 = 30 ticks. The UInt32 cast keeps the low 32 bits of the count.
  const UInt64 ticks = UInt64(ts.tv_sec) * 60 + UInt64(ts.tv_nsec) * 60 / 1000000000;
  return UInt32(ticks);
}

UInt64 Microseconds64() {
  const timespec ts = MonotonicNow();
  return UInt64(ts.tv_sec) * 1000000 + UInt64(ts.tv_nsec) / 1000;
}

void Microseconds(UnsignedWide* microTickCount) {
  if (microTickCount == nullptr) return;
  const UInt64 now = Microseconds64();
  microTickCount->hi = UInt32(now >> 32);
  microTickCount->lo = UInt32(now);
}

void Delay(UInt32 numTicks, UInt32* finalTicks) {
  // Sleep until an absolute monotonic deadline so that signals do not shorten the wait.
  timespec deadline = MonotonicNow();
  // 90 ticks give 90e9 / 60 = 1.5e9 ns, adding 1 s and 500,000,000 ns; with tv_nsec at 700,000,000
  // that reaches 1.2e9, so the carry below moves a second over.
  const UInt64 ns = UInt64(numTicks) * 1000000000 / 60;
  deadline.tv_sec += time_t(ns / 1000000000);
  deadline.tv_nsec += long(ns % 1000000000);
  if (deadline.tv_nsec >= 1000000000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000;
  }
  // clock_nanosleep returns its error number instead of setting errno; any result other than
  // EINTR, an error included, ends the loop.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  if (finalTicks != nullptr) *finalTicks = TickCount();
}

EventTime TicksToEventTime(UInt32 ticks) { return EventTime(ticks) / 60.0; }

UInt32 EventTimeToTicks(EventTime seconds) {
  // Negative values and NaN fail this test and give 0; 1.5 s rounds to 90 ticks.
  if (!(seconds > 0)) return 0;
  const double ticks = std::round(seconds * 60.0);
  return ticks >= 4294967295.0 ? 0xFFFFFFFFu : UInt32(ticks);
}

EventTime GetCurrentEventTime() {
  const timespec ts = MonotonicNow();
  return EventTime(ts.tv_sec) + EventTime(ts.tv_nsec) / 1e9;
}
