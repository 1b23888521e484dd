// Self-test suite of CLongComparator.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

class CLongComparator;

class CLongComparatorTestSuite : public CppUnit::TestCase {
 public:
  CLongComparatorTestSuite();
  explicit CLongComparatorTestSuite(const std::string& name);
  ~CLongComparatorTestSuite() override;

  static CppUnit::Test* suite();

  // Allocates a new comparator before each case.
  void setUp() override;

  void Clone();
  void Compare();
  void IsEqualTo();
  void GetComparator();

 private:
  // Set by setUp and deleted by the destructor.
  CLongComparator* pLongComparator = nullptr;
};
