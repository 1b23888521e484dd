// Self-test suite of the XML name dictionary. It is built but not part of the master
// suite.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

class XXMLDictionary;

class CTestSuiteXMLDictionary : public CppUnit::TestCase {
 public:
  CTestSuiteXMLDictionary();
  explicit CTestSuiteXMLDictionary(const std::string& name);

  static CppUnit::Test* suite();

  void setUp() override;
  void tearDown() override;

  void Constructor();
  void AddWord();
  void Reset();
  void FindWord();
  void GetWord();

 private:
  XXMLDictionary* m_pDict = nullptr;
};
