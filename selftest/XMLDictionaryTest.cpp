/*
 * Exercises XXMLDictionary through five CppUnit cases that share one dictionary pointer.
 * Constructor makes the dictionary. AddWord and GetWord call Constructor first, and Reset and
 * FindWord call AddWord, so these cases repeat the assertions of the cases they call. setUp and
 * tearDown delete whatever dictionary is held, so each case starts with none and leaves none. The
 * indexes AddWord returns are what GetWord and the duplicate check rely on.
 */
#include "selftest/XMLDictionaryTest.h"

#include <cstring>
#include <memory>

#include <cppunit/TestCaller.h>
#include <cppunit/TestSuite.h>

#include "foundation/ArrayEx.h"
#include "foundation/XMLDoc.h"
#include "foundation/XString.h"
#include "selftest/SelfTestAssert.h"

#ifndef _T
// Without a platform text macro, literals stay narrow and _tcscmp is strcmp, so the cases compare
// plain char strings.
#define _T(text) text
#endif
#define _tcscmp std::strcmp

namespace {

// The array order differs from alphabetical order, since delta sorts before gamma; AddWord uses
// this to tell sorted iteration apart from insertion order.
const XString ayWords[4] = {XString("alpha"), XString("beta"), XString("gamma"), XString("delta")};

}  // namespace

CTestSuiteXMLDictionary::CTestSuiteXMLDictionary() : CppUnit::TestCase("XMLDictionaryTest") {}

CTestSuiteXMLDictionary::CTestSuiteXMLDictionary(const std::string& name) : CppUnit::TestCase(name) {}

CppUnit::Test* CTestSuiteXMLDictionary::suite() {
  using Caller = CppUnit::TestCaller<CTestSuiteXMLDictionary>;
  auto suite = std::make_unique<CppUnit::TestSuite>("CTestSuiteXMLDictionary");
  // These exact strings are the case names a runner filter has to match.
  suite->addTest(new Caller("CTestSuiteXMLDictionary::Constructor", &CTestSuiteXMLDictionary::Constructor));
  suite->addTest(new Caller("CTestSuiteXMLDictionaryAddWord", &CTestSuiteXMLDictionary::AddWord));
  suite->addTest(new Caller("CTestSuiteXMLDictionaryReset", &CTestSuiteXMLDictionary::Reset));
  suite->addTest(new Caller("CTestSuiteXMLDictionaryFindWord", &CTestSuiteXMLDictionary::FindWord));
  suite->addTest(new Caller("CTestSuiteXMLDictionaryGetWord", &CTestSuiteXMLDictionary::GetWord));
  return suite.release();
}

void CTestSuiteXMLDictionary::setUp() {
  // Clears any dictionary a previous case left, so the case begins without one.
  delete m_pDict;
  m_pDict = nullptr;
}

void CTestSuiteXMLDictionary::tearDown() {
  delete m_pDict;
  m_pDict = nullptr;
}

void CTestSuiteXMLDictionary::Constructor() {
  // A dictionary made earlier in the same case is dropped, not deleted.
  m_pDict = new XXMLDictionary;
  SELFTEST_ASSERT(m_pDict != NULL);
}

void CTestSuiteXMLDictionary::AddWord() {
  SInt32 ayIdxes[4] = {-1, -1, -1, -1};
  Constructor();
  SInt32 nIdx = 0;
  // Adds the words in reverse, delta first, and saves each index for the re-add check below.
  for (nIdx = 4; nIdx > 0; --nIdx) {
    SELFTEST_ASSERT((ayIdxes[nIdx - 1] = m_pDict->AddWord(ayWords[nIdx - 1])) != CArrayEx::kArrayIndex_Invalid);
  }
  // Iteration gives alpha, beta, delta, gamma: text order, neither the order added nor the array
  // order.
  nIdx = m_pDict->GetFirstWordID();
  SELFTEST_ASSERT(m_pDict->GetNextWord(nIdx) == ayWords[0]);
  SELFTEST_ASSERT(m_pDict->GetNextWord(nIdx) == ayWords[1]);
  SELFTEST_ASSERT(m_pDict->GetNextWord(nIdx) == ayWords[3]);
  SELFTEST_ASSERT(m_pDict->GetNextWord(nIdx) == ayWords[2]);
  // Adding a word already present must return the index it already has.
  for (nIdx = 0; nIdx < 4; ++nIdx) {
    SELFTEST_ASSERT(ayIdxes[nIdx] == m_pDict->AddWord(ayWords[nIdx]));
  }
}

void CTestSuiteXMLDictionary::Reset() {
  AddWord();
  m_pDict->Reset();
  // After Reset, a word that was present is no longer found.
  SELFTEST_ASSERT(m_pDict->FindWord(_T("gamma")) == CArrayEx::kArrayIndex_Invalid);
}

void CTestSuiteXMLDictionary::FindWord() {
  AddWord();
  SELFTEST_ASSERT(m_pDict->FindWord(_T("gamma")) != CArrayEx::kArrayIndex_Invalid);
}

void CTestSuiteXMLDictionary::GetWord() {
  SInt32 ayIdxes[4] = {-1, -1, -1, -1};
  SInt32 nEps = -1;
  Constructor();
  for (SInt32 nIdx = 0; nIdx < 4; ++nIdx) {
    SELFTEST_ASSERT((ayIdxes[nIdx] = m_pDict->AddWord(ayWords[nIdx])) != CArrayEx::kArrayIndex_Invalid);
  }
  // A fifth word after the four shared ones; its index must lead back to its own text.
  SELFTEST_ASSERT((nEps = m_pDict->AddWord(_T("epsilon"))) != CArrayEx::kArrayIndex_Invalid);
  for (SInt32 nIdx = 0; nIdx < 4; ++nIdx) {
    SELFTEST_ASSERT(m_pDict->GetWord(ayIdxes[nIdx]) == ayWords[nIdx]);
  }
  // Compared with strcmp, so the result of GetWord is used here as C text.
  SELFTEST_ASSERT(_tcscmp(m_pDict->GetWord(nEps), _T("epsilon")) == 0);
}
