/*
 * Each clock reads a replaceable source kept in a function-local static, so a test can install one
 * through StatClockTesting at any time. An empty source falls back to the system call: TickCount,
 * CTimeStamp::GetTimeStamp or GetDateTime.
 */
#include "stats/StatClock.h"

#include "foundation/TimeStamp.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/Timing.h"

namespace {

// Main thread only, like everything that reads them.
std::function<UInt32()>& TickSource() {
  static std::function<UInt32()> source;
  return source;
}

std::function<UInt64()>& TimeStampSource() {
  static std::function<UInt64()> source;
  return source;
}

std::function<UInt32()>& DateTimeSource() {
  static std::function<UInt32()> source;
  return source;
}

}  // namespace

// The source is checked at every read, so setting or clearing it takes effect on the very next
// call.
UInt32 UStatClock::Ticks() { return TickSource() ? TickSource()() : TickCount(); }

UInt64 UStatClock::TimeStamp() {
  return TimeStampSource() ? TimeStampSource()() : CTimeStamp::GetTimeStamp();
}

UInt32 UStatClock::DateTime() {
  if (DateTimeSource()) {
    return DateTimeSource()();
  }
  UInt32 seconds = 0;
  GetDateTime(&seconds);
  return seconds;
}

namespace StatClockTesting {

void SetTicks(std::function<UInt32()> source) { TickSource() = std::move(source); }
void SetTimeStamp(std::function<UInt64()> source) { TimeStampSource() = std::move(source); }
void SetDateTime(std::function<UInt32()> source) { DateTimeSource() = std::move(source); }

}  // namespace StatClockTesting
