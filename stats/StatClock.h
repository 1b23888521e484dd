// The clocks the statistics engine reads: ticks for idle-time budgets and periods, the
// 1904 microsecond time stamp and the 1904 second clock. Tests replace them.
#pragma once

#include <functional>

#include "platform/toolbox/MacTypes.h"

class UStatClock {
 public:
  // TickCount().
  static UInt32 Ticks();
  // CTimeStamp::GetTimeStamp(): microseconds since 1904, whole seconds.
  static UInt64 TimeStamp();
  // GetDateTime(): seconds since 1904.
  static UInt32 DateTime();

  // One second of TimeStamp().
  static constexpr UInt64 kSecond = 1000000;
};

namespace StatClockTesting {

// An empty function restores the real clock.
void SetTicks(std::function<UInt32()> source);
void SetTimeStamp(std::function<UInt64()> source);
void SetDateTime(std::function<UInt32()> source);

}  // namespace StatClockTesting
