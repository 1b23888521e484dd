/*
 * Exercises the plug-in manager: construction with and without a preferences store, finding and
 * loading the bundles in the application's Plugwells folder, and the factory that makes plug-ins
 * from bundle URLs. It also checks the static Load and Unload loops and the callback table handed
 * to plug-ins. StPluginTestPrefs supplies the store the manager is built with and reuses the
 * process's prefs file when there is one. CTestPlugin answers every IPlugin call with a fixed
 * value and only counts Load and Unload, so those loops can be checked without a real bundle.
 * Cases that need bundles get the folder from createPluginDirectoryURL and hold each Core
 * Foundation object in StCFObject.
 */
#include "selftest/CPluginManagerTest.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <cppunit/TestSuite.h>

#include "app/CPrefsStoreServices.h"
#include "app/CQuibPrefsFile.h"
#include "foundation/StCFObject.h"
#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/toolbox/MacMemory.h"
#include "plugins/CPluginManager.h"
#include "plugins/IPlugin.h"
#include "plugins/IPluginPrefsStore.h"
#include "selftest/SelfTestAssert.h"

namespace {

// Log category for this suite; the factory case logs its counts here before failing.
log4cpp::Category* gPluginManagerTestLog = &log4cpp::Category::getInstance("CPluginManagerTest");

// The application's preferences store, as the manager reaches it: the process's store
// when the program has one, else a store of its own for the case.
class StPluginTestPrefs {
 public:
  StPluginTestPrefs() {
    // If the process has no prefs file yet, a CQuibPrefsFile is made and kept in mOwnStore; the
    // next line then relies on GetPrefsFile() returning a file, since it dereferences the result.
    if (CPrefsFile::GetPrefsFile() == nullptr) {
      mOwnStore = std::make_unique<CQuibPrefsFile>();
    }
    mServices = std::make_unique<CPrefsStoreServices>(*CPrefsFile::GetPrefsFile());
  }
  // The returned store belongs to this object and is valid only while it lives.
  IPluginPrefsStore* Store() { return mServices.get(); }

 private:
  // Null when the process already had a prefs file. Declared before mServices, so it is destroyed
  // after it: the services object goes first, then the store it was built on.
  std::unique_ptr<CQuibPrefsFile> mOwnStore;
  std::unique_ptr<CPrefsStoreServices> mServices;
};
// A plug-in that only counts its loads and unloads.
class CTestPlugin : public IPlugin {
 public:
  explicit CTestPlugin(const std::string& name) : mName(name) {}

  const UInt16* GetTierkeys() const override { return nullptr; }
  UInt16 GetTierkeyCount() const override { return 0; }
  UInt16 GetID() override { return 0; }
  void SetID(UInt16) override {}
  bool GetEnabled() const override { return false; }
  void SetEnabled(bool) override {}
  // Writes a length-prefixed name: out[0] holds the length, capped at 255, and the bytes follow
  // with no terminator. For "testLoad", out[0] is 8 and out[1] to out[8] hold the letters. The
  // caller's buffer needs the length plus one byte, at most 256.
  UInt8* GetName(UInt8* out) const override {
    const size_t length = std::min<size_t>(mName.size(), 255);
    out[0] = UInt8(length);
    mName.copy(reinterpret_cast<char*>(out + 1), length);
    return out;
  }
  std::string GetName() const override { return std::string(); }
  UInt16 GetSupportedActions() const override { return 0; }
  UInt16 GetEnabledActions() const override { return 0; }
  void SetEnabledActions(UInt16) override {}
  void EnableActions(UInt16) override {}
  void DisableActions(UInt16) override {}
  UInt16 GetAttributes() const override { return 0; }
  UInt8 GetMaxSeverity() const override { return 0; }
  void SetMaxSeverity(UInt8) override {}
  bool MatchesName(const UInt8*) const override { return false; }
  bool WantsPacket(const CPacket&, UInt16&) override { return false; }
  std::string GetVersionString() const override { return std::string(); }

  // Returns the count before the increment, so the first Load returns 0 and leaves mLoadCounter at
  // 1.
  SInt16 Load(const QuibPlugin::QuibPlugCallbacks&) override { return SInt16(mLoadCounter++); }
  // Returns 0 each time and adds one to mUnloadCounter.
  SInt16 Unload() override {
    ++mUnloadCounter;
    return 0;
  }
  SInt16 ReadPrefs() override { return 0; }
  SInt16 WritePrefs() override { return 0; }
  void* CreateContext() override { return nullptr; }
  SInt16 ProcessPacket(void*, CPacket*, UInt16) override { return 0; }
  char* GetPacketString(CPacket*, char*, UInt16, void*) override { return nullptr; }
  bool BeginApply(void*) override { return false; }
  bool ApplyPacket(CPacket*, UInt16, void*) override { return false; }
  SInt16 EndApply(void*) override { return 0; }
  bool BeginSelect(void*) override { return false; }
  bool SelectPacket(CPacket*, UInt16, void*) override { return false; }
  SInt16 EndSelect(void*) override { return 0; }
  SInt16 Reset(void*) override { return 0; }
  SInt16 StartCapture(void*) override { return 0; }
  SInt16 StopCapture(void*) override { return 0; }
  SInt16 PacketsLoaded(void*) override { return 0; }
  SInt16 About() override { return 0; }
  SInt16 Options() override { return 0; }
  SInt16 Summary(void*) override { return 0; }
  SInt16 FilterPacket(const CPacket&, UInt16, void*, short&) override { return 0; }

  // Public, so a case can read the counts after handing the plug-in to the manager.
  UInt32 mLoadCounter = 0;
  UInt32 mUnloadCounter = 0;

 private:
  std::string mName;
};

}  // namespace

// Builds the suite with the cases in the listed order and releases it to the caller.
CppUnit::Test* CPluginManagerTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CPluginManagerTest");
  suite->addTest(SELFTEST_CASE(CPluginManagerTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CPluginManagerTest, testLoadPlugins));
  suite->addTest(SELFTEST_CASE(CPluginManagerTest, testFindPlugins));
  suite->addTest(SELFTEST_CASE(CPluginManagerTest, PlugwellFactory));
  suite->addTest(SELFTEST_CASE(CPluginManagerTest, testLoad));
  suite->addTest(SELFTEST_CASE(CPluginManagerTest, testUnload));
  suite->addTest(SELFTEST_CASE(CPluginManagerTest, testGetCallbacks));
  return suite.release();
}

CFURLRef CPluginManagerTest::createPluginDirectoryURL() const {
  // Each caller wraps the returned URL in StCFObject, which releases it when the case ends.
  return UFileLocator::CreateBundleURL("Plugwells/", true);
}

void CPluginManagerTest::testConstructor() {
  // Records whether constructing a manager with no store throws; any exception type counts.
  bool threw = false;
  {
    // For the inner block only, the debug-throw action is debugAction_Nothing; the previous action
    // returns when the block ends, before the second construction.
    StValueChanger_DebugThrow quiet(debugAction_Nothing);
    try {
      CPluginManager manager(nullptr, nullptr);
    } catch (...) {
      threw = true;
    }
  }
  if (!threw) {
    SELFTEST_FAIL("__ct() must throw on NULL inPrefsFile");
  }
  StPluginTestPrefs prefs;
  // With a real store the constructor must return; an exception here ends the case as an error.
  CPluginManager manager(nullptr, prefs.Store());
}

void CPluginManagerTest::testLoadPlugins() {
  StPluginTestPrefs prefs;
  CPluginManager manager(nullptr, prefs.Store());
  StCFObject folder(createPluginDirectoryURL());
  // LoadPlugins returns 0 on success; any other code is thrown again through ULog4Cpp::Throw with
  // this function's name, file and line.
  SInt16 result = manager.LoadPlugins(static_cast<CFURLRef>(folder.get()));
  if (result != 0) {
    ULog4Cpp::Throw(result, __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  // Every plug-in bundle in the folder is loaded.
  StCFObject found(CPluginManager::FindPlugins(static_cast<CFURLRef>(folder.get())));
  // Finds the bundles a second time and expects one loaded plug-in per bundle: with three bundles
  // in the folder, GetPluginVector() must hold three.
  const CFIndex bundles = CFArrayGetCount(static_cast<CFArrayRef>(found.get()));
  SELFTEST_ASSERT(bundles > 0);
  SELFTEST_ASSERT(CFIndex(manager.GetPluginVector().size()) == bundles);
}

void CPluginManagerTest::testFindPlugins() {
  StCFObject folder(createPluginDirectoryURL());
  StCFObject plugins(CPluginManager::FindPlugins(static_cast<CFURLRef>(folder.get())));
  // Any non-empty array passes; the count is not compared with the folder's contents.
  if (CFArrayGetCount(static_cast<CFArrayRef>(plugins.get())) == 0) {
    SELFTEST_FAIL(
        "FindPlugins() returned 0 plugins: either your Contents/Plugwells/ folder is empty, or "
        "there's a bug in CPluginManager::FindPlugins()");
  }
}

void CPluginManagerTest::PlugwellFactory() {
  StCFObject folder(createPluginDirectoryURL());
  StCFObject plugins(CPluginManager::FindPlugins(static_cast<CFURLRef>(folder.get())));
  CFArrayRef array = static_cast<CFArrayRef>(plugins.get());
  const CFIndex pluginCount = CFArrayGetCount(array);
  if (pluginCount == 0) {
    SELFTEST_FAIL("cannot test LoadPlugins() without at least one plugin");
  }
  // PluginFactory makes plug-ins from the array of bundle URLs; the case expects exactly one for
  // each entry.
  CPluginManager::PluginVector loaded = CPluginManager::PluginFactory(array);
  if (CFIndex(loaded.size()) != pluginCount) {
    // The log line records both counts before the failure, for example "PlugwellFactory
    // pluginCount=2 loadedCount=1".
    std::ostringstream text;
    text << "PlugwellFactory"
         << " pluginCount=" << pluginCount << " loadedCount=" << loaded.size();
    gPluginManagerTestLog->error(text.str());
    SELFTEST_FAIL("PluginFactory() did not create all plugins");
  }
}

void CPluginManagerTest::testLoad() {
  // The vector takes the plug-in through IPluginPtr; the raw pointer is used only to read the
  // counter while plugins is still in scope.
  auto* plugin = new CTestPlugin("testLoad");
  CPluginManager::PluginVector plugins{IPluginPtr(plugin)};
  CPluginManager::Load(plugins);
  // CTestPlugin counts its calls, so exactly 1 means Load called the plug-in once.
  if (plugin->mLoadCounter != 1) {
    std::ostringstream text;
    text << "testLoad"
         << " mLoadCounter=" << plugin->mLoadCounter;
    gPluginManagerTestLog->error(text.str());
    SELFTEST_FAIL("Load() did not load plugin");
  }
}

void CPluginManagerTest::testUnload() {
  auto* plugin = new CTestPlugin("testUnload");
  CPluginManager::PluginVector plugins{IPluginPtr(plugin)};
  // Unload must call the plug-in's Unload once, which leaves mUnloadCounter at 1.
  CPluginManager::Unload(plugins);
  if (plugin->mUnloadCounter != 1) {
    SELFTEST_FAIL("Unload() did not unload plugin");
  }
}

void CPluginManagerTest::testGetCallbacks() {
  // Value-initialized, so every proc pointer starts null, and any field GetQuibPlugCallbacks
  // leaves unset still reads null below.
  QuibPlugin::QuibPlugCallbacks table{};
  CPluginManager::GetQuibPlugCallbacks(table);
  // Each entry pairs a field's name with whether that field was set, so a failure names the field,
  // for example "NULL mNotifyProc".
  const struct {
    const char* name;
    bool set;
  } entries[] = {
      {"mGetProtocolNameProc", table.mGetProtocolNameProc != nullptr},
      {"mGetProtocolLongNameProc", table.mGetProtocolLongNameProc != nullptr},
      {"mGetProtocolHierNameProc", table.mGetProtocolHierNameProc != nullptr},
      {"mGetProtocolParentProc", table.mGetProtocolParentProc != nullptr},
      {"mGetProtocolColorProc", table.mGetProtocolColorProc != nullptr},
      {"mIsDescendentOfProc", table.mIsDescendentOfProc != nullptr},
      {"mNotifyProc", table.mNotifyProc != nullptr},
      {"mLookupNameProc", table.mLookupNameProc != nullptr},
      {"mLookupEntryProc", table.mLookupEntryProc != nullptr},
      {"mAddNameEntryProc", table.mAddNameEntryProc != nullptr},
      {"mSendPacketProc", table.mSendPacketProc != nullptr},
      {"mSummaryGetEntryProc", table.mSummaryGetEntryProc != nullptr},
      {"mSummaryModifyEntryProc", table.mSummaryModifyEntryProc != nullptr},
      {"mPacketGetLayerProc", table.mPacketGetLayerProc != nullptr},
      {"mPrefsGetValueProc", table.mPrefsGetValueProc != nullptr},
      {"mPrefsSetValueProc", table.mPrefsSetValueProc != nullptr},
      {"mInsertPacketProc", table.mInsertPacketProc != nullptr},
      {"mSelectPacketsProc", table.mSelectPacketsProc != nullptr},
      {"mEventDispatchProc", table.mEventDispatchProc != nullptr},
  };
  // Walks the 19 listed fields in order and passes each null one to SELFTEST_FAIL with its name.
  for (const auto& entry : entries) {
    if (!entry.set) {
      SELFTEST_FAIL(std::string("NULL ") + entry.name);
    }
  }
}
