// The application object with a do-nothing setup hub in place of the real one.
#pragma once

#include <memory>

#include <cppunit/TestCase.h>

class CSkelvarApp;
class CTestQuibSetup;

class CSkelvarAppTest : public CppUnit::TestCase {
 public:
  CSkelvarAppTest();
  explicit CSkelvarAppTest(const std::string& name);
  ~CSkelvarAppTest() override;

  static CppUnit::Test* suite();

  void setUp() override;
  void tearDown() override;

  void testInitGUI();
  void testCheckEnvironment();
  void testRegisterClasses();
  void testApplicationInitialization();
  void testMakeNewDocument();

 private:
  std::unique_ptr<CSkelvarApp> mApp;
  CTestQuibSetup* mSetup = nullptr;  // owned by the application
};

// Class registration covers the About window and the classes of its layout.
class CAboutWindowTest : public CppUnit::TestCase {
 public:
  CAboutWindowTest();
  explicit CAboutWindowTest(const std::string& name);
  ~CAboutWindowTest() override;

  static CppUnit::Test* suite();

  void testRegistration();
};
