/*
 * Tests CopyBits and ScrollRect by painting a fixed 8 × 8 source world in SetUp, copying it into
 * the fixture's world, and reading pixels back with At and Count. SetUp leaves the fixture's world
 * current with a black foreground, so every test starts from the same destination state. TearDown
 * disposes the source before the base fixture tears down the destination. The tests cover scaling,
 * mask and clip limits, transfer modes, dither averaging, overlapping scrolls inside one port,
 * reads beyond the source image, and rejected arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/quickdraw/QDTestSupport.h"

namespace qdtest {
namespace {

class CopyBitsTest : public WorldTest {
 protected:
  // The source is a 32-bit world with bounds rows 0–7 and columns 0–7; it is drawn while it is the
  // current port.
  void SetUp() override {
    WorldTest::SetUp();
    Rect b{0, 0, 8, 8};
    ASSERT_EQ(NewGWorld(&source, 32, &b, nullptr, nullptr, 0), noErr);
    // The source: red top-left quarter, blue bottom-right quarter, the rest white.
    SetGWorld(source, nullptr);
    RGBForeColor(&kRed);
    Rect q1{0, 0, 4, 4};
    PaintRect(&q1);
    RGBForeColor(&kBlue);
    Rect q4{4, 4, 8, 8};
    PaintRect(&q4);
    // The fixture's world must be current again, because the tests' PaintRect and ClipRect calls
    // act on the current port and the clip test relies on the destination being that port.
    SetGWorld(world, nullptr);
    // A black foreground keeps srcCopy from colourising, since TransferModes shows that other
    // foreground and background colours tint the copy.
    RGBForeColor(&kBlack);
  }
  void TearDown() override {
    DisposeGWorld(source);
    WorldTest::TearDown();
  }
  const BitMap* Src() { return GetPortBitMapForCopyBits(source); }
  const BitMap* Dst() { return GetPortBitMapForCopyBits(world); }
  GWorldPtr source = nullptr;
};

TEST_F(CopyBitsTest, CopiesAndScales) {
  // The scale is 8 → 16, so each source pixel becomes 2 × 2: red source columns 0–3 land on 2–9
  // and blue 4–7 on 10–17; At(12, 4) maps back to source (5, 1), a white quarter, and 16 red
  // source pixels × 4 give the count of 64.
  Rect from{0, 0, 8, 8}, to{2, 2, 18, 18};  // twice the size
  CopyBits(Src(), Dst(), &from, &to, srcCopy, nullptr);
  EXPECT_EQ(QDError(), noErr);
  EXPECT_EQ(At(2, 2), 0xFF0000u);
  EXPECT_EQ(At(9, 9), 0xFF0000u);
  EXPECT_EQ(At(10, 10), 0x0000FFu);
  EXPECT_EQ(At(17, 17), 0x0000FFu);
  EXPECT_EQ(At(12, 4), 0xFFFFFFu);
  EXPECT_EQ(At(18, 18), 0xFFFFFFu);
  EXPECT_EQ(Count(Rect{0, 0, 30, 40}, 0xFF0000u), 64);
}

TEST_F(CopyBitsTest, MaskRegionAndClipLimitTheCopy) {
  Rect all{0, 0, 30, 40};
  PaintRect(&all);  // black everywhere
  RgnHandle mask = NewRgn();
  // SetRectRgn takes left, top, right, bottom, so the mask is columns 0–1 and rows 0–7: 4 rows of
  // red and 4 of white in each column give 8 of each, and column 2 keeps the black paint.
  SetRectRgn(mask, 0, 0, 2, 8);  // only the two left columns
  Rect from{0, 0, 8, 8};
  CopyBits(Src(), Dst(), &from, &from, srcCopy, mask);
  EXPECT_EQ(Count(all, 0xFF0000u), 8);
  EXPECT_EQ(Count(all, 0xFFFFFFu), 8);
  EXPECT_EQ(At(2, 0), 0u);
  // The current port's clip applies when it is the destination.
  PaintRect(&all);
  Rect clip{0, 0, 1, 1};
  // A 1 × 1 clip lets only pixel (0, 0) through, which is red; the clip is then widened to the
  // whole world so later drawing is not limited.
  ClipRect(&clip);
  CopyBits(Src(), Dst(), &from, &from, srcCopy, nullptr);
  ClipRect(&all);
  EXPECT_EQ(Count(all, 0xFF0000u), 1);
  DisposeRgn(mask);
}

TEST_F(CopyBitsTest, TransferModes) {
  Rect from{0, 0, 8, 8};
  Rect all{0, 0, 30, 40};
  // A blue field shows what each mode keeps: with srcOr, At(6, 0) reads a white source pixel, so
  // the blue stays.
  RGBForeColor(&kBlue);
  PaintRect(&all);
  RGBForeColor(&kBlack);
  // srcOr leaves the destination where the source is white.
  CopyBits(Src(), Dst(), &from, &from, srcOr, nullptr);
  EXPECT_EQ(At(0, 0), 0xFF0000u);
  EXPECT_EQ(At(6, 0), 0x0000FFu);
  // transparent skips source pixels of the background colour.
  Rect to{0, 10, 8, 18};
  RGBForeColor(&kBlack);
  PaintRect(&to);
  CopyBits(Src(), Dst(), &from, &to, transparent, nullptr);
  EXPECT_EQ(At(10, 0), 0xFF0000u);
  EXPECT_EQ(At(16, 0), 0x000000u);
  // Foreground and background colours other than black and white colourise srcCopy.
  RGBForeColor(&kBlue);
  RGBBackColor(&kRed);
  // The target is rows 10–17, columns 0–7; At(6, 10) maps to white source pixel (6, 0), which
  // takes the red background colour.
  Rect to2{10, 0, 18, 8};
  CopyBits(Src(), Dst(), &from, &to2, srcCopy, nullptr);
  EXPECT_EQ(At(6, 10), 0xFF0000u);  // white becomes the background colour
  RGBForeColor(&kBlack);
  RGBBackColor(&kWhite);
}

TEST_F(CopyBitsTest, DitherCopyAveragesWhenShrinking) {
  Rect from{0, 0, 8, 8}, to{0, 0, 1, 1};
  // Shrinking 64 pixels to one averages them: red 0.25 × 255 + white 0.5 × 255 ≈ 0xBF, green 0.5 ×
  // 255 ≈ 0x7F, blue like red 0xBF.
  CopyBits(Src(), Dst(), &from, &to, SInt16(srcCopy + ditherCopy), nullptr);
  // A quarter red, a quarter blue, half white.
  EXPECT_EQ(At(0, 0), 0xBF7FBFu);
}

TEST_F(CopyBitsTest, OverlappingScrollWithinOnePort) {
  Rect all{0, 0, 30, 40};
  Rect from{0, 0, 8, 8};
  CopyBits(Src(), Dst(), &from, &from, srcCopy, nullptr);
  Rect area{0, 0, 10, 10};
  RgnHandle exposed = NewRgn();
  // Scrolling right 2 and down 1 moves red from columns 0–3 and rows 0–3 to columns 2–5 and rows
  // 1–4, and blue to columns 6–9 and rows 5–8; the vacated row 0 and columns 0–1 are white and
  // make up the exposed region.
  ScrollRect(&area, 2, 1, exposed);
  EXPECT_EQ(At(2, 1), 0xFF0000u);
  EXPECT_EQ(At(5, 4), 0xFF0000u);
  EXPECT_EQ(At(6, 5), 0x0000FFu);
  EXPECT_EQ(At(9, 8), 0x0000FFu);
  EXPECT_EQ(At(1, 1), 0xFFFFFFu);
  // Point takes v then h, so {0, 5} is in the top row and {5, 0} in the left columns.
  EXPECT_TRUE(PtInRgn(Point{0, 5}, exposed));
  EXPECT_TRUE(PtInRgn(Point{5, 0}, exposed));
  EXPECT_FALSE(PtInRgn(Point{5, 5}, exposed));
  (void)all;
  DisposeRgn(exposed);
}

// Every pixel of the world its own colour, so that a pixel read from the wrong place shows.
std::uint32_t Unique(int h, int v) { return 0x100000u + std::uint32_t(h) * 0x100u + std::uint32_t(v); }

TEST_F(CopyBitsTest, ScrollingWithinOnePortMovesEveryPixelInEachDirectionInsideTheClip) {
  struct Case {
    SInt16 dh, dv;
    bool clipped;
  };
  // The cases cover all four diagonals, pure vertical moves, a 17-row shift that leaves only 3 of
  // the area's 20 rows coming from inside it, and moves under a clip.
  const Case cases[] = {{3, 2, false}, {-3, 2, false}, {3, -2, false}, {-3, -2, false},
                        {0, 1, false}, {0, -17, false}, {1, 0, true},  {0, -1, true}};
  // The area is rows 5–24 and columns 4–19.
  const Rect area{5, 4, 25, 20};  // top, left, bottom, right
  // The clip, in two parts: the copy then covers more than one rectangle.
  RgnHandle clip = NewRgn();
  RgnHandle part = NewRgn();
  // The clip is columns 0–11 by rows 8–17 joined with columns 14–29 by rows 20–23, so it meets the
  // area in two separate pieces.
  SetRectRgn(clip, 0, 8, 12, 18);
  SetRectRgn(part, 14, 20, 30, 24);
  UnionRgn(clip, part, clip);
  DisposeRgn(part);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dh) + "," + std::to_string(c.dv) + (c.clipped ? " clipped" : ""));
    for (int v = 0; v < 30; ++v) {
      for (int h = 0; h < 40; ++h) {
        const std::uint32_t u = Unique(h, v);
        // Multiplying an 8-bit channel by 257 gives the 16-bit value with that byte in both
        // halves, e.g. 0xFF → 0xFFFF, so At reads back the same byte.
        const RGBColor colour{UInt16(((u >> 16) & 0xFF) * 257), UInt16(((u >> 8) & 0xFF) * 257), UInt16((u & 0xFF) * 257)};
        SetCPixel(SInt16(h), SInt16(v), &colour);
      }
    }
    if (c.clipped) SetClip(clip);
    RgnHandle exposed = NewRgn();
    ScrollRect(&area, c.dh, c.dv, exposed);
    Rect wide{-32000, -32000, 32000, 32000};
    // A clip wider than the world is restored before the next case, so only a clipped case's own
    // scroll is limited.
    ClipRect(&wide);
    int wrong = 0;
    for (int v = 0; v < 30; ++v) {
      for (int h = 0; h < 40; ++h) {
        const Point p{SInt16(v), SInt16(h)};
        // A pixel changes only inside both the area and, for clipped cases, the clip; its source
        // is checked against the area alone, and a source outside the area means the pixel was
        // exposed and erased to white.
        const bool inArea = PtInRect(p, &area) && (!c.clipped || PtInRgn(p, clip));
        const bool from = PtInRect(Point{SInt16(v - c.dv), SInt16(h - c.dh)}, &area);
        std::uint32_t expected = Unique(h, v);
        if (inArea) expected = from ? Unique(h - c.dh, v - c.dv) : 0xFFFFFFu;
        wrong += At(h, v) != expected;
      }
    }
    EXPECT_EQ(wrong, 0);
    DisposeRgn(exposed);
  }
  DisposeRgn(clip);
}

TEST_F(CopyBitsTest, ACopyReachingOutsideTheSourceImageReadsWhiteThere) {
  // The source rectangle starts 2 pixels above and left of the source image at the same 6 × 6
  // size, so destination rows and columns 0–1 read beyond the image and come out white, and At(2,
  // 2) maps to red source pixel (0, 0).
  Rect from{-2, -2, 4, 4}, to{0, 0, 6, 6};
  CopyBits(Src(), Dst(), &from, &to, srcCopy, nullptr);
  EXPECT_EQ(At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(At(1, 5), 0xFFFFFFu);
  EXPECT_EQ(At(2, 2), 0xFF0000u);
  EXPECT_EQ(At(5, 5), 0xFF0000u);
  EXPECT_EQ(At(6, 6), 0xFFFFFFu) << "outside the destination rectangle";
}

TEST_F(CopyBitsTest, BadArgumentsReportAnError) {
  Rect r{0, 0, 4, 4};
  // A bitmap with no base address and zero rowBytes is refused as either source or destination,
  // and all 30 × 40 pixels stay white.
  BitMap garbage{nullptr, 0, {0, 0, 4, 4}};
  CopyBits(&garbage, Dst(), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(QDError(), paramErr);
  CopyBits(Src(), &garbage, &r, &r, srcCopy, nullptr);
  EXPECT_EQ(QDError(), paramErr);
  EXPECT_EQ(Count(Rect{0, 0, 30, 40}, 0xFFFFFFu), 30 * 40);
}

}  // namespace
}  // namespace qdtest
