// The drawing functions of UKitchenSink.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/CCFMutableString.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "platform/hitoolbox/Appearance.h"
#include "platform/ppgui/UDrawingState.h"
#include "ui/UDrawUtils.h"
#include "ui/UKitchenSink.h"

namespace {

// The deepest device under the local rectangle, or null.
GDHandle MaxDeviceUnder(const Rect& inLocalRect) {
  // Both corners go through LocalToGlobal of the current port, so the rectangle must be in that
  // port's local coordinates when this is called.
  Rect global = inLocalRect;
  Point topLeft{global.top, global.left};
  Point bottomRight{global.bottom, global.right};
  LocalToGlobal(&topLeft);
  LocalToGlobal(&bottomRight);
  global = Rect{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
  return GetMaxDevice(&global);
}

// Half way to white.
RGBColor Lighten(const RGBColor& inColor) {
  // Each channel is averaged with full intensity in unsigned arithmetic, so nothing overflows: a
  // channel of 0 becomes 32767, and 0xFFFF stays 0xFFFF.
  return RGBColor{UInt16((inColor.red + 0xFFFFu) / 2), UInt16((inColor.green + 0xFFFFu) / 2),
                  UInt16((inColor.blue + 0xFFFFu) / 2)};
}

// Relative luminance of a colour as the usual text-contrast measure defines it.
double Luminance(const RGBColor& inColor) {
  // Each 16-bit channel is scaled to 0..1 and then linearised. A full channel gives 1, so white
  // has luminance 1 and black has 0.
  auto channel = [](UInt16 inValue) {
    const double v = inValue / 65535.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(inColor.red) + 0.7152 * channel(inColor.green) + 0.0722 * channel(inColor.blue);
}

// The ratio is at least 1 and is the same in either argument order. White against black gives (1 +
// 0.05) / (0 + 0.05) = 21.
double Contrast(const RGBColor& inA, const RGBColor& inB) {
  const double a = Luminance(inA);
  const double b = Luminance(inB);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The contrast small text needs to be read; a coloured figure aims higher, as its smoothed
// thin strokes come out lighter than its colour.
constexpr double kReadableContrast = 4.5;
constexpr double kColouredFigureContrast = 7.0;
constexpr RGBColor kFigureWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kFigureBlack{0, 0, 0};

// The figure over a bar: white, or black over a bar too light for white.
RGBColor FigureOnBar(const RGBColor& inBar) {
  // White is kept when it reaches the readable contrast or at least matches black. A black bar
  // gives 21 for white. A white bar gives 1 for white and 21 for black, so black is chosen.
  const double white = Contrast(kFigureWhite, inBar);
  return white >= kReadableContrast || white >= Contrast(kFigureBlack, inBar) ? kFigureWhite : kFigureBlack;
}

// The figure beside a bar, on the list's light background: the bar's colour, darkened as
// far as it needs to be read there.
RGBColor FigureBesideBar(const RGBColor& inBar) {
  // A bar colour that already reaches the target against white is returned unchanged. Each try
  // mixes from the original bar colour with the next weight, not from the previous try. If weight
  // 15 still falls short, that last mix is returned.
  RGBColor figure = inBar;
  for (short weight = 1; weight <= 15 && Contrast(figure, kFigureWhite) < kColouredFigureContrast; ++weight) {
    UDrawUtils::MixColors(&inBar, &kFigureBlack, weight, &figure);
  }
  return figure;
}

}  // namespace

void UKitchenSink::SetCGFillColor(CGContextRef inContext, const RGBColor& inColor) {
  // Each 16-bit channel maps to 0..1 by dividing by 65535, and alpha is always fully opaque.
  CGContextSetRGBFillColor(inContext, inColor.red / 65535.0, inColor.green / 65535.0, inColor.blue / 65535.0, 1.0);
}

void UKitchenSink::SetCGFillColor(CGContextRef inContext, unsigned long inColorRef) {
  RGBColor color;
  // The colour reference is converted by ColorRefToRGB, then set through the RGBColor overload.
  ColorRefToRGB(UInt32(inColorRef), &color);
  SetCGFillColor(inContext, color);
}

void UKitchenSink::TextBox(const char* inText, const Rect& inRect, short inJust, unsigned short inThemeFont,
                           CGContextRef inContext, const RGBColor* inColor, bool inPrinting) {
  // When printing, the theme font is ignored. The text goes to TextBox2 as one truncated line in
  // the port's font, drawn in black when no colour is given.
  if (inPrinting) {
    const RGBColor black{0, 0, 0};
    TextBox2(inContext, inText, inColor != nullptr ? *inColor : black, inRect, inJust, nullptr, true);
    return;
  }
  CCFMutableString text(inText);
  // With no colour, the context's or port's current colour stays in use. A colour goes to the CG
  // fill when there is a context, and otherwise to the QuickDraw foreground.
  if (inColor != nullptr) {
    if (inContext != nullptr) {
      SetCGFillColor(inContext, *inColor);
    } else {
      RGBForeColor(inColor);
    }
  }
  // The true argument makes the theme wrap the text to the rectangle's width.
  DrawThemeTextBox(text, inThemeFont, kThemeStateActive, true, &inRect, inJust, inContext);
}

void UKitchenSink::TextBox2(CGContextRef inContext, const std::string& inText, const RGBColor& inColor,
                            const Rect& inRect, short inJust, short* outWidth, bool inPrinting) {
  const SInt16 width = SInt16(inRect.right - inRect.left);
  if (inPrinting) {
    // TruncText edits the buffer and the length in place, so the text is copied into a writable,
    // terminated buffer. The length is capped at 32767 to fit SInt16.
    std::vector<char> text(inText.begin(), inText.end());
    text.push_back('\0');
    SInt16 length = SInt16(std::min<size_t>(inText.size(), 32767));
    TruncText(width, text.data(), &length, truncMiddle);
    RGBForeColor(&inColor);
    const SInt16 textWidth = TextWidth(text.data(), 0, length);
    FontInfo info;
    GetFontInfo(&info);
    // y is the baseline, one ascent plus leading below the top. Example: with a rectangle from 10
    // to 110 and text 40 wide, x is 14 for 0, 66 for -1 and 40 for 1. Any other value draws at x
    // 0.
    const SInt16 y = SInt16(inRect.top + info.ascent + info.leading);
    SInt16 x = 0;
    if (inJust == 0) {
      x = SInt16(inRect.left + 4);
    } else if (inJust == -1) {
      x = SInt16(inRect.right - textWidth - 4);
    } else if (inJust == 1) {
      x = SInt16((inRect.left + inRect.right) / 2 - textWidth / 2);
    }
    MoveTo(x, y);
    DrawText(text.data(), 0, length);
    // The reported width is that of the truncated text, as it was drawn.
    if (outWidth != nullptr) *outWidth = textWidth;
    return;
  }
  CCFMutableString text(inText);
  // The text is truncated in place to the rectangle's width, always measured in the small system
  // font, which is also the font it is drawn in.
  TruncateThemeText(const_cast<CFMutableStringRef>(static_cast<CFStringRef>(text)), kThemeSmallSystemFont,
                    kThemeStateActive, width, truncMiddle, nullptr);
  // Without a context the text is QuickDraw's, in the foreground colour.
  if (inContext != nullptr) {
    SetCGFillColor(inContext, inColor);
  } else {
    RGBForeColor(&inColor);
  }
  // The false argument turns wrapping off, so the text stays on one line.
  DrawThemeTextBox(text, kThemeSmallSystemFont, kThemeStateActive, false, &inRect, inJust, inContext);
  if (outWidth != nullptr) {
    Point bounds{0, 0};
    // Only the horizontal extent of the truncated string is reported.
    GetThemeTextDimensions(text, kThemeSmallSystemFont, kThemeStateActive, false, &bounds, nullptr);
    *outWidth = bounds.h;
  }
}

void UKitchenSink::InvertSelected(const Rect& inRect, bool inActive) {
  // These defaults are used when no device lies under the rectangle.
  SInt16 depth = 32;
  bool hasColor = true;
  if (GDHandle device = MaxDeviceUnder(inRect)) {
    depth = (*(*device)->gdPMap)->pixelSize;
    hasColor = TestDeviceAttribute(device, gdDevType);
  }
  // The highlight brush becomes the port's background, and EraseRect fills the rectangle with it.
  // The background stays set after the call.
  SetThemeBackground(inActive ? kThemeBrushPrimaryHighlightColor : kThemeBrushSecondaryHighlightColor, depth,
                     hasColor);
  EraseRect(&inRect);
}

void UKitchenSink::DrawPercentGraph(CGContextRef inContext, const Rect& inRect, unsigned long long inValue,
                                    unsigned long long inTotal, const RGBColor& inColor, bool inPrinting) {
  // No total counts as nothing done rather than an undefined bar width.
  const double percent = inTotal == 0 ? 0.0 : double(inValue) / double(inTotal) * 100.0;
  // A value above the total shows its figure; the bar stops at the rectangle.
  Rect bar = inRect;
  // Example: for a rectangle from 0 to 200, 1 of 4 gives 25 % and a bar edge at 50. 6 of 4 shows
  // 150.000% while the bar stops at 200.
  bar.right = SInt16(inRect.left + int(std::min(percent, 100.0) * (inRect.right - inRect.left) / 100.0));
  Rect rest = inRect;
  rest.left = bar.right;
  char figure[64];
  // The percentage passes through float before it is formatted with three decimals.
  std::snprintf(figure, sizeof(figure), "%2.3f%%", double(float(percent)));
  // The figure is drawn twice, clipped to each side of the bar's edge, each time in a colour
  // that reads on what lies behind it there.
  {
    StClipRgnState clip;
    clip.ClipToIntersection(bar);
    // The bar is painted with QuickDraw even when a context is passed. Both passes centre the
    // figure over the whole rectangle, so the two halves line up at the bar's edge.
    RGBForeColor(&inColor);
    PaintRect(&bar);
    TextBox2(inContext, figure, FigureOnBar(inColor), inRect, 1, nullptr, inPrinting);
  }
  {
    StClipRgnState clip;
    clip.ClipToIntersection(rest);
    TextBox2(inContext, figure, FigureBesideBar(inColor), inRect, 1, nullptr, inPrinting);
  }
  // The black frame is drawn last, over both the bar and the figure.
  ForeColor(blackColor);
  FrameRect(&inRect);
}

void UKitchenSink::DrawArrow(const Rect& inRect, const RGBColor& inColor, bool inPointRight) {
  RGBForeColor(&inColor);
  // y is the arrow's middle row, 7 above the bottom. The arrow uses only the rectangle's left and
  // bottom edges and spans x from left+2 to left+15.
  const int y = inRect.bottom - 7;
  const int left = inRect.left;
  if (inPointRight) {
    // The head is five vertical lines narrowing from 9 pixels at left+11 to one at the tip,
    // left+15. The shaft is three rows from left+2 to left+11.
    for (int g = 4; g >= 0; --g) UDrawUtils::DrawLine(left + 15 - g, y - g, left + 15 - g, y + g);
    for (int row = -1; row <= 1; ++row) UDrawUtils::DrawLine(left + 2, y + row, left + 11, y + row);
  } else {
    // This mirrors the right-pointing arrow: the tip is at left+2, the head widens to left+6, and
    // the shaft runs to left+15.
    for (int i = 0; i <= 4; ++i) UDrawUtils::DrawLine(left + 2 + i, y - i, left + 2 + i, y + i);
    for (int row = -1; row <= 1; ++row) UDrawUtils::DrawLine(left + 6, y + row, left + 15, y + row);
  }
}

void UKitchenSink::DivideRect(const Rect& inRect, Rect& outUpper, Rect& outLower) {
  // Example: top 0 and bottom 40 give half 20, so upper runs 1..20 and lower 19..39. Both halves
  // are inset by one row from the outer edges.
  const int half = (inRect.bottom - inRect.top) / 2;
  outUpper = inRect;
  outUpper.top = SInt16(inRect.top + 1);
  outUpper.bottom = SInt16(inRect.top + half);
  outLower = inRect;
  outLower.top = SInt16(outUpper.bottom - 1);
  outLower.bottom = SInt16(inRect.bottom - 1);
}

void UKitchenSink::DrawStackedPercentages(const Rect& inRect, CGContextRef inContext, RGBColor inColor,
                                          unsigned long long inFirst, unsigned long long inSecond,
                                          unsigned long long inTotal, bool inPrinting) {
  Rect upper;
  Rect lower;
  DivideRect(inRect, upper, lower);
  // 20 pixels on the right of each half are kept for the arrows, which are placed just past each
  // shortened half.
  upper.right = SInt16(upper.right - 20);
  lower.right = SInt16(lower.right - 20);
  const RGBColor lighter = Lighten(inColor);
  // Both values are measured against the same total. The first is drawn in the full colour with a
  // right-pointing arrow, the second in the lightened colour with a left-pointing one.
  DrawPercentGraph(inContext, upper, inFirst, inTotal, inColor, inPrinting);
  DrawPercentGraph(inContext, lower, inSecond, inTotal, lighter, inPrinting);
  Rect upperArrow = upper;
  upperArrow.left = upper.right;
  upperArrow.right = SInt16(upper.right + 20);
  Rect lowerArrow = lower;
  lowerArrow.left = lower.right;
  lowerArrow.right = SInt16(lower.right + 20);
  DrawArrow(upperArrow, inColor, true);
  DrawArrow(lowerArrow, lighter, false);
}

void UKitchenSink::GetDeviceInfo(const Rect& inRect, short& outDepth, bool& outHasColor) {
  // InvertSelected falls back to defaults when no device is found, but this function throws
  // instead.
  GDHandle device = MaxDeviceUnder(inRect);
  if (device == nullptr) ULog4Cpp::ThrowNull("maxDevice", __func__, "UKitchenSink", __LINE__);
  outDepth = (*(*device)->gdPMap)->pixelSize;
  // Colour is reported when the device has its gdDevType attribute set.
  outHasColor = TestDeviceAttribute(device, gdDevType);
}
