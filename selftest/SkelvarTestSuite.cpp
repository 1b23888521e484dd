/*
 * Builds the master self-test suite "UnitTestMain" by calling each sub-suite class's static
 * suite() and adding the result in a fixed order. CppUnit runs the children of a TestSuite in the
 * order they were added, and it deletes them when the parent is deleted. The caller therefore
 * receives one owning pointer, and deleting it frees every sub-suite.
 */
#include "selftest/SkelvarTestSuite.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "selftest/CATSUStyleTest.h"
#include "selftest/CArrayExTestSuite.h"
#include "selftest/CByteStreamTestSuite.h"
#include "selftest/CCaptureToolCommunicatorTest.h"
#include "selftest/CCaptureToolTest.h"
#include "selftest/CComparatorTestSuite.h"
#include "selftest/CEntityTableTestSuite.h"
#include "selftest/CErrorFilterNodeTestSuite.h"
#include "selftest/CLengthFilterNodeTestSuite.h"
#include "selftest/CLibPCapInterfaceTest.h"
#include "selftest/CLongComparatorTestSuite.h"
#include "selftest/CMediaSpecTestSuite.h"
#include "selftest/CPluginFilterNodeTestSuite.h"
#include "selftest/CPluginManagerTest.h"
#include "selftest/CPluginTest.h"
#include "selftest/CQuibSetupTest.h"
#include "selftest/CPortFilterNodeTestSuite.h"
#include "selftest/CProtocolFilterNodeTestSuite.h"
#include "selftest/CRingBufferContiguousTest.h"
#include "selftest/CSegmentedArrayTestSuite.h"
#include "selftest/CSelectInterfaceDialogTest.h"
#include "selftest/CSkelvarAppTest.h"
#include "selftest/CSendToolCommunicatorTest.h"
#include "selftest/CSendToolTest.h"
#include "selftest/CSharedFileMemoryBlockTest.h"
#include "selftest/CStringFilterNodeTestSuite.h"
#include "selftest/CTimeManagerTaskTest.h"
#include "selftest/CTimeStampTest.h"
#include "selftest/CTriggerDialogTest.h"
#include "selftest/CTriggerEventDialogTest.h"
#include "selftest/CValueFilterNodeTestSuite.h"
#include "selftest/CXMLTestSuite.h"
#include "selftest/StringUtilsTest.h"
#include "selftest/TArrayExTestSuite.h"
#include "selftest/TStackExTestSuite.h"
#include "selftest/UFileLocatorTest.h"
#include "selftest/UMediaSpecUtilsTestSuite.h"
#include "selftest/UTierkeyUtilsTest.h"
#include "selftest/XStringTestSuite.h"

CppUnit::Test* SkelvarTestSuite() {
  // Holding the suite in a unique_ptr means that if a sub-suite's suite() throws partway through,
  // the parent is freed, and with it every child already added.
  auto suite = std::make_unique<CppUnit::TestSuite>("UnitTestMain");
  // The order is fixed. Suites of the other subsystems take their places in it, shown
  // here by name, as they are built.
  suite->addTest(CArrayExTestSuite::suite());
  suite->addTest(CATSUStyleTest::suite());
  suite->addTest(CByteStreamTestSuite::suite());
  suite->addTest(CCaptureToolTest::suite());
  suite->addTest(CComparatorTestSuite::suite());
  suite->addTest(CEntityTableTestSuite::suite());
  suite->addTest(CErrorFilterNodeTestSuite::suite());
  suite->addTest(CSkelvarAppTest::suite());
  suite->addTest(CFileNetworkInterfaceInfoTest::suite());
  suite->addTest(CLengthFilterNodeTestSuite::suite());
  suite->addTest(CLibPCapInterfaceTest::suite());
  suite->addTest(CCaptureToolCommunicatorTest::suite());
  suite->addTest(CLongComparatorTestSuite::suite());
  suite->addTest(CMediaSpecTestSuite::suite());
  suite->addTest(CPacketDocumentTest::suite());
  suite->addTest(CPluginFilterNodeTestSuite::suite());
  suite->addTest(CPluginTest::suite());
  suite->addTest(CPluginManagerTest::suite());
  suite->addTest(CPortFilterNodeTestSuite::suite());
  suite->addTest(CProtocolFilterNodeTestSuite::suite());
  suite->addTest(CRingBufferContiguousTest::suite());
  suite->addTest(CSegmentedArrayTestSuite::suite());
  suite->addTest(CSelectInterfaceDialogTest::suite());
  suite->addTest(CSendToolCommunicatorTest::suite());
  suite->addTest(CSendToolTest::suite());
  suite->addTest(CSharedFileMemoryBlockTest::suite());
  suite->addTest(CStringFilterNodeTestSuite::suite());
  suite->addTest(CValueFilterNodeTestSuite::suite());
  suite->addTest(CTimeManagerTaskTest::suite());
  suite->addTest(CTimeStampTest::suite());
  suite->addTest(CTriggerDialogTest::suite());
  suite->addTest(CTriggerEventDialogTest::suite());
  suite->addTest(StringUtilsTest::suite());
  suite->addTest(TArrayExTestSuite::suite());
  suite->addTest(TStackExTestSuite::suite());
  suite->addTest(UFileLocatorTest::suite());
  suite->addTest(UMediaSpecUtilsTestSuite::suite());
  suite->addTest(UTierkeyUtilsTest::suite());
  suite->addTest(XStringTestSuite::suite());
  suite->addTest(XXMLTestSuite::suite());
  // CQuibSetupTest is added last, so it runs after every other sub-suite.
  suite->addTest(CQuibSetupTest::suite());
  // release() gives up ownership without deleting anything, so the caller now owns the whole tree
  // and must delete it.
  return suite.release();
}
