/*
 * Checks a CSegmentedArray built as CSegmentedArray(1, 2) and holding one-byte items. The cases
 * cover index validity, count, memory use, adding, replacing, reading, in-place access and
 * clearing. setUp makes the array each case uses, many cases fill it through AddOneTwoThree, and
 * most end by emptying it with RemoveAllItems.
 */
#include "selftest/CSegmentedArrayTestSuite.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "foundation/SegmentedArray.h"
#include "selftest/SelfTestAssert.h"

CSegmentedArrayTestSuite::CSegmentedArrayTestSuite()
    : CppUnit::TestCase("CSegmentedArrayTestSuite") {}

CSegmentedArrayTestSuite::CSegmentedArrayTestSuite(const std::string& name)
    : CppUnit::TestCase(name) {}

// Deletes the array made by the last setUp.
CSegmentedArrayTestSuite::~CSegmentedArrayTestSuite() { delete pSegmentedArray; }

CppUnit::Test* CSegmentedArrayTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CSegmentedArrayTestSuite");
  suite->addTest(SELFTEST_CASE(CSegmentedArrayTestSuite, Constructor));
  suite->addTest(SELFTEST_CASE(CSegmentedArrayTestSuite, IsValidIndex));
  suite->addTest(SELFTEST_CASE(CSegmentedArrayTestSuite, GetCount));
  suite->addTest(SELFTEST_CASE(CSegmentedArrayTestSuite, GetMemoryUsed));
  suite->addTest(SELFTEST_CASE(CSegmentedArrayTestSuite, AddItem));
  suite->addTest(SELFTEST_CASE(CSegmentedArrayTestSuite, SetItem));
  suite->addTest(SELFTEST_CASE(CSegmentedArrayTestSuite, GetItem));
  suite->addTest(SELFTEST_CASE(CSegmentedArrayTestSuite, GetItemPtr));
  suite->addTest(SELFTEST_CASE(CSegmentedArrayTestSuite, RemoveAllItems));
  return suite.release();
}

// Uses the same constructor arguments that the memory-use figures in GetMemoryUsed assume.
void CSegmentedArrayTestSuite::setUp() { pSegmentedArray = new CSegmentedArray(1, 2); }

void CSegmentedArrayTestSuite::AddOneTwoThree() {
  UInt8 one = 1;
  UInt8 two = 2;
  UInt8 three = 3;
  // Items are passed as addresses of locals that die on return, and later cases read the values
  // back, so AddItem must keep its own copy of each item.
  pSegmentedArray->AddItem(&one);
  pSegmentedArray->AddItem(&two);
  pSegmentedArray->AddItem(&three);
}

void CSegmentedArrayTestSuite::Constructor() {
  std::unique_ptr<CSegmentedArray> pTempSegmentedArray(new CSegmentedArray(1, 2));
  SELFTEST_ASSERT(pTempSegmentedArray != NULL);
}

void CSegmentedArrayTestSuite::IsValidIndex() {
  AddOneTwoThree();
  SELFTEST_ASSERT(pSegmentedArray->IsValidIndex( 0 ));
  SELFTEST_ASSERT(pSegmentedArray->IsValidIndex( 2 ));
  // With three items, indexes 0 and 2 are valid and 5 is not.
  SELFTEST_ASSERT(!pSegmentedArray->IsValidIndex( 5 ));
  pSegmentedArray->RemoveAllItems();
}

void CSegmentedArrayTestSuite::GetCount() {
  UInt8 one = 1;
  UInt8 two = 2;
  UInt8 three = 3;
  SELFTEST_ASSERT(pSegmentedArray->GetCount() == 0);
  pSegmentedArray->AddItem(&one);
  SELFTEST_ASSERT(pSegmentedArray->GetCount() == 1);
  pSegmentedArray->AddItem(&two);
  SELFTEST_ASSERT(pSegmentedArray->GetCount() == 2);
  pSegmentedArray->AddItem(&three);
  SELFTEST_ASSERT(pSegmentedArray->GetCount() == 3);
  pSegmentedArray->RemoveAllItems();
}

void CSegmentedArrayTestSuite::GetMemoryUsed() {
  UInt8 one = 1;
  UInt8 two = 2;
  UInt8 three = 3;
  pSegmentedArray->AddItem(&one);
  // Memory use stays at 6 for the first two items and reaches 12 with the third, when a second
  // segment opens.
  SELFTEST_ASSERT(pSegmentedArray->GetMemoryUsed() == 0x6);
  pSegmentedArray->AddItem(&two);
  SELFTEST_ASSERT(pSegmentedArray->GetMemoryUsed() == 0x6);
  pSegmentedArray->AddItem(&three);
  SELFTEST_ASSERT(pSegmentedArray->GetMemoryUsed() == 0xc);
  pSegmentedArray->RemoveAllItems();
}

void CSegmentedArrayTestSuite::AddItem() {
  UInt8 n = 1;
  UInt8 j = 0;
  SELFTEST_ASSERT(pSegmentedArray->AddItem( &n ));
  pSegmentedArray->GetItem(0, &j);
  SELFTEST_ASSERT(j == 1);
  pSegmentedArray->RemoveAllItems();
}

void CSegmentedArrayTestSuite::SetItem() {
  AddOneTwoThree();
  UInt8 i = 3;
  UInt8 j = 0;
  // Replaces the item at index 1, value 2, with 3.
  SELFTEST_ASSERT(pSegmentedArray->SetItem( 1, &i ));
  pSegmentedArray->GetItem(1, &j);
  SELFTEST_ASSERT(j == 3);
  pSegmentedArray->RemoveAllItems();
}

void CSegmentedArrayTestSuite::GetItem() {
  AddOneTwoThree();
  UInt8 j = 0;
  pSegmentedArray->GetItem(0, &j);
  SELFTEST_ASSERT(j == 1);
  pSegmentedArray->GetItem(2, &j);
  SELFTEST_ASSERT(j == 3);
  pSegmentedArray->RemoveAllItems();
}

void CSegmentedArrayTestSuite::GetItemPtr() {
  AddOneTwoThree();
  // The pointer reaches the stored item itself: writing 4 through it changes what GetItem returns
  // for index 1.
  UInt8* pItem = static_cast<UInt8*>(pSegmentedArray->GetItemPtr(1));
  SELFTEST_ASSERT(pItem != NULL);
  *pItem = 4;
  UInt8 j = 0;
  pSegmentedArray->GetItem(1, &j);
  SELFTEST_ASSERT(j == 4);
  pSegmentedArray->RemoveAllItems();
}

void CSegmentedArrayTestSuite::RemoveAllItems() {
  UInt8 one = 1;
  pSegmentedArray->AddItem(&one);
  SELFTEST_ASSERT(pSegmentedArray->GetCount() == 1);
  pSegmentedArray->RemoveAllItems();
  // Clearing must bring the count back to zero.
  SELFTEST_ASSERT(pSegmentedArray->GetCount() == 0);
}
