/*
 * Checks CEntityTable with two fixture tables: one left empty and one loaded in setUp with three
 * address and protocol specs of different types. Cases look entities up, map indexes back to
 * specs, count, clear and walk entries of one type. Cases that add to the empty table clear it
 * again before returning. Specs are built from zero-padded 24-byte payloads.
 */
#include "selftest/CEntityTableTestSuite.h"

#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>

#include "packets/MediaSpec.h"
#include "selftest/SelfTestAssert.h"
#include "stats/CEntityTable.h"

namespace {

// Copies the given bytes to the front of a zeroed 24-byte payload, so {0x88} becomes 0x88 followed
// by 23 zeros; the third constructor argument is always 0.
CMediaSpec* NewSpec(UInt8 specClass, UInt8 type, std::initializer_list<UInt8> bytes) {
  UInt8 data[24] = {};
  std::copy(bytes.begin(), bytes.end(), data);
  return new CMediaSpec(specClass, type, 0, data);
}

// Puts the 16-bit id in the first two payload bytes in host byte order.
CMediaSpec TierkeySpec(UInt16 id) {
  UInt8 data[24] = {};
  std::memcpy(data, &id, sizeof id);
  return CMediaSpec(kMediaSpecClass_Protocol, kMediaSpecType_Tierkey, 0, data);
}

}  // namespace

CEntityTableTestSuite::CEntityTableTestSuite() : CppUnit::TestCase("CEntityTableTestSuite") {}

CEntityTableTestSuite::CEntityTableTestSuite(const std::string& name) : CppUnit::TestCase(name) {}

CEntityTableTestSuite::~CEntityTableTestSuite() {
  delete pEntityTable;
  delete p3EntityTable;
  delete pIPMediaSpec;
  delete pDECnetMediaSpec;
  delete pLSAPMediaSpec;
}

CppUnit::Test* CEntityTableTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CEntityTableTestSuite");
  suite->addTest(SELFTEST_CASE(CEntityTableTestSuite, Constructor));
  suite->addTest(SELFTEST_CASE(CEntityTableTestSuite, EntityToIndex));
  suite->addTest(SELFTEST_CASE(CEntityTableTestSuite, IndexToEntity));
  suite->addTest(SELFTEST_CASE(CEntityTableTestSuite, AddEntity));
  suite->addTest(SELFTEST_CASE(CEntityTableTestSuite, ClearAll));
  suite->addTest(SELFTEST_CASE(CEntityTableTestSuite, GetCount));
  suite->addTest(SELFTEST_CASE(CEntityTableTestSuite, GetMemoryUsed));
  suite->addTest(SELFTEST_CASE(CEntityTableTestSuite, GetFirst));
  return suite.release();
}

void CEntityTableTestSuite::setUp() {
  pEntityTable = new CEntityTable();
  pIPMediaSpec = NewSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, {192, 216, 124, 99});
  pDECnetMediaSpec = NewSpec(kMediaSpecClass_Address, kMediaSpecType_DECnetAddr, {0x88, 0x01});
  pLSAPMediaSpec = NewSpec(kMediaSpecClass_Protocol, kMediaSpecType_LSAP, {0x88});
  p3EntityTable = new CEntityTable();
  // Three specs of three distinct types, so GetCount gives 3 in all and 1 for the IP address type.
  p3EntityTable->AddEntity(*pIPMediaSpec);
  p3EntityTable->AddEntity(*pDECnetMediaSpec);
  p3EntityTable->AddEntity(*pLSAPMediaSpec);
}

void CEntityTableTestSuite::Constructor() {
  std::unique_ptr<CEntityTable> pTable(new CEntityTable());
  SELFTEST_ASSERT(pTable != NULL);
}

void CEntityTableTestSuite::EntityToIndex() {
  UInt32 nIndex = 0;
  // With false the spec is only looked up, and it is already in this table; the cases treat an
  // index of 0 as none found.
  p3EntityTable->EntityToIndex(*pIPMediaSpec, nIndex, false);
  SELFTEST_ASSERT(nIndex != 0);
  nIndex = 0;
  // With true a missing spec is added, which is why the count becomes nonzero.
  pEntityTable->EntityToIndex(*pIPMediaSpec, nIndex, true);
  SELFTEST_ASSERT(nIndex != 0);
  SELFTEST_ASSERT(pEntityTable->GetCount() != 0);
  pEntityTable->ClearAll();
}

void CEntityTableTestSuite::IndexToEntity() {
  UInt32 nIndex = 0;
  pEntityTable->EntityToIndex(*pIPMediaSpec, nIndex, true);
  CMediaSpec theSpec;
  // Maps the index just returned back to a spec, which must equal the original.
  pEntityTable->IndexToEntity(nIndex, theSpec);
  SELFTEST_ASSERT(theSpec == *pIPMediaSpec);
  pEntityTable->ClearAll();
}

void CEntityTableTestSuite::AddEntity() {
  const SInt16 error = pEntityTable->AddEntity(*pIPMediaSpec);
  SELFTEST_ASSERT(error == 0);
  SELFTEST_ASSERT(pEntityTable->GetCount() == 1);
  pEntityTable->ClearAll();
}

void CEntityTableTestSuite::ClearAll() {
  pEntityTable->AddEntity(*pIPMediaSpec);
  pEntityTable->ClearAll();
  SELFTEST_ASSERT(pEntityTable->GetCount() == 0);
}

void CEntityTableTestSuite::GetCount() {
  SELFTEST_ASSERT(pEntityTable->GetCount() == 0);
  SELFTEST_ASSERT(p3EntityTable->GetCount() == 3);
  SELFTEST_ASSERT(p3EntityTable->GetCount(kMediaSpecType_IPAddr) == 1);
}

void CEntityTableTestSuite::GetMemoryUsed() {
  SELFTEST_ASSERT(pEntityTable->GetMemoryUsed() == 0);
  SELFTEST_ASSERT(p3EntityTable->GetMemoryUsed() != 0);
}

void CEntityTableTestSuite::GetFirst() {
  UInt32 nIndex = 0;
  const SInt16 error = p3EntityTable->GetFirst(kMediaSpecType_IPAddr, nIndex);
  SELFTEST_ASSERT(error == p3EntityTable->err_None);
  SELFTEST_ASSERT(nIndex != 0);
}

void CEntityTableTestSuite::GetNext() {
  UInt32 nIndex = 0;
  p3EntityTable->GetFirst(kMediaSpecType_IPAddr, nIndex);
  // The loaded table holds a single IP address spec; after it, GetNext must report err_BadIndex.
  const SInt16 error = p3EntityTable->GetNext(nIndex);
  SELFTEST_ASSERT(error == p3EntityTable->err_BadIndex);
}

void CEntityTableTestSuite::IsChildProtocol() {
  UInt32 nHTTP = 0;
  UInt32 nIP = 0;
  pEntityTable->EntityToIndex(TierkeySpec(1107), nHTTP, true);
  pEntityTable->EntityToIndex(TierkeySpec(1000), nIP, true);
  // A protocol entity counts as its own child, but the call with the 1000 entry first and the 1107
  // entry second must be false.
  SELFTEST_ASSERT(pEntityTable->IsChildProtocol(nHTTP, nHTTP));
  SELFTEST_ASSERT(!pEntityTable->IsChildProtocol(nIP, nHTTP));
  UInt32 nAddress = 0;
  pEntityTable->EntityToIndex(*pIPMediaSpec, nAddress, true);
  // An address entity is not a child protocol, even of itself.
  SELFTEST_ASSERT(!pEntityTable->IsChildProtocol(nAddress, nAddress));
  pEntityTable->ClearAll();
}
