// The keyboard state and user-cancel checks of the key utilities; the character
// classification is in foundation/UKeyUtils.h.
#pragma once

#include "foundation/UKeyUtils.h"
#include "platform/powerplant/PPEvents.h"
#include "platform/toolbox/MacTypes.h"

// True while the key with that virtual key code (0 to 127) is held; other codes false.
Boolean IsKeyCurrentlyDown(short keyCode);
Boolean IsOptionKeyCurrentlyDown();
Boolean IsShiftKeyCurrentlyDown();
// True when Command-period or Escape is queued (that key event is taken out).
Boolean IsCancelInQueue();
// True for a Command key event whose key gives "." in the current keyboard layout with
// the other modifiers held.
Boolean IsCmdPeriod(const EventRecord& event);
