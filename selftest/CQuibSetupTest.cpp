/*
 * Checks that the setup hub throws when given a null preferences store and that, when given a
 * store, it builds a name table and a statistics context. StTestStore supplies the store, reusing
 * the process's preferences file when one exists. Every construction takes its plugin folder from
 * UFileLocator.
 */
#include "selftest/CQuibSetupTest.h"

#include <memory>

#include <cppunit/TestSuite.h>

#include "app/CQuibPrefsFile.h"
#include "app/CQuibSetup.h"
#include "foundation/StCFObject.h"
#include "foundation/UFileLocator.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/SelfTestAssert.h"

namespace {

// Looks the category up by name on each call instead of caching it.
log4cpp::Category& Log() { return log4cpp::Category::getInstance("CQuibSetupTest"); }

// The process's store, or a new application store owned for the case.
class StTestStore {
 public:
  StTestStore() {
    mStore = CPrefsFile::GetPrefsFile();
    // When the process has no preferences file, a new application store is made and owned here, so
    // it lasts only as long as this holder.
    if (mStore == nullptr) {
      mOwned = std::make_unique<CQuibPrefsFile>();
      mStore = mOwned.get();
    }
  }
  CPrefsFile* Get() const { return mStore; }

 private:
  std::unique_ptr<CQuibPrefsFile> mOwned;
  CPrefsFile* mStore = nullptr;
};

}  // namespace

CppUnit::Test* CQuibSetupTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CQuibSetupTest");
  suite->addTest(SELFTEST_CASE(CQuibSetupTest, testConstructor));
  return suite.release();
}

void CQuibSetupTest::testConstructor() {
  Log().debug("testConstructor");
  StCFObject pluginFolder(UFileLocator::PluginDirectory());
  // A non-owning view of the URL; it stays valid only while pluginFolder holds the reference.
  const CFURLRef folder = static_cast<CFURLRef>(pluginFolder.get());
  {
    // The debug signal and the throw action are both set to nothing around the expected throw. The
    // signal is restored before the failure check, so a failing case does not leave it changed.
    const EDebugAction savedSignal = UDebugging::GetDebugSignal();
    StValueChanger_DebugThrow quietThrow(debugAction_Nothing);
    UDebugging::SetDebugSignal(debugAction_Nothing);
    bool threw = false;
    try {
      std::unique_ptr<CQuibSetup> setup(new CQuibSetup(nullptr, nullptr, folder));
    } catch (...) {
      threw = true;
    }
    UDebugging::SetDebugSignal(savedSignal);
    if (!threw) {
      SELFTEST_FAIL("__ct() failed to throw on NULL inPrefsFile");
    }
  }
  Log().debug(std::string("testConstructor") + " part 2");
  StTestStore store;
  // The first argument stays null; only the store is supplied.
  std::unique_ptr<CQuibSetup> setup(new CQuibSetup(nullptr, store.Get(), folder));
  SELFTEST_ASSERT(setup->GetNameTable() != nullptr);
  SELFTEST_ASSERT(setup->GetStatContext() != nullptr);
  // Destroys the hub while the store it was built over still exists.
  setup.reset();
}

void CQuibSetupTest::testStartUp() {
  StCFObject pluginFolder(UFileLocator::PluginDirectory());
  StTestStore store;
  std::unique_ptr<CQuibSetup> setup(new CQuibSetup(nullptr, store.Get(), static_cast<CFURLRef>(pluginFolder.get())));
  setup->StartUp();
  SELFTEST_ASSERT(setup->GetMessageLog() != nullptr);
}

void CQuibSetupTest::testCmd_NetworkStatistics() {
  StCFObject pluginFolder(UFileLocator::PluginDirectory());
  StTestStore store;
  std::unique_ptr<CQuibSetup> setup(new CQuibSetup(nullptr, store.Get(), static_cast<CFURLRef>(pluginFolder.get())));
  setup.reset();
}
