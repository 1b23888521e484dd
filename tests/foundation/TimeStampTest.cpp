/*
 * Checks CTimeStamp: microsecond counts since 1904 in local time, shown by the conversion that
 * turns Unix 0 into (2082844800 + offset) seconds. The tests cover rounding, duration and
 * time-of-day texts at three precisions, and date texts. They also check conversions from Unix
 * seconds and timeval values, and zktime's epoch and DOS date conversions. The time zone for the
 * text tests is set with testzone::StZone.
 */
#include "foundation/TimeStamp.h"

#include <time.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "foundation/StringUtils.h"
#include "foundation/ZKTIME.h"
#include "tests/support/FixedZone.h"
#include "platform/toolbox/DateTimeUtils.h"

namespace {

std::string PascalText(const unsigned char* pascal) {
  return std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
}

// 2001-12-05 14:18:31 local, in seconds since 1904.
constexpr UInt32 kSeconds = 3090406711u;
// Microseconds in one second.
constexpr UInt64 kSecond = 1000000u;

}  // namespace

TEST(CTimeStamp, Rounding) {
  EXPECT_EQ(CTimeStamp::Round(UInt64(1499), CTimeStamp::kMilliseconds), 1000u);
  // Halves round up to the next whole unit: 1500 µs becomes 2000 at millisecond precision, and
  // 1499 falls to 1000.
  EXPECT_EQ(CTimeStamp::Round(UInt64(1500), CTimeStamp::kMilliseconds), 2000u);
  EXPECT_EQ(CTimeStamp::Round(UInt64(2500000), CTimeStamp::kSeconds), 3000000u);
  EXPECT_EQ(CTimeStamp::Round(UInt64(2499999), CTimeStamp::kSeconds), 2000000u);
  EXPECT_EQ(CTimeStamp::Round(UInt64(1234), CTimeStamp::kMicroseconds), 1234u);
  // A precision outside the known ones leaves the value unchanged.
  EXPECT_EQ(CTimeStamp::Round(UInt64(1234), 9), 1234u);
  EXPECT_EQ(CTimeStamp::Round(UInt32(1500), CTimeStamp::kMilliseconds), 2000u);
}

TEST(CTimeStamp, DurationTexts) {
  struct Case {
    UInt64 micro;
    UInt8 precision;
    const char* text;
  };
  // One day, hour, minute and second plus 2345 µs. This is ".002" at millisecond precision and
  // ".002345" at microsecond precision.
  const UInt64 dayHourMinuteSecond = (86400 + 3600 + 60 + 1) * kSecond + 2345;
  // Minutes show only from one minute up and hours only from one hour up, while precision 2 always
  // gives hh:mm:ss. The case of 999 µs giving "00.000" shows that durations drop sub-millisecond
  // parts without rounding. Precision 5 gives an empty text.
  const Case cases[] = {
      {61500000, 0, "01:01.500"},
      {61500000, 2, "00:01:01"},
      {3000000, 1, "03.000000"},
      {0, 0, "00.000"},
      {0, 2, "00:00:00"},
      {999, 0, "00.000"},
      {dayHourMinuteSecond, 2, "1d 01:01:01"},
      {dayHourMinuteSecond, 0, "1d 01:01:01.002"},
      {dayHourMinuteSecond, 1, "1d 01:01:01.002345"},
      {3600 * kSecond + 5, 1, "01:00:00.000005"},
      {3600 * kSecond, 2, "01:00:00"},
      {59 * kSecond + 7000, 0, "59.007"},
      {3 * 86400 * kSecond, 2, "3d 00:00:00"},
      {61500000, 5, ""},
  };
  for (const Case& c : cases) {
    Str255 out;
    CTimeStamp::DurationToString(c.micro, c.precision, out);
    EXPECT_EQ(PascalText(out), c.text) << c.micro << " at " << int(c.precision);
  }
}

TEST(CTimeStamp, DeltaIsTheSameEitherWayRound) {
  UInt64 a = CTimeStamp::SysTimeToTimeStamp(kSeconds) + 400;
  // The gap is 61 s and 700 µs. It prints as "01:01.001" whichever stamp is passed first.
  UInt64 b = a + 61 * kSecond + 700;
  Str255 one;
  Str255 two;
  CTimeStamp::DeltaTimeStampToString(a, b, 0, one);
  CTimeStamp::DeltaTimeStampToString(b, a, 0, two);
  EXPECT_EQ(PascalText(one), "01:01.001");
  EXPECT_EQ(PascalText(one), PascalText(two));
}

TEST(CTimeStamp, DateAndTimeOfDayTexts) {
  const testzone::StZone utc("UTC0", 0);
  // Adding 123456 µs gives ".123" at millisecond precision and ".123456" at microsecond precision,
  // and nothing at seconds precision. Precision 3 gives an empty text.
  UInt64 t = CTimeStamp::SysTimeToTimeStamp(kSeconds) + 123456;
  Str255 out;
  CTimeStamp::TimeStampToDateString(t, out);
  EXPECT_EQ(PascalText(out), "12/05/2001");
  CTimeStamp::TimeStampToTimeString(t, 0, out);
  EXPECT_EQ(PascalText(out), "14:18:31.123");
  CTimeStamp::TimeStampToTimeString(t, 1, out);
  EXPECT_EQ(PascalText(out), "14:18:31.123456");
  CTimeStamp::TimeStampToTimeString(t, 2, out);
  EXPECT_EQ(PascalText(out), "14:18:31");
  CTimeStamp::TimeStampToTimeString(t, 3, out);
  EXPECT_EQ(PascalText(out), "");
  // Milliseconds that round up to a whole second carry into the seconds.
  CTimeStamp::TimeStampToTimeString(CTimeStamp::SysTimeToTimeStamp(kSeconds) + 999600, 0, out);
  EXPECT_EQ(PascalText(out), "14:18:32.000");
  // At seconds precision the fraction is dropped, not rounded, so the same stamp shows 31 and not
  // 32.
  CTimeStamp::TimeStampToTimeString(CTimeStamp::SysTimeToTimeStamp(kSeconds) + 999600, 2, out);
  EXPECT_EQ(PascalText(out), "14:18:31");

  EXPECT_EQ(dt2stdstring(t), "12/05/2001 14:18:31");
  EXPECT_EQ(t2stdstring(t), "14:18:31");
  // A stamp of 0 is the start of the 1904 epoch.
  EXPECT_EQ(dt2stdstring(CTimeStamp::SysTimeToTimeStamp(0)), "01/01/1904 00:00:00");
}

// Stamps are made from Unix times at the offset the program took when it started; their
// texts show the local time of the instant, whatever the offset of the start-up day, and
// past the 32-bit end of the 1904 clock in 2040.
TEST(CTimeStamp, TextsShowTheLocalTimeOfTheInstantInAnySeasonAndAfter2040) {
  struct Case {
    SInt32 startupOffset;  // winter 3600, summer 7200
    SInt64 unixSeconds;
    UInt32 micro;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {3600, 1782907200, 250, "07/01/2026", "14:00:00.000250"},      // 2026-07-01 12:00 UTC, summer
      {7200, 1782907200, 0, "07/01/2026", "14:00:00.000000"},
      {3600, 1768478400, 0, "01/15/2026", "13:00:00.000000"},        // 2026-01-15 12:00 UTC, winter
      {7200, 1768478400, 0, "01/15/2026", "13:00:00.000000"},
      {3600, 2212118895, 0, "02/06/2040", "06:28:15.000000"},        // the last second of the 32-bit clock
      {3600, 2212142400, 999999, "02/06/2040", "13:00:00.999999"},   // 2040-02-06 12:00 UTC
      {3600, 2248304399, 0, "03/31/2041", "01:59:59.000000"},        // before the change to summer time
      {3600, 2248304400, 1, "03/31/2041", "03:00:00.000001"},        // 2041-03-31 01:00 UTC
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.unixSeconds) + " started at +" + std::to_string(c.startupOffset));
    // Sets the central European zone, with the offset taken at start-up standing for a program
    // started in winter or summer.
    const testzone::StZone zone(testzone::kCentralEurope, c.startupOffset);
    timeval tv{};
    tv.tv_sec = time_t(c.unixSeconds);
    tv.tv_usec = suseconds_t(c.micro);
    // For the 2040 case, 2212118895 + 2082844800 + 3600 = 4294967295, the largest UInt32. The
    // stamp itself is 64-bit, so the next case, further on, still converts.
    const UInt64 stamp = CTimeStamp::TimevalToTimestamp(tv);
    Str255 out;
    CTimeStamp::TimeStampToDateString(stamp, out);
    EXPECT_EQ(PascalText(out), c.date);
    CTimeStamp::TimeStampToTimeString(stamp, CTimeStamp::kMicroseconds, out);
    EXPECT_EQ(PascalText(out), c.time);
    struct tm local{};
    ASSERT_TRUE(CTimeStamp::TimeStampToLocalTime(stamp, local));
    // The year in "MM/DD/YYYY" starts at character 6, and the broken-down time has to agree with
    // it.
    EXPECT_EQ(local.tm_year + 1900, std::atoi(c.date + 6));
  }
}

TEST(CTimeStamp, ConversionsUseTheEpochAndTheLocalOffset) {
  SInt32 offset = CTimeStamp::GetGMTOffsetSeconds();
  time_t now = time(nullptr);
  struct tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  // The offset is expected to match the current local offset from GMT as reported by localtime_r.
  EXPECT_EQ(offset, SInt32(local.tm_gmtoff));

  // 2082844800 is the number of seconds from the 1904 epoch to the 1970 epoch.
  EXPECT_EQ(CTimeStamp::GMTSeconds1970ToTimeStamp(0),
            UInt64(SInt64(2082844800) + offset) * kSecond);
  timeval tv{};
  tv.tv_sec = 1007600354;
  tv.tv_usec = 123;
  EXPECT_EQ(CTimeStamp::TimevalToTimestamp(tv),
            UInt64(SInt64(1007600354) + 2082844800 + offset) * kSecond + 123);
  // GetTimeStamp returns whole seconds, with no microsecond part.
  EXPECT_EQ(CTimeStamp::GetTimeStamp() % kSecond, 0u);
  // Converting back drops the fraction, so 999999 µs past kSeconds still gives kSeconds.
  EXPECT_EQ(CTimeStamp::TimeStampToSysTime(CTimeStamp::SysTimeToTimeStamp(kSeconds) + 999999),
            kSeconds);
  // The first argument is microseconds and the second is seconds: (5, 2) gives 2 s + 5 µs.
  EXPECT_EQ(CTimeStamp::ConvertOldTimeStamp(5, 2), 2 * kSecond + 5);
}

TEST(zktime, EpochConversions) {
  // A Mac time before 1970 comes out as 0, not as a negative Unix time.
  EXPECT_EQ(zktime::mac2unix(1000), 0);
  EXPECT_EQ(zktime::mac2unix(2082844800u + 50), 50);
  EXPECT_EQ(zktime::afp2unix(UInt32(zktime::unix2afp(1234567890))), 1234567890);
  EXPECT_EQ(zktime::unix2mac(126144000 + 7), 7u);
}

TEST(zktime, DosDateAndTime) {
  // In the DOS date word, 0x2821 gives year 20 after 1980, month 1 and day 1, so this must equal
  // local midnight on 2000-01-01.
  SInt64 midnight = zktime::dos2unix(0x2821, 0);
  struct tm expected{};
  expected.tm_year = 100;
  expected.tm_mday = 1;
  expected.tm_isdst = 0;
  EXPECT_EQ(midnight, SInt64(mktime(&expected)));

  // The time word keeps the seconds undoubled: 13:45:17 on 2010-06-15.
  struct tm when{};
  when.tm_year = 110;
  when.tm_mon = 5;
  when.tm_mday = 15;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 17;
  when.tm_isdst = -1;
  SInt64 t = SInt64(mktime(&when));
  UInt32 dos = zktime::unix2dos(t);
  UInt16 timeWord = UInt16(dos >> 16);
  UInt16 dateWord = UInt16(dos & 0xFFFF);
  EXPECT_EQ(timeWord, (13 << 11) | (45 << 5) | 17);
  // The date word counts years from 1980 (2010 is 30) and months from 1, so tm_mon 5 becomes 6.
  // The time word is in the high 16 bits and the date word in the low 16.
  EXPECT_EQ(dateWord, (30 << 9) | (6 << 5) | 15);
}
