/*
 * Checks CMediaSpec against two fixtures that setUp rebuilds before each case: an empty spec and
 * an IP-address spec built from four bytes. setUp deletes the previous pair first; the destructor
 * frees the last pair. Cases that change the empty fixture call Clear afterwards. Compare's signed
 * answer is checked as raw bits. The length, type mask and hash expectations are fixed values for
 * the IP fixture's bytes.
 */
#include "selftest/CMediaSpecTestSuite.h"

#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>

#include "packets/MediaSpec.h"
#include "selftest/SelfTestAssert.h"

CMediaSpecTestSuite::CMediaSpecTestSuite() : CppUnit::TestCase("CMediaSpecTestSuite") {}

CMediaSpecTestSuite::CMediaSpecTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CMediaSpecTestSuite::~CMediaSpecTestSuite() {
  delete pMediaSpec;
  delete pIPMediaSpec;
}

CppUnit::Test* CMediaSpecTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CMediaSpecTestSuite");
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, Constructor1));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, Constructor2));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, Constructor3));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, Constructor4));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, Clear));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, Invalidate));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, IsValid));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, Operator));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, Compare));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, CompareWithMask));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, GetDataLength));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, GetTypeMask));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, IsWildcard));
  suite->addTest(SELFTEST_CASE(CMediaSpecTestSuite, CalculateHash));
  return suite.release();
}

void CMediaSpecTestSuite::setUp() {
  // GetDataLength expects 4 and CalculateHash expects 0x277 from this fixture.
  const unsigned char ipData[4] = {192, 216, 124, 99};
  // On the first run both pointers are null, and deleting null does nothing.
  delete pMediaSpec;
  delete pIPMediaSpec;
  pMediaSpec = new CMediaSpec();
  pIPMediaSpec = new CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, ipData);
}

// Nothing to release here; the next setUp or the destructor frees the fixtures.
void CMediaSpecTestSuite::tearDown() {}

void CMediaSpecTestSuite::Constructor1() {
  std::unique_ptr<CMediaSpec> pSpec(new CMediaSpec());
  SELFTEST_ASSERT(pSpec != nullptr);
}

void CMediaSpecTestSuite::Constructor2() {
  // A copy must keep the class and the type.
  std::unique_ptr<CMediaSpec> pSpec(new CMediaSpec(*pIPMediaSpec));
  SELFTEST_ASSERT(pSpec != nullptr);
  SELFTEST_ASSERT(pSpec->fClass == pIPMediaSpec->fClass);
  SELFTEST_ASSERT(pSpec->fType == pIPMediaSpec->fType);
}

void CMediaSpecTestSuite::Constructor3() {
  TMediaSpec tSpec;
  // Zeroed first so the fields left unset have defined values.
  std::memset(&tSpec, 0, sizeof tSpec);
  tSpec.fClass = 1;
  tSpec.fType = 1;
  std::unique_ptr<CMediaSpec> pSpec(new CMediaSpec(tSpec));
  SELFTEST_ASSERT(pSpec != nullptr);
  SELFTEST_ASSERT(pSpec->fClass == tSpec.fClass);
  SELFTEST_ASSERT(pSpec->fType == tSpec.fType);
}

void CMediaSpecTestSuite::Constructor4() {
  // Only the first byte is 0x55; the remaining 23 are zero.
  unsigned char data[24] = {0x55};
  std::unique_ptr<CMediaSpec> pSpec(new CMediaSpec(3, 34, 0x1111, data));
  SELFTEST_ASSERT(pSpec != nullptr);
  SELFTEST_ASSERT(pSpec->fClass == 3);
  SELFTEST_ASSERT(pSpec->fType == 34);
  SELFTEST_ASSERT(pSpec->fMask == 0x1111);
  SELFTEST_ASSERT(pSpec->fData[0] == 0x55);
}

void CMediaSpecTestSuite::Clear() {
  pMediaSpec->fClass = kMediaSpecClass_Port;
  pMediaSpec->Clear();
  // Only checks that Clear changed the class away from Port.
  SELFTEST_ASSERT(pMediaSpec->fClass != kMediaSpecClass_Port);
}

void CMediaSpecTestSuite::Invalidate() {
  pMediaSpec->fClass = kMediaSpecClass_Port;
  pMediaSpec->fType = kMediaSpecType_IPPort;
  pMediaSpec->Invalidate();
  // Invalidate must set both the class and the type to Null.
  SELFTEST_ASSERT(pMediaSpec->fClass == kMediaSpecClass_Null);
  SELFTEST_ASSERT(pMediaSpec->fType == kMediaSpecType_Null);
  pMediaSpec->Clear();
}

void CMediaSpecTestSuite::IsValid() {
  const unsigned char data[1] = {0x55};
  // A spec with class 0 and type 0 must be invalid, even though its mask is set.
  std::unique_ptr<CMediaSpec> pNullSpec(new CMediaSpec(0, 0, 0xC0000000, data));
  SELFTEST_ASSERT(pIPMediaSpec->IsValid());
  SELFTEST_ASSERT(!pNullSpec->IsValid());
}

void CMediaSpecTestSuite::Operator() {
  std::unique_ptr<CMediaSpec> pCopy(new CMediaSpec(*pIPMediaSpec));
  SELFTEST_ASSERT(pCopy->operator==(*pIPMediaSpec));
  pMediaSpec->fClass = kMediaSpecClass_Port;
  SELFTEST_ASSERT(!pMediaSpec->operator==(*pIPMediaSpec));
  pMediaSpec->Clear();
}

void CMediaSpecTestSuite::Compare() {
  std::unique_ptr<CMediaSpec> pCopy(new CMediaSpec(*pIPMediaSpec));
  SELFTEST_ASSERT(pCopy->Compare(*pIPMediaSpec) == 0);
  // The fixture has mask 0; with this mask on the copy the expected answer has bits 0xF0000000,
  // which as a signed 32-bit value is negative.
  pCopy->fMask = 0x0FFFFFFF;
  // The answer is a signed 32-bit value; its bits are compared.
  UInt32 blah = UInt32(pCopy->Compare(*pIPMediaSpec));
  SELFTEST_ASSERT(blah == 0xF0000000);
  // With the type changed to 20 the expected answer becomes 1, so the type difference, not the
  // mask, decides the result.
  pCopy->fType = 20;
  blah = UInt32(pCopy->Compare(*pIPMediaSpec));
  SELFTEST_ASSERT(blah == 1);
}

void CMediaSpecTestSuite::CompareWithMask() {
  const unsigned char data[2] = {0x55, 0};
  // Class 2, type 22, mask 0xC0000000 and data bytes 0x55, 0x00; the copy must match under this
  // mask and then under each single-bit mask in the loop.
  std::unique_ptr<CMediaSpec> pDECSpec(new CMediaSpec(2, 22, 0xC0000000, data));
  std::unique_ptr<CMediaSpec> pCopy(new CMediaSpec(*pDECSpec));
  SELFTEST_ASSERT(pCopy->CompareWithMask(*pDECSpec));
  for (UInt32 mask : {0x8000u, 0x4000u, 0x2000u}) {
    pDECSpec->fMask = mask;
    pCopy->fMask = mask;
    SELFTEST_ASSERT(pCopy->CompareWithMask(*pDECSpec));
  }
}

void CMediaSpecTestSuite::GetDataLength() {
  SELFTEST_ASSERT(pIPMediaSpec->GetDataLength() == 4);
}

void CMediaSpecTestSuite::GetTypeMask() {
  // The IP fixture's type is expected to give an all-ones mask.
  SELFTEST_ASSERT(pIPMediaSpec->GetTypeMask() == 0xFFFFFFFF);
}

void CMediaSpecTestSuite::IsWildcard() {
  const unsigned char data[4] = {0x55};
  // Class 2, type 21 with mask 0x11111111 must be a wildcard; the IP fixture, built with mask 0,
  // must not be.
  std::unique_ptr<CMediaSpec> pWildSpec(new CMediaSpec(2, 21, 0x11111111, data));
  SELFTEST_ASSERT(!pIPMediaSpec->IsWildcard());
  SELFTEST_ASSERT(pWildSpec->IsWildcard());
}

void CMediaSpecTestSuite::CalculateHash() {
  // Fixed value expected for the IP fixture's class, type and bytes.
  SELFTEST_ASSERT(pIPMediaSpec->CalculateHash() == 0x00000277);
}
