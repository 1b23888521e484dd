#include "platform/host/HostStyle.h"

#include <gtest/gtest.h>

#include "platform/host/HostApp.h"
#include "platform/host/HostFont.h"

namespace host {
namespace {

int Changed(const HostRaster& r, const HostRect& area) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) n += r.PixelAt(x, y) != 0xFFFFFFFFu;
  return n;
}

TEST(HostStyle, ElementsDrawInsideTheirClipOnly) {
  EnsureApplication();
  const StyleElement elements[] = {StyleElement::PushButton, StyleElement::CheckBox, StyleElement::RadioButton,
                                   StyleElement::DisclosureTriangle, StyleElement::ListBoxFrame, StyleElement::ProgressBar};
  for (StyleElement e : elements) {
    HostRaster raster(60, 40);
    StyleState state;
    state.value = 1;
    const HostRect clip{0, 0, 30, 40};
    DrawStyleElement(raster, {clip}, e, HostRect{2, 2, 58, 38}, state);
    EXPECT_GT(Changed(raster, clip), 0) << int(e);
    EXPECT_EQ(Changed(raster, HostRect{30, 0, 60, 40}), 0) << int(e);
    HostRaster untouched(20, 20);
    DrawStyleElement(untouched, {}, e, HostRect{0, 0, 20, 20}, state);
    EXPECT_EQ(Changed(untouched, untouched.Bounds()), 0);
  }
}

TEST(HostFont, MacNamesMapToInstalledFamilies) {
  EnsureApplication();
  const std::string mono = HostFamilyForMacFont("Monaco");
  EXPECT_EQ(HostFamilyForMacFont("monaco"), mono);
  HostFontSpec spec;
  spec.family = "Monaco";
  spec.pixelSize = 12;
  EXPECT_TRUE(HostFont(spec).IsMonospaced());
  spec.family = "Geneva";
  HostFont geneva(spec);
  EXPECT_FALSE(geneva.IsMonospaced());
  const HostFontMetrics m = geneva.Metrics();
  EXPECT_GT(m.ascent, 6);
  EXPECT_GT(m.descent, 0);
  EXPECT_LT(m.ascent + m.descent, 20);  // 12 pixels, not 12 points at a screen's resolution
  // Rendered text sits on the baseline: ink above it and within the advance.
  const CoverageMask mask = geneva.Render(u"HH");
  int inkAbove = 0, inkBelow = 0;
  for (int y = 0; y < mask.height; ++y)
    for (int x = 0; x < mask.width; ++x)
      if (mask.At(x, y) > 128) (mask.top + y < 0 ? inkAbove : inkBelow) += 1;
  EXPECT_GT(inkAbove, 10);
  EXPECT_EQ(inkBelow, 0);
}

}  // namespace
}  // namespace host
