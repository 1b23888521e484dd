/*
 * Checks dt2stdstring against one fixed 64-bit input and its expected date text. On a mismatch it
 * fails with a message that shows both strings.
 */
#include "selftest/StringUtilsTest.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "foundation/StringUtils.h"
#include "selftest/SelfTestAssert.h"

CppUnit::Test* StringUtilsTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("StringUtilsTest");
  suite->addTest(SELFTEST_CASE(StringUtilsTest, testdt2stdstring));
  return suite.release();
}

void StringUtilsTest::testdt2stdstring() {
  const std::string expected = "12/05/2001 14:18:31";
  std::string got = dt2stdstring(7385374007000000ULL);
  if (got != expected) {
    SELFTEST_FAIL("string mismatch, expected=\"" + expected + "\" got=\"" + got + "\"");
  }
}
