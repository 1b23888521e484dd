// Recent files (alias records, menu, stream form) and recent text items.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/CRecentFileList.h"
#include "foundation/ByteStream.h"
#include "platform/ppgui/LMenu.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary root named from the process id, with empty folders a and b, and
// TearDown deletes the whole tree.
class RecentFileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("recent-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
  }
  void TearDown() override { fs::remove_all(root); }

  // Writes one byte first so the path exists when FSPathMakeFSSpec resolves it; if resolving fails
  // the test is marked failed but a zeroed spec is still returned.
  FSSpec File(const std::string& relative) {
    const fs::path path = root / relative;
    std::ofstream(path) << "x";
    FSSpec spec{};
    EXPECT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr), noErr);
    return spec;
  }
  // Entries are numbered from 1 to GetCount, and each name is a Str255 whose first byte holds its
  // length.
  static std::vector<std::string> Names(CRecentFileList& list) {
    std::vector<std::string> names;
    for (long n = 1; n <= list.GetCount(); ++n) {
      Str255 name;
      EXPECT_TRUE(list.GetNthName(n, name));
      names.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
    }
    return names;
  }
  fs::path root;
};

TEST_F(RecentFileListTest, NewestFirstWithoutDuplicatesWithinTheMaximum) {
  CRecentFileList list;
  LMenu menu(300, reinterpret_cast<const unsigned char*>("\x04Open"));
  list.SetRelatedMenu(&menu);
  list.SetMaxRecent(3);
  list.AddRecentFile(File("a/one"));
  list.AddRecentFile(File("a/two"));
  // Adding a/one again moves it to the front instead of adding a second entry, so the count stays
  // 2.
  list.AddRecentFile(File("a/one"));
  EXPECT_EQ(Names(list), (std::vector<std::string>{"one", "two"})) << "the same file is listed once, newest";
  list.AddRecentFile(File("b/one"));  // same name, other folder: another file
  list.AddRecentFile(File("a/three"));
  // Adding b/one and then a/three with a maximum of 3 drops the oldest entry, two, and gives
  // three, b/one, a/one.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"three", "one", "one"}));
  EXPECT_EQ(menu.CountItems(), 3);

  // Lowering the maximum trims both the stored entries and the related menu.
  list.SetMaxRecent(1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"three"}));
  EXPECT_EQ(menu.CountItems(), 1);

  FSSpec spec{};
  EXPECT_TRUE(list.GetNthFile(1, spec));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]), "three");
  // Index 2 is past the count and index 0 is below the first index, so both lookups fail.
  EXPECT_FALSE(list.GetNthFile(2, spec));
  EXPECT_FALSE(list.GetNthFile(0, spec));
}

TEST_F(RecentFileListTest, TheStreamFormRoundTripsAndADamagedStreamKeepsWhatWasRead) {
  CRecentFileList list;
  for (const char* name : {"a/w", "a/x", "a/y", "a/z"}) list.AddRecentFile(File(name));
  CByteStream stream;
  list.SaveToStream(stream);

  CRecentFileList loaded;
  // The saving list never called SetMaxRecent, yet the loaded maximum is 10 and not 2, so the
  // maximum stored in the stream replaces the local one.
  loaded.SetMaxRecent(2);
  stream.SetMarker(0, kMarkerFromStart);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.GetMaxRecent(), 10) << "the stored maximum is taken";
  EXPECT_EQ(Names(loaded), (std::vector<std::string>{"z", "y", "x", "w"}));

  // Cut inside the third entry; then a length that runs far past the end.
  for (UInt32 cut : {stream.GetLength() - 3, 0u}) {
    CByteStream damaged;
    // When cut is 0, the first eight bytes of the valid stream are kept before the oversized bytes
    // are appended.
    damaged.WriteBytes(stream.GetData(), cut == 0 ? 8 : cut);
    if (cut == 0) {
      const UInt8 huge[] = {0xFF, 0xFF, 0xFF, 0xF0, 1, 2};
      damaged.WriteBytes(huge, sizeof huge);
    }
    // Rewinds before loading, as at the earlier load.
    damaged.SetMarker(0, kMarkerFromStart);
    CRecentFileList partial;
    partial.LoadFromStream(damaged);
    EXPECT_LE(partial.GetCount(), 3);
  }
}

TEST(RecentItemsListTest, KeepsTheNewestWithoutDuplicates) {
  // The capacity is fixed at 3, and Get uses indices from 0.
  CRecentItemsList list(3);
  for (const char* text : {"a", "b", "c", "d"}) list.Add(text);
  auto items = [&list] {
    std::vector<std::string> out;
    char buffer[16];
    for (int i = 0; i < list.GetCount(); ++i) {
      EXPECT_TRUE(list.Get(i, buffer, sizeof buffer));
      out.emplace_back(buffer);
    }
    return out;
  };
  EXPECT_EQ(items(), (std::vector<std::string>{"d", "c", "b"}));
  list.Add("b");
  // Adding b again moves it to the front without a duplicate.
  EXPECT_EQ(items(), (std::vector<std::string>{"b", "d", "c"}));
  list.Remove(0);
  list.Add("e");
  EXPECT_EQ(items(), (std::vector<std::string>{"e", "d", "c"}));
  list.Add("");
  list.Add(nullptr);
  EXPECT_EQ(list.GetCount(), 3);

  list.Add("abcdef");
  char small[3];
  // A three-byte buffer gets two characters and a terminator: the text is truncated and the call
  // still succeeds.
  EXPECT_TRUE(list.Get(0, small, sizeof small));
  EXPECT_STREQ(small, "ab");
  EXPECT_FALSE(list.Get(3, small, sizeof small));
  EXPECT_FALSE(list.Get(-1, small, sizeof small));
  // Removing an index past the end changes nothing.
  list.Remove(7);
  EXPECT_EQ(list.GetCount(), 3);

  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  list.Add("again");
  EXPECT_EQ(list.GetCount(), 1);
  // Both calls fail with a null third argument, and the failed Load still empties the list, taking
  // the count from 1 to 0.
  EXPECT_FALSE(CPersistRecentItemsList::Save(list, "recent", nullptr));
  EXPECT_FALSE(CPersistRecentItemsList::Load(list, "recent", nullptr));
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
