// The program's stored colour form 0x00BBGGRR and the toolbox's RGBColor.
#pragma once

#include "platform/toolbox/MacTypes.h"

// Each 8-bit channel v becomes the 16-bit channel v * 257.
void ColorRefToRGB(UInt32 colour, RGBColor* out);
// The high byte of each channel.
UInt32 RGBToColorRef(RGBColor& colour);
