/*
 * Tests the Appearance drawing, brush and theme-text calls by drawing into a 32-bit offscreen
 * GWorld and reading its pixels back. SetUp saves the current port and device, makes the 200 × 100
 * world current and erases it white with a black pen. TearDown restores the saved port and
 * disposes of the world. Each test calls Clear before drawing, then Ink finds the bounding box of
 * the non-white pixels, which Within compares with the rectangle the drawing was given.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hitoolbox/Appearance.h"
#include "platform/quickdraw/Fonts.h"
#include "platform/quickdraw/QDOffscreen.h"

namespace {

// Draws into a white 200 × 100 world.
class AppearanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetGWorld(&mSavedPort, &mSavedDevice);
    // Rect order is top, left, bottom, right, so this is 200 pixels wide and 100 high.
    const Rect bounds{0, 0, 100, 200};
    ASSERT_EQ(NewGWorld(&mWorld, 32, &bounds, nullptr, nullptr, 0), noErr);
    SetGWorld(mWorld, nullptr);
    Clear();
  }
  void TearDown() override {
    SetGWorld(mSavedPort, mSavedDevice);
    DisposeGWorld(mWorld);
  }
  // Ink counts every non-white pixel, so each drawing needs a freshly erased world to be measured
  // alone.
  void Clear() {
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    RGBBackColor(&white);
    RGBForeColor(&black);
    const Rect all{0, 0, 100, 200};
    EraseRect(&all);
  }
  // Reads from the current port, so the offscreen world must still be current.
  static bool IsWhite(int h, int v) {
    RGBColor c;
    GetCPixel(SInt16(h), SInt16(v), &c);
    return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF;
  }
  // The smallest rectangle holding every non-white pixel (empty when none).
  static Rect Ink() {
    // The box starts inverted, so the first ink pixel sets all four edges. If no pixel is found,
    // left stays 32767, above right's −32768, and an empty rect is returned. Right and bottom are
    // exclusive, set to h + 1 and v + 1.
    Rect r{32767, 32767, -32768, -32768};
    for (int v = 0; v < 100; ++v) {
      for (int h = 0; h < 200; ++h) {
        if (IsWhite(h, v)) continue;
        r.left = std::min<SInt16>(r.left, SInt16(h));
        r.top = std::min<SInt16>(r.top, SInt16(v));
        r.right = std::max<SInt16>(r.right, SInt16(h + 1));
        r.bottom = std::max<SInt16>(r.bottom, SInt16(v + 1));
      }
    }
    return r.left > r.right ? Rect{0, 0, 0, 0} : r;
  }
  // Edges are compared inclusively. An empty ink rect is checked separately with EmptyRect.
  static bool Within(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  }
  // Returns a new string that the caller must CFRelease.
  static CFStringRef Str(const char* s) { return CFStringCreateWithCString(nullptr, s, kCFStringEncodingMacRoman); }

  GWorldPtr mWorld = nullptr;
  CGrafPtr mSavedPort = nullptr;
  GDHandle mSavedDevice = nullptr;
};

TEST_F(AppearanceTest, PensAndBackgroundsTakeTheBrushColours) {
  struct Case {
    ThemeBrush brush;
    RGBColor expected;
  } cases[] = {{-1, {0, 0, 0}},
               {kThemeBrushBlack, {0, 0, 0}},
               {kThemeBrushWhite, {0xFFFF, 0xFFFF, 0xFFFF}},
               {kThemeBrushListViewBackground, {}},
               {kThemeBrushListViewSeparator, {}},
               {kThemeBrushPrimaryHighlightColor, {}},
               {kThemeBrushSecondaryHighlightColor, {}}};
  for (Case& c : cases) {
    // Cases passing this brush-value filter take their expected colour from GetThemeBrushAsColor.
    // The pen and background are then checked against the colour the library reports. Brush −1
    // keeps its listed black.
    if (c.brush > -5 && c.brush != -1) {
      ASSERT_EQ(GetThemeBrushAsColor(c.brush, 32, true, &c.expected), noErr);
    }
    // Both colours are seeded with a value other than black or white, so a Set call that leaves
    // them alone fails the black and white cases.
    RGBColor seed{0x1234, 0x5678, 0x9ABC};
    RGBForeColor(&seed);
    RGBBackColor(&seed);
    ASSERT_EQ(SetThemePen(c.brush, 32, true), noErr) << c.brush;
    ASSERT_EQ(SetThemeBackground(c.brush, 32, true), noErr) << c.brush;
    RGBColor fore, back;
    GetForeColor(&fore);
    GetBackColor(&back);
    EXPECT_EQ(fore, c.expected) << c.brush;
    EXPECT_EQ(back, c.expected) << c.brush;
  }
  // The two highlight brushes differ, and an unknown brush changes nothing.
  RGBColor primary, secondary;
  GetThemeBrushAsColor(kThemeBrushPrimaryHighlightColor, 32, true, &primary);
  GetThemeBrushAsColor(kThemeBrushSecondaryHighlightColor, 32, true, &secondary);
  EXPECT_FALSE(primary == secondary);
  RGBColor before;
  GetForeColor(&before);
  // An unknown brush returns themeInvalidBrushErr and leaves the foreground as the last case set
  // it.
  EXPECT_EQ(SetThemePen(999, 32, true), themeInvalidBrushErr);
  RGBColor after;
  GetForeColor(&after);
  EXPECT_EQ(before, after);
}

TEST_F(AppearanceTest, FramesAndButtonsStayInTheirBounds) {
  const Rect r{20, 30, 60, 150};
  using DrawFrame = OSStatus (*)(const Rect*, ThemeDrawState);
  // Each of the four frame calls has the signature (const Rect*, ThemeDrawState), so they share
  // one loop.
  for (DrawFrame draw : {DrawFrame(&DrawThemeWindowHeader), DrawFrame(&DrawThemeListBoxFrame),
                         DrawFrame(&DrawThemeEditTextFrame), DrawFrame(&DrawThemeSeparator)}) {
    Clear();
    ASSERT_EQ(draw(&r, kThemeStateActive), noErr);
    const Rect ink = Ink();
    EXPECT_FALSE(EmptyRect(&ink));
    Rect outset = r;
    // Here r outset by 3 is (17, 27, 63, 153), as top, left, bottom, right.
    InsetRect(&outset, -3, -3);  // focus and frame shadows may reach just outside
    EXPECT_TRUE(Within(ink, outset));
  }
  for (ThemeButtonKind kind : {kThemePushButton, kThemeCheckBox, kThemeDisclosureButton, kThemeBevelButton}) {
    Clear();
    const ThemeButtonDrawInfo info{kThemeStateActive, kThemeButtonOn, kThemeAdornmentNone};
    ASSERT_EQ(DrawThemeButton(&r, kind, &info, &info, nullptr, nullptr, nullptr), noErr);
    const Rect ink = Ink();
    EXPECT_FALSE(EmptyRect(&ink)) << kind;
    Rect outset = r;
    InsetRect(&outset, -3, -3);
    EXPECT_TRUE(Within(ink, outset)) << kind;
  }
  const ThemeButtonDrawInfo info{kThemeStateActive, 0, 0};
  // An unknown button kind is rejected with themeBadButtonKindErr.
  EXPECT_EQ(DrawThemeButton(&r, 77, &info, &info, nullptr, nullptr, nullptr), themeBadButtonKindErr);
}

// Records the order of the drawing callbacks and the last label bounds they were given.
struct LabelLog {
  std::vector<std::string> calls;
  Rect label{};
};

// data is the user pointer given to DrawThemeButton, here a LabelLog.
void EraseProc(const Rect*, void* data, SInt16, Boolean) { static_cast<LabelLog*>(data)->calls.push_back("erase"); }
void LabelProc(const Rect* bounds, ThemeButtonKind, const ThemeButtonDrawInfo*, void* data, SInt16, Boolean) {
  auto* log = static_cast<LabelLog*>(data);
  log->calls.push_back("label");
  log->label = *bounds;
}

TEST_F(AppearanceTest, ButtonValuesShowAndLabelsGoBesideTheBox) {
  const Rect r{10, 10, 26, 120};
  LabelLog log;
  const ThemeButtonDrawInfo off{kThemeStateActive, kThemeButtonOff, kThemeAdornmentNone};
  ASSERT_EQ(DrawThemeButton(&r, kThemeCheckBox, &off, &off, &EraseProc, &LabelProc, &log), noErr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"erase", "label"}));
  // The box is 16 high, so the label must start at least 16 pixels right of it and run to the
  // button's right edge.
  EXPECT_GE(log.label.left, r.left + 16);
  EXPECT_EQ(log.label.right, r.right);

  // Indicator only (as check box lists draw it) and the disclosure triangle have no label.
  struct Case {
    ThemeButtonKind kind;
    ThemeButtonValue a, b;
  } cases[] = {{kThemeCheckBox, kThemeButtonOff, kThemeButtonOn},
               {kThemeDisclosureButton, kThemeDisclosureRight, kThemeDisclosureDown}};
  // A 16 × 16 box with the indicator-only adornment. LabelProc is still passed, so a call to it
  // would show up as a label.
  const Rect box{10, 10, 26, 26};
  for (const Case& c : cases) {
    std::vector<bool> first, second;
    for (ThemeButtonValue value : {c.a, c.b}) {
      Clear();
      log.calls.clear();
      const ThemeButtonDrawInfo info{kThemeStateActive, value, kThemeAdornmentDrawIndicatorOnly};
      DrawThemeButton(&box, c.kind, &info, &info, nullptr, &LabelProc, &log);
      EXPECT_TRUE(log.calls.empty()) << c.kind;
      // Each value's white or non-white map of the 256 box pixels goes to its own vector, and the
      // two maps must differ.
      std::vector<bool>& pixels = value == c.a ? first : second;
      for (int v = box.top; v < box.bottom; ++v) {
        for (int h = box.left; h < box.right; ++h) pixels.push_back(IsWhite(h, v));
      }
    }
    EXPECT_NE(first, second) << "kind " << c.kind << ": the value does not show";
  }
}

TEST_F(AppearanceTest, TextBoxJustifiesWrapsAndStaysInTheBox) {
  CFStringRef text = Str("Skelvar");
  const Rect box{10, 10, 40, 190};
  Rect inks[3];
  // The three justification values must move the ink rightwards in this order. The last must reach
  // within 2 pixels of the box's right edge.
  const SInt16 justs[] = {0, 1, -1};
  for (int i = 0; i < 3; ++i) {
    Clear();
    ASSERT_EQ(DrawThemeTextBox(text, kThemeSystemFont, kThemeStateActive, false, &box, justs[i], nullptr), noErr);
    inks[i] = Ink();
    EXPECT_FALSE(EmptyRect(&inks[i]));
    EXPECT_TRUE(Within(inks[i], box));
  }
  EXPECT_LT(inks[0].left, inks[1].left);
  EXPECT_LT(inks[1].left, inks[2].left);
  EXPECT_GE(inks[2].right, box.right - 2);

  // Wrapping to a narrow box makes more lines; the box cuts off what does not fit.
  CFStringRef words = Str("one two three four");
  // A box 50 wide and 100 high. Wrapped ink more than twice one line's height means at least three
  // lines.
  const Rect narrow{0, 10, 100, 60};
  Clear();
  DrawThemeTextBox(words, kThemeSystemFont, kThemeStateActive, true, &narrow, 0, nullptr);
  const Rect wrapped = Ink();
  Clear();
  DrawThemeTextBox(words, kThemeSystemFont, kThemeStateActive, false, &narrow, 0, nullptr);
  const Rect single = Ink();
  EXPECT_GT(wrapped.bottom - wrapped.top, 2 * (single.bottom - single.top));
  // h = 50 is the width to wrap to. The returned width must not exceed it, and the height must
  // cover the wrapped ink.
  Point size{0, 50};
  GetThemeTextDimensions(words, kThemeSystemFont, kThemeStateActive, true, &size, nullptr);
  EXPECT_LE(size.h, 50);
  EXPECT_GE(size.v, wrapped.bottom - wrapped.top);
  CFRelease(words);
  CFRelease(text);
}

TEST_F(AppearanceTest, TruncationFitsTheWidthInTheThemeFont) {
  CFMutableStringRef s = CFStringCreateMutable(nullptr, 0);
  CFStringAppendCString(s, "192.168.100.200 Ethernet address of the gateway", kCFStringEncodingMacRoman);
  Point full{0, 0};
  GetThemeTextDimensions(s, kThemeSmallSystemFont, kThemeStateActive, false, &full, nullptr);
  Point big{0, 0};
  GetThemeTextDimensions(s, kThemeEmphasizedSystemFont, kThemeStateActive, false, &big, nullptr);
  EXPECT_LT(full.h, big.h);  // the small font is smaller

  Boolean truncated = false;
  // The mutable string is changed in place to fit 100 pixels in the small font. Middle truncation
  // keeps its first three characters and its last one, and the test expects the byte 0xC9
  // somewhere in the result.
  ASSERT_EQ(TruncateThemeText(s, kThemeSmallSystemFont, kThemeStateActive, 100, truncMiddle, &truncated), noErr);
  EXPECT_TRUE(truncated);
  Point now{0, 0};
  GetThemeTextDimensions(s, kThemeSmallSystemFont, kThemeStateActive, false, &now, nullptr);
  EXPECT_LE(now.h, 100);
  char buffer[256];
  CFStringGetCString(s, buffer, sizeof buffer, kCFStringEncodingMacRoman);
  const std::string result = buffer;
  EXPECT_EQ(result.substr(0, 3), "192");
  EXPECT_EQ(result.back(), 'y');
  EXPECT_NE(result.find('\xC9'), std::string::npos);

  // Text that fits is left alone.
  ASSERT_EQ(TruncateThemeText(s, kThemeSmallSystemFont, kThemeStateActive, 1000, truncEnd, &truncated), noErr);
  EXPECT_FALSE(truncated);
  EXPECT_EQ(TruncateThemeText(s, 55, kThemeStateActive, 10, truncEnd, &truncated), themeInvalidFontErr);
  CFRelease(s);
}

TEST_F(AppearanceTest, ThemeFontsAndThePortFont) {
  SInt16 system = 0, small = 0;
  Style face = 0;
  // face is written here and overwritten by the later calls, so only the last value written is
  // checked.
  ASSERT_EQ(GetThemeFont(kThemeSystemFont, 0, nullptr, &system, &face), noErr);
  ASSERT_EQ(GetThemeFont(kThemeSmallSystemFont, 0, nullptr, &small, nullptr), noErr);
  EXPECT_LT(small, system);
  GetThemeFont(kThemeEmphasizedSystemFont, 0, nullptr, nullptr, &face);
  EXPECT_EQ(face, bold);
  TextFont(applFont);
  TextSize(9);
  TextFace(italic);
  SInt16 size = 0;
  // kThemeCurrentPortFont reports the port's own settings: size 9, italic.
  GetThemeFont(kThemeCurrentPortFont, 0, nullptr, &size, &face);
  EXPECT_EQ(size, 9);
  EXPECT_EQ(face, italic);
  // Drawing text in a theme font leaves the port's font as it was.
  const Rect box{0, 0, 30, 100};
  CFStringRef text = Str("x");
  DrawThemeTextBox(text, kThemeEmphasizedSystemFont, kThemeStateActive, false, &box, 0, nullptr);
  CFRelease(text);
  // DrawThemeTextBox restores the port's size after drawing in the emphasized font.
  EXPECT_EQ(GetPortTextSize(GetQDGlobalsThePort()), 9);
  // UseThemeFont changes the port itself, to size 10 bold. Font 300 is rejected with
  // themeInvalidFontErr.
  EXPECT_EQ(UseThemeFont(kThemeSmallEmphasizedSystemFont, 0), noErr);
  EXPECT_EQ(GetPortTextSize(GetQDGlobalsThePort()), 10);
  EXPECT_EQ(GetPortTextFace(GetQDGlobalsThePort()), bold);
  EXPECT_EQ(UseThemeFont(300, 0), themeInvalidFontErr);
}

}  // namespace
