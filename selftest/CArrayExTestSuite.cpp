/*
 * Exercises CArrayEx, an array of fixed-size items with an optional comparator and a keep-sorted
 * mode, as cppunit cases that suite() registers one by one. Before each case, setUp builds a fresh
 * array of one-byte items with a null comparator and sorting off, and resets Int0 to Int3 to 0, 1,
 * 2 and 3. After each case, tearDown deletes that array. Most cases fill it through AddFourValues
 * and then read items back with GetItem into a byte preset to 0xFF, so a read that writes nothing
 * shows up as a wrong value. The constructor cases and a few others build their own local arrays
 * instead.
 */
#include "selftest/CArrayExTestSuite.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "foundation/ArrayEx.h"
#include "selftest/SelfTestAssert.h"

CArrayExTestSuite::CArrayExTestSuite() : CppUnit::TestCase("CArrayExTestSuite") {}

CArrayExTestSuite::CArrayExTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

// tearDown has already deleted the array and set the pointer to null, so this delete is a no-op
// unless the fixture is destroyed without tearDown having run.
CArrayExTestSuite::~CArrayExTestSuite() { delete m_pArrayEx; }

CppUnit::Test* CArrayExTestSuite::suite() {
  // The unique_ptr owns the suite while the cases are added, so an exception from addTest cannot
  // leak it. release() then hands ownership to the caller.
  auto suite = std::make_unique<CppUnit::TestSuite>("CArrayExTestSuite");
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, Constructor1));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, Constructor2));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, Constructor3));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, Constructor4));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, Operator));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, IsValidIndex));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, GetCount));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, SetCount));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, GetItemSize));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, GetData));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, GetItem1));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, GetItem2));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, GetItemPtr));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, AddItem));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, InsertItems));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, RemoveAllItems));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, RemoveItems));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, RemoveItem));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, SetItems));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, SwapItems));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, MoveItem));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, Sort));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, IsSorted));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, InvalidateSort));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, IsKeptSorted));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, SetKeepSorted));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, SetComparator));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, GetComparator));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, GetIndexOf));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, GetIndexOfKey));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, GetInsertIndexOf));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, GetInsertIndexOfKey));
  suite->addTest(SELFTEST_CASE(CArrayExTestSuite, AdjustAllocation));
  return suite.release();
}

void CArrayExTestSuite::setUp() {
  // The arguments are item size, comparator and keep-sorted flag, as Constructor2 reads them back:
  // one-byte items, no comparator and no automatic sorting.
  m_pArrayEx = new CArrayEx(1, nullptr, false);
  // The fixture passes these members by address as item data, so they are reset here for every
  // case.
  Int0 = 0;
  Int1 = 1;
  Int2 = 2;
  Int3 = 3;
}

void CArrayExTestSuite::tearDown() {
  delete m_pArrayEx;
  m_pArrayEx = nullptr;
}

void CArrayExTestSuite::AddFourValues() {
  m_pArrayEx->AddItem(&Int0, 0);
  m_pArrayEx->AddItem(&Int1, 0);
  m_pArrayEx->AddItem(&Int2, 0);
  m_pArrayEx->AddItem(&Int3, 0);
}

// With the default constructor the array has four-byte items, the shared CLongComparator, sorting
// off and no block until the first item is added.
void CArrayExTestSuite::Constructor1() {
  CArrayEx theArray;
  SELFTEST_ASSERT(theArray.GetCount() == 0);
  SELFTEST_ASSERT(theArray.GetItemSize(0) == 4);
  SELFTEST_ASSERT(theArray.GetComparator() == CLongComparator::GetComparator());
  SELFTEST_ASSERT(!theArray.IsKeptSorted());
  SELFTEST_ASSERT(theArray.GetData() == nullptr);
}

void CArrayExTestSuite::Constructor2() {
  CComparator* comparator = new CComparator;
  // The same argument order as setUp, but with a comparator and keep-sorted on, so each AddItem
  // below places its byte in order.
  CArrayEx theArray(1, comparator, true);
  SELFTEST_ASSERT(theArray.GetItemSize(0) == 1);
  SELFTEST_ASSERT(theArray.GetComparator() == comparator);
  SELFTEST_ASSERT(theArray.IsKeptSorted());
  // Kept sorted: items land in order whatever order they are added in.
  theArray.AddItem(&Int2, 0);
  theArray.AddItem(&Int0, 0);
  theArray.AddItem(&Int1, 0);
  // Items are one byte each, so indexing the raw block as bytes reads the items in array order.
  const UInt8* items = static_cast<const UInt8*>(theArray.GetData());
  SELFTEST_ASSERT(items[0] == 0 && items[1] == 1 && items[2] == 2);
}

void CArrayExTestSuite::Constructor3() {
  CComparator* comparator = new CComparator;
  // The extra first argument comes before the item size, comparator and sort flag. The data block
  // must already exist before any item is added.
  CArrayEx theArray(2, 1, comparator, false);
  SELFTEST_ASSERT(theArray.GetCount() == 0);
  SELFTEST_ASSERT(theArray.GetItemSize(0) == 1);
  SELFTEST_ASSERT(theArray.GetComparator() == comparator);
  SELFTEST_ASSERT(!theArray.IsKeptSorted());
  // The two reserved items are allocated up front: adding them does not move the block.
  void* reserved = theArray.GetData();
  SELFTEST_ASSERT(reserved != nullptr);
  theArray.AddItem(&Int3, 0);
  theArray.AddItem(&Int1, 0);
  SELFTEST_ASSERT(theArray.GetData() == reserved);
  const UInt8* items = static_cast<const UInt8*>(theArray.GetData());
  SELFTEST_ASSERT(items[0] == 3 && items[1] == 1);
}

void CArrayExTestSuite::Constructor4() {
  AddFourValues();
  // A copy of the four items 0, 1, 2, 3 must get its own block, which is what the pointer
  // inequality below checks.
  CArrayEx theCopy(*m_pArrayEx);
  SELFTEST_ASSERT(theCopy.GetCount() == 4);
  SELFTEST_ASSERT(theCopy.GetItemSize(0) == 1);
  SELFTEST_ASSERT(theCopy.GetData() != m_pArrayEx->GetData());
  // The copy owns its items: changing the original leaves it as it was.
  m_pArrayEx->SetItems(1, 0, &Int3, 0);
  // GetItem must both return true and write the byte, so the 0xFF preset makes a missing write
  // fail the value check.
  UInt8 first = 0xFF;
  SELFTEST_ASSERT(theCopy.GetItem(0, &first));
  SELFTEST_ASSERT(first == 0);
  UInt8 last = 0xFF;
  SELFTEST_ASSERT(theCopy.GetItem(3, &last));
  SELFTEST_ASSERT(last == 3);
}

void CArrayExTestSuite::Operator() {
  CArrayEx theArray;
  m_pArrayEx->AddItem(&Int0, 0);
  m_pArrayEx->AddItem(&Int1, 0);
  m_pArrayEx->AddItem(&Int2, 0);
  // The target starts as a default, empty array. After the assignment it must read back the
  // source's three items 0, 1, 2 in order.
  theArray = *m_pArrayEx;
  UInt8 tempInt = 0xFF;
  theArray.GetItem(0, &tempInt);
  SELFTEST_ASSERT(tempInt == 0);
  theArray.GetItem(1, &tempInt);
  SELFTEST_ASSERT(tempInt == 1);
  theArray.GetItem(2, &tempInt);
  SELFTEST_ASSERT(tempInt == 2);
}

void CArrayExTestSuite::IsValidIndex() {
  m_pArrayEx->AddItem(&Int0, 0);
  m_pArrayEx->AddItem(&Int1, 0);
  m_pArrayEx->AddItem(&Int2, 0);
  SELFTEST_ASSERT(m_pArrayEx->IsValidIndex(0));
  SELFTEST_ASSERT(m_pArrayEx->IsValidIndex(2));
  // Only indices 0 to 2 exist, so 5 must be rejected.
  SELFTEST_ASSERT(!m_pArrayEx->IsValidIndex(5));
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::GetCount() {
  m_pArrayEx->AddItem(&Int0, 0);
  m_pArrayEx->AddItem(&Int1, 0);
  m_pArrayEx->AddItem(&Int2, 0);
  UInt32 Count = m_pArrayEx->GetCount();
  SELFTEST_ASSERT(Count == 3);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::SetCount() {
  m_pArrayEx->AddItem(&Int0, 0);
  m_pArrayEx->AddItem(&Int1, 0);
  m_pArrayEx->AddItem(&Int2, 0);
  SELFTEST_ASSERT(m_pArrayEx->IsValidIndex(2));
  // Shrinking the count from 3 to 2 keeps indices 0 and 1 and makes index 2 invalid.
  m_pArrayEx->SetCount(2);
  SELFTEST_ASSERT(m_pArrayEx->GetCount() == 2);
  SELFTEST_ASSERT(!m_pArrayEx->IsValidIndex(2));
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::GetItemSize() {
  CArrayEx theArray(1, nullptr, false);
  SELFTEST_ASSERT(theArray.GetItemSize( 0 ) == sizeof(UInt8));
}

void CArrayExTestSuite::GetData() {
  m_pArrayEx->AddItem(&Int0, 0);
  m_pArrayEx->AddItem(&Int1, 0);
  m_pArrayEx->AddItem(&Int2, 0);
  const UInt8* pTemp = static_cast<const UInt8*>(m_pArrayEx->GetData());
  SELFTEST_ASSERT(pTemp != NULL);
  SELFTEST_ASSERT(*pTemp == Int0);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::GetItem1() {
  UInt8 tempInt = 0xFF;
  // AddItem returns the index the new item lands at, and that index is used for the read back.
  Index0 = m_pArrayEx->AddItem(&Int0, 0);
  SELFTEST_ASSERT(m_pArrayEx->GetItem(Index0, &tempInt));
  SELFTEST_ASSERT(tempInt == 0);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::GetItem2() {
  UInt8 tempInt = 0xFF;
  Index0 = m_pArrayEx->AddItem(&Int0, 0);
  // The size goes in as 1 and must come back equal to the one-byte item size.
  UInt32 tempSize = 1;
  SELFTEST_ASSERT(m_pArrayEx->GetItem(Index0, &tempInt, tempSize));
  SELFTEST_ASSERT(tempInt == 0);
  SELFTEST_ASSERT(tempSize == sizeof(UInt8));
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::GetItemPtr() {
  Index0 = m_pArrayEx->AddItem(&Int0, 0);
  const UInt8* pTemp = static_cast<const UInt8*>(m_pArrayEx->GetItemPtr(Index0));
  SELFTEST_ASSERT(pTemp != NULL);
  SELFTEST_ASSERT(*pTemp == 0);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::AddItem() {
  Index0 = m_pArrayEx->AddItem(&Int0, 0);
  Index1 = m_pArrayEx->AddItem(&Int1, 0);
  SELFTEST_ASSERT(Index0 == 0);
  SELFTEST_ASSERT(Index1 == 1);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::InsertItems() {
  AddFourValues();
  UInt8 nFour = 4;
  // This inserts one item, the 4, at index 3 and returns that index. The items become 0, 1, 2, 4,
  // 3, so index 2 still holds 2 and the old 3 moves to index 4.
  SInt32 nIndex = m_pArrayEx->InsertItems(1, 3, &nFour, 0);
  SELFTEST_ASSERT(nIndex == 3);
  UInt8 tempInt = 0xFF;
  m_pArrayEx->GetItem(2, &tempInt);
  SELFTEST_ASSERT(tempInt == 2);
  m_pArrayEx->GetItem(3, &tempInt);
  SELFTEST_ASSERT(tempInt == 4);
  m_pArrayEx->GetItem(4, &tempInt);
  SELFTEST_ASSERT(tempInt == 3);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::RemoveAllItems() {
  AddFourValues();
  m_pArrayEx->RemoveAllItems();
  UInt32 Count = m_pArrayEx->GetCount();
  SELFTEST_ASSERT(Count == 0);
  SELFTEST_ASSERT(!m_pArrayEx->IsValidIndex(0));
}

void CArrayExTestSuite::RemoveItems() {
  AddFourValues();
  // This removes two items starting at index 1, the 1 and the 2. That leaves 0 and 3 with a count
  // of 2.
  m_pArrayEx->RemoveItems(2, 1);
  UInt32 Count = m_pArrayEx->GetCount();
  SELFTEST_ASSERT(Count == 2);
  UInt8 tempInt = 0xFF;
  m_pArrayEx->GetItem(0, &tempInt);
  SELFTEST_ASSERT(tempInt == 0);
  m_pArrayEx->GetItem(1, &tempInt);
  SELFTEST_ASSERT(tempInt == 3);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::RemoveItem() {
  AddFourValues();
  // This removes by value: the item equal to 1 is found and dropped, leaving 0, 2, 3.
  m_pArrayEx->RemoveItem(&Int1, 0);
  UInt32 Count = m_pArrayEx->GetCount();
  SELFTEST_ASSERT(Count == 3);
  UInt8 tempInt = 0xFF;
  m_pArrayEx->GetItem(0, &tempInt);
  SELFTEST_ASSERT(tempInt == 0);
  m_pArrayEx->GetItem(1, &tempInt);
  SELFTEST_ASSERT(tempInt == 2);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::SetItems() {
  AddFourValues();
  UInt8 nFour = 4;
  // This overwrites one item at index 2 with 4 in place, so the count stays 4.
  m_pArrayEx->SetItems(1, 2, &nFour, 0);
  UInt32 Count = m_pArrayEx->GetCount();
  SELFTEST_ASSERT(Count == 4);
  UInt8 tempInt = 0xFF;
  m_pArrayEx->GetItem(2, &tempInt);
  SELFTEST_ASSERT(tempInt == 4);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::SwapItems() {
  AddFourValues();
  m_pArrayEx->SwapItems(1, 2);
  UInt8 tempInt = 0xFF;
  m_pArrayEx->GetItem(1, &tempInt);
  SELFTEST_ASSERT(tempInt == 2);
  m_pArrayEx->GetItem(2, &tempInt);
  SELFTEST_ASSERT(tempInt == 1);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::MoveItem() {
  AddFourValues();
  // Moving the item at index 1 to index 3 shifts the items between down: 0, 1, 2, 3 becomes 0, 2,
  // 3, 1.
  m_pArrayEx->MoveItem(1, 3);
  UInt8 tempInt = 0xFF;
  m_pArrayEx->GetItem(1, &tempInt);
  SELFTEST_ASSERT(tempInt == 2);
  m_pArrayEx->GetItem(3, &tempInt);
  SELFTEST_ASSERT(tempInt == 1);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::Sort() {
  m_pArrayEx->AddItem(&Int3, 0);
  m_pArrayEx->AddItem(&Int0, 0);
  m_pArrayEx->AddItem(&Int2, 0);
  m_pArrayEx->AddItem(&Int1, 0);
  // The array from setUp has no comparator, yet Sort is expected to put 3, 0, 2, 1 into ascending
  // order.
  m_pArrayEx->Sort();
  const UInt8 expectedOrder[4] = {Int0, Int1, Int2, Int3};
  for (SInt32 i = 0; i < 4; ++i) {
    UInt8 value = 0;
    m_pArrayEx->GetItem(i, &value);
    SELFTEST_ASSERT(value == expectedOrder[ i ]);
  }
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::IsSorted() {
  m_pArrayEx->AddItem(&Int0, 0);
  m_pArrayEx->AddItem(&Int2, 0);
  m_pArrayEx->AddItem(&Int1, 0);
  m_pArrayEx->Sort();
  SELFTEST_ASSERT(m_pArrayEx->IsSorted());
  // InvalidateSort clears the sorted state without reordering anything, so the already ordered
  // items no longer count as sorted.
  m_pArrayEx->InvalidateSort();
  SELFTEST_ASSERT(!m_pArrayEx->IsSorted());
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::InvalidateSort() {
  // The case runs on the empty array from setUp.
  m_pArrayEx->InvalidateSort();
  SELFTEST_ASSERT(!m_pArrayEx->IsSorted());
}

void CArrayExTestSuite::IsKeptSorted() {
  m_pArrayEx->SetKeepSorted(true);
  SELFTEST_ASSERT(m_pArrayEx->IsKeptSorted());
  m_pArrayEx->SetKeepSorted(false);
  SELFTEST_ASSERT(!m_pArrayEx->IsKeptSorted());
}

void CArrayExTestSuite::SetKeepSorted() {
  // With keep-sorted on, adding 3 and then 2 stores 2, 3. After it is turned off, the 1 is
  // appended at index 2, giving 2, 3, 1, which is no longer sorted.
  m_pArrayEx->SetKeepSorted(true);
  m_pArrayEx->AddItem(&Int3, 0);
  m_pArrayEx->AddItem(&Int2, 0);
  SELFTEST_ASSERT(m_pArrayEx->IsSorted());
  UInt8 tempInt = 0xFF;
  m_pArrayEx->GetItem(0, &tempInt);
  SELFTEST_ASSERT(tempInt == 2);
  m_pArrayEx->GetItem(1, &tempInt);
  SELFTEST_ASSERT(tempInt == 3);
  m_pArrayEx->SetKeepSorted(false);
  m_pArrayEx->AddItem(&Int1, 0);
  SELFTEST_ASSERT(!m_pArrayEx->IsSorted());
  m_pArrayEx->GetItem(2, &tempInt);
  SELFTEST_ASSERT(tempInt == 1);
  m_pArrayEx->RemoveAllItems();
}

void CArrayExTestSuite::SetComparator() {
  // SetComparator must store exactly this pointer, since GetComparator is expected to return it
  // unchanged.
  CComparator* pComparator = new CComparator;
  m_pArrayEx->SetComparator(pComparator, true);
  CComparator* tempComparator = m_pArrayEx->GetComparator();
  SELFTEST_ASSERT(pComparator == tempComparator);
}

void CArrayExTestSuite::GetComparator() {
  CComparator* pComparator = new CComparator;
  m_pArrayEx->SetComparator(pComparator, true);
  CComparator* tempComparator = m_pArrayEx->GetComparator();
  SELFTEST_ASSERT(pComparator == tempComparator);
}

void CArrayExTestSuite::GetIndexOf() {
  Index0 = m_pArrayEx->AddItem(&Int0, 0);
  // GetIndexOf looks the item up by value and must find it at the index AddItem returned.
  SInt32 tempIndex = m_pArrayEx->GetIndexOf(&Int0, 0);
  SELFTEST_ASSERT(Index0 == tempIndex);
  m_pArrayEx->RemoveAllItems();
}

namespace {

// Orders one-byte items against a one-byte key.
class CByteKeyComparator : public CComparator {
 public:
  // This returns -1, 0 or 1 as (a > b) - (a < b). For item 2 and key 3 that is 0 - 1 = -1. The
  // unnamed size argument is ignored because every item is one byte.
  SInt32 CompareToKey(const void* item, UInt32, const void* key) const override {
    const UInt8 a = *static_cast<const UInt8*>(item);
    const UInt8 b = *static_cast<const UInt8*>(key);
    return (a > b) - (a < b);
  }
};

}  // namespace

void CArrayExTestSuite::GetIndexOfKey() {
  // No comparator can match a key in an empty array.
  SELFTEST_ASSERT(m_pArrayEx->GetIndexOfKey(&Int2) == CArrayEx::kArrayIndex_Invalid);
  // The comparator is installed before any item is added, so every key lookup below compares
  // single bytes.
  m_pArrayEx->SetComparator(new CByteKeyComparator, true);
  AddFourValues();
  // Sorted (binary search) and unsorted (linear search) both find the key.
  SELFTEST_ASSERT(m_pArrayEx->GetIndexOfKey(&Int2) == 2);
  // Swapping the first and last items gives 3, 1, 2, 0. The sorted state is then cleared, so the
  // lookups must find 3 at index 0 and 0 at index 3 without relying on order.
  m_pArrayEx->SwapItems(0, 3);
  m_pArrayEx->InvalidateSort();
  SELFTEST_ASSERT(m_pArrayEx->GetIndexOfKey(&Int3) == 0);
  SELFTEST_ASSERT(m_pArrayEx->GetIndexOfKey(&Int0) == 3);
  // 9 matches none of the items 0 to 3.
  const UInt8 missing = 9;
  SELFTEST_ASSERT(m_pArrayEx->GetIndexOfKey(&missing) == CArrayEx::kArrayIndex_Invalid);
}

void CArrayExTestSuite::GetInsertIndexOf() {
  m_pArrayEx->AddItem(&Int0, 0);
  m_pArrayEx->AddItem(&Int1, 0);
  m_pArrayEx->AddItem(&Int3, 0);
  m_pArrayEx->Sort();
  // In the sorted items 0, 1, 3, the value 2 belongs before the 3, at index 2. The value 7 is
  // larger than every item, so it goes at the end, index 3, which equals the count.
  SELFTEST_ASSERT(m_pArrayEx->GetInsertIndexOf(&Int2, 0) == 2);
  const UInt8 beyond = 7;
  SELFTEST_ASSERT(m_pArrayEx->GetInsertIndexOf(&beyond, 0) == 3);
  // An unsorted array has no insertion point but the end.
  m_pArrayEx->InvalidateSort();
  SELFTEST_ASSERT(m_pArrayEx->GetInsertIndexOf(&Int2, 0) == CArrayEx::kArrayIndex_Last);
}

void CArrayExTestSuite::GetInsertIndexOfKey() {
  m_pArrayEx->SetComparator(new CByteKeyComparator, true);
  m_pArrayEx->AddItem(&Int0, 0);
  m_pArrayEx->AddItem(&Int2, 0);
  m_pArrayEx->AddItem(&Int3, 0);
  m_pArrayEx->Sort();
  // In the sorted items 0, 2, 3, key 1 goes at index 1. Key 2 equals the item at index 1 and also
  // gets index 1, which is before the equal item. Key 7 gets index 3.
  SELFTEST_ASSERT(m_pArrayEx->GetInsertIndexOfKey(&Int1) == 1);
  SELFTEST_ASSERT(m_pArrayEx->GetInsertIndexOfKey(&Int2) == 1);
  const UInt8 beyond = 7;
  SELFTEST_ASSERT(m_pArrayEx->GetInsertIndexOfKey(&beyond) == 3);
  m_pArrayEx->InvalidateSort();
  SELFTEST_ASSERT(m_pArrayEx->GetInsertIndexOfKey(&Int1) == CArrayEx::kArrayIndex_Last);
}

void CArrayExTestSuite::AdjustAllocation() {
  AddFourValues();
  // Room for eight more items: adding them keeps the items where they are.
  m_pArrayEx->AdjustAllocation(8, 0);
  // The block address is taken after the adjustment, so an unchanged address after eight more adds
  // shows the block was never reallocated.
  void* block = m_pArrayEx->GetData();
  for (int i = 0; i < 8; ++i) {
    m_pArrayEx->AddItem(&Int1, 0);
  }
  SELFTEST_ASSERT(m_pArrayEx->GetData() == block);
  // 4 items plus 8 added gives 12. The added items go after the first four, so index 3 still holds
  // 3.
  SELFTEST_ASSERT(m_pArrayEx->GetCount() == 12);
  UInt8 item = 0xFF;
  SELFTEST_ASSERT(m_pArrayEx->GetItem(3, &item) && item == 3);
}
