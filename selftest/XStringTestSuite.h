// Self-test suite of XString.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

// A CppUnit::TestCase whose parameterless void methods are separate checks, each reported on its
// own when it fails.
class XStringTestSuite : public CppUnit::TestCase {
 public:
  XStringTestSuite();
  // Explicit, so a std::string never turns into a test case by implicit conversion.
  explicit XStringTestSuite(const std::string& name);

  // Static, so a runner can get the test collection without first constructing an instance.
  static CppUnit::Test* suite();

  // Overrides TestCase::setUp, which CppUnit calls before each test method, so every test starts
  // from the state it prepares.
  void setUp() override;

  // Each numbered method is a separate test, so a failure in one variant is reported apart from
  // its siblings.
  void Constructor1();
  void Constructor2();
  void Constructor3();
  void Constructor4();
  void Constructor5();
  void Assign1();
  void Assign2();
  void Assign3();
  void LengthTests();
  void OperatorTCHAR();
  void AppendOperator1();
  void AppendOperator2();
  void AppendOperator3();
  void ConcatOperator1();
  void ConcatOperator2();
  void ConcatOperator3();
  void ConcatOperator4();
  void ConcatOperator5();
  void EqualOperator1();
  void EqualOperator2();
  void EqualOperator3();
  void EqualOperator4();
  void EqualOperator5();
  void NotEqualOperator1();
  void NotEqualOperator2();
  void NotEqualOperator3();
  void NotEqualOperator4();
  void NotEqualOperator5();
  void OperatorLessThan();
  void OperatorLessThanOrEqual();
  void OperatorGreaterThan();
  void OperatorGreaterThanOrEqual();
  void Compare1();
  void Compare2();
  void Substring1();
  void Substring2();
  void Find1();
  void Find2();
  void Find3();
  void Find4();
  void FindIgnoringCase1();
  void FindIgnoringCase2();
  void FindIgnoringCase3();
  void FindIgnoringCase4();
  void ReverseFind1();
  void ReverseFind2();
  void ReverseFind3();
  void ReverseFind4();
  void ReverseFindIgnoringCase1();
  void ReverseFindIgnoringCase2();
  void ReverseFindIgnoringCase3();
  void ReverseFindIgnoringCase4();
  void Format();
};
