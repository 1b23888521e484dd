// Self-test suite of CComparator.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

class CComparator;

class CComparatorTestSuite : public CppUnit::TestCase {
 public:
  CComparatorTestSuite();
  explicit CComparatorTestSuite(const std::string& name);
  ~CComparatorTestSuite() override;

  static CppUnit::Test* suite();

  void setUp() override;

  void Constructor();
  void Clone();
  void Compare();
  void IsEqualTo();
  void CompareToKey();
  void IsEqualToKey();
  void GetComparator();

 private:
  // Allocated by setUp and deleted by the destructor; every case works on it.
  CComparator* pComparator = nullptr;
};
