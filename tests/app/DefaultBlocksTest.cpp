// The application's default preference blocks, compiled from the real resource sources:
// a first launch copies all of them, the store then verifies, and every engine reads its
// block as its own writer would have written it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CPrefsStoreServices.h"
#include "app/CQuibPrefsFile.h"
#include "capture/CInterface.h"
#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/FilterFile.h"
#include "foundation/ArrayEx.h"
#include "foundation/ByteStream.h"
#include "names/CNameSubTable.h"
#include "names/CNameTable.h"
#include "notify/CAction.h"
#include "notify/CNotificationSetup.h"
#include "notify/INotifyPrefsStore.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/support/CompiledResources.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<UInt8>;

// Names one preference block by resource type and ID, the same key in the store and in the
// compiled application resources.
struct BlockKey {
  ResType type;
  SInt16 id;
};
// Every block a first launch must copy. The first-launch test walks only this list, so a default
// not listed here is not checked. 'Name' and 'Grup' each appear twice, under different IDs.
constexpr BlockKey kDefaults[] = {{'Pckt', 130}, {'Filt', 128}, {'Name', 129}, {'Name', 128},
                                  {'Grup', 129}, {'Grup', 128}, {'Act ', 128}, {'vers', 1}};

// Copies the handle's contents into a vector. A zero-size handle gives an empty vector without
// building a range from its pointer.
Bytes BytesOf(Handle h) {
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  const Size size = GetHandleSize(h);
  return size == 0 ? Bytes{} : Bytes(p, p + size);
}

// A block of the store; fails the test when it is missing.
Bytes StoreBlock(CPrefsStoreServices& store, ResType type, SInt16 id) {
  // ReadPreferences allocates the handle and throws LException when the block is absent. The
  // exception is not caught here, which fails the calling test. The handle is disposed after the
  // copy, so callers own only the bytes.
  Handle h = nullptr;
  store.ReadPreferences(type, id, h);
  Bytes bytes = BytesOf(h);
  DisposeHandle(h);
  return bytes;
}

// Turns the store's resNotFound into false. Any other error code still returns false but fails the
// test through the EXPECT.
bool StoreHas(CPrefsStoreServices& store, ResType type, SInt16 id) {
  try {
    StoreBlock(store, type, id);
    return true;
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), resNotFound);
    return false;
  }
}

// An adapter whose send drops every packet, so nothing can reach a wire.
class Adapter : public CInterface {
 protected:
  void InternalSendPacket(UInt8*, UInt16, UInt8) override {}
};

// An action store in memory that starts without the action list.
class MemoryNotifyStore : public INotifyPrefsStore {
 public:
  // Blocks keyed by (type, ID). The map starts empty, so a notification setup finds no 'Act ' 128
  // and writes its built defaults here.
  std::map<std::pair<ResType, SInt16>, Bytes> blocks;
  void ReadPreferences(ResType type, SInt16 id, Handle& out) override {
    auto found = blocks.find({type, id});
    // Throws resNotFound for a missing block, the signal StoreHas expects from the real store.
    if (found == blocks.end()) Throw_(resNotFound);
    out = NewHandle(Size(found->second.size()));
    // An empty block yields a zero-size handle and skips the copy.
    if (!found->second.empty()) std::memcpy(*out, found->second.data(), found->second.size());
  }
  void WritePreferences(ResType type, SInt16 id, Handle data) override { blocks[{type, id}] = BytesOf(data); }
};

class DefaultBlocksTest : public ::testing::Test {
 protected:
  // Pointing XDG_CONFIG_HOME at an emptied scratch folder makes the preferences file start fresh,
  // as on a first launch. The old value is kept for TearDown.
  void SetUp() override {
    root = TestScratchFolder("defaults");
    fs::remove_all(root);
    fs::create_directories(root);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadConfig = old != nullptr;
    savedConfig = hadConfig ? old : "";
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);

    // Every resource source of the application, in the order the build compiles them.
    std::vector<std::string> sources;
    for (const auto& entry : fs::directory_iterator(fs::path(SKELVAR_SOURCE_DIR) / "resources")) {
      if (entry.path().extension() == ".skr") sources.push_back("resources/" + entry.path().filename().string());
    }
    // Sorted because directory_iterator gives no defined order.
    std::sort(sources.begin(), sources.end());
    ResFileRefNum ref = -1;
    ASSERT_TRUE(testresources::CompileAndOpen("defaults", sources, "", resDir, ref));
    // AppBlock reads the defaults from this file, and the store's blocks are compared against it.
    gAppResFile = ref;
    prefs = std::make_unique<CQuibPrefsFile>();
    store = std::make_unique<CPrefsStoreServices>(*prefs);
    store->Install();
  }
  // The store is released before the prefs file it was built on.
  void TearDown() override {
    store.reset();
    prefs.reset();
    if (gAppResFile != -1) {
      CloseResFile(gAppResFile);
      gAppResFile = -1;
    }
    // Restores the caller's XDG_CONFIG_HOME, or removes it if it was unset.
    if (hadConfig) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root);
    if (!resDir.empty()) fs::remove_all(resDir);
  }

  // Makes the application file current so Get1Resource searches it alone, then restores the
  // previous file. A missing resource gives empty bytes.
  Bytes AppBlock(ResType type, SInt16 id) const {
    const SInt16 saved = CurResFile();
    UseResFile(gAppResFile);
    Handle h = Get1Resource(type, id);
    Bytes bytes;
    if (h != nullptr) {
      bytes = BytesOf(h);
      ReleaseResource(h);
    }
    UseResFile(saved);
    return bytes;
  }
  Bytes Block(ResType type, SInt16 id) { return StoreBlock(*store, type, id); }

  fs::path root;
  std::string resDir;
  std::string savedConfig;
  bool hadConfig = false;
  std::unique_ptr<CQuibPrefsFile> prefs;
  std::unique_ptr<CPrefsStoreServices> store;
};

TEST_F(DefaultBlocksTest, AFirstLaunchCopiesEveryDefaultAndVerifies) {
  for (const BlockKey& key : kDefaults) {
    ASSERT_TRUE(StoreHas(*store, key.type, key.id)) << key.id;
    EXPECT_EQ(Block(key.type, key.id), AppBlock(key.type, key.id)) << key.id;
  }
  EXPECT_TRUE(prefs->VerifyPrefsFile());
}

TEST_F(DefaultBlocksTest, TheFilterManagerLoadsTheFiltersAndStoresThemUnchanged) {
  const Bytes stored = Block('Filt', 128);
  TArrayEx<CFilter*> none{nullptr, false};
  CByteStream written;
  // Saving an empty filter list must reproduce the default block exactly: the default holds no
  // filters.
  ASSERT_TRUE(FilterSave(none, written));
  const UInt8* w = static_cast<const UInt8*>(written.GetData());
  EXPECT_EQ(stored, Bytes(w, w + written.GetLength()));
  {
    // The scope ends the manager, so its destructor runs before the block is read again.
    CFilterManager manager(nullptr);
    EXPECT_EQ(manager.GetCount(), 0);
  }
  // An unreadable block would have been set aside as 'Filt' 129.
  EXPECT_FALSE(StoreHas(*store, 'Filt', 129));
  EXPECT_EQ(Block('Filt', 128), stored);
}

TEST_F(DefaultBlocksTest, TheNameTableLoadsEmptyAndWritesTheSameBlocks) {
  // Snapshots are taken before the table exists. After its destruction each block must be
  // unchanged.
  const Bytes names = Block('Name', 129), addressGroups = Block('Grup', 128),
              protocolGroups = Block('Grup', 129);
  {
    CNameTable table(store.get());
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(table.GetAddressSubTable()->CountGroups(), 0u);
    EXPECT_EQ(table.GetProtocolSubTable()->CountGroups(), 0u);
  }
  EXPECT_EQ(Block('Name', 129), names);
  EXPECT_EQ(Block('Grup', 128), addressGroups);
  EXPECT_EQ(Block('Grup', 129), protocolGroups);
}

TEST_F(DefaultBlocksTest, TheActionListIsTheDefaultActionsInStoredForm) {
  const Bytes stored = Block('Act ', 128);
  {
    CNotificationSetup setup(store.get(), nullptr);
    ASSERT_EQ(setup.GetActionCount(), 1);
    SActionRecord record;
    ASSERT_TRUE(setup.GetActionRecord(0, record));
    ASSERT_NE(record.fAction, nullptr);
    EXPECT_EQ(record.fAction->GetType(), UInt32(kActionType_Log));
    EXPECT_EQ(record.fAction->GetName(), "Message Log");
    // One enabled byte per severity level; all four levels are on.
    EXPECT_EQ(Bytes(record.fEnabled, record.fEnabled + kSeverityLevels), (Bytes{1, 1, 1, 1}));
  }
  EXPECT_EQ(Block('Act ', 128), stored);

  // Without a stored list the setup builds its defaults in code; they save as the same bytes.
  MemoryNotifyStore memory;
  { CNotificationSetup setup(&memory, nullptr); }
  // The setup stored its code-built defaults in memory, and they must equal the compiled block
  // byte for byte.
  const auto built = memory.blocks.find({'Act ', 128});
  ASSERT_NE(built, memory.blocks.end());
  EXPECT_EQ(built->second, stored);
}

// A first launch has no packet to send: the adapter reads a packet length of 0, for
// which the send commands stay disabled, and nothing goes on the wire.
TEST_F(DefaultBlocksTest, TheDefaultSendPacketIsNoPacket) {
  const Bytes stored = Block('Pckt', 130);
  // The default packet block is 17 bytes, all of them zero.
  ASSERT_EQ(stored.size(), 1u + 16);
  EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](UInt8 b) { return b == 0; }));
  {
    Adapter adapter;
    adapter.FinishCreate();
    // The adapter read the default block, and its send size is 0.
    EXPECT_EQ(adapter.GetSendPacketSize(), 0);
  }
  // Nothing was written back.
  EXPECT_EQ(Block('Pckt', 130), stored);
}

// A standard 'vers' record has four version bytes, two more bytes, a Pascal short version string
// at offset 6, then a Pascal long string.
TEST_F(DefaultBlocksTest, TheVersionRecordSaysOnePointZero) {
  const Bytes vers = Block('vers', 1);
  ASSERT_GE(vers.size(), 7u);
  EXPECT_EQ(vers[0], 0x01);  // major, BCD
  EXPECT_EQ(vers[1], 0x00);  // minor and bug-fix, BCD
  EXPECT_EQ(vers[2], 0x80);  // final
  EXPECT_EQ(vers[3], 0x00);  // pre-release
  // For "1.0.0" the length byte is 5, the text fills bytes 7 to 11, and the long string's length
  // byte sits at 12.
  const size_t shortLength = vers[6];
  ASSERT_GE(vers.size(), 7 + shortLength + 1);
  EXPECT_EQ(std::string(vers.begin() + 7, vers.begin() + 7 + long(shortLength)), "1.0.0");
  const size_t longAt = 7 + shortLength;
  // The record must end exactly where the long string ends: 13 plus its length byte.
  ASSERT_EQ(vers.size(), longAt + 1 + vers[longAt]) << "nothing after the long version";
  const std::string longVersion(vers.begin() + long(longAt) + 1, vers.end());
  EXPECT_NE(longVersion.find("1.0.0"), std::string::npos) << longVersion;
}

}  // namespace
