// Something that follows the mouse while a button is held: panes that track a click
// implement TrackMouse and run TrackMouseLoop from their click handler.
#pragma once

#include "platform/toolbox/MacTypes.h"

class IMouseTrackListener {
 public:
  // One tracking event (a move, a modifier change ...) at a point of the current port.
  virtual void TrackMouse(Point inLocal) = 0;

  // Calls the listener for every tracking event until the button is released.
  static void TrackMouseLoop(IMouseTrackListener& inListener);

 protected:
  ~IMouseTrackListener() = default;
};
