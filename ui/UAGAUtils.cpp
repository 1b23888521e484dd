/*
 * Holds a fixed 14-entry grey ramp and a bevel drawer. DrawHilights sets the top-right and
 * bottom-left corner pixels to the corner colour, draws the top and left edges in one colour and
 * the bottom and right edges in the other, and swaps the two colours when the rectangle is not
 * raised.
 */
#include "ui/UAGAUtils.h"

const RGBColor UAGAUtils::sColorRamp[kRampSize] = {
    {0xFFFF, 0xFFFF, 0xFFFF}, {0xEEEE, 0xEEEE, 0xEEEE}, {0xDDDD, 0xDDDD, 0xDDDD}, {0xCCCC, 0xCCCC, 0xCCCC},
    {0xBBBB, 0xBBBB, 0xBBBB}, {0xAAAA, 0xAAAA, 0xAAAA}, {0x9999, 0x9999, 0x9999}, {0x8888, 0x8888, 0x8888},
    {0x7777, 0x7777, 0x7777}, {0x6666, 0x6666, 0x6666}, {0x5555, 0x5555, 0x5555}, {0x4444, 0x4444, 0x4444},
    {0x2222, 0x2222, 0x2222}, {0x0000, 0x0000, 0x0000},
};

void UAGAUtils::LoadColors(short) {}

void UAGAUtils::DrawHilights(const Rect& inRect, const RGBColor* inLight, const RGBColor* inDark,
                             const RGBColor* inCorner, bool inRaised) {
  const int w = inRect.right - inRect.left;
  const int h = inRect.bottom - inRect.top;
  SetCPixel(SInt16(inRect.right - 1), inRect.top, inCorner);
  RGBForeColor(inRaised ? inLight : inDark);
  // The top edge runs from right - 2 to left, short of the corner pixel: for a rectangle from 0 to
  // 10 it draws x 8 to 0, and the corner sits at 9. With less than two pixels of width the line is
  // skipped and only the corner pixels remain.
  if (w >= 2) {
    MoveTo(SInt16(inRect.right - 2), inRect.top);
    LineTo(inRect.left, inRect.top);
  }
  if (h >= 2) {
    MoveTo(inRect.left, inRect.top);
    LineTo(inRect.left, SInt16(inRect.bottom - 2));
  }
  SetCPixel(inRect.left, SInt16(inRect.bottom - 1), inCorner);
  RGBForeColor(inRaised ? inDark : inLight);
  // The bottom and right edges start one pixel in from the bottom-left corner pixel and meet at
  // the bottom-right corner.
  if (w >= 2) {
    MoveTo(SInt16(inRect.left + 1), SInt16(inRect.bottom - 1));
    LineTo(SInt16(inRect.right - 1), SInt16(inRect.bottom - 1));
  }
  if (h >= 2) {
    MoveTo(SInt16(inRect.right - 1), SInt16(inRect.bottom - 1));
    LineTo(SInt16(inRect.right - 1), SInt16(inRect.top + 1));
  }
}
