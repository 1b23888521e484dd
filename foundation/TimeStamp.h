// CTimeStamp: the program's time value, an unsigned 64-bit count of microseconds since
// 1904-01-01 00:00:00 local time, with conversions and text forms. Text forms are
// length-prefixed strings.
#pragma once

#include <sys/time.h>

#include <time.h>

#include <atomic>

#include "platform/toolbox/MacTypes.h"

class CTimeStamp {
 public:
  // Precisions of the rounding and text functions.
  enum : UInt8 { kMilliseconds = 0, kMicroseconds = 1, kSeconds = 2 };

  static constexpr UInt32 kSecondsFrom1904To1970 = 2082844800u;

  // Now, in whole seconds.
  static UInt64 GetTimeStamp();
  static UInt64 GMTSeconds1970ToTimeStamp(UInt64 seconds);
  static UInt64 TimevalToTimestamp(const timeval& tv);
  // The local offset from GMT in seconds east, taken once per process and then reused.
  static SInt32 GetGMTOffsetSeconds();
  static UInt64 SysTimeToTimeStamp(UInt32 seconds);
  static UInt32 TimeStampToSysTime(const UInt64& timestamp);
  static UInt64 ConvertOldTimeStamp(UInt32 micro, UInt32 seconds);

  // Precision 0 to the nearest millisecond, 2 to the nearest second (halves up); any
  // other precision leaves the value unchanged.
  static UInt64 Round(UInt64 micro, UInt8 precision);
  static UInt32 Round(UInt32 micro, UInt8 precision);

  // The calendar date and time of day of a stamp: its seconds less the start-up offset
  // give the instant, shown at the local offset in force then (so a summer stamp taken
  // by a program started in winter shows summer time), in 64 bits. False, with out
  // cleared, when the system cannot convert it.
  static bool TimeStampToLocalTime(const UInt64& timestamp, struct tm& out);
  // month/day/year
  static void TimeStampToDateString(const UInt64& timestamp, unsigned char* out);
  // hh:mm:ss with milliseconds (0), microseconds (1) or nothing (2) after it.
  static void TimeStampToTimeString(const UInt64& timestamp, UInt8 precision, unsigned char* out);
  static void DeltaTimeStampToString(const UInt64& a, const UInt64& b, UInt8 precision,
                                     unsigned char* out);
  // Leading zero units are left out at precisions 0 and 1; precision 2 always shows
  // hours, minutes and seconds.
  static void DurationToString(const UInt64& micro, UInt8 precision, unsigned char* out);

  static std::atomic<SInt32> gGMTOffsetSeconds;
  static std::atomic<bool> gGMTOffsetSecondsValid;
};
