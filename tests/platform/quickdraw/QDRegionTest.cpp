/*
 * Tests region set operations, edge rules, equality, rectangularity, inset and offset against a
 * pixel reference built from lists of rectangles. FromRects builds a region as the union of its
 * rectangles, InRects answers the same membership question directly, and ExpectPixels compares the
 * two with PtInRgn over the grid and a one-pixel border. Rect literals are top, left, bottom,
 * right, while SetRectRgn takes left, top, right, bottom.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/quickdraw/Quickdraw.h"

namespace {

// ExpectPixels checks -1 through kGrid inclusive in both directions.
constexpr int kGrid = 24;

// One piece region is reused for each rectangle; an empty list gives an empty region, and overlaps
// merge in the union.
RgnHandle FromRects(const std::vector<Rect>& rects) {
  RgnHandle result = NewRgn();
  RgnHandle piece = NewRgn();
  for (const Rect& r : rects) {
    RectRgn(piece, &r);
    UnionRgn(result, piece, result);
  }
  DisposeRgn(piece);
  return result;
}

// Rectangles are half-open, so top and left belong and bottom and right do not.
bool InRects(const std::vector<Rect>& rects, int h, int v) {
  for (const Rect& r : rects) {
    if (h >= r.left && h < r.right && v >= r.top && v < r.bottom) return true;
  }
  return false;
}

// Checks every pixel of the grid (and one pixel around it) against a reference.
void ExpectPixels(RgnHandle rgn, const std::function<bool(int, int)>& expected, const char* what) {
  // An ASSERT in this void helper returns from the helper at the first wrong pixel, so one bad
  // operation does not flood the output.
  for (int v = -1; v <= kGrid; ++v) {
    for (int h = -1; h <= kGrid; ++h) {
      // Point takes v then h.
      ASSERT_EQ(bool(PtInRgn(Point{SInt16(v), SInt16(h)}, rgn)), expected(h, v)) << what << " at h=" << h << " v=" << v;
    }
  }
}

struct SetCase {
  const char* name;
  std::vector<Rect> a;
  std::vector<Rect> b;
};

const SetCase kCases[] = {
    {"overlapping", {{2, 2, 10, 10}}, {{5, 5, 14, 14}}},
    {"disjoint", {{0, 0, 4, 4}}, {{10, 10, 12, 20}}},
    {"touching edges", {{0, 0, 10, 5}}, {{0, 5, 10, 10}}},
    {"contained", {{0, 0, 20, 20}}, {{5, 5, 8, 8}}},
    {"identical", {{3, 3, 9, 9}}, {{3, 3, 9, 9}}},
    {"empty b", {{1, 1, 6, 6}}, {}},
    {"l shapes", {{0, 0, 12, 4}, {8, 0, 12, 16}}, {{2, 2, 20, 6}, {0, 10, 22, 12}}},
    {"holes", {{0, 0, 20, 20}}, {{4, 4, 8, 8}, {12, 12, 16, 16}, {4, 12, 8, 16}}},
};

TEST(QDRegion, SetOperationsMatchPixelReference) {
  for (const SetCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RgnHandle a = FromRects(c.a), b = FromRects(c.b), out = NewRgn();
    auto inA = [&](int h, int v) { return InRects(c.a, h, v); };
    auto inB = [&](int h, int v) { return InRects(c.b, h, v); };
    // The same out region receives each result in turn, so every operation must fully replace it.
    UnionRgn(a, b, out);
    ExpectPixels(out, [&](int h, int v) { return inA(h, v) || inB(h, v); }, "union");
    SectRgn(a, b, out);
    ExpectPixels(out, [&](int h, int v) { return inA(h, v) && inB(h, v); }, "sect");
    DiffRgn(a, b, out);
    ExpectPixels(out, [&](int h, int v) { return inA(h, v) && !inB(h, v); }, "diff");
    XorRgn(a, b, out);
    ExpectPixels(out, [&](int h, int v) { return inA(h, v) != inB(h, v); }, "xor");
    // The same operations with the destination also a source.
    CopyRgn(a, out);
    DiffRgn(out, b, out);
    ExpectPixels(out, [&](int h, int v) { return inA(h, v) && !inB(h, v); }, "diff in place");
    DisposeRgn(a);
    DisposeRgn(b);
    DisposeRgn(out);
  }
}

TEST(QDRegion, EdgesBelongToTopAndLeftOnly) {
  RgnHandle r = NewRgn();
  SetRectRgn(r, 2, 3, 6, 8);  // left, top, right, bottom
  // Top-left corner (h 2, v 3) is in, the last row 7 is in, row 8 and column 6 are out.
  EXPECT_TRUE(PtInRgn(Point{3, 2}, r));
  EXPECT_TRUE(PtInRgn(Point{7, 5}, r));
  EXPECT_FALSE(PtInRgn(Point{8, 5}, r));
  EXPECT_FALSE(PtInRgn(Point{7, 6}, r));
  // A rectangle starting at the region's bottom edge does not overlap it; a zero-width rectangle
  // overlaps nothing.
  Rect touching{8, 2, 10, 6};  // starts at the bottom edge
  EXPECT_FALSE(RectInRgn(&touching, r));
  Rect overlapping{7, 5, 10, 9};
  EXPECT_TRUE(RectInRgn(&overlapping, r));
  Rect empty{5, 5, 5, 9};
  EXPECT_FALSE(RectInRgn(&empty, r));
  Rect b;
  GetRegionBounds(r, &b);
  EXPECT_EQ(b, (Rect{3, 2, 8, 6}));
  // A zero-width rectangle gives an empty region.
  SetRectRgn(r, 5, 5, 5, 9);
  EXPECT_TRUE(EmptyRgn(r));
  DisposeRgn(r);
}

TEST(QDRegion, PiecesOfARectangleMakeTheRectangle) {
  RgnHandle whole = FromRects({{0, 0, 10, 10}});
  // Three pieces tile the 10 × 10 square, so the union equals it.
  RgnHandle pieces = FromRects({{0, 0, 10, 5}, {0, 5, 4, 10}, {4, 5, 10, 10}});
  EXPECT_TRUE(EqualRgn(whole, pieces));
  EXPECT_TRUE(IsRegionRectangular(pieces));
  // A strip right of the square makes the shape non-rectangular.
  RgnHandle notch = FromRects({{0, 0, 10, 10}, {10, 0, 12, 5}});
  EXPECT_FALSE(IsRegionRectangular(notch));
  EXPECT_FALSE(EqualRgn(whole, notch));
  DisposeRgn(whole);
  DisposeRgn(pieces);
  DisposeRgn(notch);
}

TEST(QDRegion, InsetAndOutsetMatchErosionAndDilation) {
  // Positive steps shrink and negative steps grow; mixed-sign cases shrink along one axis and grow
  // along the other.
  const std::vector<Rect> shape = {{2, 2, 16, 8}, {8, 2, 20, 18}, {12, 12, 14, 22}};
  struct Case {
    SInt16 dh, dv;
  };
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{1, 3}, Case{-1, -1}, Case{-2, 1}, Case{3, 0}}) {
    SCOPED_TRACE(testing::Message() << "dh=" << c.dh << " dv=" << c.dv);
    RgnHandle r = FromRects(shape);
    // The reference looks shapes up at x − 2, y − 2 to undo this shift.
    OffsetRgn(r, 2, 2);  // keep the grown shape inside the checked grid
    InsetRgn(r, c.dh, c.dv);
    ExpectPixels(r, [&](int h, int v) {
      // Shrinking keeps a pixel whose whole neighbourhood is inside; growing adds one that sees any inside pixel.
      const int ah = c.dh < 0 ? -c.dh : c.dh, av = c.dv < 0 ? -c.dv : c.dv;
      bool all = true, any = false;
      for (int y = v - av; y <= v + av; ++y) {
        for (int x = h - ah; x <= h + ah; ++x) {
          const bool in = InRects(shape, x - 2, y - 2);
          all = all && in;
          any = any || in;
        }
      }
      // Mixed signs: horizontal and vertical steps are separate, so test them one at a time.
      if ((c.dh < 0) != (c.dv < 0) && c.dh != 0 && c.dv != 0) {
        // Applies the horizontal step along one row, then the vertical step across the rows'
        // results.
        auto rowOp = [&](int y) {
          bool rAll = true, rAny = false;
          for (int x = h - ah; x <= h + ah; ++x) {
            const bool in = InRects(shape, x - 2, y - 2);
            rAll = rAll && in;
            rAny = rAny || in;
          }
          return c.dh > 0 ? rAll : rAny;
        };
        bool colAll = true, colAny = false;
        for (int y = v - av; y <= v + av; ++y) {
          colAll = colAll && rowOp(y);
          colAny = colAny || rowOp(y);
        }
        return c.dv > 0 ? colAll : colAny;
      }
      return (c.dh > 0 || c.dv > 0) ? all : any;
    }, "inset");
    DisposeRgn(r);
  }
}

TEST(QDRegion, OffsetMovesEveryPixel) {
  RgnHandle r = FromRects({{0, 0, 3, 3}, {5, 5, 6, 9}});
  // Moves 4 right and 2 up, so the reference looks each pixel up at h − 4, v + 2.
  OffsetRgn(r, 4, -2);
  ExpectPixels(r, [](int h, int v) { return InRects({{0, 0, 3, 3}, {5, 5, 6, 9}}, h - 4, v + 2); }, "offset");
  DisposeRgn(r);
}

}  // namespace
