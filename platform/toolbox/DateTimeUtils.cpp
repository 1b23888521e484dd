/*
 * Converts between Mac seconds, counted from 1904-01-01 in local time, and calendar fields, and
 * formats dates and times as Pascal strings. Every conversion goes through day counts from
 * 1970-01-01. SplitSeconds floors seconds to days, shifts them by kMacEpochDays and hands them to
 * CivilFromDays. JoinSeconds normalizes the month and uses DaysFromCivil to go the other way. The
 * current time and zone come from the C library's local time, read afresh on each call; nothing is
 * kept between calls.
 */
#include "platform/toolbox/DateTimeUtils.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr SInt64 kSecondsPerDay = 86400;
// Days from 1970-01-01 back to 1904-01-01.
constexpr SInt64 kMacEpochDays = SInt64(kMacEpochToUnixEpoch) / kSecondsPerDay;

// Rounds toward negative infinity, where C++ division truncates toward zero: FloorDiv(-1, 7) is
// -1, not 0, so a second before 1904 lands on the day before.
SInt64 FloorDiv(SInt64 a, SInt64 b) {
  SInt64 q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
SInt64 DaysFromCivil(SInt64 y, SInt64 m, SInt64 d) {
  // Counts years from March, so the leap day falls at the end of the year and January and February
  // belong to the previous year. Tracing 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 and
  // doe 135080, and 4*146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const SInt64 era = FloorDiv(y, 400);
  const SInt64 yoe = y - era * 400;
  const SInt64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const SInt64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  SInt64 year;
  int month;
  int day;
};

Civil CivilFromDays(SInt64 z) {
  z += 719468;
  // Inverse of DaysFromCivil: adding 719468 puts day 0 at 0000-03-01, and each 400-year era holds
  // 146097 days. The yoe formula removes the leap days, so the era's last day, doe 146096, still
  // gives year 399.
  const SInt64 era = FloorDiv(z, 146097);
  const SInt64 doe = z - era * 146097;
  const SInt64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const SInt64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const SInt64 mp = (5 * doy + 2) / 153;
  const int d = int(doy - (153 * mp + 2) / 5 + 1);
  const int m = int(mp < 10 ? mp + 3 : mp - 9);
  // (m <= 2) moves January and February back into the calendar year they are named by.
  return {yoe + era * 400 + (m <= 2), m, d};
}

struct Fields {
  SInt64 year;
  int month, day, hour, minute, second;
  int dayOfWeek;  // 1 = Sunday
  int dayOfYear;  // 1..366
};

// Splits signed seconds since 1904 into calendar fields.
Fields SplitSeconds(SInt64 secs) {
  const SInt64 days = FloorDiv(secs, kSecondsPerDay);
  const SInt64 rest = secs - days * kSecondsPerDay;
  const Civil c = CivilFromDays(days - kMacEpochDays);
  Fields f{};
  f.year = c.year;
  f.month = c.month;
  f.day = c.day;
  f.hour = int(rest / 3600);
  f.minute = int(rest / 60 % 60);
  f.second = int(rest % 60);
  // 1904-01-01 was a Friday (6).
  f.dayOfWeek = int((days % 7 + 7 + 5) % 7) + 1;
  // days - kMacEpochDays counts from 1970, so subtracting the count for 1 January of the same year
  // gives the day of the year from 0, and the + 1 makes it start at 1.
  f.dayOfYear = int(days - kMacEpochDays - DaysFromCivil(c.year, 1, 1)) + 1;
  return f;
}

// Seconds since 1904 of calendar fields; out-of-range months, days and times carry over.
SInt64 JoinSeconds(SInt64 year, SInt64 month, SInt64 day, SInt64 hour, SInt64 minute,
                   SInt64 second) {
  // Months carry into years with floor division: month 13 gives January of the next year, and
  // month 0 gives December of the previous one. Days and times are added linearly, so day 0 is the
  // last day of the previous month.
  const SInt64 m0 = month - 1;
  year += FloorDiv(m0, 12);
  month = m0 - FloorDiv(m0, 12) * 12 + 1;
  const SInt64 days = DaysFromCivil(year, month, 1) + kMacEpochDays + (day - 1);
  return days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

// The local offset from GMT now, in seconds, and whether daylight saving time is in effect.
void LocalOffsetNow(long* gmtoff, bool* dst) {
  const time_t now = time(nullptr);
  tm local{};
  // If the conversion fails, the offset falls back to 0, as if local time were GMT, with no
  // daylight saving time.
  if (localtime_r(&now, &local) == nullptr) {
    *gmtoff = 0;
    *dst = false;
    return;
  }
  *gmtoff = local.tm_gmtoff;
  *dst = local.tm_isdst > 0;
}

// A length byte, then the text cut at 255 bytes; no terminator is written.
void SetPascal(Str255 out, const char* text) {
  const size_t n = std::strlen(text);
  const size_t len = n > 255 ? 255 : n;
  out[0] = UInt8(len);
  std::memcpy(out + 1, text, len);
}

const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",
                                   "May",     "June",     "July",      "August",
                                   "September", "October", "November", "December"};

}  // namespace

SInt32 GMTDeltaSeconds(const MachineLocation& loc) {
  // The low 24 bits hold a signed offset in seconds, as ReadLocation packs them, with bit 23 as
  // the sign: 0xFFB9B0 gives 0xFFB9B0 - 0x1000000 = -18000.
  SInt32 delta = loc.u.gmtDelta & 0x00FFFFFF;
  if (delta & 0x00800000) delta -= 0x01000000;
  return delta;
}

void GetDateTime(UInt32* secs) {
  if (secs == nullptr) return;
  long gmtoff = 0;
  bool dst = false;
  // Adding the local offset makes the count local time since 1904, and it is then truncated to 32
  // bits.
  LocalOffsetNow(&gmtoff, &dst);
  *secs = UInt32(SInt64(time(nullptr)) + kMacEpochToUnixEpoch + gmtoff);
}

void GetTime(DateTimeRec* d) {
  UInt32 secs = 0;
  GetDateTime(&secs);
  SecondsToDate(secs, d);
}

void SecondsToDate(UInt32 secs, DateTimeRec* d) {
  if (d == nullptr) return;
  // secs is unsigned, so only dates from 1904 on come out here; the year is narrowed to SInt16.
  const Fields f = SplitSeconds(secs);
  d->year = SInt16(f.year);
  d->month = SInt16(f.month);
  d->day = SInt16(f.day);
  d->hour = SInt16(f.hour);
  d->minute = SInt16(f.minute);
  d->second = SInt16(f.second);
  d->dayOfWeek = SInt16(f.dayOfWeek);
}

void DateToSeconds(const DateTimeRec* d, UInt32* secs) {
  if (d == nullptr || secs == nullptr) return;
  *secs = UInt32(JoinSeconds(d->year, d->month, d->day, d->hour, d->minute, d->second));
}

void LongSecondsToDate(const LongDateTime* lSecs, LongDateRec* lDate) {
  if (lSecs == nullptr || lDate == nullptr) return;
  const Fields f = SplitSeconds(*lSecs);
  std::memset(lDate, 0, sizeof(*lDate));
  auto& ld = lDate->ld;
  // Years up to 0 are written as years before Christ (era -1).
  ld.era = f.year <= 0 ? -1 : 0;
  // Year 0 is 1 BC, so year 0 becomes era -1, year 1, and year -1 becomes year 2;
  // LongDateToSeconds maps them back with 1 - year.
  ld.year = SInt16(f.year <= 0 ? 1 - f.year : f.year);
  ld.month = SInt16(f.month);
  ld.day = SInt16(f.day);
  ld.hour = SInt16(f.hour);
  ld.minute = SInt16(f.minute);
  ld.second = SInt16(f.second);
  ld.dayOfWeek = SInt16(f.dayOfWeek);
  ld.dayOfYear = SInt16(f.dayOfYear);
  // Weeks begin on Sunday; week 1 holds 1 January.
  const int jan1DayOfWeek = (f.dayOfWeek - 1 - (f.dayOfYear - 1) % 7 + 7) % 7;
  // jan1DayOfWeek is the weekday of 1 January counted from 0 for Sunday. Day 10 on a Tuesday gives
  // (2 - 2 + 7) % 7 = 0, a Sunday, and week (9 + 0) / 7 + 1 = 2.
  ld.weekOfYear = SInt16((f.dayOfYear - 1 + jan1DayOfWeek) / 7 + 1);
  ld.pm = f.hour >= 12 ? 1 : 0;
}

void LongDateToSeconds(const LongDateRec* lDate, LongDateTime* lSecs) {
  if (lDate == nullptr || lSecs == nullptr) return;
  const auto& ld = lDate->ld;
  const SInt64 year = ld.era < 0 ? 1 - SInt64(ld.year) : SInt64(ld.year);
  *lSecs = JoinSeconds(year, ld.month, ld.day, ld.hour, ld.minute, ld.second);
}

void ReadLocation(MachineLocation* loc) {
  if (loc == nullptr) return;
  long gmtoff = 0;
  bool dst = false;
  LocalOffsetNow(&gmtoff, &dst);
  loc->latitude = 0;
  loc->longitude = 0;
  // Puts the offset in the low 24 bits and sets the top bit for daylight saving time, the layout
  // GMTDeltaSeconds reads back.
  loc->u.gmtDelta = SInt32((UInt32(gmtoff) & 0x00FFFFFFu) | (dst ? 0x80000000u : 0u));
}

void DateString(long dateTime, DateForm longFlag, Str255 result, Handle /*intlHandle*/) {
  if (result == nullptr) return;
  DateTimeRec d{};
  SecondsToDate(UInt32(dateTime), &d);
  char text[96];
  switch (longFlag) {
    case longDate:
      std::snprintf(text, sizeof text, "%s, %s %d, %d", kDayNames[d.dayOfWeek - 1],
                    kMonthNames[d.month - 1], d.day, d.year);
      break;
    case abbrevDate:
      // %.3s cuts the day and month names to their first three letters.
      std::snprintf(text, sizeof text, "%.3s, %.3s %d, %d", kDayNames[d.dayOfWeek - 1],
                    kMonthNames[d.month - 1], d.day, d.year);
      break;
    default:
      // The short form is month/day/year, with the year's last two digits padded with a zero.
      std::snprintf(text, sizeof text, "%d/%d/%02d", d.month, d.day, d.year % 100);
      break;
  }
  SetPascal(result, text);
}

void TimeString(long dateTime, Boolean wantSeconds, Str255 result, Handle /*intlHandle*/) {
  if (result == nullptr) return;
  DateTimeRec d{};
  SecondsToDate(UInt32(dateTime), &d);
  // Hour 0 reads as 12 AM and hour 12 as 12 PM.
  const int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
  const char* suffix = d.hour < 12 ? "AM" : "PM";
  char text[32];
  if (wantSeconds) {
    std::snprintf(text, sizeof text, "%d:%02d:%02d %s", hour12, d.minute, d.second, suffix);
  } else {
    std::snprintf(text, sizeof text, "%d:%02d %s", hour12, d.minute, suffix);
  }
  SetPascal(result, text);
}
