/*
 * Builds TStackEx<unsigned char> through each of its three constructors and checks that one pushed
 * value can be read back with GetItem at index 0.
 */
#include "selftest/TStackExTestSuite.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "foundation/ArrayEx.h"
#include "selftest/SelfTestAssert.h"

TStackExTestSuite::TStackExTestSuite() : CppUnit::TestCase("TStackExTestSuite") {}

TStackExTestSuite::TStackExTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CppUnit::Test* TStackExTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("TStackExTestSuite");
  suite->addTest(SELFTEST_CASE(TStackExTestSuite, Constructor1));
  suite->addTest(SELFTEST_CASE(TStackExTestSuite, Constructor2));
  suite->addTest(SELFTEST_CASE(TStackExTestSuite, Constructor3));
  suite->addTest(SELFTEST_CASE(TStackExTestSuite, Push));
  return suite.release();
}

void TStackExTestSuite::Constructor1() {
  std::unique_ptr<TStackEx<unsigned char>> pStack(new TStackEx<unsigned char>);
  SELFTEST_ASSERT(pStack != NULL);
}

void TStackExTestSuite::Constructor2() {
  CComparator* comparator = new CComparator;
  std::unique_ptr<TStackEx<unsigned char>> pStack(new TStackEx<unsigned char>(comparator, true));
  SELFTEST_ASSERT(pStack != NULL);
}

void TStackExTestSuite::Constructor3() {
  CComparator* comparator = new CComparator;
  std::unique_ptr<TStackEx<unsigned char>> pStack(
      new TStackEx<unsigned char>(100, comparator, false));
  SELFTEST_ASSERT(pStack != NULL);
}

void TStackExTestSuite::Push() {
  unsigned char inInt = 10;
  TStackEx<unsigned char> stack;
  stack.Push(inInt);
  unsigned char outInt = 0;
  // After a single Push the only item is at index 0, whatever order the stack keeps. outInt starts
  // at 0, so a read that writes nothing fails.
  stack.GetItem(0, outInt);
  SELFTEST_ASSERT(outInt == 10);
}
