// Self-test suite of CEntityTable.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

class CEntityTable;
class CMediaSpec;

class CEntityTableTestSuite : public CppUnit::TestCase {
 public:
  CEntityTableTestSuite();
  explicit CEntityTableTestSuite(const std::string& name);
  ~CEntityTableTestSuite() override;

  static CppUnit::Test* suite();

  void setUp() override;

  void Constructor();
  void EntityToIndex();
  void IndexToEntity();
  void AddEntity();
  void ClearAll();
  void GetCount();
  void GetMemoryUsed();
  void GetFirst();
  // Compiled but not registered in the suite.
  void GetNext();
  void IsChildProtocol();

 private:
  // Empty table rebuilt by setUp; cases that fill it clear it before returning.
  CEntityTable* pEntityTable = nullptr;
  // Table holding the three specs below, added in setUp.
  CEntityTable* p3EntityTable = nullptr;
  // Specs allocated by setUp; the destructor deletes them along with both tables.
  CMediaSpec* pIPMediaSpec = nullptr;
  CMediaSpec* pDECnetMediaSpec = nullptr;
  CMediaSpec* pLSAPMediaSpec = nullptr;
};
