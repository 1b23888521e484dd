// Self-test suite of CSegmentedArray.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

class CSegmentedArray;

class CSegmentedArrayTestSuite : public CppUnit::TestCase {
 public:
  CSegmentedArrayTestSuite();
  explicit CSegmentedArrayTestSuite(const std::string& name);
  ~CSegmentedArrayTestSuite() override;

  static CppUnit::Test* suite();

  void setUp() override;

  void Constructor();
  void IsValidIndex();
  void GetCount();
  void GetMemoryUsed();
  void AddItem();
  void SetItem();
  void GetItem();
  void GetItemPtr();
  void RemoveAllItems();

 private:
  // Appends 1, 2 and 3, which fill one segment and open a second.
  void AddOneTwoThree();

  CSegmentedArray* pSegmentedArray = nullptr;
};
