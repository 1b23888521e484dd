// Text renderings: a number, time, date or address put together from its characters
// covers exactly the pixels the whole text shaped at once covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/host/HostFont.h"

namespace {

// The coverage at a point of the baseline's plane, 0 outside the mask.
int CoverageAt(const host::CoverageMask& mask, int x, int y) {
  const int column = x - mask.left, row = y - mask.top;
  if (column < 0 || row < 0 || column >= mask.width || row >= mask.height) return 0;
  return mask.At(column, row);
}

TEST(HostFontTest, NumbersAndTimesPutTogetherMatchTheShapedText) {
  struct Case {
    const char* family;
    int size;
    bool bold;
  };
  const Case fonts[] = {{"Geneva", 10, false}, {"system", 11, false}, {"Monaco", 9, false}, {"application", 12, true}};
  const std::u16string texts[] = {u"1234567", u"23:59:59.999999", u"10.0.0.1", u"12/31/2026", u"-42 7", u"00:00.000001"};
  for (const Case& c : fonts) {
    host::HostFontSpec spec;
    spec.family = c.family;
    spec.pixelSize = c.size;
    spec.bold = c.bold;
    const host::HostFont font(spec);
    for (const std::u16string& text : texts) {
      const host::CoverageMask shaped = font.RenderShaped(text);
      const host::CoverageMask drawn = font.Render(text);
      ASSERT_GT(shaped.width, 0);
      int inked = 0;
      int differing = 0;
      const int left = std::min(shaped.left, drawn.left), right = std::max(shaped.left + shaped.width, drawn.left + drawn.width);
      const int top = std::min(shaped.top, drawn.top), bottom = std::max(shaped.top + shaped.height, drawn.top + drawn.height);
      for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
          const int a = CoverageAt(shaped, x, y), b = CoverageAt(drawn, x, y);
          inked += a != 0;
          differing += a != b;
        }
      }
      EXPECT_GT(inked, 10) << c.family;
      // Measured as the toolkit measures the whole text.
      EXPECT_EQ(font.TextWidth(text), font.ShapedTextWidth(text)) << c.family << " " << c.size;
      EXPECT_EQ(differing, 0) << c.family << " " << c.size << ": " << std::string(text.begin(), text.end());
      // A second time from the cache, the same.
      const host::CoverageMask again = font.Render(text);
      EXPECT_EQ(again.alpha, drawn.alpha);
    }
  }
}

}  // namespace
