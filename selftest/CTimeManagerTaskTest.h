// Self-test suite of CTimeManagerTask.
#pragma once

#include <cppunit/TestCase.h>

// Checks that an unstarted task never runs, and that Start and Stop control running.
class CTimeManagerTaskTest : public CppUnit::TestCase {
 public:
  CTimeManagerTaskTest() = default;

  static CppUnit::Test* suite();

  void testConstructor();
  void testRunnable();
};
