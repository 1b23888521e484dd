// Self-test suite of TStackEx.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

class TStackExTestSuite : public CppUnit::TestCase {
 public:
  TStackExTestSuite();
  explicit TStackExTestSuite(const std::string& name);

  static CppUnit::Test* suite();

  // These cover the default, the (comparator, flag) and the (count, comparator, flag)
  // constructors.
  void Constructor1();
  void Constructor2();
  void Constructor3();
  void Push();
};
