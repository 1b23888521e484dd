// Self-test suite of the setup hub's construction.
#pragma once

#include <cppunit/TestCase.h>

class CQuibSetupTest : public CppUnit::TestCase {
 public:
  CQuibSetupTest() = default;

  static CppUnit::Test* suite();

  void testConstructor();
  // Not in the suite: a hub over the store, started up.
  void testStartUp();
  // Not in the suite: a hub over the store, built and destroyed without a command.
  void testCmd_NetworkStatistics();
};
