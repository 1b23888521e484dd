/*
 * Checks that a QuickDraw port set on a host window draws into that window's raster and follows
 * the window. The port bounds come from the content size, and global-to-local conversion uses the
 * content position and the origin. The update region is kept through Inval and Valid calls and
 * clips drawing between BeginUpdate and EndUpdate. Each test makes a fresh document window the
 * current port and restores the saved port afterwards.
 */
#include "platform/quickdraw/QDWindowPort.h"

#include <gtest/gtest.h>

#include "platform/host/HostApp.h"
#include "platform/host/HostWindow.h"
#include "tests/platform/quickdraw/QDTestSupport.h"

namespace qdtest {
namespace {

class WindowPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::EnsureApplication();
    window = std::make_unique<OpaqueWindowPtr>(
        std::make_unique<host::HostWindow>(host::HostWindowKind::Document, host::HostRect{50, 60, 150, 140}, true));
    GetPort(&saved);
    SetPortWindowPort(window.get());
    PenNormal();
  }
  void TearDown() override {
    SetPort(saved);
    window.reset();
  }
  // The raster is read by x, y; the top byte is masked off so pixels compare as 0x00RRGGBB.
  std::uint32_t Pixel(int x, int y) { return window->HostWindow().Raster().PixelAt(x, y) & 0xFFFFFF; }

  std::unique_ptr<OpaqueWindowPtr> window;
  GrafPtr saved = nullptr;
};

TEST_F(WindowPortTest, DrawingGoesIntoTheHostImage) {
  EXPECT_EQ(GetWindowFromPort(GetWindowPort(window.get())), window.get());
  Rect bounds;
  GetPortBounds(GetWindowPort(window.get()), &bounds);
  EXPECT_EQ(bounds, (Rect{0, 0, 80, 100}));
  Rect r{10, 20, 12, 23};
  PaintRect(&r);
  // Rect {10, 20, 12, 23} covers rows 10..11 and columns 20..22; column 23 is the exclusive right
  // edge and stays white.
  EXPECT_EQ(Pixel(20, 10), 0u);
  EXPECT_EQ(Pixel(23, 10), 0xFFFFFFu);
  host::HostRaster& raster = window->HostWindow().Raster();
  // Drawing marks part of the raster dirty; once the window is shown, flushing the port clears it.
  EXPECT_FALSE(raster.DirtyArea().IsEmpty());
  window->HostWindow().Show();
  QDFlushPortBuffer(GetWindowPort(window.get()), nullptr);
  EXPECT_TRUE(raster.DirtyArea().IsEmpty());
}

TEST_F(WindowPortTest, GlobalAndLocalFollowTheContentPositionAndOrigin) {
  const host::HostRect content = window->HostWindow().ContentBounds();
  SetOrigin(5, 7);
  Point p{SInt16(content.top + 10), SInt16(content.left + 20)};
  GlobalToLocal(&p);
  // With origin (5, 7), a point 20 right and 10 down from the content corner becomes local h 20 +
  // 5 = 25 and v 10 + 7 = 17.
  EXPECT_EQ(p, (Point{17, 25}));
  LocalToGlobal(&p);
  EXPECT_EQ(p, (Point{SInt16(content.top + 10), SInt16(content.left + 20)}));
  SetOrigin(0, 0);
}

TEST_F(WindowPortTest, UpdateRegionBookkeepingAndUpdateDrawing) {
  EXPECT_FALSE(QDWindowNeedsUpdate(window.get()));
  SetOrigin(100, 100);  // invalidation is in local coordinates
  Rect r{110, 110, 120, 130};
  InvalWindowRect(window.get(), &r);
  Rect part{110, 110, 120, 120};
  // With origin (100, 100), the invalid rect is rows 10..19, columns 10..29 at origin 0.
  // Validating columns 10..19 leaves {10, 20, 20, 30}.
  ValidWindowRect(window.get(), &part);
  SetOrigin(0, 0);
  RgnHandle local = NewRgn();
  QDGetWindowUpdateRgn(window.get(), local);
  Rect b;
  GetRegionBounds(local, &b);
  EXPECT_EQ(b, (Rect{10, 20, 20, 30}));
  EXPECT_TRUE(QDWindowNeedsUpdate(window.get()));

  // Between BeginUpdate and EndUpdate drawing reaches the update region only.
  BeginUpdate(window.get());
  // BeginUpdate takes up the pending update, so none is reported any more.
  EXPECT_FALSE(QDWindowNeedsUpdate(window.get()));
  Rect all{0, 0, 80, 100};
  PaintRect(&all);
  EndUpdate(window.get());
  // Only the update area turned black: column 20 is inside it, while columns 19 and 30 are
  // outside.
  EXPECT_EQ(Pixel(20, 10), 0u);
  EXPECT_EQ(Pixel(19, 10), 0xFFFFFFu);
  EXPECT_EQ(Pixel(30, 10), 0xFFFFFFu);
  PaintRect(&all);
  EXPECT_EQ(Pixel(0, 0), 0u);
  DisposeRgn(local);
}

TEST_F(WindowPortTest, PortFollowsAResizedWindow) {
  window->HostWindow().ResizeContent(120, 50);
  Rect bounds;
  GetPortBounds(GetWindowPort(window.get()), &bounds);
  // Content 120 wide and 50 high gives bounds {0, 0, 50, 120}, and its bottom-right pixel (119,
  // 49) can be painted.
  EXPECT_EQ(bounds, (Rect{0, 0, 50, 120}));
  Rect r{45, 110, 50, 120};
  PaintRect(&r);
  EXPECT_EQ(Pixel(119, 49), 0u);
}

}  // namespace
}  // namespace qdtest
