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
  auto up = [](UInt16 v) { return UInt16(v + (0xFFFF - v) / 2); };
  return RGBColor{up(c.red), up(c.green), up(c.blue)};
}

RGBColor Darken(const RGBColor& c) { return RGBColor{UInt16(c.red / 2), UInt16(c.green / 2), UInt16(c.blue / 2)}; }

RGBColor DarkEdge(const RGBColor& inColor) {
  RGBColor c = Darken(inColor);
  c.red = UInt16(c.red + c.red / 4);
  c.green = UInt16(c.green + c.green / 4);
  c.blue = UInt16(c.blue + c.blue / 4);
  return c;
}

namespace {

double HueToChannel(double p, double q, double t) {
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
  const UInt16 lightness = UInt16(UInt16(std::lround(l * 65535.0)) + 0x8000);
  const double l2 = lightness / 65535.0;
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
  if (inRect.top + 1 >= inRect.bottom) {
    RGBForeColor(&inColor);
    MoveTo(inRect.left, SInt16(inRect.bottom - 1));
    LineTo(SInt16(inRect.right - 1), SInt16(inRect.bottom - 1));
    return;
  }
  Rect inner = inRect;
  InsetRect(&inner, 1, 1);
  const RGBColor light = Lighten(inColor);
  const RGBColor dark = DarkEdge(inColor);
  RGBForeColor(&light);
  MoveTo(inRect.left, SInt16(inRect.bottom - 1));
  LineTo(inRect.left, inRect.top);
  LineTo(SInt16(inRect.right - 1), inRect.top);
  RGBForeColor(&dark);
  MoveTo(SInt16(inRect.right - 1), SInt16(inRect.top + 1));
  LineTo(SInt16(inRect.right - 1), SInt16(inRect.bottom - 1));
  LineTo(SInt16(inRect.left + 1), SInt16(inRect.bottom - 1));
  RGBForeColor(&inColor);
  if (!EmptyRect(&inner)) PaintRect(&inner);
}

}  // namespace UStatGraphDrawing
