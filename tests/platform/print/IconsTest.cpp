/*
 * Checks icon services against a 64 by 64 32-bit offscreen world. System icons come back as one
 * shared, counted reference, plotting puts ink only inside the target rectangle, and icons for
 * files follow whether the item is a folder, an application bundle or a document. SetUp makes the
 * world current and TearDown restores the saved port, so Plot's erase, drawing and pixel reads all
 * land in the world.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/hitoolbox/Icons.h"
#include "platform/quickdraw/QDOffscreen.h"
#include "tests/platform/print/PrintTestSupport.h"

namespace {

class IconsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before SetGWorld so TearDown can restore it before the world is freed, leaving no
    // current port that points into disposed memory.
    GetGWorld(&mSavedPort, &mSavedDevice);
    const Rect bounds{0, 0, 64, 64};
    ASSERT_EQ(NewGWorld(&mWorld, 32, &bounds, nullptr, nullptr, 0), noErr);
    SetGWorld(mWorld, nullptr);
  }
  void TearDown() override {
    SetGWorld(mSavedPort, mSavedDevice);
    DisposeGWorld(mWorld);
  }
  // Darkness of every pixel (0 white .. 765 black), row after row; erased first.
  std::vector<int> Plot(IconRef icon, const Rect& r, IconTransformType transform, IconAlignmentType align) {
    const Rect all{0, 0, 64, 64};
    EraseRect(&all);
    EXPECT_EQ(PlotIconRef(&r, align, transform, kIconServicesNormalUsageFlag, icon), noErr);
    std::vector<int> dark;
    for (int v = 0; v < 64; ++v) {
      for (int h = 0; h < 64; ++h) {
        RGBColor c;
        GetCPixel(SInt16(h), SInt16(v), &c);
        // Each channel's high byte runs 0..255, so white gives 765 - 765 = 0 and black gives 765;
        // a channel at 0x8000 contributes 128.
        dark.push_back(765 - (c.red >> 8) - (c.green >> 8) - (c.blue >> 8));
      }
    }
    return dark;
  }
  static int Sum(const std::vector<int>& d) {
    int s = 0;
    for (int x : d) s += x;
    return s;
  }
  // The rectangle is half-open, h in left..right-1 and v in top..bottom-1; the index v * 64 + h
  // matches Plot's row-by-row order.
  static bool InkOnlyWithin(const std::vector<int>& d, const Rect& r) {
    for (int v = 0; v < 64; ++v) {
      for (int h = 0; h < 64; ++h) {
        const bool inside = h >= r.left && h < r.right && v >= r.top && v < r.bottom;
        if (!inside && d[size_t(v * 64 + h)] != 0) return false;
      }
    }
    return true;
  }

  GWorldPtr mWorld = nullptr;
  CGrafPtr mSavedPort = nullptr;
  GDHandle mSavedDevice = nullptr;
};

TEST_F(IconsTest, SystemIconsAreSharedAndCounted) {
  IconRef lock = nullptr, again = nullptr;
  ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kLockedIcon, &lock), noErr);
  ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kLockedIcon, &again), noErr);
  // Asking for the same icon twice gives the same reference with an owner count of 2, released in
  // two steps.
  EXPECT_EQ(lock, again);
  UInt16 owners = 0;
  GetIconRefOwners(lock, &owners);
  EXPECT_EQ(owners, 2);
  EXPECT_EQ(ReleaseIconRef(lock), noErr);
  // One owner remains after the first release.
  EXPECT_TRUE(IsValidIconRef(lock));
  EXPECT_EQ(ReleaseIconRef(again), noErr);
  EXPECT_FALSE(IsValidIconRef(lock));
  // A reference released down to zero owners is refused by later calls, plotting included.
  EXPECT_EQ(ReleaseIconRef(lock), invalidIconRefErr);
  EXPECT_EQ(PlotIconRef(nullptr, 0, 0, 0, lock), paramErr);

  // Set to a non-null value so the check below shows that a failed lookup writes nullptr.
  IconRef none = reinterpret_cast<IconRef>(1);
  EXPECT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, FOUR_CHAR_CODE("zzzz"), &none), noSuchIconErr);
  EXPECT_EQ(none, nullptr);
  // An unknown creator with a known type fails as well.
  EXPECT_EQ(GetIconRef(kOnSystemDisk, FOUR_CHAR_CODE("zkSV"), kLockedIcon, &none), noSuchIconErr);
}

TEST_F(IconsTest, LockIconsDrawInTheirPlaceAndDiffer) {
  IconRef lock = nullptr, unlock = nullptr;
  ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kLockedIcon, &lock), noErr);
  ASSERT_EQ(GetIconRef(kOnSystemDisk, kSystemIconsCreator, kUnlockedIcon, &unlock), noErr);
  const Rect r{8, 8, 24, 24};
  const std::vector<int> locked = Plot(lock, r, kTransformNone, kAlignNone);
  const std::vector<int> unlocked = Plot(unlock, r, kTransformNone, kAlignNone);
  EXPECT_GT(Sum(locked), 0);
  EXPECT_TRUE(InkOnlyWithin(locked, r));
  EXPECT_TRUE(InkOnlyWithin(unlocked, r));
  // Locked and unlocked must differ pixel for pixel, not merely both draw.
  EXPECT_NE(locked, unlocked);
  // Disabled is lighter; a wide rectangle with centring gets a centred square.
  EXPECT_LT(Sum(Plot(lock, r, kTransformDisabled, kAlignNone)), Sum(locked));
  // Rect fields are top, left, bottom, right, so this is 16 tall and 64 wide; a centred 16 by 16
  // square sits at h (64 - 16) / 2 = 24 up to 40.
  const Rect wide{0, 0, 16, 64};
  EXPECT_TRUE(InkOnlyWithin(Plot(lock, wide, kTransformNone, kAlignAbsoluteCenter), Rect{0, 24, 16, 40}));
  ReleaseIconRef(lock);
  ReleaseIconRef(unlock);
}

TEST_F(IconsTest, FileIconsFollowTheKindOfItem) {
  printtest::TempFolder folder;
  std::filesystem::create_directories(folder.File("Tool.app"));
  // Writes one byte so the text file exists.
  std::ofstream(folder.File("notes.txt")) << "x";
  struct Case {
    std::string path;
    OSType type;
  } cases[] = {{folder.File(""), kGenericFolderIcon},
               {folder.File("Tool.app"), kGenericApplicationIcon},
               {folder.File("notes.txt"), kGenericDocumentIcon}};
  // Each file icon must be the very reference the system returns for its type; folder.File("")
  // names the temporary folder itself.
  for (const Case& c : cases) {
    FSSpec spec;
    // FSPathMakeFSSpec takes the path as bytes, hence the cast.
    ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(c.path.c_str()), &spec, nullptr), noErr) << c.path;
    IconRef fromFile = nullptr, expected = nullptr;
    ASSERT_EQ(GetIconRefFromFile(&spec, &fromFile, nullptr), noErr) << c.path;
    GetIconRef(kOnSystemDisk, kSystemIconsCreator, c.type, &expected);
    EXPECT_EQ(fromFile, expected) << c.path;
    ReleaseIconRef(fromFile);
    ReleaseIconRef(expected);
  }
  FSSpec gone;
  const std::string missing = folder.File("gone.txt");
  // The result of making this spec is ignored; what is checked is that the icon lookup reports
  // fnfErr.
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(missing.c_str()), &gone, nullptr);
  IconRef icon = nullptr;
  EXPECT_EQ(GetIconRefFromFile(&gone, &icon, nullptr), fnfErr);
}

}  // namespace
