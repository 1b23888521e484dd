#include "selftest/SkelvarTestSuite.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "selftest/CArrayExTestSuite.h"
#include "selftest/CByteStreamTestSuite.h"
#include "selftest/CComparatorTestSuite.h"
#include "selftest/CLongComparatorTestSuite.h"
#include "selftest/CMediaSpecTestSuite.h"
#include "selftest/CSegmentedArrayTestSuite.h"
#include "selftest/CTimeManagerTaskTest.h"
#include "selftest/CTimeStampTest.h"
#include "selftest/CXMLTestSuite.h"
#include "selftest/StringUtilsTest.h"
#include "selftest/TArrayExTestSuite.h"
#include "selftest/TStackExTestSuite.h"
#include "selftest/UMediaSpecUtilsTestSuite.h"
#include "selftest/UTierkeyUtilsTest.h"
#include "selftest/XStringTestSuite.h"

CppUnit::Test* SkelvarTestSuite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("UnitTestMain");
  // The order is fixed. Suites of the other subsystems take their places in it, shown
  // here by name, as they are built.
  suite->addTest(CArrayExTestSuite::suite());
  // CATSUStyleTest
  suite->addTest(CByteStreamTestSuite::suite());
  // CCaptureToolTest
  suite->addTest(CComparatorTestSuite::suite());
  // CEntityTableTestSuite
  // CErrorFilterNodeTestSuite
  // CSkelvarAppTest
  // CFileNetworkInterfaceInfoTest
  // CLengthFilterNodeTestSuite
  // CLibPCapInterfaceTest
  // CCaptureToolCommunicatorTest
  suite->addTest(CLongComparatorTestSuite::suite());
  suite->addTest(CMediaSpecTestSuite::suite());
  // CPacketDocumentTest
  // CPluginFilterNodeTestSuite
  // CPluginTest
  // CPluginManagerTest
  // CPortFilterNodeTestSuite
  // CProtocolFilterNodeTestSuite
  // CRingBufferContiguousTest
  suite->addTest(CSegmentedArrayTestSuite::suite());
  // CSelectInterfaceDialogTest
  // CSendToolCommunicatorTest
  // CSendToolTest
  // CSharedFileMemoryBlockTest
  // CStringFilterNodeTestSuite
  // CValueFilterNodeTestSuite
  suite->addTest(CTimeManagerTaskTest::suite());
  suite->addTest(CTimeStampTest::suite());
  // CTriggerDialogTest
  // CTriggerEventDialogTest
  suite->addTest(StringUtilsTest::suite());
  suite->addTest(TArrayExTestSuite::suite());
  suite->addTest(TStackExTestSuite::suite());
  // UFileLocatorTest
  suite->addTest(UMediaSpecUtilsTestSuite::suite());
  suite->addTest(UTierkeyUtilsTest::suite());
  suite->addTest(XStringTestSuite::suite());
  suite->addTest(XXMLTestSuite::suite());
  return suite.release();
}
