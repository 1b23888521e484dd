// Self-test suite of the string utilities.
#pragma once

#include <cppunit/TestCase.h>

class StringUtilsTest : public CppUnit::TestCase {
 public:
  StringUtilsTest() = default;

  static CppUnit::Test* suite();

  void testdt2stdstring();
};
