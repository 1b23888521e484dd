#include "platform/host/HostStyle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/HostApp.h"
#include "platform/host/HostControlStyle.h"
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

// A scroll bar drawn again with the same look, wherever and through whatever clip, has
// the pixels it had; a thumb elsewhere or a pressed part changes them.
TEST(HostStyle, ScrollBarsRedrawnLookTheSameAndFollowTheirThumb) {
  EnsureApplication();
  const HostRect bar{0, 0, 15, 200};
  auto draw = [&](const ScrollBarSpec& spec, ScrollBarPart pressed, int dx, const std::vector<HostRect>& clip) {
    auto raster = std::make_unique<HostRaster>(40, 220);
    raster->Fill(0xFF3060A0u);
    const HostRect at{bar.left + dx, bar.top + 10, bar.right + dx, bar.bottom + 10};
    DrawScrollBar(*raster, clip, at, spec, StyleState{}, pressed);
    return raster;
  };
  // The bar's pixels seen from its own corner; 0 where the clip kept them out.
  auto pixels = [&](const HostRaster& r, int dx, const HostRect& seen) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < bar.bottom; ++y)
      for (int x = 0; x < bar.right; ++x)
        out.push_back(seen.Contains(HostPoint{x + dx, y + 10}) ? r.PixelAt(x + dx, y + 10) : 0);
    return out;
  };
  const HostRect all{0, 0, 40, 220};
  const ScrollBarSpec top{false, 0, 1000, 0, 50};
  const ScrollBarSpec middle{false, 0, 1000, 500, 50};
  const auto first = pixels(*draw(top, ScrollBarPart::None, 0, {all}), 0, all);
  const auto moved = pixels(*draw(middle, ScrollBarPart::None, 0, {all}), 0, all);
  const auto pressed = pixels(*draw(top, ScrollBarPart::LineDown, 0, {all}), 0, all);
  EXPECT_NE(first, moved);
  EXPECT_NE(first, pressed);
  // Again, elsewhere and through a clip of two pieces: the same inside, untouched outside.
  const auto again = draw(top, ScrollBarPart::None, 20, {HostRect{0, 0, 40, 60}, HostRect{0, 120, 40, 220}});
  int differing = 0, leaked = 0;
  for (int y = 0; y < bar.bottom; ++y) {
    for (int x = 0; x < bar.right; ++x) {
      const std::uint32_t pixel = again->PixelAt(x + 20, y + 10);
      if (y + 10 < 60 || y + 10 >= 120) {
        differing += pixel != first[std::size_t(y * bar.right + x)];
      } else {
        leaked += pixel != 0xFF3060A0u;
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(leaked, 0);
  EXPECT_EQ(pixels(*draw(middle, ScrollBarPart::None, 0, {all}), 0, all), moved);
  // Nothing to scroll: the track alone.
  const auto track = pixels(*draw(ScrollBarSpec{false, 0, 0, 0, 50}, ScrollBarPart::None, 0, {all}), 0, all);
  EXPECT_NE(track, first);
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

TEST(HostFont, RepeatedTextsMeasureAndRenderAsTheFirstTime) {
  EnsureApplication();
  HostFontSpec spec;
  spec.family = "Geneva";
  spec.pixelSize = 11;
  HostFont used(spec);
  // Enough different texts to pass the bounds of the caches more than once; every text
  // is asked for twice, then checked against a font that has never seen it.
  std::vector<std::u16string> texts;
  for (int i = 0; i < 40000; ++i) {
    std::string ascii = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + (i % 3 ? " fi" : "");
    texts.emplace_back(ascii.begin(), ascii.end());
  }
  std::vector<int> widths;
  for (const std::u16string& t : texts) widths.push_back(used.TextWidth(t));
  int wrongWidths = 0;
  for (size_t i = 0; i < texts.size(); ++i) wrongWidths += used.TextWidth(texts[i]) != widths[i];
  EXPECT_EQ(wrongWidths, 0);
  HostFont fresh(spec);
  for (size_t i = 0; i < texts.size(); i += 997) EXPECT_EQ(fresh.TextWidth(texts[i]), widths[i]);
  EXPECT_NE(used.TextWidth(u"WWWW"), used.TextWidth(u"iiii"));

  for (size_t i = 0; i < 3000; i += 7) {
    for (int pass = 0; pass < 2; ++pass) {
      const CoverageMask again = used.Render(texts[i]);
      const CoverageMask first = fresh.Render(texts[i]);
      ASSERT_EQ(again.left, first.left);
      ASSERT_EQ(again.top, first.top);
      ASSERT_EQ(again.width, first.width);
      ASSERT_EQ(again.height, first.height);
      ASSERT_EQ(again.alpha, first.alpha) << "text " << i;
    }
  }
  EXPECT_NE(used.Render(u"ab").alpha, used.Render(u"ba").alpha);
}

}  // namespace
}  // namespace host
