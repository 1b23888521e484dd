/*
 * Checks Core Graphics drawing into the test world through a context opened by QDBeginCGContext,
 * with antialiasing off so pixels are exact. It covers the bottom-left origin, alpha blending,
 * arcs, port and context clipping, strokes and text.
 */
#include "platform/quickdraw/CGContext.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/quickdraw/QDTestSupport.h"

namespace qdtest {
namespace {

class CGTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();  // 40 × 30 pixels
    ASSERT_EQ(QDBeginCGContext(world, &ctx), noErr);
    CGContextSetShouldAntialias(ctx, false);
  }
  void TearDown() override {
    QDEndCGContext(world, &ctx);
    WorldTest::TearDown();
  }
  CGContextRef ctx = nullptr;
};

TEST_F(CGTest, UserSpaceHasItsOriginAtTheBottomLeft) {
  SetOrigin(-7, 3);  // the port origin does not move Core Graphics drawing
  CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
  CGContextFillRect(ctx, CGRectMake(0, 0, 4, 2));
  SetOrigin(0, 0);
  // In a 30 pixel tall world, user y 0..2 lands on pixel rows 28 and 29 and x 0..4 on columns
  // 0..3, 8 pixels in all.
  EXPECT_EQ(At(0, 29), 0xFF0000u);
  EXPECT_EQ(At(3, 28), 0xFF0000u);
  EXPECT_EQ(At(4, 29), 0xFFFFFFu);
  EXPECT_EQ(At(0, 27), 0xFFFFFFu);
  EXPECT_EQ(Count(Rect{0, 0, 30, 40}, 0xFF0000u), 8);
}

TEST_F(CGTest, AlphaBlendsWithWhatIsThere) {
  CGContextSetRGBFillColor(ctx, 0, 0, 1, 0.5);
  CGContextFillRect(ctx, CGRectMake(0, 0, 40, 30));
  const std::uint32_t p = At(10, 10);
  EXPECT_EQ(p & 0xFF, 0xFFu);
  // Half-alpha blue over white keeps blue at 255 and halves red to about 127.5.
  EXPECT_NEAR(double((p >> 16) & 0xFF), 127.5, 1.0);
}

TEST_F(CGTest, ClockwiseWedgeFromTwelveOClock) {
  // The top-right quarter of a circle around (20, 15): from 12 o'clock clockwise to 3.
  CGContextSetRGBFillColor(ctx, 0, 0, 0, 1);
  CGContextBeginPath(ctx);
  CGContextMoveToPoint(ctx, 20, 15);
  // From pi/2 down to 0 with the clockwise flag set.
  CGContextAddArc(ctx, 20, 15, 10, M_PI / 2, 0, 1);
  CGContextClosePath(ctx);
  CGContextFillPath(ctx);
  EXPECT_EQ(At(24, 10), 0u);         // up and to the right (y down in pixels)
  EXPECT_EQ(At(16, 10), 0xFFFFFFu);  // up and to the left
  EXPECT_EQ(At(24, 19), 0xFFFFFFu);  // down and to the right
  // Filling consumes the path.
  EXPECT_TRUE(CGContextIsPathEmpty(ctx));
}

TEST_F(CGTest, PortClipAndContextClipLimitDrawing) {
  // The context is ended and begun again so it picks up the port clip set in between.
  QDEndCGContext(world, &ctx);
  Rect clip{0, 0, 30, 20};  // the left half
  ClipRect(&clip);
  ASSERT_EQ(QDBeginCGContext(world, &ctx), noErr);
  CGContextSetShouldAntialias(ctx, false);
  CGContextSaveGState(ctx);
  CGContextClipToRect(ctx, CGRectMake(0, 0, 40, 10));  // the bottom third
  CGContextSetRGBFillColor(ctx, 0, 0, 0, 1);
  CGContextFillRect(ctx, CGRectMake(0, 0, 40, 30));
  CGContextRestoreGState(ctx);
  // The left half, 20 wide, times the bottom third, 10 tall, is 200 pixels; column 20 lies outside
  // the port clip and row 19 above the context clip.
  EXPECT_EQ(Count(Rect{0, 0, 30, 40}, 0u), 20 * 10);
  EXPECT_EQ(At(19, 29), 0u);
  EXPECT_EQ(At(20, 29), 0xFFFFFFu);
  EXPECT_EQ(At(5, 19), 0xFFFFFFu);
  Rect all{0, 0, 30, 40};
  // Resets the port clip.
  ClipRect(&all);
}

TEST_F(CGTest, StrokeAndTextUseTheirColours) {
  CGContextSetRGBStrokeColor(ctx, 0, 0, 1, 1);
  CGContextSetLineWidth(ctx, 2);
  CGContextBeginPath(ctx);
  CGContextMoveToPoint(ctx, 0, 15);
  CGContextAddLineToPoint(ctx, 40, 15);
  CGContextStrokePath(ctx);
  EXPECT_EQ(At(20, 14), 0x0000FFu);
  EXPECT_EQ(At(20, 15), 0x0000FFu);
  EXPECT_EQ(At(20, 12), 0xFFFFFFu);

  CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
  CGContextSelectFont(ctx, "Geneva", 12, kCGEncodingMacRoman);
  CGContextShowTextAtPoint(ctx, 2, 2, "HH", 2);
  EXPECT_GT(Count(Rect{15, 0, 30, 20}, 0xFF0000u), 5);
  // Showing text moves the text position past its start at x 2.
  EXPECT_GT(CGContextGetTextPosition(ctx).x, 2.0);
}

}  // namespace
}  // namespace qdtest
