/*
 * Holds two suites. CSkelvarAppTest builds a fresh CSkelvarApp with a do-nothing CTestQuibSetup
 * hub before each case and drops it after. Its cases check GUI start-up, the environment check,
 * class registration and document creation. CAboutWindowTest runs RegisterClasses against an
 * emptied registry and checks the About window and the classes of its layout.
 */
#include "selftest/CSkelvarAppTest.h"

#include <cppunit/TestSuite.h>

#include "app/CAboutWindow.h"
#include "app/CSkelvarApp.h"
#include "app/RegisterClasses.h"
#include "foundation/ULog4Cpp.h"
#include "platform/ppgui/LModelObject.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LEraseAttachment.h"
#include "platform/ppgui/LPicture.h"
#include "platform/ppgui/LPushButton.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/LWindowThemeAttachment.h"
#include "selftest/CTestQuibSetup.h"
#include "selftest/SelfTestAssert.h"
#include "selftest/UTestRegistrar.h"

CSkelvarAppTest::CSkelvarAppTest() : CppUnit::TestCase("CSkelvarAppTest") {}

CSkelvarAppTest::CSkelvarAppTest(const std::string& name) : CppUnit::TestCase(name) {}

CSkelvarAppTest::~CSkelvarAppTest() = default;

CppUnit::Test* CSkelvarAppTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CSkelvarAppTest");
  suite->addTest(SELFTEST_CASE(CSkelvarAppTest, testInitGUI));
  suite->addTest(SELFTEST_CASE(CSkelvarAppTest, testCheckEnvironment));
  suite->addTest(SELFTEST_CASE(CSkelvarAppTest, testRegisterClasses));
  suite->addTest(SELFTEST_CASE(CSkelvarAppTest, testApplicationInitialization));
  suite->addTest(SELFTEST_CASE(CSkelvarAppTest, testMakeNewDocument));
  return suite.release();
}

void CSkelvarAppTest::setUp() {
  mApp = std::make_unique<CSkelvarApp>();
  mSetup = new CTestQuibSetup;
  // The hub is handed over before any case runs, because testApplicationInitialization expects
  // GetQuibSetup(false) to return exactly this pointer.
  mApp->SetQuibSetup(mSetup);
}

void CSkelvarAppTest::tearDown() {
  mApp.reset();
  // The pointer is only cleared, not deleted: the application reset on the line above owns it.
  mSetup = nullptr;
}

void CSkelvarAppTest::testInitGUI() {
  const bool initialized = CSkelvarApp::InitGUI();
  // GUI setup is undone before the assert, so a failing assert does not leave the GUI set up for
  // later cases.
  CSkelvarApp::DeinitGUI();
  SELFTEST_ASSERT(initialized);
}

void CSkelvarAppTest::testCheckEnvironment() {
  const bool result = CSkelvarApp::CheckEnvironment();
  SELFTEST_ASSERT(result);
}

void CSkelvarAppTest::testRegisterClasses() {
  // Nothing here registers classes. The case passes only if LWindow is already registered when it
  // runs, as after building the application in setUp.
  SELFTEST_ASSERT(UTestRegistrar::IsRegistered( LWindow::class_ID ));
}

void CSkelvarAppTest::testApplicationInitialization() {
  // A new application object has registered the window classes and serves the hub it was
  // given, without making one of its own.
  SELFTEST_ASSERT(UTestRegistrar::IsRegistered( CAboutWindow::class_ID ));
  SELFTEST_ASSERT(mApp->GetQuibSetup(false) == mSetup);
}

void CSkelvarAppTest::testMakeNewDocument() {
  log4cpp::Category::getInstance("CSkelvarAppTest").debug("testMakeNewDocument()");
  // The unique_ptr takes the returned document, so the document is deleted when the case ends,
  // whether it passes or fails.
  std::unique_ptr<LModelObject> document(mApp->MakeNewDocument());
  if (document == nullptr) SELFTEST_FAIL("MakeNewDocument() returned NULL");
}

CAboutWindowTest::CAboutWindowTest() : CppUnit::TestCase("CAboutWindowTest") {}

CAboutWindowTest::CAboutWindowTest(const std::string& name) : CppUnit::TestCase(name) {}

CAboutWindowTest::~CAboutWindowTest() = default;

CppUnit::Test* CAboutWindowTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CAboutWindowTest");
  suite->addTest(SELFTEST_CASE(CAboutWindowTest, testRegistration));
  return suite.release();
}

void CAboutWindowTest::testRegistration() {
  // Made before RegisterClasses and held to the end of the case, so the checks below look at what
  // RegisterClasses itself registered.
  UTestRegistrar::StUnregisterAll unregister;
  RegisterClasses();
  SELFTEST_ASSERT(UTestRegistrar::IsRegistered( CAboutWindow::class_ID ));
  SELFTEST_ASSERT(UTestRegistrar::IsRegistered( LWindow::class_ID ));
  SELFTEST_ASSERT(UTestRegistrar::IsRegistered( LWindowThemeAttachment::class_ID ));
  SELFTEST_ASSERT(UTestRegistrar::IsRegistered( LPicture::class_ID ));
  SELFTEST_ASSERT(UTestRegistrar::IsRegistered( LCaption::class_ID ));
  SELFTEST_ASSERT(UTestRegistrar::IsRegistered( LPushButton::class_ID ));
  SELFTEST_ASSERT(UTestRegistrar::IsRegistered( LEraseAttachment::class_ID ));
}
