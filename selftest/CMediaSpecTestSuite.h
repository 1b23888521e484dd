// Self-test suite of CMediaSpec.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

class CMediaSpec;

class CMediaSpecTestSuite : public CppUnit::TestCase {
 public:
  CMediaSpecTestSuite();
  explicit CMediaSpecTestSuite(const std::string& name);
  ~CMediaSpecTestSuite() override;

  static CppUnit::Test* suite();

  // Replaces both fixtures before each case.
  void setUp() override;
  // Empty; the fixtures are freed by the next setUp or by the destructor.
  void tearDown() override;

  void Constructor1();
  void Constructor2();
  void Constructor3();
  void Constructor4();
  void Clear();
  void Invalidate();
  void IsValid();
  void Operator();
  void Compare();
  void CompareWithMask();
  void GetDataLength();
  void GetTypeMask();
  void IsWildcard();
  void CalculateHash();

 private:
  // Empty spec; cases modify it and then call Clear.
  CMediaSpec* pMediaSpec = nullptr;
  // IP-address spec; the cases read it and copy it.
  CMediaSpec* pIPMediaSpec = nullptr;
};
