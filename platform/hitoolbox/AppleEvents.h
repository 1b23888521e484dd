// Apple Event idle procedures: called with each event while a call waits for the user
// (AEInteractWithUser). The procedure handles the event, may set the sleep time (ticks)
// and the mouse region for the next wait, and returns true to cancel the wait.
#pragma once

#include "platform/powerplant/PPEvents.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/MacTypes.h"

using AEIdleProcPtr = Boolean (*)(EventRecord* theEvent, long* sleepTime, RgnHandle* mouseRgn);
using AEIdleUPP = AEIdleProcPtr;

constexpr AEIdleUPP NewAEIdleUPP(AEIdleProcPtr userRoutine) { return userRoutine; }
