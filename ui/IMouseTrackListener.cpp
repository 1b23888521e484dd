/*
 * Reads tracking events in the current port and passes each location to the listener until the
 * button comes up; an immediate release calls nothing.
 */
#include "ui/IMouseTrackListener.h"

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/quickdraw/Quickdraw.h"

void IMouseTrackListener::TrackMouseLoop(IMouseTrackListener& inListener) {
  GrafPtr port = nullptr;
  GetPort(&port);
  Point where{0, 0};
  MouseTrackingResult result = 0;
  TrackMouseLocation(port, &where, &result);
  while (result != kMouseTrackingMouseUp) {
    inListener.TrackMouse(where);
    TrackMouseLocation(port, &where, &result);
  }
}
