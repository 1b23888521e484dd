// The Color Picker: asks the user for a colour with the host's colour chooser.
#pragma once

#include "platform/quickdraw/Quickdraw.h"

// True with outColor set when the user accepts; where (global; (-1, -1) for the
// default place) and the prompt are hints.
Boolean GetColor(Point where, ConstStr255Param prompt, const RGBColor* inColor, RGBColor* outColor);
