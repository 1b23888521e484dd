/*
 * Checks CLongComparator against three file-scope values: two equal ones (1 and 1) and a different
 * one (100). setUp makes a new comparator before each case, and the destructor deletes whichever
 * one is current. Compare and IsEqualTo are given item pointers plus sizes; only equality versus
 * inequality is tested, not ordering.
 */
#include "selftest/CLongComparatorTestSuite.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "foundation/ArrayEx.h"
#include "selftest/SelfTestAssert.h"

namespace {
// Items 1 and 2 are equal; item 3 differs from both.
SInt32 nLongItem1 = 1;
SInt32 nLongItem2 = 1;
SInt32 nLongItem3 = 100;
}  // namespace

CLongComparatorTestSuite::CLongComparatorTestSuite()
    : CppUnit::TestCase("CLongComparatorTestSuite") {}

CLongComparatorTestSuite::CLongComparatorTestSuite(const std::string& name)
    : CppUnit::TestCase(name) {}

// Deletes the comparator from the latest setUp; if setUp never ran, the pointer is null.
CLongComparatorTestSuite::~CLongComparatorTestSuite() { delete pLongComparator; }

CppUnit::Test* CLongComparatorTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CLongComparatorTestSuite");
  suite->addTest(SELFTEST_CASE(CLongComparatorTestSuite, Clone));
  suite->addTest(SELFTEST_CASE(CLongComparatorTestSuite, Compare));
  suite->addTest(SELFTEST_CASE(CLongComparatorTestSuite, IsEqualTo));
  suite->addTest(SELFTEST_CASE(CLongComparatorTestSuite, GetComparator));
  return suite.release();
}

void CLongComparatorTestSuite::setUp() { pLongComparator = new CLongComparator; }

void CLongComparatorTestSuite::Clone() {
  // The clone is owned by the case and freed at its end.
  std::unique_ptr<CComparator> ptestComparator(pLongComparator->Clone());
  SELFTEST_ASSERT(ptestComparator != NULL);
}

void CLongComparatorTestSuite::Compare() {
  SELFTEST_ASSERT(pLongComparator->Compare(&nLongItem1, &nLongItem2, sizeof(nLongItem1), sizeof(nLongItem2)) == 0);
  // Only zero against nonzero is checked, so the sign of the answer is not tested.
  SELFTEST_ASSERT(pLongComparator->Compare(&nLongItem2, &nLongItem3, sizeof(nLongItem2), sizeof(nLongItem3)) != 0);
}

void CLongComparatorTestSuite::IsEqualTo() {
  SELFTEST_ASSERT(pLongComparator->IsEqualTo(&nLongItem1, &nLongItem2, sizeof(nLongItem1), sizeof(nLongItem2)));
  SELFTEST_ASSERT(!pLongComparator->IsEqualTo(&nLongItem2, &nLongItem3, sizeof(nLongItem2), sizeof(nLongItem3)));
}

void CLongComparatorTestSuite::GetComparator() {
  // The static accessor's result is not freed by the case.
  CLongComparator* ptestLongComparator = CLongComparator::GetComparator();
  SELFTEST_ASSERT(ptestLongComparator != NULL);
}
