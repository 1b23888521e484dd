// Ticks, microseconds and event times. All read CLOCK_MONOTONIC, which is the same clock
// in every process of the machine, so tick values can be exchanged between processes.
#pragma once

#include "platform/toolbox/MacTypes.h"

// 64-bit value split in two halves, laid out so that it has the host's 64-bit byte order.
struct UnsignedWide {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  UInt32 hi;
  UInt32 lo;
#else
  UInt32 lo;
  UInt32 hi;
#endif
};

// Event times are seconds as a double.
using EventTime = double;
constexpr EventTime kEventDurationSecond = 1.0;
constexpr EventTime kEventDurationMillisecond = kEventDurationSecond / 1000;
constexpr EventTime kEventDurationMicrosecond = kEventDurationSecond / 1000000;
constexpr EventTime kEventDurationNoWait = 0.0;
constexpr EventTime kEventDurationForever = -1.0;

// Sixtieths of a second since the machine started; wraps after about 2.27 years.
UInt32 TickCount();

// Microseconds since the machine started.
void Microseconds(UnsignedWide* microTickCount);
UInt64 Microseconds64();

// Sleeps the calling thread for numTicks sixtieths of a second; *finalTicks (may be null)
// receives TickCount() after the wait.
void Delay(UInt32 numTicks, UInt32* finalTicks);

EventTime TicksToEventTime(UInt32 ticks);
UInt32 EventTimeToTicks(EventTime seconds);

// Now as an event time: seconds since the machine started.
EventTime GetCurrentEventTime();
