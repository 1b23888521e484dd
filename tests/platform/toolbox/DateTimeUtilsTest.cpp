/*
 * Checks conversions between seconds since 1904 and calendar records, in both the 32-bit and the
 * long form, plus the machine location, the local clock and the date and time texts. Known
 * instants must round-trip exactly. A stride through the whole 32-bit range checks field ranges
 * and the weekday. ScopedTZ switches the process time zone so that the location results are
 * predictable for each zone.
 */
#include "platform/toolbox/DateTimeUtils.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace {

struct DateCase {
  UInt32 secs;
  SInt16 year, month, day, hour, minute, second, dayOfWeek;
};

// Known instants in seconds since 1904 (1 = Sunday).
const DateCase kDates[] = {
    {0, 1904, 1, 1, 0, 0, 0, 6},
    {59 * 86400, 1904, 2, 29, 0, 0, 0, 2},          // leap day of the first year
    {2082844800, 1970, 1, 1, 0, 0, 0, 5},           // the Unix epoch
    {2082844800u + 951782400u, 2000, 2, 29, 0, 0, 0, 3},
    {2082844800u + 951955199u, 2000, 3, 1, 23, 59, 59, 4},
    {0xFFFFFFFFu, 2040, 2, 6, 6, 28, 15, 2},        // the last second of the clock
};

// Turns a Pascal string, a length byte followed by that many characters, into a std::string.
std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

class ScopedTZ {
 public:
  // Keeps any earlier TZ value, then calls tzset so the C library rereads the zone at once. The
  // destructor restores or unsets TZ in the same way.
  explicit ScopedTZ(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old, hadTZ_ = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTZ() {
    if (hadTZ_) {
      setenv("TZ", saved_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::string saved_;
  bool hadTZ_ = false;
};

}  // namespace

TEST(DateTimeUtils, SecondsToDateAndBackForKnownInstants) {
  for (const DateCase& c : kDates) {
    DateTimeRec d{};
    SecondsToDate(c.secs, &d);
    EXPECT_EQ(d.year, c.year) << c.secs;
    EXPECT_EQ(d.month, c.month) << c.secs;
    EXPECT_EQ(d.day, c.day) << c.secs;
    EXPECT_EQ(d.hour, c.hour) << c.secs;
    EXPECT_EQ(d.minute, c.minute) << c.secs;
    EXPECT_EQ(d.second, c.second) << c.secs;
    EXPECT_EQ(d.dayOfWeek, c.dayOfWeek) << c.secs;
    // back starts nonzero so that a DateToSeconds that wrote nothing could not pass the case at
    // second 0.
    UInt32 back = 1;
    DateToSeconds(&d, &back);
    EXPECT_EQ(back, c.secs);
  }
}

TEST(DateTimeUtils, RoundTripsAcrossTheWholeClockRange) {
  // A stride that is not a whole number of days or hours visits every field value.
  int previousDay = 0;
  UInt64 previousDayNumber = 0;
  // Each step is 262807 seconds, three days plus 3607 seconds, so the days passed between steps
  // are 3, or 4 when the extra hour carries over midnight.
  for (UInt64 s = 0; s <= 0xFFFFFFFFull; s += 86400ull * 3 + 3607) {
    DateTimeRec d{};
    SecondsToDate(UInt32(s), &d);
    ASSERT_GE(d.month, 1);
    ASSERT_LE(d.month, 12);
    ASSERT_GE(d.day, 1);
    const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    const int monthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    ASSERT_LE(d.day, monthDays[d.month - 1]) << d.year << "-" << d.month;
    UInt32 back = 0;
    DateToSeconds(&d, &back);
    ASSERT_EQ(back, UInt32(s));
    // The weekday moves on by the number of days passed.
    const UInt64 dayNumber = s / 86400;
    // previousDay is 0 only before the first step, since dayOfWeek is always 1 to 7. For example,
    // from Saturday (7) with 3 days passed: (7 - 1 + 3) % 7 + 1 = 3, a Tuesday.
    if (previousDay != 0) {
      ASSERT_EQ(d.dayOfWeek, int((previousDay - 1 + (dayNumber - previousDayNumber)) % 7 + 1));
    }
    previousDay = d.dayOfWeek;
    previousDayNumber = dayNumber;
  }
}

TEST(DateTimeUtils, DateToSecondsCarriesOutOfRangeFields) {
  // DateToSeconds carries fields that are past their range instead of rejecting them, so both
  // pairs give the same seconds.
  DateTimeRec d{1999, 13, 1, 0, 0, 0, 0};  // month 13 = January of the next year
  UInt32 a = 0;
  DateToSeconds(&d, &a);
  DateTimeRec e{2000, 1, 1, 0, 0, 0, 0};
  UInt32 b = 0;
  DateToSeconds(&e, &b);
  EXPECT_EQ(a, b);
  DateTimeRec f{2000, 2, 30, 24, 0, 0, 0};  // 30 February 24:00 = 2 March 00:00
  DateToSeconds(&f, &a);
  DateTimeRec g{2000, 3, 2, 0, 0, 0, 0};
  DateToSeconds(&g, &b);
  EXPECT_EQ(a, b);
}

TEST(DateTimeUtils, LongDatesBeyondTheShortClock) {
  struct LongCase {
    LongDateTime secs;
    SInt16 era, year, month, day, hour, minute, second, dayOfWeek, dayOfYear, weekOfYear, pm;
  };
  // The 1900 cases count back 1460 days, four non-leap years, from 1904 to 1 January 1900. Adding
  // 58 days gives 28 February, the 59th day of the year, and one more day lands on 1 March.
  const LongCase cases[] = {
      // 15:00 on 4 August 1990, a Saturday.
      {2732626800, 0, 1990, 8, 4, 15, 0, 0, 7, 216, 31, 1},
      // 1900 is not a leap year: 28 February is followed by 1 March.
      {-86400LL * 365 * 4 + 86400 * 58, 0, 1900, 2, 28, 0, 0, 0, 4, 59, 9, 0},
      {-86400LL * 365 * 4 + 86400 * 59, 0, 1900, 3, 1, 0, 0, 0, 5, 60, 9, 0},
      // 2100-03-01 12:00, after the 32-bit clock ends.
      {6190430400LL, 0, 2100, 3, 1, 12, 0, 0, 2, 60, 10, 1},
  };
  for (const LongCase& c : cases) {
    LongDateRec r{};
    LongSecondsToDate(&c.secs, &r);
    EXPECT_EQ(r.ld.era, c.era) << c.secs;
    EXPECT_EQ(r.ld.year, c.year) << c.secs;
    EXPECT_EQ(r.ld.month, c.month) << c.secs;
    EXPECT_EQ(r.ld.day, c.day) << c.secs;
    EXPECT_EQ(r.ld.hour, c.hour) << c.secs;
    EXPECT_EQ(r.ld.minute, c.minute) << c.secs;
    EXPECT_EQ(r.ld.second, c.second) << c.secs;
    EXPECT_EQ(r.ld.dayOfWeek, c.dayOfWeek) << c.secs;
    EXPECT_EQ(r.ld.dayOfYear, c.dayOfYear) << c.secs;
    EXPECT_EQ(r.ld.weekOfYear, c.weekOfYear) << c.secs;
    EXPECT_EQ(r.ld.pm, c.pm) << c.secs;
    LongDateTime back = 0;
    LongDateToSeconds(&r, &back);
    EXPECT_EQ(back, c.secs);
  }

  // A long date record of only era, date and time converts like the short form.
  LongDateRec r{};
  // Left at zero, the day of week, day of year and week fields do not change the seconds that
  // LongDateToSeconds gives.
  r.ld.year = 1990, r.ld.month = 8, r.ld.day = 4, r.ld.hour = 15;
  LongDateTime l = 0;
  LongDateToSeconds(&r, &l);
  DateTimeRec d{1990, 8, 4, 15, 0, 0, 0};
  UInt32 s = 0;
  DateToSeconds(&d, &s);
  EXPECT_EQ(l, LongDateTime(s));
}

TEST(DateTimeUtils, LocationPacksTheZoneOffsetAndDaylightSavingFlag) {
  struct ZoneCase {
    const char* tz;
    SInt32 offset;
    bool dst;
  };
  const ZoneCase zones[] = {
      {"UTC0", 0, false},
      {"XST-2", 7200, false},
      {"XST5", -18000, false},
      // Daylight saving time all year round: the offset includes the extra hour.
      {"EST5EDT,0/0,J365/25", -14400, true},
  };
  for (const ZoneCase& z : zones) {
    ScopedTZ scoped(z.tz);
    MachineLocation loc{};
    ReadLocation(&loc);
    EXPECT_EQ(GMTDeltaSeconds(loc), z.offset) << z.tz;
    // gmtDelta keeps the offset in its low 24 bits and the daylight saving flag in its top byte,
    // which dls.Delta reads as a signed byte that is negative when set. For -14400 the low 24 bits
    // are 0xFFC7C0 and the top byte is 0x80.
    EXPECT_EQ(loc.u.gmtDelta & 0x00FFFFFF, z.offset & 0x00FFFFFF) << z.tz;
    EXPECT_EQ(loc.u.dls.Delta < 0, z.dst) << z.tz;
    EXPECT_EQ(UInt8(loc.u.dls.Delta), z.dst ? 0x80 : 0x00) << z.tz;
    EXPECT_EQ(UInt32(loc.u.gmtDelta) >> 24, z.dst ? 0x80u : 0u) << z.tz;

    // The clock is local time: Unix time + the 1904 offset + the zone offset.
    const time_t before = time(nullptr);
    UInt32 now = 0;
    GetDateTime(&now);
    const time_t after = time(nullptr);
    EXPECT_GE(SInt64(now), SInt64(before) + kMacEpochToUnixEpoch + z.offset) << z.tz;
    EXPECT_LE(SInt64(now), SInt64(after) + kMacEpochToUnixEpoch + z.offset) << z.tz;
  }
}

TEST(DateTimeUtils, DateAndTimeTexts) {
  DateTimeRec d{1990, 8, 4, 15, 7, 9, 0};
  UInt32 s = 0;
  DateToSeconds(&d, &s);
  Str255 text;
  // 1990-08-04 15:07:09 is a Saturday. Times use a 12-hour clock, so second 0 reads 12:00:00 AM
  // and noon reads 12:00 PM.
  DateString(long(s), shortDate, text, nullptr);
  EXPECT_EQ(P(text), "8/4/90");
  DateString(long(s), abbrevDate, text, nullptr);
  EXPECT_EQ(P(text), "Sat, Aug 4, 1990");
  DateString(long(s), longDate, text, nullptr);
  EXPECT_EQ(P(text), "Saturday, August 4, 1990");
  TimeString(long(s), false, text, nullptr);
  EXPECT_EQ(P(text), "3:07 PM");
  TimeString(long(s), true, text, nullptr);
  EXPECT_EQ(P(text), "3:07:09 PM");
  TimeString(0, true, text, nullptr);
  EXPECT_EQ(P(text), "12:00:00 AM");
  TimeString(12 * 3600, false, text, nullptr);
  EXPECT_EQ(P(text), "12:00 PM");
}
