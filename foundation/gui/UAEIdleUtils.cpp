/*
 * Creates the Apple Event idle routine's UPP once, at static initialisation, and GetAEIdleUPP
 * always hands out that same UPP.
 */
#include "foundation/gui/UAEIdleUtils.h"

#include "foundation/gui/UKeyUtils.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LEventDispatcher.h"

AEIdleUPP UAEIdleUtils::sAEIdleUPP = NewAEIdleUPP(UAEIdleUtils::AEIdleProc);

Boolean UAEIdleUtils::AEIdleProc(EventRecord* theEvent, long* sleepTime, RgnHandle* mouseRgn) {
  if (LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher(); dispatcher && theEvent) {
    if (mouseRgn != nullptr) {
      *mouseRgn = nullptr;
    }
    if (sleepTime != nullptr) {
      *sleepTime = 1;
    }
    if (theEvent->what == nullEvent) {
      dispatcher->UseIdleTime(*theEvent);
    } else {
      dispatcher->DispatchEvent(*theEvent);
    }
    LPeriodical::DevoteTimeToRepeaters(*theEvent);
  }
  // The cancel check runs even without a dispatcher or event, so the wait can still be cancelled
  // then.
  return IsCancelInQueue();
}
