// Pictures, icons, cursors, colour tables and patterns read from a resource file, and
// damaged copies of each that must fail without reading out of bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/quickdraw/Icons.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/platform/quickdraw/QDTestSupport.h"

namespace qdtest {
namespace {

using Bytes = std::vector<UInt8>;

// Builds big-endian resource bytes: U16 writes the high byte first, U8 keeps only the low byte,
// and every call returns the writer for chaining.
struct Writer {
  Bytes b;
  Writer& U8(int v) {
    b.push_back(UInt8(v));
    return *this;
  }
  Writer& U16(int v) { return U8(v >> 8).U8(v); }
  Writer& U32(UInt32 v) { return U16(int(v >> 16)).U16(int(v & 0xFFFF)); }
  // Rectangles go out as top, left, bottom, right.
  Writer& R(int top, int left, int bottom, int right) { return U16(top).U16(left).U16(bottom).U16(right); }
  Writer& Fill(std::size_t n, int v) {
    b.insert(b.end(), n, UInt8(v));
    return *this;
  }
};

// A version 2 picture, frame 20 × 20: a red rectangle and a 2 × 2 direct-colour image.
Bytes TestPicture() {
  Writer w;
  // Picture size 0 and the 20 × 20 frame fill bytes 0–9.
  w.U16(0).R(0, 0, 20, 20);
  // The version 2 opcode, then the header opcode and its 24 zero bytes.
  w.U16(0x0011).U16(0x02FF).U16(0x0C00).Fill(24, 0);
  w.U16(0x001A).U16(0xFFFF).U16(0).U16(0);  // red foreground
  w.U16(0x0031).R(2, 2, 8, 8);              // paintRect
  // The direct-pixels opcode, followed by a placeholder base address.
  w.U16(0x009A).U32(0xFF);                  // DirectBitsRect
  // The high bit of rowBytes marks a pixel map; 8 bytes is two 32-bit pixels per row.
  w.U16(0x8000 | 8).R(0, 0, 2, 2);          // rowBytes, bounds
  w.U16(0).U16(1).U32(0).U32(72 << 16).U32(72 << 16).U16(16).U16(32).U16(3).U16(8).U32(0).U32(0).U32(0);
  // The 2 × 2 source goes to 10–12 in picture space, which is 20–24 when the 20 × 20 frame is
  // drawn at 40 × 40.
  w.R(0, 0, 2, 2).R(10, 10, 12, 12).U16(srcCopy);
  // Pixels x R G B: blue, green / black, white.
  w.U32(0x000000FF).U32(0x0000FF00).U32(0x00000000).U32(0x00FFFFFF);
  // End of picture.
  w.U16(0x00FF);
  return w.b;
}

Bytes IconFamilyBW() {
  Writer w;
  // Each row is 32 bits: icon rows 0–15 are all set, and the mask sets the left 16 columns of
  // every row.
  for (int row = 0; row < 32; ++row) w.U32(row < 16 ? 0xFFFFFFFFu : 0);  // icon: top half black
  for (int row = 0; row < 32; ++row) w.U32(0xFFFF0000u);                  // mask: left half
  return w.b;
}

class ResourceTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ResourcesTesting::Reset();
    // mkdtemp fills in the X's in place; TearDown removes the directory.
    char pattern[] = "/tmp/skelvar-qd-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    const std::string path = dir + "/qd.rsrc";
    CreateResFile(path.c_str());
    // Permission 3 opens the file for reading and writing; the resources added below go into it.
    ref = OpenResFile(path.c_str(), 3);
    ASSERT_GT(ref, 0);
    UseResFile(ref);
    Add('PICT', 128, TestPicture());
    Add('ICN#', 128, IconFamilyBW());
    Writer ics8;
    // 16 × 16 bytes at one byte per pixel.
    ics8.Fill(256, 5);  // colour 5 of the standard 8-bit table: yellow
    Add('ics8', 129, ics8.b);
    Writer ics;
    // The small icon bitmap is all clear and its mask all set.
    ics.Fill(32, 0).Fill(32, 0xFF);
    Add('ics#', 129, ics.b);
    Writer curs;
    // Row i sets only bit i from the left, so data[1] is 0x8000 >> 1 = 0x4000; the mask is full
    // and the hot spot is v 3, h 5.
    for (int i = 0; i < 16; ++i) curs.U16(0x8000 >> i);
    for (int i = 0; i < 16; ++i) curs.U16(0xFFFF);
    curs.U16(3).U16(5);
    Add('CURS', 128, curs.b);
    Writer clut;
    // Seed 0, flags 0, size 1 (one less than the entry count), then entry values 0 and 1 with red
    // and blue.
    clut.U32(0).U16(0).U16(1).U16(0).U16(0xFFFF).U16(0).U16(0).U16(1).U16(0).U16(0).U16(0xFFFF);
    Add('clut', 128, clut.b);
    Add('ppat', 128, TestPattern());
  }
  void TearDown() override {
    ResourcesTesting::Reset();
    std::filesystem::remove_all(dir);
    WorldTest::TearDown();
  }
  // The handle is passed to AddResource; the ASSERT returns only from this helper.
  void Add(ResType type, SInt16 id, const Bytes& data) {
    Handle h = NewHandle(Size(data.size()));
    std::memcpy(*h, data.data(), data.size());
    AddResource(h, type, id, nullptr);
    ASSERT_EQ(ResError(), noErr);
  }
  static Bytes TestPattern() {
    // Type 1 (colour) pattern, 2 × 2, 8 bits per pixel, two-entry table: red and blue.
    Writer w;
    // Offsets follow the sizes: the 28-byte header ends where the pixel map starts, and the map's
    // 50 bytes end at pixel data offset 78.
    w.U16(1).U32(28).U32(28 + 50).U32(0).U16(0).U32(0).Fill(8, 0xAA);
    w.U32(0).U16(0x8000 | 2).R(0, 0, 2, 2).U16(0).U16(0).U32(0).U32(72 << 16).U32(72 << 16).U16(0).U16(8).U16(1).U16(8)
        .U32(0).U32(28 + 50 + 4).U32(0);
    // Rows 0,1 and 1,0 give red at (0, 0) and a red and blue checkerboard.
    w.U8(0).U8(1).U8(1).U8(0);  // pixels
    w.U32(0).U16(0).U16(1).U16(0).U16(0xFFFF).U16(0).U16(0).U16(1).U16(0).U16(0).U16(0xFFFF);
    return w.b;
  }
  // Replaces the bytes of a loaded resource (the same handle comes back on later calls).
  void Replace(ResType type, SInt16 id, const Bytes& data) {
    Handle h = GetResource(type, id);
    ASSERT_NE(h, nullptr);
    // The size is checked because the copy below writes data.size() bytes into the handle.
    SetHandleSize(h, Size(data.size()));
    ASSERT_EQ(GetHandleSize(h), Size(data.size()));
    if (!data.empty()) std::memcpy(*h, data.data(), data.size());
  }

  std::string dir;
  ResFileRefNum ref = -1;
};

TEST_F(ResourceTest, PictureDrawsScaledIntoTheRectangle) {
  PicHandle pic = GetPicture(128);
  ASSERT_NE(pic, nullptr);
  Rect frame;
  QDGetPictureBounds(pic, &frame);
  EXPECT_EQ(frame, (Rect{0, 0, 20, 20}));
  RGBForeColor(&kBlue);
  Rect dst{0, 0, 40, 40};
  // The 40 × 40 rectangle doubles the 20 × 20 frame: paintRect 2–8 covers 4–15; image pixel (0, 0)
  // blue covers 20–21; At(23, 21) is pixel (1, 0) green and At(21, 22) is pixel (0, 1) black.
  DrawPicture(pic, &dst);
  EXPECT_EQ(QDError(), noErr);
  EXPECT_EQ(At(4, 4), 0xFF0000u);
  EXPECT_EQ(At(15, 15), 0xFF0000u);
  EXPECT_EQ(At(16, 16), 0xFFFFFFu);
  EXPECT_EQ(At(20, 20), 0x0000FFu);
  EXPECT_EQ(At(23, 21), 0x00FF00u);
  EXPECT_EQ(At(21, 22), 0x000000u);
  EXPECT_EQ(At(22, 22), 0xFFFFFFu);
  RGBColor fore;
  GetForeColor(&fore);
  EXPECT_EQ(fore, kBlue);  // the picture's colours do not stay behind
}

TEST_F(ResourceTest, IconsDrawWithTheirMasks) {
  RGBForeColor(&kBlue);
  Rect all{0, 0, 30, 40};
  PaintRect(&all);
  Rect r{0, 0, 32, 32};
  EXPECT_EQ(PlotIconID(&r, kAlignNone, kTransformNone, 128), noErr);
  // Rows 0–15 are black and rows 16–31 white inside the mask; columns 16–31 lie outside the mask
  // and keep the blue.
  EXPECT_EQ(At(3, 3), 0x000000u);    // icon black, inside the mask
  EXPECT_EQ(At(3, 20), 0xFFFFFFu);   // icon white, inside the mask
  EXPECT_EQ(At(20, 3), 0x0000FFu);   // outside the mask: untouched
  RgnHandle rgn = NewRgn();
  EXPECT_EQ(IconIDToRgn(rgn, &r, kAlignNone, 128), noErr);
  RgnHandle expected = NewRgn();
  // The icon's region matches its mask, the left 16 columns.
  SetRectRgn(expected, 0, 0, 16, 32);
  EXPECT_TRUE(EqualRgn(rgn, expected));
  DisposeRgn(rgn);
  DisposeRgn(expected);

  // 16 × 16 at columns 20–35; At(25, 5) gets the colour-table yellow from the colour small icon.
  Rect small{0, 20, 16, 36};
  EXPECT_EQ(PlotIconID(&small, kAlignNone, kTransformNone, 129), noErr);
  EXPECT_EQ(At(25, 5), 0xFFFF00u);
  EXPECT_EQ(PlotIconID(&small, kAlignNone, kTransformNone, 999), noSuchIconErr);
  IconSuiteRef suite = nullptr;
  EXPECT_EQ(GetIconSuite(&suite, 129, kSelectorAllAvailableData), noErr);
  EXPECT_EQ(DisposeIconSuite(suite, true), noErr);
}

TEST_F(ResourceTest, CursorsColourTablesAndPatterns) {
  CursHandle cursor = GetCursor(128);
  ASSERT_NE(cursor, nullptr);
  EXPECT_EQ((*cursor)->data[1], 0x4000);
  EXPECT_EQ((*cursor)->hotSpot, (Point{3, 5}));
  SetCursor(*cursor);
  InitCursor();
  EXPECT_EQ(GetCursor(999), nullptr);

  CTabHandle table = GetCTable(128);
  ASSERT_NE(table, nullptr);
  // Size 1 means two entries.
  EXPECT_EQ((*table)->ctSize, 1);
  EXPECT_EQ((*table)->ctTable[0].rgb, kRed);
  EXPECT_EQ((*table)->ctTable[1].rgb, kBlue);
  DisposeCTable(table);

  PixPatHandle pattern = GetPixPat(128);
  ASSERT_NE(pattern, nullptr);
  Rect r{0, 0, 4, 4};
  FillCRect(&r, pattern);
  EXPECT_EQ(Picture(0, 0, 4, 4, 0xFF0000u), "#.#.\n.#.#\n#.#.\n.#.#\n");
  EXPECT_EQ(At(1, 0), 0x0000FFu);
  DisposePixPat(pattern);
}

TEST_F(ResourceTest, DamagedResourcesFailWithoutCrashing) {
  const Bytes pict = TestPicture(), icon = IconFamilyBW(), pattern = TestPattern();
  Rect dst{0, 0, 40, 40};
  int failed = 0;
  // Every truncation from 0 to one byte short of the full picture is drawn; more than half must
  // report an error.
  for (std::size_t n = 0; n < pict.size(); ++n) {
    Replace('PICT', 128, Bytes(pict.begin(), pict.begin() + std::ptrdiff_t(n)));
    DrawPicture(GetPicture(128), &dst);
    failed += QDError() != noErr;
  }
  EXPECT_GT(failed, int(pict.size()) / 2);
  for (std::size_t n = 0; n < pattern.size(); ++n) {
    Replace('ppat', 128, Bytes(pattern.begin(), pattern.begin() + std::ptrdiff_t(n)));
    PixPatHandle pp = GetPixPat(128);
    // A pattern shorter than its 28-byte header gives no pattern.
    if (n < 28) {
      EXPECT_EQ(pp, nullptr) << n;
    }
    DisposePixPat(pp);
  }
  Rect r{0, 0, 32, 32};
  // Icon truncations in steps of 7 are only drawn, with no result checked.
  for (std::size_t n = 0; n < icon.size(); n += 7) {
    Replace('ICN#', 128, Bytes(icon.begin(), icon.begin() + std::ptrdiff_t(n)));
    PlotIconID(&r, kAlignNone, kTransformNone, 128);
  }
  // Size 200 means 201 entries, but only 2 bytes follow the 8-byte header.
  Replace('clut', 128, Bytes{0, 0, 0, 0, 0, 0, 0, 200, 1, 2});  // 201 entries promised, none there
  EXPECT_EQ(GetCTable(128), nullptr);

  // Random bytes behind every decoder.
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    Bytes junk(std::size_t(rng() % 300));
    for (UInt8& b : junk) b = UInt8(rng());
    if (junk.size() >= 12 && round % 2 == 0) {  // a plausible version 2 start reaches the opcodes
      // Bytes 10–11 follow the picture size and frame, so the version opcode puts half the rounds
      // past the header.
      junk[10] = 0x00;
      junk[11] = 0x11;
    }
    Replace('PICT', 128, junk);
    DrawPicture(GetPicture(128), &dst);
    Replace('ppat', 128, junk);
    DisposePixPat(GetPixPat(128));
    Replace('clut', 128, junk);
    DisposeCTable(GetCTable(128));
    Replace('ics8', 129, junk);
    Rect small{0, 0, 16, 16};
    PlotIconID(&small, kAlignNone, kTransformNone, 129);
  }
  // 90 bytes of 0xFF are refused as a colour icon.
  Add('cicn', 200, Bytes(90, 0xFF));
  EXPECT_EQ(GetCIcon(200), nullptr);
  // A cursor needs 16 × 2 + 16 × 2 + 4 = 68 bytes, so 20 are refused.
  Add('CURS', 200, Bytes(20, 0));
  EXPECT_EQ(GetCursor(200), nullptr);
}

}  // namespace
}  // namespace qdtest
