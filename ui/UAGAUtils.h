// The toolkit's grey ramp: 14 greys from white (0) to black (13) that the self-drawn
// panes and buttons use.
#pragma once

#include "platform/quickdraw/Quickdraw.h"

class UAGAUtils {
 public:
  static constexpr int kRampSize = 14;
  static const RGBColor sColorRamp[kRampSize];

  // Kept for callers of the colour set-up; the ramp is fixed.
  static void LoadColors(short inID);
  // A one-pixel bevel on the rectangle's edge: light at top and left when raised (dark
  // when not), the other colour at bottom and right, the two free corners in corner.
  static void DrawHilights(const Rect& inRect, const RGBColor* inLight, const RGBColor* inDark,
                           const RGBColor* inCorner, bool inRaised);
};
