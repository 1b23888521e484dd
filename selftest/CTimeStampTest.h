// Self-test suite of CTimeStamp.
#pragma once

#include <cppunit/TestCase.h>

// Checks the current timestamp against the system clock, and timeval conversion across time zones.
class CTimeStampTest : public CppUnit::TestCase {
 public:
  CTimeStampTest() = default;

  static CppUnit::Test* suite();

  void testGetTimeStamp();
  void testTimevalToTimestamp();
};
