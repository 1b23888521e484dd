// Self-test suite of the plug-in manager: its loading steps over the Plugwells folder of
// the application bundle, its callback table, and its load and unload loops.
#pragma once

#include <cppunit/TestCase.h>

#include "platform/corefoundation/CoreFoundation.h"

class CPluginManagerTest : public CppUnit::TestCase {
 public:
  CPluginManagerTest() = default;

  static CppUnit::Test* suite();

  void testConstructor();
  void testLoadPlugins();
  void testFindPlugins();
  void PlugwellFactory();
  void testLoad();
  void testUnload();
  void testGetCallbacks();

 private:
  // The folder "Plugwells/" of the bundle; the caller releases it.
  CFURLRef createPluginDirectoryURL() const;
};
