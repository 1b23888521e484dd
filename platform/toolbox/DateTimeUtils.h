// Date and Time utilities: the clock is local wall-clock seconds since 1904-01-01 00:00:00.
#pragma once

#include "platform/toolbox/MacTypes.h"

// Seconds from 1904-01-01 to 1970-01-01.
constexpr UInt32 kMacEpochToUnixEpoch = 2082844800u;

struct DateTimeRec {
  SInt16 year;       // 1904..2040
  SInt16 month;      // 1..12
  SInt16 day;        // 1..31
  SInt16 hour;       // 0..23
  SInt16 minute;     // 0..59
  SInt16 second;     // 0..59
  SInt16 dayOfWeek;  // 1 = Sunday .. 7 = Saturday
};

// Signed seconds since 1904-01-01 00:00:00 local time.
using LongDateTime = SInt64;

union LongDateRec {
  struct {
    SInt16 era;  // 0 = AD; other values are not supported
    SInt16 year;
    SInt16 month;
    SInt16 day;
    SInt16 hour;
    SInt16 minute;
    SInt16 second;
    SInt16 dayOfWeek;   // 1 = Sunday .. 7 = Saturday
    SInt16 dayOfYear;   // 1..366
    SInt16 weekOfYear;  // 1..53, weeks starting on Sunday, week 1 holds 1 January
    SInt16 pm;          // 1 in the afternoon
    SInt16 res1;
    SInt16 res2;
    SInt16 res3;
  } ld;
  SInt16 list[14];
  struct {
    SInt16 eraAlt;
    DateTimeRec oldDate;
  } od;
};

// Geographic location and time zone of the machine. gmtDelta holds the offset from GMT in
// seconds in its low 24 bits (signed); its high byte (dls.Delta) is 0x80 while daylight
// saving time is in effect, else 0. The offset already includes daylight saving time.
struct MachineLocation {
  Fract latitude;
  Fract longitude;
  union {
    SInt32 gmtDelta;
    struct {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      SInt8 Delta;
      SInt8 pad[3];
#else
      SInt8 pad[3];
      SInt8 Delta;
#endif
    } dls;
  } u;
};

// The signed 24-bit GMT offset of a location, in seconds.
SInt32 GMTDeltaSeconds(const MachineLocation& loc);

// Current local time in seconds since 1904 (wraps in 2040).
void GetDateTime(UInt32* secs);
void GetTime(DateTimeRec* d);

void SecondsToDate(UInt32 secs, DateTimeRec* d);
// Normalises out-of-range fields (e.g. month 13) before converting.
void DateToSeconds(const DateTimeRec* d, UInt32* secs);

void LongSecondsToDate(const LongDateTime* lSecs, LongDateRec* lDate);
void LongDateToSeconds(const LongDateRec* lDate, LongDateTime* lSecs);

void ReadLocation(MachineLocation* loc);

// Date and time texts of the system (United States conventions).
enum DateForm : SInt8 { shortDate = 0, longDate = 1, abbrevDate = 2 };
// shortDate "8/4/90", abbrevDate "Sat, Aug 4, 1990", longDate "Saturday, August 4, 1990".
void DateString(long dateTime, DateForm longFlag, Str255 result, Handle intlHandle);
// "3:07 PM", or "3:07:09 PM" with seconds.
void TimeString(long dateTime, Boolean wantSeconds, Str255 result, Handle intlHandle);
