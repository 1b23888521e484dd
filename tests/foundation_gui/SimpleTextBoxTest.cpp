// Wrapped text in a box, compared pixel for pixel with the lines drawn one by one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/gui/UStringUtils.h"
#include "platform/quickdraw/Fonts.h"
#include "tests/platform/quickdraw/QDTestSupport.h"

namespace qdtest {
namespace {

// Draws into a world of 220 by 120 pixels (Rect fields are top, left, bottom, right) in 12-point
// Geneva. Each case is drawn once by hand and once through SimpleTextBox, and the two results are
// compared pixel for pixel.
class SimpleTextBoxTest : public WorldTest {
 protected:
  static constexpr Rect kWorld{0, 0, 120, 220};

  void SetUp() override {
    Make(kWorld);
    TextFont(kFontIDGeneva);
    TextSize(12);
  }

  static SInt16 Width(const std::string& s) { return TextWidth(s.data(), 0, SInt16(s.size())); }

  // Pixels are read row by row, so two vectors are equal only when every pixel matches in place.
  std::vector<std::uint32_t> Pixels() {
    std::vector<std::uint32_t> pixels;
    for (int v = kWorld.top; v < kWorld.bottom; ++v)
      for (int h = kWorld.left; h < kWorld.right; ++h) pixels.push_back(At(h, v));
    return pixels;
  }

  // The clip is reset to the whole world before erasing, because the previous draw may have left a
  // narrower clip.
  void Clear() {
    Rect all = kWorld;
    ClipRect(&all);
    EraseRect(&all);
  }

  // The lines drawn by hand where the box puts them, clipped to box and clip.
  std::vector<std::uint32_t> Expected(const std::vector<std::string>& lines, const Rect& box, const Rect& clip,
                                      short justification) {
    Clear();
    Rect visible;
    SectRect(&box, &clip, &visible);
    ClipRect(&visible);
    FontInfo info;
    GetFontInfo(&info);
    // The first baseline sits ascent plus leading below the box top. Each later line moves down
    // one full line height, which is ascent + descent + leading.
    int baseline = box.top + info.ascent + info.leading;
    for (const std::string& line : lines) {
      const int w = Width(line);
      int left = box.left;
      // Justification 1 centres the line (integer division drops half pixels), -1 aligns it right,
      // and any other value, such as 0 or -2, leaves it at the left.
      if (justification == 1) left = box.left + (box.right - box.left - w) / 2;
      if (justification == -1) left = box.right - w;
      MoveTo(SInt16(left), SInt16(baseline));
      DrawText(line.data(), 0, SInt16(line.size()));
      baseline += info.ascent + info.descent + info.leading;
    }
    return Pixels();
  }

  std::vector<std::uint32_t> Drawn(const std::string& text, const Rect& box, const Rect& clip, short justification) {
    Clear();
    ClipRect(&clip);
    // The clip is captured before and after the call to check that SimpleTextBox restores it.
    RgnHandle before = NewRgn();
    GetClip(before);
    SimpleTextBox(text.data(), long(text.size()), &box, justification);
    RgnHandle after = NewRgn();
    GetClip(after);
    EXPECT_TRUE(EqualRgn(before, after)) << "the clip is restored";
    DisposeRgn(before);
    DisposeRgn(after);
    return Pixels();
  }
};

TEST_F(SimpleTextBoxTest, WrapsJustifiesAndClips) {
  // twoWords leaves 2 pixels of slack, so "aaaa bbbb" fits but adding " cccc" does not. fourM fits
  // four m's with 1 pixel spare, so ten m's break into 4, 4 and 2.
  const SInt16 twoWords = SInt16(Width("aaaa bbbb") + 2);
  const SInt16 fourM = SInt16(Width("mmmm") + 1);
  struct Case {
    const char* name;
    std::string text;
    SInt16 boxWidth;
    SInt16 boxHeight;
    short justification;
    std::vector<std::string> lines;
    bool leftHalfClip = false;
  };
  const Case cases[] = {
      {"words, left", "aaaa bbbb cccc", twoWords, 90, -2, {"aaaa bbbb", "cccc"}},
      {"words, system direction", "aaaa bbbb cccc", twoWords, 90, 0, {"aaaa bbbb", "cccc"}},
      {"words, centred", "aaaa bbbb cccc", twoWords, 90, 1, {"aaaa bbbb", "cccc"}},
      {"words, right", "aaaa bbbb cccc", twoWords, 90, -1, {"aaaa bbbb", "cccc"}},
      {"long word", "mmmmmmmmmm", fourM, 90, -2, {"mmmm", "mmmm", "mm"}},
      {"returns", "one\rtwo three\r\rfour", 150, 90, -2, {"one", "two three", "", "four"}},
      {"box lower than the text", "aaaa bbbb cccc dddd eeee", twoWords, 20, -2, {"aaaa bbbb", "cccc dddd"}},
      {"inside the port's clip", "aaaa bbbb cccc", twoWords, 90, -1, {"aaaa bbbb", "cccc"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The box's top-left corner is fixed at (15, 20). In the height-20 case only the listed lines
    // are drawn by hand, and clipping to the box hides anything lower.
    const Rect box{15, 20, SInt16(15 + c.boxHeight), SInt16(20 + c.boxWidth)};
    Rect clip = kWorld;
    // The port clip ends midway across the box, so the right-justified text is cut by the clip
    // rather than by the box.
    if (c.leftHalfClip) clip.right = SInt16(box.left + c.boxWidth / 2);
    const std::vector<std::uint32_t> expected = Expected(c.lines, box, clip, c.justification);
    const std::vector<std::uint32_t> drawn = Drawn(c.text, box, clip, c.justification);
    int inked = 0;
    // Requiring more than 20 pixels that differ from 0xFFFFFF keeps two blank images from
    // matching.
    for (std::uint32_t p : expected) inked += p != 0xFFFFFF;
    EXPECT_GT(inked, 20);
    EXPECT_TRUE(drawn == expected);
  }
}

// Empty text and a box of zero height must both leave the world exactly as erased.
TEST_F(SimpleTextBoxTest, NothingForEmptyTextOrAnEmptyBox) {
  const Rect box{15, 20, 60, 120};
  const Rect empty{15, 20, 15, 120};
  const std::vector<std::uint32_t> blank = Expected({}, box, kWorld, -2);
  EXPECT_TRUE(Drawn("", box, kWorld, -2) == blank);
  EXPECT_TRUE(Drawn("text", empty, kWorld, -2) == blank);
}

}  // namespace
}  // namespace qdtest
