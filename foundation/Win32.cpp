/*
 * Converts between the stored 0x00BBGGRR colour and the toolbox RGBColor.
 */
#include "foundation/Win32.h"

void ColorRefToRGB(UInt32 colour, RGBColor* out) {
  if (out == nullptr) {
    return;
  }
  // Red is the low byte: 0x80 becomes 0x8080.
  out->red = UInt16((colour & 0xFF) * 257);
  out->green = UInt16(((colour >> 8) & 0xFF) * 257);
  out->blue = UInt16(((colour >> 16) & 0xFF) * 257);
}

UInt32 RGBToColorRef(RGBColor& colour) {
  return (UInt32(colour.blue >> 8) << 16) | (UInt32(colour.green >> 8) << 8) |
         UInt32(colour.red >> 8);
}
