/*
 * Converts between the program's microsecond stamps and Unix seconds, timevals, 32-bit system
 * seconds and local calendar time, and formats stamps and durations as length-prefixed strings.
 * GMTSeconds1970ToTimeStamp adds the cached GMT offset, and TimeStampToLocalTime subtracts the
 * same cached value, so a stamp made and shown in one process uses one offset. Every text form is
 * written with snprintf into a local buffer and copied out by ToPascal.
 */
#include "foundation/TimeStamp.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/ULog4Cpp.h"

namespace {

log4cpp::Category* gTimeStampLog = &log4cpp::Category::getInstance("CTimeStamp");

// Writes a length byte, then the characters. A negative length (an snprintf failure) gives an
// empty string and anything over 255 is cut to 255, so out needs room for 256 bytes.
void ToPascal(const char* text, int length, unsigned char* out) {
  if (out == nullptr) {
    return;
  }
  if (length < 0) {
    length = 0;
  }
  if (length > 255) {
    length = 255;
  }
  out[0] = static_cast<unsigned char>(length);
  std::memcpy(out + 1, text, std::size_t(length));
}


}  // namespace

// Set by the first GetGMTOffsetSeconds call. The flag is stored after the offset, so a reader that
// sees the flag set also reads the offset.
std::atomic<SInt32> CTimeStamp::gGMTOffsetSeconds{0};
std::atomic<bool> CTimeStamp::gGMTOffsetSecondsValid{false};

UInt64 CTimeStamp::GetTimeStamp() { return GMTSeconds1970ToTimeStamp(UInt64(time(nullptr))); }

UInt64 CTimeStamp::GMTSeconds1970ToTimeStamp(UInt64 seconds) {
  // Example: Unix second 0 at offset +3600 gives 2082844800 + 3600 = 2082848400 seconds, then
  // times 1000000. The sum is signed, so an offset west of GMT subtracts.
  SInt64 local = SInt64(seconds) + SInt64(kSecondsFrom1904To1970) + GetGMTOffsetSeconds();
  return UInt64(local) * 1000000u;
}

UInt64 CTimeStamp::TimevalToTimestamp(const timeval& tv) {
  // The microseconds are added after scaling, so tv_usec must be below 1000000 for the result to
  // stay in the same second.
  return GMTSeconds1970ToTimeStamp(UInt64(tv.tv_sec)) + UInt64(tv.tv_usec);
}

SInt32 CTimeStamp::GetGMTOffsetSeconds() {
  if (!gGMTOffsetSecondsValid.load()) {
    time_t now = time(nullptr);
    struct tm local{};
    // A failed localtime_r gives offset 0, and the offset is still marked valid, so it is not
    // retried.
    SInt32 offset = localtime_r(&now, &local) != nullptr ? SInt32(local.tm_gmtoff) : 0;
    gGMTOffsetSeconds.store(offset);
    gGMTOffsetSecondsValid.store(true);
    if (gTimeStampLog->isDebugEnabled()) {
      gTimeStampLog->debug("GetGMTOffsetSeconds() offset=" + std::to_string(offset));
    }
  }
  return gGMTOffsetSeconds.load();
}

// No epoch or offset shift is applied: the seconds are taken as already counted like the stamp's.
UInt64 CTimeStamp::SysTimeToTimeStamp(UInt32 seconds) { return UInt64(seconds) * 1000000u; }

UInt32 CTimeStamp::TimeStampToSysTime(const UInt64& timestamp) {
  // Drops the microseconds and keeps the low 32 bits of the seconds.
  return UInt32(timestamp / 1000000u);
}

UInt64 CTimeStamp::ConvertOldTimeStamp(UInt32 micro, UInt32 seconds) {
  // micro is not limited, so a value of 1000000 or more spills into the seconds.
  return UInt64(seconds) * 1000000u + micro;
}

UInt64 CTimeStamp::Round(UInt64 micro, UInt8 precision) {
  switch (precision) {
    case kMilliseconds:
      // Halves go up: 1499 gives 1000 and 1500 gives 2000. kMicroseconds falls to the default
      // case.
      return (micro + 500) / 1000 * 1000;
    case kSeconds:
      // Example: 2500000 gives 3000000.
      return (micro + 500000) / 1000000 * 1000000;
    default:
      return micro;
  }
}

UInt32 CTimeStamp::Round(UInt32 micro, UInt8 precision) {
  // The result is cut back to 32 bits, so rounding a value near the top of the range wraps:
  // 4294500000 rounded to seconds is 4295000000, which does not fit.
  return UInt32(Round(UInt64(micro), precision));
}

bool CTimeStamp::TimeStampToLocalTime(const UInt64& timestamp, struct tm& out) {
  // Example: a stamp of 2082848400 seconds with a cached offset of 3600 gives Unix second 0.
  const SInt64 gmt = SInt64(timestamp / 1000000u) - SInt64(kSecondsFrom1904To1970) - GetGMTOffsetSeconds();
  const time_t t = time_t(gmt);
  if (localtime_r(&t, &out) != nullptr) {
    return true;
  }
  out = tm{};
  return false;
}

void CTimeStamp::TimeStampToDateString(const UInt64& timestamp, unsigned char* out) {
  struct tm date{};
  int n = 0;
  char text[64];
  // When the conversion fails, n stays 0, so the result is an empty string and the unfilled buffer
  // is not copied.
  if (TimeStampToLocalTime(timestamp, date)) {
    n = std::snprintf(text, sizeof text, "%.02d/%.02d/%.04d", date.tm_mon + 1, date.tm_mday, date.tm_year + 1900);
  }
  ToPascal(text, n, out);
}

void CTimeStamp::TimeStampToTimeString(const UInt64& timestamp, UInt8 precision,
                                       unsigned char* out) {
  // Milliseconds that round up to a whole second carry into the seconds.
  UInt64 value = precision == kMilliseconds ? Round(timestamp, kMilliseconds) : timestamp;
  struct tm date{};
  // Taken from the rounded value so the fraction matches the seconds shown. For example, a
  // fraction of 999600 at millisecond precision rounds into the next second and shows .000.
  unsigned long micro = (unsigned long)(value % 1000000u);
  char text[64];
  int n = 0;
  if (!TimeStampToLocalTime(value, date)) {
    // 0xFF matches no case, so a stamp that cannot be converted gives an empty string.
    precision = 0xFF;
  }
  switch (precision) {
    case kMilliseconds:
      n = std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d.%3.3lu", date.tm_hour, date.tm_min,
                        date.tm_sec, micro / 1000);
      break;
    case kMicroseconds:
      n = std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d.%6.6lu", date.tm_hour, date.tm_min,
                        date.tm_sec, micro);
      break;
    case kSeconds:
      n = std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", date.tm_hour, date.tm_min, date.tm_sec);
      break;
    default:
      n = 0;
      break;
  }
  ToPascal(text, n, out);
}

void CTimeStamp::DeltaTimeStampToString(const UInt64& a, const UInt64& b, UInt8 precision,
                                        unsigned char* out) {
  // Each end is rounded before the difference is taken. Subtracting the smaller from the larger
  // keeps the unsigned difference from wrapping below zero.
  UInt64 x = Round(a, precision);
  UInt64 y = Round(b, precision);
  DurationToString(x > y ? x - y : y - x, precision, out);
}

void CTimeStamp::DurationToString(const UInt64& micro, UInt8 precision, unsigned char* out) {
  // Example: 90061500000 microseconds is 90061 seconds, which is 1 day, 1 hour, 1 minute and 1
  // second, with fraction 500000 (milli 500). At precision 0 it shows as "1d 01:01:01.500".
  UInt32 s = UInt32(micro / 1000000u);
  int days = int(s / 86400);
  int hours = int((s % 86400) / 3600);
  int minutes = int((s % 3600) / 60);
  int seconds = int(s % 60);
  unsigned long fraction = (unsigned long)(micro % 1000000u);
  unsigned long milli = fraction / 1000;
  char text[96];
  int n = 0;
  switch (precision) {
    case kMilliseconds:
      if (days != 0) {
        n = std::snprintf(text, sizeof text, "%dd %.2d:%.2d:%.2d.%.3lu", days, hours, minutes,
                          seconds, milli);
      } else if (hours != 0) {
        n = std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d.%.3lu", hours, minutes, seconds, milli);
      } else if (minutes != 0) {
        n = std::snprintf(text, sizeof text, "%.2d:%.2d.%.3lu", minutes, seconds, milli);
      } else {
        n = std::snprintf(text, sizeof text, "%.2d.%.3lu", seconds, milli);
      }
      break;
    case kMicroseconds:
      if (days != 0) {
        n = std::snprintf(text, sizeof text, "%dd %.2d:%.2d:%.2d.%.6lu", days, hours, minutes,
                          seconds, fraction);
      } else if (hours != 0) {
        n = std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d.%.6lu", hours, minutes, seconds,
                          fraction);
      } else if (minutes != 0) {
        n = std::snprintf(text, sizeof text, "%.2d:%.2d.%.6lu", minutes, seconds, fraction);
      } else {
        n = std::snprintf(text, sizeof text, "%.2d.%.6lu", seconds, fraction);
      }
      break;
    case kSeconds:
      if (days != 0) {
        n = std::snprintf(text, sizeof text, "%dd %.2d:%.2d:%.2d", days, hours, minutes, seconds);
      } else if (hours != 0) {
        n = std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", hours, minutes, seconds);
      } else if (minutes != 0) {
        // Unlike precisions 0 and 1, the zero hours (and below, the zero minutes) are written out,
        // so five seconds reads 00:00:05.
        n = std::snprintf(text, sizeof text, "00:%.2d:%.2d", minutes, seconds);
      } else {
        n = std::snprintf(text, sizeof text, "00:00:%.2d", seconds);
      }
      break;
    default:
      n = 0;
      break;
  }
  ToPascal(text, n, out);
}
