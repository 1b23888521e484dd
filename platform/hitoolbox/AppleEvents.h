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

// ---- Interaction with the user ----

// A Notification Manager request: how the application asks for the user's attention
// while it is in the background (mark in the application menu, icon, sound, text).
using NMUPP = void (*)(struct NMRec* nmReqPtr);
struct NMRec {
  QElemPtr qLink;
  SInt16 qType;  // nmType
  SInt16 nmFlags;
  SInt32 nmPrivate;
  SInt16 nmReserved;
  SInt16 nmMark;   // 1: mark the application in the application menu
  Handle nmIcon;   // icon suite or small icon, null for none
  Handle nmSound;  // 'snd ' handle, (Handle)-1 for the system alert sound, null for none
  StringPtr nmStr;
  NMUPP nmResp;
  SInt32 nmRefCon;
};
enum : SInt16 { nmType = 8 };

enum : SInt32 { kAEDefaultTimeout = -1, kNoTimeOut = -2 };
enum : OSErr { errAENoUserInteraction = -1713, errAETimeout = -1712 };

// Answers noErr when the application may interact with the user now. The substitute has
// no background state: interaction is allowed unless it has been refused below, and
// then the answer is errAENoUserInteraction without a wait. nmReqPtr and idleProc may
// be null.
OSErr AEInteractWithUser(SInt32 timeOutInTicks, NMRec* nmReqPtr, AEIdleUPP idleProc);

namespace hitoolbox {

// Refuses (false) or allows (true, the default) interaction with the user for every
// later AEInteractWithUser call; answers the previous setting. Used by faceless runs
// and tests.
bool SetUserInteractionAllowed(bool allowed);

}  // namespace hitoolbox
