// The toolkit's grey ramp: 14 greys from white (0) to black (13) that the self-drawn
// panes and buttons use.
#pragma once

#include "platform/quickdraw/Quickdraw.h"

class UAGAUtils {
 public:
  static constexpr int kRampSize = 14;
  static const RGBColor sColorRamp[kRampSize];
};
