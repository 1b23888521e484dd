/*
 * Tests the drawing calls on the fixture's world: rectangles, frames, lines, clip and origin, pen
 * modes, patterns, highlight inversion, ovals, arcs, polygons, recorded regions, single pixels and
 * 1-bit worlds, plus world creation errors and the device list. Results are read with At(h, v),
 * Count(rect, colour) and Picture(left, top, right, bottom, colour), which draws one text row per
 * pixel row with '#' where the pixel has the colour. Rect literals are top, left, bottom, right
 * and Point literals are v then h. Tests that change the pen, origin or colours reset them before
 * they end, except where the next step overwrites them.
 */
#include <gtest/gtest.h>

#include "tests/platform/quickdraw/QDTestSupport.h"

namespace qdtest {
namespace {

using DrawTest = WorldTest;

// Colours as At reports them, 0xRRGGBB.
constexpr std::uint32_t kBlackPx = 0x000000, kWhitePx = 0xFFFFFF, kRedPx = 0xFF0000, kBluePx = 0x0000FF;

TEST_F(DrawTest, PaintRectCoversTopLeftEdgesOnly) {
  RGBForeColor(&kRed);
  // The rectangle fills rows 2–4 and columns 3–6; the bottom and right edges stay out.
  Rect r{2, 3, 5, 7};  // top, left, bottom, right
  PaintRect(&r);
  EXPECT_EQ(Picture(2, 1, 8, 6, kRedPx),
            "......\n"
            ".####.\n"
            ".####.\n"
            ".####.\n"
            "......\n");
  RGBBackColor(&kBlue);
  Rect inner{3, 4, 4, 6};
  // EraseRect uses the background colour, so row 3, columns 4–5 turn blue and column 6 keeps the
  // red.
  EraseRect(&inner);
  EXPECT_EQ(At(4, 3), kBluePx);
  EXPECT_EQ(At(6, 3), kRedPx);
}

TEST_F(DrawTest, FrameUsesPenSizeInsideTheRectangle) {
  // A 2 × 1 pen makes the vertical sides two pixels wide and the horizontal sides one pixel tall,
  // all inside rows 1–5 and columns 1–8.
  PenSize(2, 1);
  Rect r{1, 1, 6, 9};
  FrameRect(&r);
  EXPECT_EQ(Picture(0, 0, 10, 7, kBlackPx),
            "..........\n"
            ".########.\n"
            ".##....##.\n"
            ".##....##.\n"
            ".##....##.\n"
            ".########.\n"
            "..........\n");
}

TEST_F(DrawTest, LinesIncludeBothEndsAndHangRightAndDown) {
  MoveTo(1, 1);
  // A line from h 1 to h 5 sets 5 pixels, both ends included.
  LineTo(5, 1);
  EXPECT_EQ(Count(Rect{0, 0, 3, 10}, kBlackPx), 5);
  Rect all{0, 0, 30, 40};
  EraseRect(&all);
  // The 2 × 2 pen covers h..h+1 and v..v+1 at every point, so the diagonal from (2, 2) to (4, 4)
  // spreads one pixel right and down; the pen ends at the line's last point.
  PenSize(2, 2);
  MoveTo(2, 2);
  LineTo(4, 4);
  EXPECT_EQ(Picture(1, 1, 7, 7, kBlackPx),
            "......\n"
            ".##...\n"
            ".###..\n"
            "..###.\n"
            "...##.\n"
            "......\n");
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen, (Point{4, 4}));
}

TEST_F(DrawTest, ClipAndOriginLimitAndShiftDrawing) {
  Rect clip{0, 0, 10, 10};
  ClipRect(&clip);
  Rect all{0, 0, 30, 40};
  PaintRect(&all);
  // A 10 × 10 clip lets 100 pixels through.
  EXPECT_EQ(Count(all, kBlackPx), 100);
  RgnHandle open = NewRgn();
  SetRectRgn(open, -1000, -1000, 1000, 1000);
  SetClip(open);
  DisposeRgn(open);

  EraseRect(&all);
  // The world's 30 rows and 40 columns now span local rows 50–79 and columns 100–139; At reads in
  // local coordinates.
  SetOrigin(100, 50);  // local (100, 50) is now the top-left pixel
  Rect bounds;
  GetPortBounds(world, &bounds);
  EXPECT_EQ(bounds, (Rect{50, 100, 80, 140}));
  RGBForeColor(&kRed);
  Rect r{50, 100, 52, 103};
  PaintRect(&r);
  // The rectangle is 2 rows × 3 columns, 6 pixels at the top-left; at origin (0, 0) they read as
  // columns 0–2 and rows 0–1.
  EXPECT_EQ(Count(bounds, kRedPx), 6);
  EXPECT_EQ(At(100, 50), kRedPx);
  EXPECT_EQ(At(103, 50), kWhitePx);
  SetOrigin(0, 0);
  EXPECT_EQ(At(2, 1), kRedPx);
}

TEST_F(DrawTest, PenModesCombinePatternAndPixels) {
  struct Case {
    const char* name;
    SInt16 mode;
    std::uint32_t onWhite, onRed;  // results where the (black) pattern bit is set
  };
  // Each case paints the black pen pattern over white columns 0–9 and red columns 10–19; the
  // patBic and notPatCopy cases expect white on both, and the notPatOr case expects each
  // destination to stay as it was.
  const Case cases[] = {
      {"patCopy", patCopy, kBlackPx, kBlackPx},
      {"patOr", patOr, kBlackPx, kBlackPx},
      {"patXor", patXor, kBlackPx, 0x00FFFF},
      {"patBic", patBic, kWhitePx, kWhitePx},
      {"notPatCopy", notPatCopy, kWhitePx, kWhitePx},
      {"notPatOr", notPatOr, kWhitePx, kRedPx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rect all{0, 0, 30, 40};
    EraseRect(&all);
    RGBForeColor(&kRed);
    Rect red{0, 10, 10, 20};
    PaintRect(&red);
    RGBForeColor(&kBlack);
    PenMode(c.mode);
    Rect band{0, 0, 10, 20};
    PaintRect(&band);
    // The mode is reset because the next case's red PaintRect draws with the pen mode.
    PenNormal();
    EXPECT_EQ(At(5, 5), c.onWhite);
    EXPECT_EQ(At(15, 5), c.onRed);
  }
}

TEST_F(DrawTest, PatternsAlignToLocalCoordinates) {
  Pattern gray;
  GetQDGlobalsGray(&gray);
  PenPat(&gray);
  Rect r{0, 0, 4, 4};
  PaintRect(&r);
  // The gray pattern sets pixels where h + v is even.
  EXPECT_EQ(Picture(0, 0, 4, 4, kBlackPx), "#.#.\n.#.#\n#.#.\n.#.#\n");
  PenPat(&gray);
  // Bic with the same pattern turns exactly the set pixels back to white, leaving no black.
  PenMode(patBic);  // clears exactly the pixels it set
  PaintRect(&r);
  EXPECT_EQ(Count(r, kBlackPx), 0);
}

TEST_F(DrawTest, PatternsFollowTheOriginIntoNegativeCoordinates) {
  Pattern gray;
  GetQDGlobalsGray(&gray);
  // With the origin at (-11, -5) the pattern must follow local coordinates.
  SetOrigin(-11, -5);
  PenPat(&gray);
  Rect r{-5, -11, 10, 20};  // top, left, bottom, right: the whole world
  PaintRect(&r);
  int wrong = 0;
  for (int v = -5; v < 10; ++v) {
    // For a negative odd sum the remainder is -1, so the == 0 test is right for negative
    // coordinates too.
    for (int h = -11; h < 20; ++h) wrong += (At(h, v) == kBlackPx) != ((h + v) % 2 == 0);
  }
  EXPECT_EQ(wrong, 0);
  // A plain back pattern erases to the background colour; a white pattern in copy mode
  // paints the background colour too.
  RGBBackColor(&kRed);
  // With a red background colour, erasing gives red.
  EraseRect(&r);
  EXPECT_EQ(At(-11, -5), kRedPx);
  EXPECT_EQ(At(18, 9), kRedPx);
  Pattern white;
  GetQDGlobalsWhite(&white);
  PenPat(&white);
  RGBBackColor(&kBlue);
  // With a blue background colour, the white pen pattern in copy mode paints blue.
  PaintRect(&r);
  EXPECT_EQ(At(0, 0), kBluePx);
  EXPECT_EQ(At(-11, 9), kBluePx);
  SetOrigin(0, 0);
  PenNormal();
}

TEST_F(DrawTest, InvertAndHighlightModes) {
  Rect r{0, 0, 2, 2};
  // Inverting white gives black; inverting again restores it.
  InvertRect(&r);
  EXPECT_EQ(At(0, 0), kBlackPx);
  InvertRect(&r);
  EXPECT_EQ(At(0, 0), kWhitePx);

  // The 16-bit highlight channels 0x8080, 0xC0C0, 0xFFFF read back as 0x80C0FF; column 1 of rows
  // 0–1 is then painted red.
  const RGBColor hl{0x8080, 0xC0C0, 0xFFFF};
  HiliteColor(&hl);
  RGBForeColor(&kRed);
  Rect redHalf{0, 1, 2, 2};
  PaintRect(&redHalf);
  // Clearing the hilite bit arms highlighting for the next invert, which swaps background and
  // highlight colour pixels.
  LMSetHiliteMode(UInt8(LMGetHiliteMode() & ~(1 << hiliteBit)));
  InvertRect(&r);
  // Background pixels take the highlight colour; other colours stay.
  EXPECT_EQ(At(0, 0), 0x80C0FFu);
  EXPECT_EQ(At(1, 0), kRedPx);
  // The flag is used up: the next invert is plain again.
  EXPECT_NE(LMGetHiliteMode() & (1 << hiliteBit), 0);
  // Arming again and inverting swaps the highlight colour back to white.
  LMSetHiliteMode(UInt8(LMGetHiliteMode() & ~(1 << hiliteBit)));
  InvertRect(&r);
  EXPECT_EQ(At(0, 0), kWhitePx);

  // A pen mode plus the highlight mode outlines in the highlight colour.
  Rect box{4, 4, 9, 9};
  // The frame covers rows and columns 4–8: its white pixels become the highlight colour, the
  // interior stays, and a second frame swaps them back.
  PenMode(SInt16(patCopy + hilite));
  FrameRect(&box);
  EXPECT_EQ(At(4, 4), 0x80C0FFu);
  EXPECT_EQ(At(6, 6), kWhitePx);
  FrameRect(&box);
  EXPECT_EQ(At(4, 4), kWhitePx);
}

TEST_F(DrawTest, OvalsAreSymmetricAndInsideTheirRectangle) {
  // The oval fills rows 2–13 and columns 2–19; nothing outside its rectangle is black, and every
  // pixel matches its mirror across both axes.
  Rect r{2, 2, 14, 20};
  PaintOval(&r);
  EXPECT_EQ(Count(Rect{0, 0, 30, 40}, kBlackPx), Count(r, kBlackPx));
  for (int v = r.top; v < r.bottom; ++v) {
    for (int h = r.left; h < r.right; ++h) {
      EXPECT_EQ(At(h, v), At(r.right - 1 - (h - r.left), v)) << h << "," << v;
      EXPECT_EQ(At(h, v), At(h, r.bottom - 1 - (v - r.top))) << h << "," << v;
    }
  }
  EXPECT_EQ(At(2, 2), kWhitePx);   // corners stay out
  EXPECT_EQ(At(11, 8), kBlackPx);  // centre is in
  EXPECT_EQ(At(2, 8), kBlackPx);   // widest row reaches the sides
}

TEST_F(DrawTest, ArcAnglesStartAtTwelveAndTurnClockwise) {
  // Angle 0 points to twelve and 90 turns clockwise to three, so only the top-right quarter of the
  // 20 × 20 rectangle fills.
  Rect r{0, 0, 20, 20};
  PaintArc(&r, 0, 90);  // the top-right quarter
  EXPECT_EQ(At(14, 4), kBlackPx);
  EXPECT_EQ(At(5, 4), kWhitePx);
  EXPECT_EQ(At(14, 15), kWhitePx);
  EraseRect(&r);
  // Starting at three and turning 180 counter-clockwise passes twelve and ends at nine, covering
  // the top half.
  PaintArc(&r, 90, -180);  // negative turns counter-clockwise: the top half
  EXPECT_EQ(At(5, 4), kBlackPx);
  EXPECT_EQ(At(14, 4), kBlackPx);
  EXPECT_EQ(At(10, 15), kWhitePx);
}

TEST_F(DrawTest, PolygonsAndRecordedRegionsFillTheOutline) {
  PolyHandle poly = OpenPoly();
  MoveTo(0, 0);
  LineTo(10, 0);
  LineTo(10, 10);
  LineTo(0, 10);
  LineTo(0, 0);
  ClosePoly();
  EXPECT_EQ(Count(Rect{0, 0, 30, 40}, kBlackPx), 0);  // recording draws nothing
  PaintPoly(poly);
  // The outline from 0 to 10 fills 10 × 10 = 100 pixels, so the right and bottom lines are not
  // filled.
  EXPECT_EQ(Count(Rect{0, 0, 30, 40}, kBlackPx), 100);
  KillPoly(poly);

  RgnHandle rgn = NewRgn();
  OpenRgn();
  MoveTo(0, 0);
  LineTo(8, 0);
  LineTo(8, 6);
  LineTo(0, 6);
  LineTo(0, 0);
  Rect hole{2, 2, 4, 4};
  FrameRect(&hole);  // framed shapes are combined by exclusive or
  CloseRgn(rgn);
  Rect b;
  GetRegionBounds(rgn, &b);
  // Bounds are top 0, left 0, bottom 6, right 8; the framed hole at rows and columns 2–3 is
  // excluded, so (3, 3) is outside.
  EXPECT_EQ(b, (Rect{0, 0, 6, 8}));
  EXPECT_TRUE(PtInRgn(Point{1, 1}, rgn));
  EXPECT_FALSE(PtInRgn(Point{3, 3}, rgn));
  DisposeRgn(rgn);
}

TEST_F(DrawTest, RegionDrawingAndPixels) {
  RgnHandle rgn = NewRgn(), other = NewRgn();
  SetRectRgn(rgn, 0, 0, 6, 6);
  SetRectRgn(other, 2, 2, 4, 4);
  // 6 × 6 minus the 2 × 2 hole leaves 32 pixels painted blue; inverting blue gives yellow.
  DiffRgn(rgn, other, rgn);
  RGBForeColor(&kBlue);
  PaintRgn(rgn);
  EXPECT_EQ(Count(Rect{0, 0, 6, 6}, kBluePx), 32);
  InvertRgn(rgn);
  EXPECT_EQ(At(0, 0), 0xFFFF00u);
  EraseRgn(rgn);
  // Erasing the region turns it white, and the hole was already white, so all 36 pixels are white.
  EXPECT_EQ(Count(Rect{0, 0, 6, 6}, kWhitePx), 36);
  SetCPixel(7, 8, &kRed);
  EXPECT_EQ(At(7, 8), kRedPx);
  EXPECT_EQ(Count(Rect{0, 0, 30, 40}, kRedPx), 1);
  DisposeRgn(rgn);
  DisposeRgn(other);
}

TEST_F(DrawTest, OneBitWorldsKeepBlackAndWhite) {
  GWorldPtr mono = nullptr;
  Rect bounds{0, 0, 8, 8};
  // In a 1-bit world a dark red paints black and a pink paints white, in columns 0–3 and 4–7.
  ASSERT_EQ(NewGWorld(&mono, 1, &bounds, nullptr, nullptr, 0), noErr);
  SetGWorld(mono, nullptr);
  const RGBColor darkRed{0x6000, 0, 0}, pink{0xFFFF, 0xC000, 0xC000};
  RGBForeColor(&darkRed);
  Rect left{0, 0, 8, 4};
  PaintRect(&left);
  RGBForeColor(&pink);
  Rect right{0, 4, 8, 8};
  PaintRect(&right);
  EXPECT_EQ(At(1, 1), kBlackPx);
  EXPECT_EQ(At(5, 1), kWhitePx);
  EXPECT_EQ(GetPixDepth(GetGWorldPixMap(mono)), 1);
  RgnHandle dark = NewRgn();
  // The black pixels form exactly the left rectangle.
  EXPECT_EQ(BitMapToRegion(dark, GetPortBitMapForCopyBits(mono)), noErr);
  RgnHandle expected = NewRgn();
  RectRgn(expected, &left);
  EXPECT_TRUE(EqualRgn(dark, expected));
  DisposeRgn(dark);
  DisposeRgn(expected);
  // The fixture's world is made current again before the 1-bit world is disposed.
  SetGWorld(world, nullptr);
  DisposeGWorld(mono);
}

TEST(QDWorld, CreationFailsCleanlyOnBadRequests) {
  // w starts non-null so the test sees that a failed request sets it to nullptr.
  GWorldPtr w = reinterpret_cast<GWorldPtr>(1);
  // The height is zero, so the request is a parameter error.
  Rect empty{5, 5, 5, 10};
  EXPECT_EQ(NewGWorld(&w, 32, &empty, nullptr, nullptr, 0), paramErr);
  EXPECT_EQ(w, nullptr);
  Rect huge{-32000, -32000, 32000, 32000};
  // 64000 × 64000 pixels cannot be allocated, even with temporary memory.
  EXPECT_EQ(NewGWorld(&w, 32, &huge, nullptr, nullptr, useTempMem), memFullErr);
  Rect ok{0, 0, 4, 4};
  // Depth 3 is refused with cDepthErr.
  EXPECT_EQ(NewGWorld(&w, 3, &ok, nullptr, nullptr, 0), cDepthErr);
}

TEST(QDDevices, OneColourScreen) {
  // The device list holds one device, the main one, a 32-bit colour screen.
  GDHandle dev = GetDeviceList();
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(GetNextDevice(dev), nullptr);
  EXPECT_EQ(GetMainDevice(), dev);
  EXPECT_EQ(GetPixDepth((*dev)->gdPMap), 32);
  EXPECT_TRUE(TestDeviceAttribute(dev, gdDevType));
  EXPECT_TRUE(TestDeviceAttribute(dev, screenDevice));
  const Rect screen = (*dev)->gdRect;
  Rect inside{SInt16(screen.top + 1), SInt16(screen.left + 1), SInt16(screen.top + 5), SInt16(screen.left + 5)};
  EXPECT_EQ(GetMaxDevice(&inside), dev);
  Rect outside{SInt16(screen.bottom + 10), SInt16(screen.right + 10), SInt16(screen.bottom + 20), SInt16(screen.right + 20)};
  // A rectangle beyond the screen's bottom-right lies on no device.
  EXPECT_EQ(GetMaxDevice(&outside), nullptr);
}

}  // namespace
}  // namespace qdtest
