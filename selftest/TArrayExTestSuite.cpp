/*
 * Holds two CppUnit fixtures. TArrayExTestSuite works on the member IntArray of unsigned char,
 * using the values Int0..Int3 that setUp assigns. Each test fills the array, checks it, and ends
 * with RemoveAllItems, except the constructor tests and GetInsertIndexOf, which use arrays of
 * their own. CTestSuiteTObjArrayEx keeps a heap TObjArrayEx in m_pArray. Its tests call one
 * another in a chain (ResizeUp and ResizeDown call SetSize, which calls Constructor), and tearDown
 * deletes whatever the chain built. Every item is checked with TestClass::AssertValid, which holds
 * only while the object still carries 45; its destructor sets -1.
 */
#include "selftest/TArrayExTestSuite.h"

#include <cstdlib>
#include <memory>

#include <cppunit/TestCaller.h>
#include <cppunit/TestSuite.h>

#include "selftest/SelfTestAssert.h"

TArrayExTestSuite::TArrayExTestSuite() : CppUnit::TestCase("TArrayExTestSuite") {}

TArrayExTestSuite::TArrayExTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CppUnit::Test* TArrayExTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("TArrayExTestSuite");
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, Constructor1));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, Constructor2));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, Constructor3));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, Operator1));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, Operator2));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, GetItem1));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, GetItem2));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, AddItem));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, InsertItems));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, RemoveItem));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, SetItems));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, GetIndexOf));
  suite->addTest(SELFTEST_CASE(TArrayExTestSuite, GetInsertIndexOf));
  return suite.release();
}

// These values are set before every test; the declared defaults are all 0.
void TArrayExTestSuite::setUp() {
  Int0 = 0;
  Int1 = 1;
  Int2 = 2;
  Int3 = 3;
}

unsigned char TArrayExTestSuite::Operator2Helper(TArrayEx<unsigned char> array,
                                                 unsigned char index) {
  // Reading through a const reference selects the const overload of operator[], which Operator1
  // does not reach.
  const TArrayEx<unsigned char>& constArray = array;
  return constArray[index];
}

void TArrayExTestSuite::Constructor1() {
  std::unique_ptr<TArrayEx<unsigned char>> pArray(new TArrayEx<unsigned char>);
  SELFTEST_ASSERT(pArray != NULL);
}

void TArrayExTestSuite::Constructor2() {
  CComparator* comparator = new CComparator;
  std::unique_ptr<TArrayEx<unsigned char>> pArray(new TArrayEx<unsigned char>(comparator, true));
  SELFTEST_ASSERT(pArray != NULL);
}

void TArrayExTestSuite::Constructor3() {
  CComparator* comparator = new CComparator;
  std::unique_ptr<TArrayEx<unsigned char>> pArray(
      new TArrayEx<unsigned char>(100, comparator, false));
  SELFTEST_ASSERT(pArray != NULL);
}

void TArrayExTestSuite::Operator1() {
  IntArray.AddItem(Int0);
  IntArray.AddItem(Int1);
  unsigned char nTemp = IntArray[0];
  SELFTEST_ASSERT(nTemp == 0);
  nTemp = IntArray[1];
  SELFTEST_ASSERT(nTemp == 1);
  IntArray.RemoveAllItems();
}

void TArrayExTestSuite::Operator2() {
  IntArray.AddItem(Int0);
  IntArray.AddItem(Int1);
  // Operator2Helper takes the array by value, so each call reads a copy of IntArray.
  SELFTEST_ASSERT(Operator2Helper(IntArray, 0) == 0);
  SELFTEST_ASSERT(Operator2Helper(IntArray, 1) == 1);
  IntArray.RemoveAllItems();
}

void TArrayExTestSuite::GetItem1() {
  IntArray.AddItem(Int0);
  IntArray.AddItem(Int1);
  // Starting at 0xFF means a GetItem that returned true without writing would fail the next
  // assertion.
  unsigned char nTemp = 0xFF;
  bool bResult = IntArray.GetItem(0, nTemp);
  SELFTEST_ASSERT(bResult);
  SELFTEST_ASSERT(nTemp == 0);
  IntArray.RemoveAllItems();
}

void TArrayExTestSuite::GetItem2() {
  IntArray.AddItem(Int0);
  IntArray.AddItem(Int1);
  unsigned char* pTemp = IntArray.GetItem(1);
  SELFTEST_ASSERT(pTemp != NULL);
  SELFTEST_ASSERT(*pTemp == 1);
  IntArray.RemoveAllItems();
}

void TArrayExTestSuite::AddItem() {
  SInt32 nIndex = IntArray.AddItem(Int0);
  SELFTEST_ASSERT(nIndex == 0);
  nIndex = IntArray.AddItem(Int1);
  SELFTEST_ASSERT(nIndex == 1);
  IntArray.RemoveAllItems();
}

void TArrayExTestSuite::InsertItems() {
  IntArray.AddItem(Int0);
  IntArray.AddItem(Int1);
  IntArray.AddItem(Int2);
  IntArray.AddItem(Int3);
  unsigned char nFour = 4;
  // The assertions expect one 4 at index 3, turning [0,1,2,3] into [0,1,2,4,3], with 3 returned as
  // the index.
  SInt32 nIndex = IntArray.InsertItems(1, 3, nFour);
  unsigned char* pInt2 = IntArray.GetItem(2);
  unsigned char* pInt3 = IntArray.GetItem(3);
  unsigned char* pInt4 = IntArray.GetItem(4);
  SELFTEST_ASSERT(nIndex == 3);
  SELFTEST_ASSERT(pInt2 != NULL && pInt3 != NULL && pInt4 != NULL);
  SELFTEST_ASSERT(*pInt2 == 2);
  SELFTEST_ASSERT(*pInt3 == 4);
  SELFTEST_ASSERT(*pInt4 == 3);
  IntArray.RemoveAllItems();
}

void TArrayExTestSuite::RemoveItem() {
  IntArray.AddItem(Int0);
  // RemoveAllItems is judged only by the count before (1) and after differing.
  UInt32 nCountFull = IntArray.GetCount();
  IntArray.RemoveAllItems();
  UInt32 nCountEmpty = IntArray.GetCount();
  SELFTEST_ASSERT(nCountEmpty != nCountFull);
}

void TArrayExTestSuite::SetItems() {
  IntArray.AddItem(Int0);
  IntArray.AddItem(Int1);
  // The assertions expect [0,1] to become [0,2], with 1 returned.
  SInt32 nIndex = IntArray.SetItems(1, 1, Int2);
  unsigned char* pInt = IntArray.GetItem(1);
  SELFTEST_ASSERT(nIndex == 1);
  SELFTEST_ASSERT(pInt != NULL);
  SELFTEST_ASSERT(*pInt == 2);
  IntArray.RemoveAllItems();
}

void TArrayExTestSuite::GetIndexOf() {
  IntArray.AddItem(Int0);
  IntArray.AddItem(Int1);
  IntArray.AddItem(Int2);
  IntArray.AddItem(Int3);
  // The items 0..3 are distinct and each sits at the index equal to its value, so Int1 must be
  // found at 1.
  SInt32 nIndex = IntArray.GetIndexOf(Int1);
  SELFTEST_ASSERT(nIndex == 1);
  IntArray.RemoveAllItems();
}

void TArrayExTestSuite::GetInsertIndexOf() {
  CComparator* comparator = new CComparator;
  // This array is built with a comparator. The test expects 2 to get insert index 2, the slot
  // between 1 and 3 that keeps [0,1,3] in order.
  std::unique_ptr<TArrayEx<unsigned char>> pArray(new TArrayEx<unsigned char>(comparator, true));
  pArray->AddItem(Int0);
  pArray->AddItem(Int1);
  pArray->AddItem(Int3);
  SInt32 nIndex = pArray->GetInsertIndexOf(Int2);
  SELFTEST_ASSERT(nIndex == 2);
}

// ---- CTestSuiteTObjArrayEx ----

CTestSuiteTObjArrayEx::CTestSuiteTObjArrayEx() : CppUnit::TestCase("TArrayExTestSuite") {}

CTestSuiteTObjArrayEx::CTestSuiteTObjArrayEx(const std::string& name) : CppUnit::TestCase(name) {}

CppUnit::Test* CTestSuiteTObjArrayEx::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CTestSuiteTObjArrayEx");
  suite->addTest(
      new CppUnit::TestCaller<CTestSuiteTObjArrayEx>("Constructor", &CTestSuiteTObjArrayEx::Constructor));
  suite->addTest(
      new CppUnit::TestCaller<CTestSuiteTObjArrayEx>("SetSize", &CTestSuiteTObjArrayEx::SetSize));
  suite->addTest(
      new CppUnit::TestCaller<CTestSuiteTObjArrayEx>("ResizeUp", &CTestSuiteTObjArrayEx::ResizeUp));
  suite->addTest(new CppUnit::TestCaller<CTestSuiteTObjArrayEx>(
      "ResizeDown", &CTestSuiteTObjArrayEx::ResizeDown));
  return suite.release();
}

void CTestSuiteTObjArrayEx::setUp() { m_pArray = nullptr; }

void CTestSuiteTObjArrayEx::tearDown() {
  // Deleting a null pointer does nothing, so tearDown also works after a test that never built an
  // array.
  delete m_pArray;
  m_pArray = nullptr;
}

void CTestSuiteTObjArrayEx::CheckAllValid() {
  // The count is cast to SInt32 so that it compares with the signed index.
  for (SInt32 nIdx = 0; nIdx < SInt32(m_pArray->GetCount()); ++nIdx) {
    SELFTEST_ASSERT((*m_pArray)[nIdx]->AssertValid());
  }
}

void CTestSuiteTObjArrayEx::Constructor() {
  m_pArray = new TObjArrayEx<TestClass>;
  SELFTEST_ASSERT(m_pArray != NULL);
}

void CTestSuiteTObjArrayEx::SetSize() {
  // SetSize builds its own array through Constructor, so the resize tests get a fresh m_pArray
  // from this chain.
  Constructor();
  // The random draw gives 0 to 99 items; with 0 items CheckAllValid checks nothing.
  m_pArray->SetCount(UInt32(std::rand() % 100));
  CheckAllValid();
}

void CTestSuiteTObjArrayEx::ResizeUp() {
  SetSize();
  UInt32 nSize = m_pArray->GetCount();
  // The 20 new slots must hold constructed TestClass objects, or CheckAllValid fails.
  m_pArray->SetCount(nSize + 20);
  SELFTEST_ASSERT(nSize + 20 == m_pArray->GetCount());
  CheckAllValid();
}

void CTestSuiteTObjArrayEx::ResizeDown() {
  SetSize();
  UInt32 nSize = m_pArray->GetCount();
  // The draw may be smaller than the shrink: grow first so that 20 can go.
  if (nSize < 20) {
    m_pArray->SetCount(nSize + 20);
    nSize = m_pArray->GetCount();
  }
  // For example, a draw of 7 grows to 27 and shrinks back to 7, while a draw of 50 shrinks to 30;
  // the unsigned subtraction never goes below zero.
  m_pArray->SetCount(nSize - 20);
  SELFTEST_ASSERT(nSize - 20 == m_pArray->GetCount());
  CheckAllValid();
}
