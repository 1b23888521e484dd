// The disclosure triangle of a tree row, drawn with the theme in a 16 × 12 rectangle at
// the left of the row's cell, and the tracking of a click on it.
#pragma once

#include "platform/quickdraw/Quickdraw.h"

class UDisclosureTriangle {
 public:
  static void GetIconRect(const Rect& inCell, Rect& outIcon);
  static void Draw(const Rect& inCell, bool inExpanded, bool inPressed, bool inAnimate, bool inSelected);
  // The triangle turns from the other state to inExpanded.
  static void Animate(const Rect& inCell, bool inExpanded, bool inSelected);
  // Follows the mouse until the button goes up; true when it went up on the triangle
  // (which then shows the other state). outModifiers: those of the mouse-up.
  static bool TrackClick(const Rect& inCell, const Point& inWhere, unsigned char inExpanded,
                         unsigned short& outModifiers, bool inSelected);
};
