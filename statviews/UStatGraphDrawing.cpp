/*
 * Color helpers and a bevel painter for the statistics graphs, all working on QuickDraw RGBColor
 * with 16-bit channels. Lighten and DarkEdge derive the edge shades that PaintBevelRect draws
 * around a base color. ContrastingLightness round-trips a color through hue, saturation and
 * lightness to get one of the same hue but shifted lightness.
 */
#include "statviews/UStatGraphDrawing.h"

#include <algorithm>
#include <cmath>

#include "foundation/Win32.h"
#include "platform/quickdraw/Quickdraw.h"

namespace UStatGraphDrawing {

RGBColor FromColorRef(UInt32 inColorRef) {
  RGBColor color{};
  ColorRefToRGB(inColorRef, &color);
  return color;
}

RGBColor Lighten(const RGBColor& c) {
  // Moves each channel halfway toward white, so 0x4000 becomes 0x4000 + 0xBFFF / 2 = 0x9FFF.
  auto up = [](UInt16 v) { return UInt16(v + (0xFFFF - v) / 2); };
  return RGBColor{up(c.red), up(c.green), up(c.blue)};
}

RGBColor Darken(const RGBColor& c) { return RGBColor{UInt16(c.red / 2), UInt16(c.green / 2), UInt16(c.blue / 2)}; }

// Halving and then adding a quarter of the half leaves five eighths, so 0x8000 becomes 0x4000 and
// then 0x5000.
RGBColor DarkEdge(const RGBColor& inColor) {
  RGBColor c = Darken(inColor);
  c.red = UInt16(c.red + c.red / 4);
  c.green = UInt16(c.green + c.green / 4);
  c.blue = UInt16(c.blue + c.blue / 4);
  return c;
}

namespace {

double HueToChannel(double p, double q, double t) {
  // The hue offset is wrapped into [0, 1] first because callers pass hue plus or minus a third.
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

}  // namespace

RGBColor ContrastingLightness(const RGBColor& inColor) {
  const double r = inColor.red / 65535.0, g = inColor.green / 65535.0, b = inColor.blue / 65535.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  double h = 0, s = 0;
  const double l = (hi + lo) / 2;
  if (hi != lo) {
    const double d = hi - lo;
    s = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
    if (hi == r) {
      h = (g - b) / d + (g < b ? 6 : 0);
    } else if (hi == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h /= 6;
  }
  // The UInt16 sum wraps at 65536, so the lightness shifts by half the range: 0x3000 becomes
  // 0xB000 and 0xC000 becomes 0x4000, turning dark colors light and light ones dark.
  const UInt16 lightness = UInt16(UInt16(std::lround(l * 65535.0)) + 0x8000);
  const double l2 = lightness / 65535.0;
  // With zero saturation the color is a gray, so the new lightness alone gives all three channels.
  if (s == 0) {
    const UInt16 v = UInt16(std::lround(l2 * 65535.0));
    return RGBColor{v, v, v};
  }
  const double q = l2 < 0.5 ? l2 * (1 + s) : l2 + s - l2 * s;
  const double p = 2 * l2 - q;
  auto channel = [&](double t) { return UInt16(std::lround(HueToChannel(p, q, t) * 65535.0)); };
  return RGBColor{channel(h + 1.0 / 3), channel(h), channel(h - 1.0 / 3)};
}

void PaintBevelRect(const Rect& inRect, const RGBColor& inColor) {
  // Edges are painted as one-pixel rectangles: cheaper than pen lines.
  auto paint = [](SInt16 top, SInt16 left, SInt16 bottom, SInt16 right, const RGBColor& color) {
    const Rect r{top, left, bottom, right};
    if (EmptyRect(&r)) return;
    RGBForeColor(&color);
    PaintRect(&r);
  };
  const SInt16 t = inRect.top, l = inRect.left, b = inRect.bottom, r = inRect.right;
  // A rectangle one pixel tall or less gets only a flat bottom row in the base color, since there
  // is no room for a bevel.
  if (t + 1 >= b) {
    paint(SInt16(b - 1), l, b, r, inColor);
    return;
  }
  const RGBColor light = Lighten(inColor);
  const RGBColor dark = DarkEdge(inColor);
  // Light top and left edges are painted before the dark bottom and right ones, so the top-left
  // corner comes out light and the bottom-right dark; the interior fill comes last.
  paint(t, l, SInt16(t + 1), r, light);
  paint(t, l, b, SInt16(l + 1), light);
  paint(SInt16(b - 1), SInt16(l + 1), b, r, dark);
  paint(SInt16(t + 1), SInt16(r - 1), b, r, dark);
  paint(SInt16(t + 1), SInt16(l + 1), SInt16(b - 1), SInt16(r - 1), inColor);
}

}  // namespace UStatGraphDrawing
