// The application's Apple Event idle procedure: keeps the event loop going while a call
// waits for the user, and cancels the wait on Command-period or Escape.
#pragma once

#include "platform/hitoolbox/AppleEvents.h"

class UAEIdleUtils {
 public:
  static AEIdleUPP GetAEIdleUPP() { return sAEIdleUPP; }

  // With a current event dispatcher: clears the mouse region, asks for a sleep of 1
  // tick, dispatches the event (idle time for a null event) and gives time to the
  // repeaters. Returns true when a user cancel is queued.
  static Boolean AEIdleProc(EventRecord* theEvent, long* sleepTime, RgnHandle* mouseRgn);

 private:
  static AEIdleUPP sAEIdleUPP;
};
