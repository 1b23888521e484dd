// Self-test suite of the Tierkey protocol tree.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

class UTierkeyUtilsTest : public CppUnit::TestCase {
 public:
  UTierkeyUtilsTest();
  explicit UTierkeyUtilsTest(const std::string& name);
  ~UTierkeyUtilsTest() override;

  static CppUnit::Test* suite();

  void setUp() override;

  void testInsertTreeNode();
};
