// Panels read back from their window: the fill, black frames and bevels around the panel
// and its sub-panes, the grow-box notch, the black-and-white form, and the region maths.
#include <gtest/gtest.h>

#include "platform/ppgui/UEnvironment.h"
#include "tests/ui/PanesTestSupport.h"
#include "ui/CPanelView.h"
#include "ui/UAGAUtils.h"

namespace uitest {
namespace {

class PanelTest : public PanesTest {
 protected:
  void SetUp() override {
    PanesTest::SetUp();
    UEnvironment::SetFeature(env_HasAppearance, false);
    ASSERT_NE(Open(9752), nullptr);
    panel = Pane<CAMPanelView>(1);
    ASSERT_NE(panel, nullptr);
  }
  CAMPanelView* panel = nullptr;
};

TEST_F(PanelTest, PaintsFramesAndBevelsInColour) {
  const UInt32 back = Rgb(UAGAUtils::sColorRamp[2]);
  EXPECT_EQ(At(0, 100), 0x000000u) << "the panel's black frame";
  EXPECT_EQ(At(1, 100), 0xFFFFFFu) << "raised: white left edge inside the frame";
  EXPECT_EQ(At(318, 100), Rgb(UAGAUtils::sColorRamp[5])) << "shadow right edge";
  EXPECT_EQ(At(10, 180), back);
  // Sub-pane 11 at (20, 20, 120, 60): framed one pixel outside, bevel one more out.
  EXPECT_EQ(At(19, 40), 0x000000u);
  EXPECT_EQ(At(18, 40), Rgb(UAGAUtils::sColorRamp[5])) << "sunken: shadow at left";
  EXPECT_EQ(At(120, 40), 0x000000u);
  EXPECT_EQ(At(121, 40), 0xFFFFFFu) << "light at right";
  // The grow-box notch stays unpainted and the bevel runs around it.
  EXPECT_EQ(At(315, 195), 0xFFFFFFu);
  EXPECT_EQ(At(303, 195), Rgb(UAGAUtils::sColorRamp[5]));
}

TEST_F(PanelTest, OnMonochromeDevicesErasesAndDrawsOnlyTheFrames) {
  UDeviceLoopTesting::SetDepth(1);
  Redraw();
  EXPECT_EQ(At(10, 180), 0xFFFFFFu) << "erased, not painted";
  EXPECT_EQ(At(0, 100), 0x000000u);
  EXPECT_EQ(At(1, 100), 0xFFFFFFu);
  EXPECT_EQ(At(19, 40), 0x000000u) << "sub-pane frames stay";
}

TEST_F(PanelTest, TheRegionLeavesOutSubPanesAndTheNotchOnRequest) {
  SPanelViewInfo info;
  info.paintUnderSubPanes = 0;
  info.growBoxNotch = 1;
  SPaneInfo paneInfo{2, 100, 80, true, true, {false, false, false, false}, 0, 0, 0, window};
  SViewInfo viewInfo{{100, 80}, {0, 0}, {1, 1}, 0};
  auto* own = new CPanelView(paneInfo, viewInfo, info);
  SPaneInfo subInfo{3, 20, 20, true, true, {false, false, false, false}, 10, 10, 0, own};
  auto* sub = new LPane(subInfo);
  RgnHandle region = own->CalcPanelRegion();
  EXPECT_FALSE(PtInRgn(Point{15, 15}, region)) << "under the sub-pane";
  EXPECT_TRUE(PtInRgn(Point{5, 5}, region));
  EXPECT_FALSE(PtInRgn(Point{75, 95}, region)) << "in the notch";
  EXPECT_TRUE(PtInRgn(Point{64, 95}, region));
  sub->Hide();
  DisposeRgn(region);
  region = own->CalcPanelRegion();
  EXPECT_TRUE(PtInRgn(Point{15, 15}, region)) << "hidden sub-panes are painted over";
  DisposeRgn(region);

  CPanelView copy(*own);
  EXPECT_EQ(copy.GetPixPat(), nullptr);
  EXPECT_EQ(Rgb(copy.GetBackColor()), Rgb(UAGAUtils::sColorRamp[2]));
  EXPECT_EQ(copy.GetPanelInfo().growBoxNotch, 1);
}

TEST_F(PanelTest, BevelsOnOnePixelRectanglesDrawOnlyTheEdgesThatFit) {
  panel->FocusDraw();
  const RGBColor& white = UAGAUtils::sColorRamp[0];
  const RGBColor& black = UAGAUtils::sColorRamp[13];
  const RGBColor& corner = UAGAUtils::sColorRamp[7];
  // One pixel wide: only the vertical edges (light above, dark at the bottom end).
  UAGAUtils::DrawHilights(Rect{150, 150, 160, 151}, &white, &black, &corner, true);
  // One pixel high: only the horizontal edges over the corner pixels.
  UAGAUtils::DrawHilights(Rect{170, 150, 171, 160}, &white, &black, &corner, true);
  struct Expect {
    int h, v;
    UInt32 rgb;
  } expected[] = {{150, 150, 0xFFFFFF}, {150, 155, 0x000000}, {150, 159, 0x000000},
                  {150, 170, 0x888888}, {155, 170, 0x000000}, {159, 170, 0x000000}};
  for (const Expect& e : expected) EXPECT_EQ(At(e.h, e.v), e.rgb) << e.h << "," << e.v;
}

}  // namespace
}  // namespace uitest
