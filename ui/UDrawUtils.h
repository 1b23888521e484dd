// Plain drawing functions in the current QuickDraw port: colours, device depths,
// rectangle centring and pinning, small arrows and checkboxes, region outlines, text
// smoothed by supersampling, and one-pixel bevels.
#pragma once

#include <functional>

#include "platform/quickdraw/Quickdraw.h"

namespace UDrawUtils {

void SetRGBColor(RGBColor* outColor, UInt16 inRed, UInt16 inGreen, UInt16 inBlue);
SInt16 GetDepth(CGrafPtr inPort);
// The depth of the deepest device under the global rectangle; 1 when there is none.
SInt16 GetMaxPixelDepth(const Rect* inGlobalRect);
// Weight 0 gives a, 15 gives b, in between a mix.
void MixColors(const RGBColor* inA, const RGBColor* inB, short inWeight, RGBColor* outColor);
Rect* CenterRectInRect(Rect* ioRect, const Rect* inBounds);
// Pins only the left and top sides inside the bounds.
Rect* PinRectInRect(Rect* ioRect, const Rect* inBounds);
// A 14-pixel horizontal arrow placed by its top-left point; dimmed draws it in a
// checkerboard.
void DrawArrow(short inH, short inV, bool inPointLeft, bool inDimmed);
void DrawCheckbox(const Rect* inRect, bool inChecked);
// Replaces the region by its one-pixel outline.
void OutlineRegion(RgnHandle ioRgn);
short ADrawString(const unsigned char* inString);
// Text smoothed by drawing it four times as large and shrinking it; 0, or the status of
// a failed offscreen allocation.
short ADrawText(const void* inText, short inFirst, short inCount);
// A line from (h1, v1) to (h2, v2) in the current pen; the pen stays at its end.
void DrawLine(int h1, int v1, int h2, int v2);
void DrawHilites(const Rect* inRect, const RGBColor* inFirst, const RGBColor* inSecond, bool inInverted);

// Calls inDraw once per screen device under the local rectangle with its depth.
void ForEachDevice(const Rect& inLocalRect, const std::function<void(SInt16 inDepth)>& inDraw);

}  // namespace UDrawUtils
