/*
 * Loads the sample Plugwell bundle through CPlugin and checks the result. createPluginBundle opens
 * the bundle from its URL, and createPlugin wraps it in a CPlugin. testLoad passes a callback
 * table with only the protocol-name callback set and counts calls to it in gCallbackCounter. It
 * then reads the head and tail picket words of the object the plug-in left in mPlugwellHook.
 */
#include "selftest/CPluginTest.h"

#include <cstddef>
#include <cstring>

#include <cppunit/TestSuite.h>

#include "foundation/StCFObject.h"
#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "plugins/CPlugin.h"
#include "plugins/QuibPlugin.h"
#include "sampleplugin/Plugwell.h"
#include "selftest/SelfTestAssert.h"

namespace {

// Counts calls to GetProtocolNameCallback; testLoad resets it before Load.
long gCallbackCounter = 0;

int16_t GetProtocolNameCallback(uint16_t, char*) {
  ++gCallbackCounter;
  return 0;
}

// Copies four bytes from object plus offset into a word with memcpy, so the offset needs no
// alignment; the word is read in the machine's byte order.
UInt32 WordAt(const void* object, size_t offset) {
  UInt32 word = 0;
  std::memcpy(&word, static_cast<const UInt8*>(object) + offset, sizeof word);
  return word;
}

}  // namespace

CppUnit::Test* CPluginTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CPluginTest");
  suite->addTest(SELFTEST_CASE(CPluginTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CPluginTest, testLoad));
  return suite.release();
}

CFBundleRef CPluginTest::createPluginBundle() const {
  CFURLRef pluginURL = UFileLocator::CreateBundleURL("Plugwells/Plugwell.svp", true);
  ThrowIfNull_(pluginURL);
  // The holder releases the URL when the function returns; the bundle is made from it before that.
  StCFObject urlHolder(pluginURL);
  CFBundleRef bundleRef = CFBundleCreate(kCFAllocatorDefault, pluginURL);
  ThrowIfNull_(bundleRef);
  return bundleRef;
}

std::unique_ptr<CPlugin> CPluginTest::createPlugin() const {
  CFBundleRef bundleRef = createPluginBundle();
  ThrowIfNull_(bundleRef);
  // The plug-in keeps a reference of its own.
  StCFObject bundleHolder(bundleRef);
  std::unique_ptr<CPlugin> plugin(new CPlugin(bundleRef));
  ThrowIfNull_(plugin.get());
  return plugin;
}

void CPluginTest::testConstructor() {
  std::unique_ptr<CPlugin> plugin = createPlugin();
  SELFTEST_ASSERT_MESSAGE("didn't set mPluginProc", plugin->mPluginProc != nullptr);
}

void CPluginTest::testLoad() {
  std::unique_ptr<CPlugin> plugin = createPlugin();
  QuibPlugin::QuibPlugCallbacks callbacks{};
  callbacks.mGetProtocolNameProc = &GetProtocolNameCallback;
  // Reset just before Load, so only calls made during this Load are counted.
  gCallbackCounter = 0;
  plugin->Load(callbacks);

  const void* pluginQuib = plugin->mPlugwellHook;
  SELFTEST_ASSERT_MESSAGE(
      "did not set mPlugwellHook: either a test hook is missing in Load(), the Plugwell isn't "
      "working right, or Load() isn't calling the Plugwell",
      pluginQuib != nullptr);
  SELFTEST_ASSERT_MESSAGE(
      "pluginQuib does not appear to be a Plugwell object. Head picket mismatch",
      WordAt(pluginQuib, offsetof(Plugwell, fHead)) == 0x68656164);
  SELFTEST_ASSERT_MESSAGE(
      "pluginQuib does not appear to be a Plugwell object. Tail picket mismatch",
      WordAt(pluginQuib, offsetof(Plugwell, fTail)) == 0x7461696C);
  // Together the two checks require exactly one call to the callback.
  SELFTEST_ASSERT_MESSAGE("plugin did not call our callback, counter=0", gCallbackCounter != 0);
  SELFTEST_ASSERT_MESSAGE("plugin did not call our callback, 0 < counter", gCallbackCounter <= 1);
}
