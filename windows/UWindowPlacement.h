// Where a new capture, packet-file or decode window opens: down and to the right of a
// window already at its place, so that no window hides another exactly.
#pragma once

class LWindow;

namespace UWindowPlacement {

// The step between staggered windows, in pixels.
constexpr short kStaggerStep = 24;

// Moves the window (before it is shown) while another visible window has its top-left
// corner at the same place; a place that would leave the screen starts a new column
// from the first place, half a step to the right.
void Stagger(LWindow& ioWindow);

}  // namespace UWindowPlacement
