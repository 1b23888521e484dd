// Colour arithmetic shared by the statistics graphs: the light and dark bevel edges of
// bars and swatches, the grid colour of a plot background, and colour references.
#pragma once

#include "platform/toolbox/MacTypes.h"

namespace UStatGraphDrawing {

RGBColor FromColorRef(UInt32 inColorRef);
// Halfway to white.
RGBColor Lighten(const RGBColor& inColor);
// Half as bright.
RGBColor Darken(const RGBColor& inColor);
// The dark bevel edge: darkened, then each channel raised by a quarter of itself
// (16-bit wrap).
RGBColor DarkEdge(const RGBColor& inColor);
// The colour in hue, saturation and lightness with the lightness moved by half the
// range (16-bit wrap), back in RGB: a grid colour that stands out from the background.
RGBColor ContrastingLightness(const RGBColor& inColor);

// A rectangle painted in the colour with a one-pixel bevel: light along the top and
// left, dark along the bottom and right, the colour inside. A rectangle less than two
// pixels tall is a line along its bottom in the colour.
void PaintBevelRect(const Rect& inRect, const RGBColor& inColor);

}  // namespace UStatGraphDrawing
