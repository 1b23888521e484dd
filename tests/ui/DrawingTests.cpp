// The toolkit's drawing functions drawn into an offscreen port and read back: arrows,
// bevels, checkboxes, region outlines, percentage bars with their figure, the offscreen
// world's copy, and the rectangle arithmetic the lists lay out their cells with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/platform/quickdraw/QDTestSupport.h"
#include "ui/CGWorld.h"
#include "ui/UDisclosureTriangle.h"
#include "ui/UDrawUtils.h"
#include "ui/UKitchenSink.h"

namespace uitest {
namespace {

using qdtest::kBlack;
using qdtest::kBlue;
using qdtest::kRed;
using qdtest::kWhite;
using qdtest::Rgb;

TEST(RectArithmeticTest, HalvesCentringPinningAndTheTriangleRect) {
  Rect upper;
  Rect lower;
  // A 21-high rectangle: each half is inset by one row at the outer edge, and row 19 belongs to
  // both halves.
  UKitchenSink::DivideRect(Rect{10, 0, 31, 50}, upper, lower);  // 21 high
  EXPECT_TRUE((upper == Rect{11, 0, 20, 50}));
  EXPECT_TRUE((lower == Rect{19, 0, 30, 50})) << "the halves share one row";

  Rect r{0, 0, 10, 20};
  const Rect bounds{100, 100, 131, 161};
  // Centring 10 x 20 in 31 x 61 truncates the odd margins: 100 + 21 / 2 = 110 and 100 + 41 / 2 =
  // 120.
  UDrawUtils::CenterRectInRect(&r, &bounds);
  EXPECT_TRUE((r == Rect{110, 120, 120, 140}));

  // Pinning only moves a rectangle down or right, out of the top-left overflow, and then cuts it
  // to the bounds' size; overflow past the right or bottom alone is left alone. In the second row,
  // -10..150 moves to 0..160 and is then cut to 0..100.
  const struct {
    Rect in;
    Rect out;
  } pins[] = {
      {{5, -10, 15, 10}, {5, 0, 15, 20}},      // left of the bounds: moved right, width kept
      {{5, -10, 15, 150}, {5, 0, 15, 100}},    // moved right and then too wide: cut
      {{-4, 20, 36, 40}, {0, 20, 30, 40}},     // moved down and then too high: cut
      {{5, 95, 15, 130}, {5, 95, 15, 130}},    // beyond the right side only: unchanged
      {{20, 10, 40, 30}, {20, 10, 40, 30}},    // beyond the bottom only: unchanged
  };
  const Rect pinBounds{0, 0, 30, 100};
  for (const auto& p : pins) {
    Rect moved = p.in;
    UDrawUtils::PinRectInRect(&moved, &pinBounds);
    // On failure the message prints the pinned rectangle as top, left, bottom, right.
    EXPECT_TRUE(moved == p.out) << moved.top << "," << moved.left << "," << moved.bottom << "," << moved.right;
  }

  Rect icon;
  // In a 17-high cell starting at h 30, the icon is 12 high and 16 wide at the cell's left edge.
  // Its top is (17 - 12) / 2 = 2.
  UDisclosureTriangle::GetIconRect(Rect{0, 30, 17, 200}, icon);
  EXPECT_TRUE((icon == Rect{2, 30, 14, 46}));
}

TEST(ColorMixTest, TheEndsAreExactAndTheMiddleLiesBetween) {
  const RGBColor a{0xFFFF, 0x1000, 0};
  const RGBColor b{0, 0x2000, 0xFFFF};
  RGBColor out;
  // Step 0 gives the first colour exactly, step 15 the second exactly. In between, the first
  // colour keeps (15 - step) / 15 of the weight.
  UDrawUtils::MixColors(&a, &b, 0, &out);
  EXPECT_EQ(Rgb(out), Rgb(a));
  EXPECT_EQ(out.green, 0x1000);
  UDrawUtils::MixColors(&a, &b, 15, &out);
  EXPECT_EQ(out.red, 0);
  EXPECT_EQ(out.blue, 0xFFFF);
  UDrawUtils::MixColors(&a, &b, 5, &out);
  // At step 5, red is 65535 * 10 / 15 = 43690 and blue is 65535 - 43690 = 21845.
  EXPECT_EQ(out.red, 0xFFFF * 10 / 15);
  EXPECT_EQ(out.blue, 0xFFFF - 0xFFFF * 10 / 15);
}

class DrawingUtilsTest : public qdtest::WorldTest {
 protected:
  // World 60 wide and 40 high, erased white before each test. At takes h first, then v.
  void SetUp() override { Make(Rect{0, 0, 40, 60}); EraseAll(); }
  void EraseAll() {
    Rect all{0, 0, 40, 60};
    EraseRect(&all);
  }
};

TEST_F(DrawingUtilsTest, ArrowsPointTheWayAsked) {
  // UKitchenSink's arrow: centre row bottom - 7, from left + 2 to left + 15.
  UKitchenSink::DrawArrow(Rect{0, 0, 20, 20}, kRed, true);
  const std::uint32_t red = Rgb(kRed);
  EXPECT_EQ(Picture(0, 9, 18, 18, red),
            "...........#......\n"
            "...........##.....\n"
            "...........###....\n"
            "..#############...\n"
            "..##############..\n"
            "..#############...\n"
            "...........###....\n"
            "...........##.....\n"
            "...........#......\n");
  EraseAll();
  // This arrow takes no colour argument, so the foreground is set to black first.
  RGBForeColor(&kBlack);
  // UDrawUtils' arrow, pointing left, placed by its top-left point: centre row v + 5.
  UDrawUtils::DrawArrow(20, 10, true, false);
  EXPECT_EQ(At(22, 15), Rgb(kBlack)) << "the tip";
  EXPECT_EQ(At(22, 14), Rgb(kWhite));
  EXPECT_EQ(At(26, 11), Rgb(kBlack)) << "the head's last line";
  EXPECT_EQ(At(35, 14), Rgb(kBlack)) << "the shaft's end";
  EXPECT_EQ(At(36, 15), Rgb(kWhite));
}

TEST_F(DrawingUtilsTest, BevelsAndCheckboxesAndOutlines) {
  const Rect r{5, 5, 15, 25};
  // The last row (14) and the last column (24) inside the rectangle get the first colour. Passing
  // true swaps the two colours.
  UDrawUtils::DrawHilites(&r, &kRed, &kBlue, false);
  EXPECT_EQ(At(10, 14), Rgb(kRed)) << "bottom in the first colour";
  EXPECT_EQ(At(24, 10), Rgb(kRed)) << "right in the first colour";
  EXPECT_EQ(At(10, 5), Rgb(kBlue)) << "top in the second colour";
  EXPECT_EQ(At(5, 10), Rgb(kBlue)) << "left in the second colour";
  EXPECT_EQ(At(10, 10), Rgb(kWhite));
  UDrawUtils::DrawHilites(&r, &kRed, &kBlue, true);
  EXPECT_EQ(At(10, 14), Rgb(kBlue)) << "inverted";
  EXPECT_EQ(At(10, 5), Rgb(kRed));

  EraseAll();
  RGBForeColor(&kBlack);
  const Rect box{20, 30, 30, 40};
  // The frame is drawn one pixel past the box's right (40) and bottom (30) edges.
  UDrawUtils::DrawCheckbox(&box, true);
  EXPECT_EQ(At(35, 25), Rgb(kBlack)) << "the diagonals cross";
  EXPECT_EQ(At(40, 25), Rgb(kBlack)) << "frame enlarged by one at the right";
  EXPECT_EQ(At(35, 30), Rgb(kBlack)) << "and at the bottom";

  RgnHandle rgn = NewRgn();
  const Rect block{0, 0, 10, 10};
  RectRgn(rgn, &block);
  // The region is replaced by its outline: edge points such as {0, 5} and the corner {9, 9}
  // remain, and the interior point {5, 5} goes. Points are {v, h}.
  UDrawUtils::OutlineRegion(rgn);
  EXPECT_TRUE(PtInRgn(Point{0, 5}, rgn));
  EXPECT_TRUE(PtInRgn(Point{9, 9}, rgn));
  EXPECT_FALSE(PtInRgn(Point{5, 5}, rgn)) << "the inside is gone";
  DisposeRgn(rgn);
}

TEST_F(DrawingUtilsTest, PercentBarsShowTheirFigureInverseOverTheBar) {
  const std::uint32_t blue = Rgb(kBlue);  // dark enough for a white figure
  const std::uint32_t white = Rgb(kWhite);
  const Rect r{0, 0, 38, 60};  // the figure lies in the top rows
  auto countIn = [&](const Rect& area, std::uint32_t color) { return Count(area, color); };
  // The frame's one-pixel border is excluded, leaving 36 x 58 pixels inside.
  const Rect inside{1, 1, 37, 59};

  // With a value of 0 the figure alone is drawn, in the bar's colour. That must stay below a
  // quarter of the inside, 36 * 58 / 4 = 522 pixels.
  UKitchenSink::DrawPercentGraph(nullptr, r, 0, 200, kBlue, true);
  EXPECT_EQ(At(0, 30), Rgb(kBlack)) << "framed";
  EXPECT_GT(countIn(inside, blue), 0) << "the figure in the bar's colour";
  EXPECT_LT(countIn(inside, blue), 36 * 58 / 4) << "no bar painted";

  EraseAll();
  UKitchenSink::DrawPercentGraph(nullptr, r, 200, 200, kBlue, true);
  EXPECT_GT(countIn(inside, white), 0) << "the figure white on the bar";
  EXPECT_GT(countIn(inside, blue), countIn(inside, white)) << "the bar fills the rectangle";

  EraseAll();
  // Half of the 58 inner columns: columns 1..29 are filled. Row 33 lies below the figure, so the
  // pixels read there are bar or background only.
  UKitchenSink::DrawPercentGraph(nullptr, r, 100, 200, kBlue, true);
  EXPECT_EQ(At(5, 33), blue) << "half a bar";
  EXPECT_EQ(At(29, 33), blue);
  EXPECT_EQ(At(31, 33), white);
}

TEST_F(DrawingUtilsTest, AnEmptyTotalShowsNoBarInsteadOfAnUndefinedOne) {
  const Rect r{0, 0, 38, 60};
  // A total of 0 paints no bar, yet the figure is still drawn.
  UKitchenSink::DrawPercentGraph(nullptr, r, 5, 0, kBlue, true);
  EXPECT_EQ(At(30, 33), Rgb(kWhite));
  EXPECT_GT(Count(Rect{1, 1, 37, 59}, Rgb(kBlue)), 0) << "the figure 0.000%";
}

// Over the bar and beside it the figure contrasts with what lies behind it, also where the
// bar's colour is too light for white or too light to be read on the background.
class PercentFigureTest : public qdtest::WorldTest {
 protected:
  void SetUp() override { Make(Rect{0, 0, 20, 120}); }

  // sRGB relative luminance of a 0xRRGGBB value. Byte i = 0 is blue, matching the first weight.
  // Each channel is linearised before weighting.
  static double Luminance(std::uint32_t inRgb) {
    double sum = 0;
    const double weights[] = {0.0722, 0.7152, 0.2126};  // blue, green, red
    for (int i = 0; i < 3; ++i) {
      const double v = ((inRgb >> (8 * i)) & 0xFF) / 255.0;
      sum += weights[i] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return sum;
  }
  // Ranges from 1 for equal colours to (1 + 0.05) / (0 + 0.05) = 21 for black on white.
  static double Contrast(std::uint32_t inA, std::uint32_t inB) {
    const double a = Luminance(inA), b = Luminance(inB);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
  }
  // The best contrast of a pixel in the columns [inLeft, inRight) of the figure's rows against
  // the fill behind it, the figure's own colour; 0 when no pixel there differs from the fill.
  double FigureContrast(int inLeft, int inRight, std::uint32_t inFill) {
    double best = 0;
    // Rows 1..18 only, leaving out the frame rows 0 and 19.
    for (int v = 1; v < 19; ++v)
      for (int h = inLeft; h < inRight; ++h)
        if (At(h, v) != inFill) best = std::max(best, Contrast(At(h, v), inFill));
    return best;
  }
};

TEST_F(PercentFigureTest, TheFigureReadsOnBothSidesOfTheBarsEdge) {
  const RGBColor colours[] = {
      kBlack,
      kRed,
      kBlue,
      {0x7FFF, 0x7FFF, 0x7FFF},  // black made lighter, as for a received bar
      {0xFFFF, 0x7FFF, 0x7FFF},  // red made lighter
      {0xFFFF, 0xFFFF, 0},       // yellow
      {0x8000, 0xFFFF, 0xFFFF},  // light cyan
      {0, 0x6000, 0},            // dark green
  };
  // 50 of 100 over 120 pixels puts the bar's edge at h 60. Columns 1..59 are judged against the
  // bar's colour, columns 60..118 against the white background.
  const Rect r{0, 0, 20, 120};  // the bar's edge at 60 crosses the centred "50.000%"
  for (const RGBColor& colour : colours) {
    for (const bool printing : {false, true}) {
      Rect all = r;
      EraseRect(&all);
      UKitchenSink::DrawPercentGraph(nullptr, r, 50, 100, colour, printing);
      const std::string what = std::to_string(colour.red) + "/" + std::to_string(colour.green) + "/" +
                               std::to_string(colour.blue) + (printing ? " printing" : "");
      // Row 18 is below the figure, so it shows the bar's own colour unaltered.
      ASSERT_EQ(At(2, 18), Rgb(colour)) << what << ": the bar, below the figure";
      EXPECT_GE(FigureContrast(1, 60, Rgb(colour)), 4.5) << what << ": over the bar";
      EXPECT_GE(FigureContrast(60, 119, Rgb(kWhite)), 4.5) << what << ": beside the bar";
    }
  }
}

TEST_F(DrawingUtilsTest, AValueAboveTheTotalFillsTheBarAndPaintsNothingBeyondIt) {
  const Rect r{0, 0, 38, 30};
  // The largest unsigned 64-bit value must give the same full bar as 300. Nothing red may reach
  // columns 31..59, which lie beyond the 30-wide rectangle.
  for (unsigned long long value : {300ull, 0xFFFFFFFFFFFFFFFFull}) {
    EraseAll();
    UKitchenSink::DrawPercentGraph(nullptr, r, value, 200, kRed, true);
    EXPECT_EQ(At(25, 33), Rgb(kRed)) << value;
    EXPECT_EQ(Count(Rect{0, 31, 40, 60}, Rgb(kRed)), 0) << value;
  }
}

TEST_F(DrawingUtilsTest, StackedPercentagesPairTwoBarsWithOpposingArrows) {
  const std::uint32_t red = Rgb(kRed);
  UKitchenSink::DrawStackedPercentages(Rect{0, 0, 40, 60}, nullptr, kRed, 40, 40, 40, true);
  // Halves 1..20 and 19..39; the arrows stand in the 20-pixel strips at the right.
  EXPECT_EQ(At(50, 13), red) << "the upper arrow in the colour, its shaft on row bottom - 7";
  // The lower arrow's colour is read back and then used to check the lower bar.
  const std::uint32_t lighter = At(50, 32);
  EXPECT_NE(lighter, red);
  EXPECT_NE(lighter, Rgb(kWhite)) << "the lower arrow in a lighter colour";
  // The upper arrow's tip is at its right, h 55; the lower arrow's tip is at its left, h 42. Each
  // tip has white directly above it.
  EXPECT_EQ(At(55, 13), red) << "the upper arrow's tip at the right";
  EXPECT_EQ(At(55, 12), Rgb(kWhite));
  EXPECT_EQ(At(51, 9), red) << "its head widest at the left";
  EXPECT_EQ(At(42, 32), lighter) << "the lower arrow's tip at the left";
  EXPECT_EQ(At(42, 31), Rgb(kWhite));
  EXPECT_EQ(At(5, 37), lighter) << "the lower bar in the lighter colour";
}

TEST_F(DrawingUtilsTest, DimmedArrowsAndSmoothedTextAndSelection) {
  UDrawUtils::DrawArrow(0, 0, false, false);
  const int plain = Count(Rect{0, 0, 12, 20}, Rgb(kBlack));
  EraseAll();
  // The fourth argument dims the arrow. The dimmed count must lie between a third and two thirds
  // of the plain count.
  UDrawUtils::DrawArrow(0, 0, false, true);
  const int dimmed = Count(Rect{0, 0, 12, 20}, Rgb(kBlack));
  EXPECT_GT(dimmed, plain / 3);
  EXPECT_LT(dimmed, plain * 2 / 3) << "half the pixels in a checkerboard";

  EraseAll();
  MoveTo(2, 20);
  // A length-prefixed string: byte 4, then four letters. A result of 0 is expected, and the pen
  // advances horizontally only.
  EXPECT_EQ(UDrawUtils::ADrawString(reinterpret_cast<const unsigned char*>("\x04Mild")), 0);
  Point pen;
  GetPen(&pen);
  EXPECT_GT(pen.h, 2) << "the pen moves past the text";
  EXPECT_EQ(pen.v, 20);
  EXPECT_GT(Count(Rect{0, 0, 40, 60}, Rgb(kWhite)), 0);
  EXPECT_LT(Count(Rect{0, 0, 40, 60}, Rgb(kWhite)), 40 * 60) << "something was drawn";

  EraseAll();
  const Rect row{5, 5, 15, 50};
  UKitchenSink::InvertSelected(row, true);
  const std::uint32_t active = At(20, 10);
  EXPECT_NE(active, Rgb(kWhite)) << "the highlight";
  EXPECT_EQ(At(20, 20), Rgb(kWhite)) << "only the rectangle";
  // Highlighting the same row inactive must leave a pixel that differs from the active highlight.
  UKitchenSink::InvertSelected(row, false);
  EXPECT_NE(At(20, 10), active) << "a different brush when inactive";
  short depth = 0;
  bool color = false;
  // The offscreen world here reports 32-bit colour.
  UKitchenSink::GetDeviceInfo(row, depth, color);
  EXPECT_EQ(depth, 32);
  EXPECT_TRUE(color);
}

TEST_F(DrawingUtilsTest, ThemeTextIsShortenedToItsRectangle) {
  short width = 0;
  // The pixel width written back must not exceed the 60-pixel rectangle. Rows 20..39, 1200 pixels,
  // must stay white.
  UKitchenSink::TextBox2(nullptr, "a rather long text that cannot fit in here", kBlue, Rect{0, 0, 20, 60}, 0, &width,
                         false);
  EXPECT_GT(width, 0);
  EXPECT_LE(width, 60);
  EXPECT_GT(Count(Rect{0, 0, 20, 60}, Rgb(kWhite)), 0);
  EXPECT_LT(Count(Rect{0, 0, 20, 60}, Rgb(kWhite)), 20 * 60);
  EXPECT_EQ(Count(Rect{20, 0, 40, 60}, Rgb(kWhite)), 20 * 60) << "nothing below the rectangle";
}

TEST_F(DrawingUtilsTest, TheMiddleOfALongTextGivesWayToAnEllipsis) {
  short fullWidth = 0;
  short cutWidth = 0;
  const Rect wide{0, 0, 20, 2000};
  const Rect narrow{0, 0, 20, 60};
  const std::string text = "a rather long text that cannot fit";
  // The last argument true shortens the text in the middle. Unshortened it is wider than 60; cut
  // to the narrow rectangle it lies between 21 and 60.
  UKitchenSink::TextBox2(nullptr, text, kBlack, wide, 0, &fullWidth, true);
  EraseAll();
  UKitchenSink::TextBox2(nullptr, text, kBlack, narrow, 0, &cutWidth, true);
  EXPECT_GT(fullWidth, 60);
  EXPECT_LE(cutWidth, 60);
  EXPECT_GT(cutWidth, 20);
}

TEST_F(DrawingUtilsTest, AnOffscreenWorldCopiesItsImageToThePortOfBeginDrawing) {
  // The world is 10 high and 20 wide at 100,100. Its left half is painted in the world's own
  // coordinates and then copied to port rectangle 0,0..10,20, so h 5 is blue, h 15 is white, and h
  // 25 lies outside the copy.
  CGWorld offscreen(Rect{100, 100, 110, 120}, 32, 0, nullptr, nullptr);
  ASSERT_TRUE(offscreen.IsReady());
  ASSERT_TRUE(offscreen.BeginDrawing());
  RGBForeColor(&kBlue);
  const Rect half{100, 100, 110, 110};  // the world's own coordinates
  PaintRect(&half);
  offscreen.EndDrawing();
  offscreen.CopyImage(Rect{0, 0, 10, 20}, srcCopy, nullptr);
  EXPECT_EQ(At(5, 5), Rgb(kBlue));
  EXPECT_EQ(At(15, 5), Rgb(kWhite));
  EXPECT_EQ(At(25, 5), Rgb(kWhite)) << "nothing beyond the destination";

  // Updating to a new 5 x 5 rectangle must not report gwFlagErr, and the world's bounds take the
  // new rectangle.
  ASSERT_EQ(offscreen.Update(Rect{0, 0, 5, 5}, 32, 0, nullptr, nullptr) & gwFlagErr, 0u);
  EXPECT_TRUE(offscreen.IsReady());
  EXPECT_TRUE((offscreen.GetBounds() == Rect{0, 0, 5, 5}));

  // A world with an empty rectangle is never ready, and BeginDrawing reports false.
  CGWorld empty(Rect{0, 0, 0, 0}, 32, useTempMem, nullptr, nullptr);
  EXPECT_FALSE(empty.IsReady());
  EXPECT_FALSE(empty.BeginDrawing()) << "the caller draws directly";
}

}  // namespace
}  // namespace uitest
