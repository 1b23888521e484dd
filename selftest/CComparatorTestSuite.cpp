#include "selftest/CComparatorTestSuite.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "foundation/ArrayEx.h"
#include "selftest/SelfTestAssert.h"

namespace {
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
  SELFTEST_ASSERT(pComparator->Compare(&nItem1, &nItem2, sizeof(nItem1), sizeof(nItem2)) == 0);
  SELFTEST_ASSERT(pComparator->Compare(&nItem2, &nItem3, sizeof(nItem2), sizeof(nItem3)) != 0);
}

void CComparatorTestSuite::IsEqualTo() {
  SELFTEST_ASSERT(pComparator->IsEqualTo(&nItem1, &nItem2, sizeof(nItem1), sizeof(nItem2)));
  SELFTEST_ASSERT(!pComparator->IsEqualTo(&nItem2, &nItem3, sizeof(nItem2), sizeof(nItem3)));
}

void CComparatorTestSuite::CompareToKey() {}

void CComparatorTestSuite::IsEqualToKey() {}

void CComparatorTestSuite::GetComparator() {
  CComparator* ptestComparator = CComparator::GetComparator();
  SELFTEST_ASSERT(ptestComparator != NULL);
}
