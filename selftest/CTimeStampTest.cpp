#include "selftest/CTimeStampTest.h"

#include <memory>
#include <sstream>

#include <cppunit/TestSuite.h>

#include "foundation/StringUtils.h"
#include "foundation/TimeStamp.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "selftest/SelfTestAssert.h"

namespace {

std::string Mismatch(UInt64 got, UInt64 expected) {
  std::ostringstream message;
  message << "time mismatch, got=" << got << " " << dt2stdstring(got) << " expected=" << expected
          << " " << dt2stdstring(expected) << " diff=" << UInt64(expected - got);
  return message.str();
}

}  // namespace

CppUnit::Test* CTimeStampTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CTimeStampTest");
  suite->addTest(SELFTEST_CASE(CTimeStampTest, testGetTimeStamp));
  suite->addTest(SELFTEST_CASE(CTimeStampTest, testTimevalToTimestamp));
  return suite.release();
}

void CTimeStampTest::testGetTimeStamp() {
  // The clock may pass a second boundary between two readings: either side is right.
  UInt32 before = 0;
  GetDateTime(&before);
  UInt64 timestamp = CTimeStamp::GetTimeStamp();
  UInt32 after = 0;
  GetDateTime(&after);
  UInt64 expected = UInt64(after) * 1000000u;
  if (timestamp != UInt64(before) * 1000000u && timestamp != expected) {
    SELFTEST_FAIL(Mismatch(timestamp, expected));
  }
}

void CTimeStampTest::testTimevalToTimestamp() {
  timeval tv{};
  tv.tv_sec = 1007600354;
  tv.tv_usec = 123;
  UInt64 timestamp = CTimeStamp::TimevalToTimestamp(tv);
  // 3090416354000123 is the value at a GMT offset of -28800 seconds; other zones shift it
  // by their offset, read here from the system's own location.
  MachineLocation location{};
  ReadLocation(&location);
  SInt64 shift = SInt64(GMTDeltaSeconds(location)) + 28800;
  UInt64 expected = UInt64(SInt64(3090416354000123LL) + shift * 1000000);
  if (timestamp != expected) {
    std::ostringstream message;
    message << Mismatch(timestamp, expected) << " GMT offset=" << CTimeStamp::GetGMTOffsetSeconds();
    SELFTEST_FAIL(message.str());
  }
}
