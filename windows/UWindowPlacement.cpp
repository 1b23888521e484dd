/*
 * Moves a window down and right in kStaggerStep steps while another visible window in the window
 * list has its top-left corner near the same spot.
 */
#include "windows/UWindowPlacement.h"

#include <cstdlib>

#include "platform/hitoolbox/MacWindows.h"
#include "platform/ppgui/LWindow.h"
#include "platform/quickdraw/Quickdraw.h"

namespace UWindowPlacement {

namespace {

bool TakenBy(const LWindow& inWindow, Point inTopLeft) {
  for (WindowRef ref = GetWindowList(); ref != nullptr; ref = GetNextWindow(ref)) {
    LWindow* other = LWindow::FetchWindowObject(ref);
    if (other == nullptr || other == &inWindow || !other->IsVisible()) continue;
    Rect bounds;
    other->GetGlobalBounds(bounds);
    // Within half a step on both axes counts as the same place: with a 24-pixel step, a window 11
    // pixels off is taken but one 12 pixels off is not.
    if (std::abs(bounds.left - inTopLeft.h) < kStaggerStep / 2 && std::abs(bounds.top - inTopLeft.v) < kStaggerStep / 2) {
      return true;
    }
  }
  return false;
}

}  // namespace

void Stagger(LWindow& ioWindow) {
  Rect bounds;
  ioWindow.GetGlobalBounds(bounds);
  Rect screen;
  GetRegionBounds(GetGrayRgn(), &screen);
  // Point holds v before h, so this is the window's current top-left corner.
  const Point first{bounds.top, bounds.left};
  Point place = first;
  int wraps = 0;
  // At most 64 moves are tried; if every place is taken, the window ends at the last one tried.
  for (int step = 0; step < 64 && TakenBy(ioWindow, place); ++step) {
    place.h = short(place.h + kStaggerStep);
    place.v = short(place.v + kStaggerStep);
    // Beyond the screen: a new column from the first place, half a step further right.
    if (place.h + (bounds.right - bounds.left) > screen.right || place.v + (bounds.bottom - bounds.top) > screen.bottom) {
      ++wraps;
      // Each wrap shifts the column 12 pixels further right, so after the second wrap place.h is
      // first.h + 24.
      place.h = short(first.h + kStaggerStep / 2 * wraps);
      place.v = first.v;
    }
  }
  // The window is not moved when its first place was free.
  if (place.h != first.h || place.v != first.v) ioWindow.MoveWindowTo(place.h, place.v);
}

}  // namespace UWindowPlacement
