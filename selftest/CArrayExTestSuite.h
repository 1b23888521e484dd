// Self-test suite of CArrayEx.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

#include "platform/toolbox/MacTypes.h"

// Declares the cppunit fixture for CArrayEx: suite() registers each public case, and setUp and
// tearDown bracket every case around the member array. Only a forward declaration of CArrayEx is
// needed here because the fixture holds it by pointer.
class CArrayEx;

class CArrayExTestSuite : public CppUnit::TestCase {
 public:
  CArrayExTestSuite();
  explicit CArrayExTestSuite(const std::string& name);
  ~CArrayExTestSuite() override;

  static CppUnit::Test* suite();

  void setUp() override;
  void tearDown() override;

  void Constructor1();
  void Constructor2();
  void Constructor3();
  void Constructor4();
  void Operator();
  void IsValidIndex();
  void GetCount();
  void SetCount();
  void GetItemSize();
  void GetData();
  void GetItem1();
  void GetItem2();
  void GetItemPtr();
  void AddItem();
  void InsertItems();
  void RemoveAllItems();
  void RemoveItems();
  void RemoveItem();
  void SetItems();
  void SwapItems();
  void MoveItem();
  void Sort();
  void IsSorted();
  void InvalidateSort();
  void IsKeptSorted();
  void SetKeepSorted();
  void SetComparator();
  void GetComparator();
  void GetIndexOf();
  void GetIndexOfKey();
  void GetInsertIndexOf();
  void GetInsertIndexOfKey();
  void AdjustAllocation();

 private:
  // Adds Int0 to Int3, which gives the items 0, 1, 2, 3.
  void AddFourValues();

  // Created by setUp and deleted by tearDown before each next case, so no state carries over from
  // one case to the next.
  CArrayEx* m_pArrayEx = nullptr;
  // One-byte values whose addresses are passed as item data. setUp sets them to 0, 1, 2 and 3.
  UInt8 Int0 = 0;
  UInt8 Int1 = 0;
  UInt8 Int2 = 0;
  UInt8 Int3 = 0;
  // These keep the indices returned by AddItem.
  SInt32 Index0 = 0;
  SInt32 Index1 = 0;
};
