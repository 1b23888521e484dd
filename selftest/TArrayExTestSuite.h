// Self-test suites of TArrayEx and of the owning TObjArrayEx.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

#include "foundation/ArrayEx.h"

class TArrayExTestSuite : public CppUnit::TestCase {
 public:
  TArrayExTestSuite();
  explicit TArrayExTestSuite(const std::string& name);

  static CppUnit::Test* suite();

  void setUp() override;

  void Constructor1();
  void Constructor2();
  void Constructor3();
  void Operator1();
  void Operator2();
  void GetItem1();
  void GetItem2();
  void AddItem();
  void InsertItems();
  void RemoveItem();
  void SetItems();
  void GetIndexOf();
  void GetInsertIndexOf();

  // Reads through the const operator[] of a copy of the array.
  static unsigned char Operator2Helper(TArrayEx<unsigned char> array, unsigned char index);

 private:
  TArrayEx<unsigned char> IntArray;
  UInt8 Int0 = 0;
  UInt8 Int1 = 0;
  UInt8 Int2 = 0;
  UInt8 Int3 = 0;
};

// Not part of the master suite.
class CTestSuiteTObjArrayEx : public CppUnit::TestCase {
 public:
  class TestClass {
   public:
    TestClass() = default;
    ~TestClass() { mValue = -1; }
    TestClass(const TestClass&) = default;
    TestClass& operator=(const TestClass&) = default;
    // True for a live object.
    bool AssertValid() const { return mValue == 45; }

   private:
    SInt32 mValue = 45;
  };

  CTestSuiteTObjArrayEx();
  explicit CTestSuiteTObjArrayEx(const std::string& name);

  static CppUnit::Test* suite();

  void setUp() override;
  void tearDown() override;

  void Constructor();
  void SetSize();
  void ResizeUp();
  void ResizeDown();

 private:
  // Every item points at a live object.
  void CheckAllValid();

  TObjArrayEx<TestClass>* m_pArray = nullptr;
};
