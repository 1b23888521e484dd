// Self-test suite of the plug-in object: Plugwell loaded through CPlugin, end to end.
#pragma once

#include <memory>

#include <cppunit/TestCase.h>

#include "platform/corefoundation/CoreFoundation.h"

class CPlugin;

class CPluginTest : public CppUnit::TestCase {
 public:
  CPluginTest() = default;

  static CppUnit::Test* suite();

  void testConstructor();
  void testLoad();

 private:
  // Plugwell's bundle; the caller releases it.
  CFBundleRef createPluginBundle() const;
  std::unique_ptr<CPlugin> createPlugin() const;
};
