/*
 * Checks CComparator and a keyed subclass over three 32-bit items: two equal values held in
 * separate variables and a third that differs, so a match must come from the bytes and not from
 * the addresses. setUp allocates the comparator each case works on, and the destructor frees it.
 */
#include "selftest/CComparatorTestSuite.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "foundation/ArrayEx.h"
#include "selftest/SelfTestAssert.h"

namespace {
// Same value as nItem2 in different storage; nItem3 differs.
SInt32 nItem1 = 1;
SInt32 nItem2 = 1;
SInt32 nItem3 = 100;
}  // namespace

CComparatorTestSuite::CComparatorTestSuite() : CppUnit::TestCase("CComparatorTestSuite") {}

CComparatorTestSuite::CComparatorTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CComparatorTestSuite::~CComparatorTestSuite() { delete pComparator; }

CppUnit::Test* CComparatorTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CComparatorTestSuite");
  suite->addTest(SELFTEST_CASE(CComparatorTestSuite, Constructor));
  suite->addTest(SELFTEST_CASE(CComparatorTestSuite, Clone));
  suite->addTest(SELFTEST_CASE(CComparatorTestSuite, Compare));
  suite->addTest(SELFTEST_CASE(CComparatorTestSuite, IsEqualTo));
  suite->addTest(SELFTEST_CASE(CComparatorTestSuite, CompareToKey));
  suite->addTest(SELFTEST_CASE(CComparatorTestSuite, IsEqualToKey));
  suite->addTest(SELFTEST_CASE(CComparatorTestSuite, GetComparator));
  return suite.release();
}

void CComparatorTestSuite::setUp() { pComparator = new CComparator; }

void CComparatorTestSuite::Constructor() {
  std::unique_ptr<CComparator> pTempComparator(new CComparator);
  SELFTEST_ASSERT(pTempComparator != NULL);
}

void CComparatorTestSuite::Clone() {
  std::unique_ptr<CComparator> ptestComparator(pComparator->Clone());
  SELFTEST_ASSERT(ptestComparator != NULL);
}

void CComparatorTestSuite::Compare() {
  // Both sizes are passed explicitly; equal bytes must give 0, and 1 against 100 any nonzero
  // value.
  SELFTEST_ASSERT(pComparator->Compare(&nItem1, &nItem2, sizeof(nItem1), sizeof(nItem2)) == 0);
  SELFTEST_ASSERT(pComparator->Compare(&nItem2, &nItem3, sizeof(nItem2), sizeof(nItem3)) != 0);
}

void CComparatorTestSuite::IsEqualTo() {
  SELFTEST_ASSERT(pComparator->IsEqualTo(&nItem1, &nItem2, sizeof(nItem1), sizeof(nItem2)));
  SELFTEST_ASSERT(!pComparator->IsEqualTo(&nItem2, &nItem3, sizeof(nItem2), sizeof(nItem3)));
}

namespace {

// Compares a 4-byte item with a 4-byte key as signed integers.
class CLongKeyComparator : public CLongComparator {
 public:
  // Ignores the item size argument and compares item and key as 4 bytes each, so item 1 against
  // key 100 gives a negative result.
  SInt32 CompareToKey(const void* item, UInt32, const void* key) const override {
    return Compare(item, key, 4, 4);
  }
};

}  // namespace

void CComparatorTestSuite::CompareToKey() {
  // The base comparator orders every item after every key, equal bytes too.
  SELFTEST_ASSERT(pComparator->CompareToKey(&nItem1, sizeof(nItem1), &nItem2) > 0);
  SELFTEST_ASSERT(pComparator->CompareToKey(&nItem3, sizeof(nItem3), &nItem1) > 0);
  CLongKeyComparator keyed;
  SELFTEST_ASSERT(keyed.CompareToKey(&nItem1, sizeof(nItem1), &nItem3) < 0);
  SELFTEST_ASSERT(keyed.CompareToKey(&nItem3, sizeof(nItem3), &nItem1) > 0);
}

void CComparatorTestSuite::IsEqualToKey() {
  // The base comparator never finds an item equal to a key, even when the bytes match.
  SELFTEST_ASSERT(!pComparator->IsEqualToKey(&nItem1, sizeof(nItem1), &nItem2));
  // Equality by key follows the comparator's own key order.
  CLongKeyComparator keyed;
  // 1 and 1 match under the keyed order, 1 and 100 do not.
  SELFTEST_ASSERT(keyed.IsEqualToKey(&nItem1, sizeof(nItem1), &nItem2));
  SELFTEST_ASSERT(!keyed.IsEqualToKey(&nItem1, sizeof(nItem1), &nItem3));
}

void CComparatorTestSuite::GetComparator() {
  // Only checks that a shared comparator is returned; the case does not delete it.
  CComparator* ptestComparator = CComparator::GetComparator();
  SELFTEST_ASSERT(ptestComparator != NULL);
}
