// The preferences store over a scratch preferences folder: the key table's format and
// hashing, typed values, change broadcasts, the application's default blocks and the
// shared named preferences.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/AppSupport.h"
#include "app/CPrefsFile.h"
#include "app/CPrefsStoreServices.h"
#include "app/CQuibPrefsFile.h"
#include "app/UPrefsFile.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LListener.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"
#include "stats/CSummaryStats.h"
#include "tests/support/AsAnotherUser.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

using PStr = appsupport::PString;

// Copies the bytes into a new handle of exactly their size. An empty vector gives a handle of size
// zero, and the copy is skipped, so no zero-length memcpy is attempted.
Handle HandleOf(const std::vector<UInt8>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// Takes the handle's current size as the length, so a zero-size handle gives an empty vector;
// tests compare these vectors directly with the blocks they expect.
std::vector<UInt8> BytesOf(Handle h) {
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  return std::vector<UInt8>(p, p + GetHandleSize(h));
}

// One record of the key table.
void Record(std::vector<UInt8>& table, const std::string& key, const std::vector<UInt8>& value) {
  // Each record is the key's bytes, a NUL, the value size in four bytes, then the value. For
  // example, key "k" with the single byte 7 gives 'k', 0, 0, 0, 0, 1, 7.
  table.insert(table.end(), key.begin(), key.end());
  table.push_back(0);
  const UInt32 n = UInt32(value.size());
  // Shifting by 24, 16, 8 and 0 writes the most significant byte first, so a size of 258 becomes
  // 0, 0, 1, 2.
  for (int shift : {24, 16, 8, 0}) table.push_back(UInt8(n >> shift));
  table.insert(table.end(), value.begin(), value.end());
}

// Records the key sent with each preference-changed message, in the order they arrive; tests
// compare this log with the keys they stored.
class KeyLog : public LListener {
 public:
  std::vector<std::string> keys;
  void ListenToMessage(MessageT message, void* param) override {
    // Other messages are ignored, and the parameter of a changed message is read as a
    // NUL-terminated key.
    if (message == CPrefsFile::msg_PrefChanged) keys.emplace_back(static_cast<const char*>(param));
  }
};

// Each test gets a fresh scratch folder as XDG_CONFIG_HOME, so stores read and write there;
// TearDown puts the earlier value back.
class PrefsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = TestScratchFolder("prefs");
    fs::remove_all(root);
    fs::create_directories(root);
    // Whether the variable was set at all is kept apart from its text, so TearDown can unset it
    // instead of setting it to an empty string.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    savedConfig = old != nullptr ? old : "";
    hadConfig = old != nullptr;
    ::setenv("XDG_CONFIG_HOME", root.c_str(), 1);
  }
  void TearDown() override {
    // Subclass tests open an application resource file into the global. Closing it and marking it
    // -1 here keeps a stale reference out of the next test.
    if (gAppResFile != -1) {
      CloseResFile(gAppResFile);
      gAppResFile = -1;
    }
    if (hadConfig) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root);
  }

  // A store over "Test.prefs" in the scratch preferences folder.
  struct TestStore : CPrefsFile {
    // Each TestStore opens Test.prefs, or starts it if missing, and becomes the current store, as
    // the later test of GetPrefsFile shows.
    TestStore() { InitPrefsFile(PStr("Test.prefs"), 'zkSV', 'pref'); }
  };
  fs::path StorePath() const { return root / "Test.prefs"; }

  // Writes blocks straight into a resource file (created when missing).
  static void PutBlocks(const fs::path& path, const std::vector<std::pair<std::pair<ResType, SInt16>, std::vector<UInt8>>>& blocks) {
    // A block with the same type and id is removed before the new one is added, so each block
    // appears once. UpdateResFile commits the changes before the file is closed.
    if (!fs::exists(path)) CreateResFile(path.c_str());
    const SInt16 ref = OpenResFile(path.c_str(), fsRdWrPerm);
    ASSERT_NE(ref, -1) << path;
    for (const auto& [key, bytes] : blocks) {
      // Get1Resource searches only the file just opened, so a block of the same type in another
      // open file is not removed by mistake.
      if (Handle old = Get1Resource(key.first, key.second)) {
        RemoveResource(old);
        DisposeHandle(old);
      }
      AddResource(HandleOf(bytes), key.first, key.second, PStr(""));
    }
    UpdateResFile(ref);
    CloseResFile(ref);
  }
  // Returns an empty vector when the file cannot be opened, when the block is missing and when the
  // block is empty. Tests that must tell these apart also call HasBlock.
  static std::vector<UInt8> GetBlock(const fs::path& path, ResType type, SInt16 id) {
    const SInt16 ref = OpenResFile(path.c_str(), fsRdPerm);
    if (ref == -1) return {};
    std::vector<UInt8> bytes;
    if (Handle h = Get1Resource(type, id)) bytes = BytesOf(h);
    CloseResFile(ref);
    return bytes;
  }
  // Reports only whether the block exists, so an empty block still counts.
  static bool HasBlock(const fs::path& path, ResType type, SInt16 id) {
    const SInt16 ref = OpenResFile(path.c_str(), fsRdPerm);
    if (ref == -1) return false;
    const bool has = Get1Resource(type, id) != nullptr;
    CloseResFile(ref);
    return has;
  }

  fs::path root;
  std::string savedConfig;
  bool hadConfig = false;
};

// The expected values match a hash that shifts in one byte per character: "abc" gives 0x616263 =
// 6382179, which leaves 4 modulo 29. "abcd" gives 0x61626364 = 1633837924, which leaves 22.
TEST_F(PrefsFileTest, KeysHashIntoTwentyNineBucketsWithSignedBytes) {
  EXPECT_EQ(CPrefItem::CalculateHash("abc") % 29, 4u);
  EXPECT_EQ(CPrefItem::CalculateHash("abcd") % 29, 22u);
  // A byte of 0x80 or more sets every bit above it within its group.
  EXPECT_EQ(CPrefItem::CalculateHash("\x80"), 0xFFFFFF80u);
  // The 0x61 shifted left is 0x6100, and all its bits already lie inside 0xFFFFFF80. The result
  // therefore equals the hash of "\x80" alone: a high byte hides every earlier byte.
  EXPECT_EQ(CPrefItem::CalculateHash("a\x80"), UInt32(0x61u << 8 | 0xFFFFFF80u));
}

// The first store finds no file, so the lookup fails and leaves the caller's 7. The table reaches
// the file only when the store is destroyed at the closing brace.
TEST_F(PrefsFileTest, ANewStoreIsEmptyAndWritesItsTableWhenItGoes) {
  {
    TestStore store;
    EXPECT_EQ(CPrefsFile::GetPrefsFile(), &store);
    long value = 7;
    EXPECT_FALSE(store.GetValueByKey("speed", value));
    EXPECT_EQ(value, 7);
    // A long of -2 is stored as the four bytes FF FF FF FE, the record built at 332.
    store.SetValueByKey("speed", long(-2));
  }
  // Once the only store is destroyed, no store is current.
  EXPECT_EQ(CPrefsFile::GetPrefsFile(), nullptr);
  std::vector<UInt8> expected;
  Record(expected, "speed", {0xFF, 0xFF, 0xFF, 0xFE});
  EXPECT_EQ(GetBlock(StorePath(), 'pref', 3697), expected);

  // A second store over the same file reads the saved table back, which proves the round trip.
  TestStore again;
  long value = 0;
  EXPECT_TRUE(again.GetValueByKey("speed", value));
  EXPECT_EQ(value, -2);
}

// Each value is stored at its type's own size, most significant byte first. A read succeeds only
// when the stored size matches the type asked for.
TEST_F(PrefsFileTest, TypedValuesAreBigEndianAndSizeChecked) {
  TestStore store;
  store.SetValueByKey("u16", (unsigned short)0xBEEF);
  store.SetValueByKey("s8", (signed char)-3);
  store.SetValueByKey("flag", (unsigned char)2);
  // A zero-size value stored with a null pointer reads back as size 0 with a null data pointer. A
  // one-byte read of it fails at 373.
  store.SetValueByKey("empty", 0, nullptr);

  unsigned long size = 0;
  const unsigned char* bytes = nullptr;
  ASSERT_TRUE(store.GetValueByKey("u16", size, bytes));
  ASSERT_EQ(size, 2u);
  EXPECT_EQ(bytes[0], 0xBE);
  EXPECT_EQ(bytes[1], 0xEF);

  signed char s8 = 0;
  EXPECT_TRUE(store.GetValueByKey("s8", s8));
  EXPECT_EQ(s8, -3);
  bool flag = false;
  // The byte 2 reads as true, because any non-zero byte counts.
  EXPECT_TRUE(store.GetValueByKey("flag", flag)) << "any non-zero byte reads as true";
  EXPECT_TRUE(flag);

  long wrong = 99;
  // The two-byte value does not fit a long, so the read fails and leaves 99 in place.
  EXPECT_FALSE(store.GetValueByKey("u16", wrong)) << "a two-byte value is not a long";
  EXPECT_EQ(wrong, 99);
  bool wrongBool = false;
  EXPECT_FALSE(store.GetValueByKey("u16", wrongBool));

  // data starts as a non-null pointer, so the later null check proves the read set it.
  const void* data = &size;
  EXPECT_TRUE(store.GetValueByKey("empty", size, data));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(data, nullptr);
  unsigned char byte = 5;
  EXPECT_FALSE(store.GetValueByKey("empty", byte));

  EXPECT_FALSE(store.GetValueByKey("FLAG", flag)) << "keys are case-sensitive";
}

// Setting a key broadcasts every time, even when the value is unchanged: three sets give three
// messages. The key still keeps a single table entry, at index 0.
TEST_F(PrefsFileTest, EveryStoreIsBroadcastAndReplacesTheValue) {
  TestStore store;
  KeyLog log;
  store.AddListener(&log);
  store.SetValueByKey("k", long(1));
  store.SetValueByKey("k", long(1));
  store.SetValueByKey("k", long(2));
  EXPECT_EQ(log.keys, (std::vector<std::string>{"k", "k", "k"}));
  long value = 0;
  EXPECT_TRUE(store.GetValueByKey("k", value));
  EXPECT_EQ(value, 2);
  EXPECT_EQ(store.KeyToIndex("k"), 0);
  // An absent key gives index -1.
  EXPECT_EQ(store.KeyToIndex("other"), -1);
}

// When a key has two records, reads use the later one. Saving rewrites only that later record, so
// the earlier record (1) stays, followed by the new value 3.
TEST_F(PrefsFileTest, ATableWithARepeatedKeyUsesTheLaterRecordAndKeepsBoth) {
  std::vector<UInt8> table;
  Record(table, "dup", {1});
  Record(table, "dup", {2});
  PutBlocks(StorePath(), {{{'pref', 3697}, table}});
  {
    TestStore store;
    unsigned char value = 0;
    EXPECT_TRUE(store.GetValueByKey("dup", value));
    EXPECT_EQ(value, 2);
    store.SetValueByKey("dup", (unsigned char)3);
  }
  std::vector<UInt8> expected;
  Record(expected, "dup", {1});
  Record(expected, "dup", {3});
  EXPECT_EQ(GetBlock(StorePath(), 'pref', 3697), expected);
}

// Each case appends a damaged record after a good one. The good record must still load, and the
// damaged key "b" must not be entered.
TEST_F(PrefsFileTest, ATableCutShortKeepsTheRecordsBeforeTheCut) {
  struct Case {
    const char* name;
    std::vector<UInt8> tail;
  } cases[] = {
      {"key without its NUL", {'b', 'a', 'd'}},
      {"size cut short", {'b', 0, 0, 0}},
      {"fewer bytes than the size", {'b', 0, 0, 0, 0, 9, 1, 2}},
      {"huge size", {'b', 0, 0xFF, 0xFF, 0xFF, 0xFF, 1}},
  };
  // The tails cover a key with no NUL, a size with only three of its four bytes, a size of 9
  // followed by only two bytes, and a size of 0xFFFFFFFF followed by one byte.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed first so that PutBlocks starts a new file instead of adding to the
    // previous case's file.
    fs::remove(StorePath());
    std::vector<UInt8> table;
    Record(table, "good", {7});
    table.insert(table.end(), c.tail.begin(), c.tail.end());
    PutBlocks(StorePath(), {{{'pref', 3697}, table}});
    TestStore store;
    unsigned char value = 0;
    EXPECT_TRUE(store.GetValueByKey("good", value));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(store.KeyToIndex("b"), -1);
  }
}

// WritePreferences copies the block into the file, and the caller keeps and disposes its own
// handle. ReadPreferences returns a new handle, which the test disposes.
TEST_F(PrefsFileTest, BlocksGoStraightToTheFileAndAMissingOneIsResNotFound) {
  TestStore store;
  Handle block = HandleOf({1, 2, 3});
  EXPECT_EQ(store.WritePreferences('Snap', 5, block), noErr);
  EXPECT_EQ(BytesOf(block), (std::vector<UInt8>{1, 2, 3})) << "the caller keeps its handle";
  DisposeHandle(block);
  EXPECT_EQ(GetBlock(StorePath(), 'Snap', 5), (std::vector<UInt8>{1, 2, 3}));

  Handle read = nullptr;
  EXPECT_EQ(store.ReadPreferences('Snap', 5, &read), noErr);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(BytesOf(read), (std::vector<UInt8>{1, 2, 3}));
  DisposeHandle(read);

  // A missing block is reported by throwing LException with resNotFound, not by a return code.
  try {
    store.ReadPreferences('Snap', 6, &read);
    FAIL() << "a missing block must throw";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), resNotFound);
  }
}

// A block is changed in place with one write of the file (never removed first, which would
// leave a file without it for a moment), and a block that already holds the bytes is not
// written at all. While writes are held, blocks and the key table wait in the open file
// (and are read from there) until one write at the end.
TEST_F(PrefsFileTest, EachChangeIsOneWriteNoneWhenNothingChangesAndHeldWritesAreOne) {
  // Counts the file writes made by the store during each step.
  int writes = 0;
  // The hook counts one write for each HalfWritten stage. It stays installed until it is cleared
  // at the end of this test.
  ResourcesTesting::SetWriteHook([&](ResourcesTesting::WriteStage stage, const char*) {
    writes += stage == ResourcesTesting::WriteStage::HalfWritten ? 1 : 0;
  });
  auto write = [](CPrefsFile& store, SInt16 id, const std::vector<UInt8>& bytes) {
    Handle h = HandleOf(bytes);
    store.WritePreferences('Snap', id, h);
    DisposeHandle(h);
  };
  {
    TestStore store;
    writes = 0;
    struct Step {
      std::vector<UInt8> bytes;
      int writes;
    };
    // The expected writes per step: the first bytes cost 1, identical bytes 0, new bytes 1, an
    // empty block 1 and the same empty block 0. The empty block still exists, as the HasBlock
    // check shows.
    for (const Step& step : {Step{{1, 2, 3}, 1}, Step{{1, 2, 3}, 0}, Step{{4, 5}, 1}, Step{{}, 1}, Step{{}, 0}}) {
      writes = 0;
      write(store, 5, step.bytes);
      EXPECT_EQ(writes, step.writes) << step.bytes.size();
      EXPECT_EQ(GetBlock(StorePath(), 'Snap', 5), step.bytes);
      EXPECT_TRUE(HasBlock(StorePath(), 'Snap', 5));
    }
    writes = 0;
    // The second remove finds no block and writes nothing, so the pair costs one write.
    store.RemovePreferences('Snap', 5);
    store.RemovePreferences('Snap', 5);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(HasBlock(StorePath(), 'Snap', 5));

    // The file is looked at byte by byte while writes are held: opening it as a resource
    // file would share the store's open one.
    auto fileBytes = [&] {
      std::ifstream in(StorePath(), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // These bytes are read before the hold, so the test can prove that held changes leave the file
    // untouched.
    const std::string unheld = fileBytes();
    // Holding twice needs two releases; the first release returns noErr but the writes stay held.
    store.HoldWrites();
    store.HoldWrites();
    writes = 0;
    write(store, 6, {6});
    write(store, 7, {7});
    write(store, 6, {8});
    store.SetValueByKey("held", 1L);
    Handle read = nullptr;
    // The read sees {8}, the later of the two held writes to id 6, although the file has not been
    // written yet.
    store.ReadPreferences('Snap', 6, &read);
    EXPECT_EQ(BytesOf(read), std::vector<UInt8>{8});
    DisposeHandle(read);
    EXPECT_EQ(store.ReleaseWrites(), noErr);
    EXPECT_EQ(writes, 0) << "still held once";
    EXPECT_EQ(fileBytes(), unheld);
    // The key table is saved while writes are held, so it waits for the release along with the
    // blocks.
    store.SavePrefItems();
    EXPECT_EQ(store.ReleaseWrites(), noErr);
    // The last release writes the three held block changes and the table together, in one write.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(GetBlock(StorePath(), 'Snap', 6), std::vector<UInt8>{8});
    EXPECT_EQ(GetBlock(StorePath(), 'Snap', 7), std::vector<UInt8>{7});
    // A hold is left open with a change pending. Resetting the count afterwards means only the
    // write made at destruction is counted.
    store.HoldWrites();
    write(store, 7, {9});
    writes = 0;
  }
  EXPECT_EQ(writes, 1) << "the store writes what it still holds as it goes, once";
  EXPECT_EQ(GetBlock(StorePath(), 'Snap', 7), std::vector<UInt8>{9});
  {
    // The count is reset after construction, so only the work done at destruction is counted.
    TestStore unchanged;
    writes = 0;
  }
  EXPECT_EQ(writes, 0) << "a store that changed nothing writes nothing";
  // The hook's lambda captures the local counter, so it is cleared here and later tests cannot
  // reach the finished frame.
  ResourcesTesting::SetWriteHook(nullptr);
}

// Run as root over another user's preferences (sudo -E), the store leaves the file that
// user's, with its permissions.
TEST_F(PrefsFileTest, ARunAsRootLeavesTheFileItsOwners) {
  // Skipped unless the effective user ID is 0.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
  { TestStore store; store.SetValueByKey("k", 1L); }
  // The file is handed to user and group 65534 with mode 0600. The root store that follows must
  // keep both the owner and the mode while it changes the table and adds a block.
  ASSERT_EQ(::chown(StorePath().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(StorePath().c_str(), 0600), 0);
  {
    TestStore store;
    store.SetValueByKey("k", 2L);
    Handle h = HandleOf({1});
    store.WritePreferences('Snap', 1, h);
    DisposeHandle(h);
  }
  struct stat info{};
  ASSERT_EQ(::stat(StorePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  // Masking with 07777 keeps the permission bits, together with the setuid, setgid and sticky
  // bits, and drops the file type.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  TestStore store;
  long value = 0;
  EXPECT_TRUE(store.GetValueByKey("k", value));
  EXPECT_EQ(value, 2);
}

// The alert of a preferences file that cannot be used names its path as every name is
// shown: a tab in a folder's name escaped, not a gap, and a byte that is not UTF-8 too.
TEST_F(PrefsFileTest, AFileProblemNamesThePathAsNamesAreShown) {
  // The folder name holds a tab and the byte 0xE9, which is not valid UTF-8 on its own. The
  // message is expected to show them as \x09 and \xE9.
  const fs::path folder = root / "conf\tcaf\xE9";
  fs::create_directories(folder);
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  TestStore store;
  store.SetValueByKey("k", 1L);
  // The folder is removed once the store is built, so the next read cannot reach the file.
  fs::remove_all(folder);
  Handle h = nullptr;
  EXPECT_THROW(store.ReadPreferences('Snap', 1, &h), LException);
  const std::string problem = store.TakeFileProblem();
  EXPECT_NE(problem.find("The preferences file \u201C" + (root / "conf\\x09caf\\xE9").string() +
                         "/Test.prefs\u201D cannot be read"),
            std::string::npos)
      << problem;
  EXPECT_TRUE(IsValidUTF8(problem)) << problem;
}

// A preferences file left by another user (a run as root): one this user may read is
// used, and the user is told once that changes will not be kept; one this user may not
// read is set aside as unreadable (not as damaged) and the defaults are used.
TEST_F(PrefsFileTest, AnotherUsersFileIsReadWhereItMayBeAndToldOnce) {
  // Needs root, both to switch the child to another user and to give the file to root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // The store looks beside the application first, so the other user must reach it too.
  if (testsupport::RanFromAReachableCopy()) return;
  ASSERT_TRUE(testsupport::AnotherUserReaches({root}));
  // The folder belongs to the other user, so the child can create its new file there.
  ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
  // Two passes: with 0644 the other user may read root's file, and with 0600 they may not.
  for (const mode_t mode : {mode_t(0644), mode_t(0600)}) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    {
      TestStore store;
      store.SetValueByKey("k", 7L);
    }
    // Writing the value 7 first and then giving the file to root leaves a file the child can
    // change in neither pass.
    ASSERT_EQ(::chown(StorePath().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(StorePath().c_str(), mode), 0);
    const std::vector<UInt8> before = GetBlock(StorePath(), 'pref', 3697);
    // The group is changed before the user, because after setuid drops root the process can no
    // longer change its group. Failing either exits with 100.
    const pid_t child = forked::Fork([&]() -> int {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 100;
      int failed = 0;
      {
        TestStore store;
        long value = 0;
        const bool found = store.GetValueByKey("k", value);
        const std::string problem = store.TakeFileProblem();
        // The problem text must not carry exception details such as "Throw" or "function=".
        const bool plain = problem.find("Throw") == std::string::npos && problem.find("function=") == std::string::npos;
        if (mode == 0644) {
          // Failure bits: 1 for the value, 2 for the message, 4 for the damaged copy, 8 for a
          // message that is not plain, and 16 for a problem reported twice.
          failed |= (!found || value != 7) ? 1 : 0;
          failed |= problem.find("cannot be changed (permission denied)") == std::string::npos ? 2 : 0;
          failed |= !store.DamagedFileCopy().empty() ? 4 : 0;
        } else {
          failed |= found ? 1 : 0;
          failed |= !store.DamagedFileWasUnreadable() || store.DamagedFileCopy().empty() ? 4 : 0;
          failed |= !problem.empty() ? 2 : 0;  // the new file works
        }
        failed |= plain ? 0 : 8;
        // Changes are tried after the problem has been reported. A write may throw, and that is
        // ignored here, but no second problem may be queued.
        store.SetValueByKey("k", 8L);
        Handle h = HandleOf({1});
        try {
          store.WritePreferences('Snap', 1, h);
        } catch (...) {
        }
        DisposeHandle(h);
        failed |= store.TakeFileProblem().empty() ? 0 : 16;  // told once
      }
      return failed;
    });
    ASSERT_GE(child, 0);
    const std::optional<int> status = forked::Wait(child);
    ASSERT_TRUE(status) << "the child did not end";
    EXPECT_EQ(*status, 0) << "the child's checks (" << forked::kThrew << ": it threw)";
    // With 0644 the child could not write, so the table must match the bytes taken before. With
    // 0600 the old file is moved to ".damaged", and the new file belongs to user 65534.
    if (mode == 0644) {
      EXPECT_EQ(GetBlock(StorePath(), 'pref', 3697), before) << "left as it was";
    } else {
      ASSERT_TRUE(fs::exists(StorePath().string() + ".damaged"));
      struct stat info{};
      ASSERT_EQ(::stat(StorePath().c_str(), &info), 0);
      EXPECT_EQ(info.st_uid, 65534u) << "a new file of the user's";
      fs::remove(StorePath().string() + ".damaged");
    }
    // The file is removed so the next pass starts from no file.
    fs::remove(StorePath());
  }
}

// A preferences file this user may read but not change still gives its stored
// statistics snapshots: listing the stored blocks only reads.
TEST_F(PrefsFileTest, AFileThatMayOnlyBeReadStillLoadsItsSnapshots) {
  // The store looks beside the application first, so the other user must reach it too.
  if (testsupport::RanFromAReachableCopy()) return;
  {
    // Two snapshots are saved, with 5 and 9 total packets, through the store-backed services.
    TestStore store;
    CPrefsStoreServices services(store);
    CSummaryStats summary;
    for (const UInt64 packets : {UInt64(5), UInt64(9)}) {
      summary.SetTotalPackets(packets);
      summary.TakeSnapshot();
    }
    ASSERT_TRUE(summary.SaveSnapshots(&services));
  }
  // The file becomes read-only, so loading can succeed only if listing the blocks never opens the
  // file for writing.
  ASSERT_EQ(::chmod(StorePath().c_str(), 0444), 0);
  // Under root the file is read by another user, in a folder of hers.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
  }
  // Failure bits: 1 the blocks were not listed, 2 the snapshots were not loaded, 4 they
  // hold other figures.
  ASSERT_TRUE(testsupport::AnotherUserReaches({root}));
  // The lambda runs as the other user and returns failure bits, which must all be clear.
  const int failed = testsupport::AsAnotherUser([] {
    TestStore store;
    CPrefsStoreServices services(store);
    // The two saved snapshots are expected under ids 1 and 2.
    int bits = services.GetPreferenceIDs(kSnapshotResType) == std::vector<SInt16>{1, 2} ? 0 : 1;
    CSummaryStats loaded;
    loaded.LoadSnapshots(&services);
    // The current snapshot comes first.
    CSummarySnapshot* first = nullptr;
    CSummarySnapshot* second = nullptr;
    // Three snapshots are expected: the current one and the two loaded. The loaded totals must add
    // to 5 + 9 = 14.
    if (loaded.CountSnapshots() != 3 || !loaded.GetNthSnapshot(1, first) || !loaded.GetNthSnapshot(2, second)) {
      return bits | 2;
    }
    return bits | (first->GetTotalPackets() + second->GetTotalPackets() == 14 ? 0 : 4);
  });
  EXPECT_EQ(failed, 0);
}

// The store made last is current. Destroying an older store leaves it current, and destroying it
// too leaves no current store.
TEST_F(PrefsFileTest, TheLastStoreMadeIsCurrentUntilItGoes) {
  auto first = std::make_unique<TestStore>();
  auto second = std::make_unique<TestStore>();
  EXPECT_EQ(CPrefsFile::GetPrefsFile(), second.get());
  first.reset();
  EXPECT_EQ(CPrefsFile::GetPrefsFile(), second.get());
  second.reset();
  EXPECT_EQ(CPrefsFile::GetPrefsFile(), nullptr);
}

// Builds App.rsrc with eight blocks, each holding distinct bytes, and opens it as the global
// application resource file. The base TearDown closes it.
class QuibPrefsFileTest : public PrefsFileTest {
 protected:
  void SetUp() override {
    PrefsFileTest::SetUp();
    appRes = root / "App.rsrc";
    PutBlocks(appRes, {{{'Pckt', 130}, {0xAA}}, {{'Filt', 128}, {1}}, {{'Name', 129}, {2}},
                       {{'Name', 128}, {3}}, {{'Grup', 129}, {4}}, {{'Grup', 128}, {5}},
                       {{'Act ', 128}, {6}}, {{'vers', 1}, {7}}});
    gAppResFile = OpenResFile(appRes.c_str(), fsRdPerm);
    ASSERT_NE(gAppResFile, -1);
  }
  // The preferences file is named by kBundleIdentifier inside the scratch folder.
  fs::path PrefsPath() const { return root / CQuibPrefsFile::kBundleIdentifier; }
  fs::path appRes;
};

// On a first launch, all eight blocks of the application are copied into the new preferences file.
TEST_F(QuibPrefsFileTest, AFirstLaunchGetsEveryDefault) {
  { CQuibPrefsFile prefs; }
  const std::pair<ResType, SInt16> all[] = {{'Pckt', 130}, {'Filt', 128}, {'Name', 129}, {'Name', 128},
                                            {'Grup', 129}, {'Grup', 128}, {'Act ', 128}, {'vers', 1}};
  for (const auto& [type, id] : all) EXPECT_TRUE(HasBlock(PrefsPath(), type, id)) << id;
  EXPECT_EQ(GetBlock(PrefsPath(), 'Pckt', 130), (std::vector<UInt8>{0xAA}));
}

// The user's changed blocks and keys must stay. The removed 'Act ' 128 block must come back with
// the application's byte 6.
TEST_F(QuibPrefsFileTest, AMissingDefaultIsAddedWithoutReplacingTheUsersBlocks) {
  {
    CQuibPrefsFile prefs;
    prefs.SetValueByKey("kept", long(11));
  }
  // The user has changed filters and names, and the send packet block went missing.
  PutBlocks(PrefsPath(), {{{'Filt', 128}, {0x11, 0x11}}, {{'Name', 129}, {0x22}}});
  {
    // The block is removed straight from the file, standing for a user file that has lost it.
    const SInt16 ref = OpenResFile(PrefsPath().c_str(), fsRdWrPerm);
    Handle gone = Get1Resource('Act ', 128);
    ASSERT_NE(gone, nullptr);
    RemoveResource(gone);
    DisposeHandle(gone);
    UpdateResFile(ref);
    CloseResFile(ref);
  }
  {
    CQuibPrefsFile prefs;
    long kept = 0;
    EXPECT_TRUE(prefs.GetValueByKey("kept", kept));
    EXPECT_EQ(kept, 11);
  }
  EXPECT_EQ(GetBlock(PrefsPath(), 'Act ', 128), (std::vector<UInt8>{6})) << "the missing default is back";
  EXPECT_EQ(GetBlock(PrefsPath(), 'Filt', 128), (std::vector<UInt8>{0x11, 0x11})) << "the user's filters stay";
  EXPECT_EQ(GetBlock(PrefsPath(), 'Name', 129), (std::vector<UInt8>{0x22})) << "the user's names stay";
}

// The application now has only 'Filt' 128 and 'vers' 1. The other defaults are skipped, and
// copying goes on past them.
TEST_F(QuibPrefsFileTest, ADefaultTheApplicationLacksIsSkipped) {
  CloseResFile(gAppResFile);
  fs::remove(appRes);
  PutBlocks(appRes, {{{'Filt', 128}, {1}}, {{'vers', 1}, {7}}});
  gAppResFile = OpenResFile(appRes.c_str(), fsRdPerm);
  { CQuibPrefsFile prefs; }
  EXPECT_TRUE(HasBlock(PrefsPath(), 'Filt', 128));
  EXPECT_TRUE(HasBlock(PrefsPath(), 'vers', 1)) << "copying goes on past a missing default";
  EXPECT_FALSE(HasBlock(PrefsPath(), 'Pckt', 130));
}

// With no store, the getters return their defaults and the show-select setter does nothing, but
// storing a send packet throws.
TEST_F(QuibPrefsFileTest, NamedPreferencesHaveTheirDefaultsWithoutAStore) {
  ASSERT_EQ(CPrefsFile::GetPrefsFile(), nullptr);
  EXPECT_TRUE(UPrefsFile::GetShowSelectInterfaceOnLaunch());
  EXPECT_FALSE(UPrefsFile::GetResumeAutoScroll(UPrefsFile::kWindowKey_PacketList));
  EXPECT_EQ(UPrefsFile::GetResumeAutoScrollSecondCount(UPrefsFile::kWindowKey_PacketList), -1);
  EXPECT_EQ(UPrefsFile::GetSendPacket(), nullptr);
  UPrefsFile::SetShowSelectInterfaceOnLaunch(false);  // nothing to store in
  EXPECT_THROW(UPrefsFile::SetSendPacket(nullptr, 4), std::exception);
}

TEST_F(QuibPrefsFileTest, NamedPreferencesRoundTrip) {
  CQuibPrefsFile prefs;
  KeyLog log;
  prefs.AddListener(&log);
  UPrefsFile::SetShowSelectInterfaceOnLaunch(false);
  EXPECT_FALSE(UPrefsFile::GetShowSelectInterfaceOnLaunch());
  EXPECT_EQ(log.keys, (std::vector<std::string>{"select-adapter-on-launch"}));

  // The key here is the one the window getter reads; any stored value other than 1 reads as off.
  prefs.SetValueByKey("packet list/resume auto-scroll", long(2));
  EXPECT_FALSE(UPrefsFile::GetResumeAutoScroll("packet list")) << "only 1 means on";
  UPrefsFile::SetResumeAutoScroll("packet list", true);
  EXPECT_TRUE(UPrefsFile::GetResumeAutoScroll("packet list"));
  UPrefsFile::SetResumeAutoScrollSecondCount("message log", 30);
  EXPECT_EQ(UPrefsFile::GetResumeAutoScrollSecondCount("message log"), 30);
  // A second count set for the message log does not change the packet list, which keeps -1.
  EXPECT_EQ(UPrefsFile::GetResumeAutoScrollSecondCount("packet list"), -1);

  const UInt8 frame[] = {1, 2, 3, 4, 5, 6};
  // The frame is stored, and it comes back in a new handle that the caller disposes.
  UPrefsFile::SetSendPacket(frame, sizeof frame);
  Handle packet = UPrefsFile::GetSendPacket();
  ASSERT_NE(packet, nullptr);
  EXPECT_EQ(BytesOf(packet), std::vector<UInt8>(frame, frame + sizeof frame));
  DisposeHandle(packet);
}

// A first start killed during any of its writes: the next start finds no half-built
// store (or a complete one), accepts it without an error, gets every default and leaves
// nothing beside the file.
TEST_F(QuibPrefsFileTest, AFirstStartKilledMidwayLeavesNothingTheNextStartRefuses) {
  const std::pair<ResType, SInt16> all[] = {{'Pckt', 130}, {'Filt', 128}, {'Name', 129}, {'Name', 128},
                                            {'Grup', 129}, {'Grup', 128}, {'Act ', 128}, {'vers', 1}};
  int killed = 0;
  // A child is killed at the 1st, 2nd, 3rd, 5th, 8th or 11th occurrence of the stage. A start with
  // fewer writes than that exits with 3.
  for (const int write : {1, 2, 3, 5, 8, 11}) {
    for (const auto stage : {ResourcesTesting::WriteStage::HalfWritten, ResourcesTesting::WriteStage::BeforeRename}) {
      const pid_t child = forked::Fork([&]() -> int {
        int seen = 0;
        ResourcesTesting::SetWriteHook([&](ResourcesTesting::WriteStage s, const char*) {
          // seen counts only the chosen stage, so the kill lands on its nth occurrence.
          if (s == stage && ++seen == write) ::raise(SIGKILL);
        });
        { CQuibPrefsFile prefs; }
        return 3;  // fewer writes than that
      });
      ASSERT_GE(child, 0);
      const std::optional<int> status = forked::Wait(child);
      ASSERT_TRUE(status) << "write " << write << ": the child did not end";
      ASSERT_NE(*status, forked::kThrew) << "write " << write << ": the child threw";
      // A status of 128 + SIGKILL counts as a kill; any other ending is a run that finished.
      killed += *status == 128 + SIGKILL ? 1 : 0;

      // Lines logged under the CPrefsFile category during the next start are captured, and the
      // appender is removed once they are read.
      auto* lines = new log4cpp::StringQueueAppender("prefs");
      log4cpp::Category& category = log4cpp::Category::getInstance("CPrefsFile");
      category.addAppender(lines);
      { CQuibPrefsFile prefs; }
      std::vector<std::string> errors;
      for (auto& queue = lines->getQueue(); !queue.empty(); queue.pop()) {
        if (queue.front().find("ERROR") != std::string::npos) errors.push_back(queue.front());
      }
      category.removeAppender(lines);
      // gtest builds the streamed message only when the check fails, so errors.front() is read
      // only when there is at least one error.
      EXPECT_TRUE(errors.empty()) << "write " << write << ": " << errors.front();
      for (const auto& [type, id] : all) EXPECT_TRUE(HasBlock(PrefsPath(), type, id)) << "write " << write;
      std::vector<std::string> left;
      // The folder is listed so that any temporary file left by the killed start would show up.
      for (const auto& item : fs::directory_iterator(root)) left.push_back(item.path().filename());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::string>{"App.rsrc", CQuibPrefsFile::kBundleIdentifier})) << "write " << write;
      fs::remove(PrefsPath());
    }
  }
  // Six write counts at two stages make 12 runs, and at least 8 of them must end in a kill.
  EXPECT_GE(killed, 8) << "most starts were cut short";
}

}  // namespace

TEST_F(PrefsFileTest, TemporaryFilesOfCutWritesAreRemovedAtTheNextStart) {
  // Those of ended writers go however new they are (the process ID 2147483646 is not
  // running); one of the older form once it is a minute old.
  const std::string ended = "2147483646";
  // This process's own ID stands for a writer that is still running.
  const std::string running = std::to_string(::getpid());
  const std::vector<std::string> stray = {".Test.prefs.a1B2c3", ".Test.prefs.XXXXXX", ".Test.prefs." + ended + "-Ab12Cd",
                                          ".Test.prefs." + ended + "-first0",
                                          "..Test.prefs." + ended + "-first0." + ended + "-x1Y2z3"};
  // A fresh one of the older form may belong to a write still running, and so may one of
  // a running process; the others are not of this file.
  const std::vector<std::string> kept = {".Test.prefs.fresh1", ".Other.prefs.a1B2c3", ".Test.prefs.a1B2c",
                                         "Test.prefs.a1B2c3", ".Test.prefs." + running + "-Ab12Cd",
                                         ".Other.prefs." + ended + "-Ab12Cd", ".Test.prefs." + ended + "-Ab12C"};
  // Five minutes is past the one-minute age at which old-form files are removed.
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const auto& names : {stray, kept}) {
    for (const std::string& name : names) {
      std::ofstream(root / name) << "x";
      // Names holding the ended ID keep their fresh time, to show they go however new they are.
      // Every other name except fresh1 is given the old time.
      if (name.find(ended) == std::string::npos && name != ".Test.prefs.fresh1") fs::last_write_time(root / name, old);
    }
  }
  { TestStore store; }
  // One store's start must remove each stray file and keep each of the others.
  for (const std::string& name : stray) EXPECT_FALSE(fs::exists(root / name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(root / name)) << name;
}
