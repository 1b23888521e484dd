/*
 * TrackHotSpot polls the mouse every sixtieth of a second and passes each sample to HotSpotAction.
 * HotSpotAction broadcasts the value message whenever the mouse is inside and the user-constant
 * interval in ticks has passed since mLastRepeat. Moving outside or releasing resets mLastRepeat
 * to 0, so the next entry broadcasts at once.
 */
#include "ui/CRepeatingButton.h"

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/toolbox/Timing.h"

CRepeatingButton::CRepeatingButton(const CRepeatingButton& inOriginal)
    : LAttachable(),
      LButton(SPaneInfo{}, inOriginal.GetValueMessage(), inOriginal.mGraphicsType, inOriginal.mNormalID,
              inOriginal.mPushedID) {}

CRepeatingButton::CRepeatingButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, UInt32 inGraphicsType,
                                   SInt16 inNormalID, SInt16 inPushedID)
    : LButton(inPaneInfo, inValueMessage, ResType(inGraphicsType), inNormalID, inPushedID) {}

CRepeatingButton::CRepeatingButton(LStream* inStream) : LButton(inStream) {}

CRepeatingButton::~CRepeatingButton() = default;

CRepeatingButton* CRepeatingButton::CreateRepeatingButtonStream(LStream* inStream) {
  return new CRepeatingButton(inStream);
}

void CRepeatingButton::HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside) {
  LButton::HotSpotAction(inHotSpot, inCurrInside, inPrevInside);
  if (inCurrInside) {
    const UInt32 now = TickCount();
    // Example: with a user constant of 6, the first inside call after a reset broadcasts
    // immediately, and the next one waits until 6 ticks later.
    if (mLastRepeat + UInt32(GetUserCon()) <= now) {
      BroadcastValueMessage();
      mLastRepeat = now;
      FocusDraw();
    }
  } else {
    mLastRepeat = 0;
  }
}

void CRepeatingButton::HotSpotResult(SInt16 inHotSpot) {
  // Redraws the button as released by treating the mouse as outside, which broadcasts nothing.
  HotSpotAction(inHotSpot, false, true);
  mLastRepeat = 0;
}

Boolean CRepeatingButton::TrackHotSpot(SInt16 inHotSpot, Point inPoint, SInt16) {
  bool inside = PointInHotSpot(inPoint, inHotSpot);
  HotSpotAction(inHotSpot, inside, false);
  Point where = inPoint;
  for (;;) {
    MouseTrackingResult result = 0;
    // A timeout with no mouse event still returns, so the loop keeps calling HotSpotAction while
    // the mouse rests and the button can repeat.
    if (TrackMouseLocationWithOptions(nullptr, 0, kEventDurationSecond / 60, &where, nullptr, &result) != noErr) break;
    const bool now = PointInHotSpot(where, inHotSpot);
    if (result == kMouseTrackingMouseUp || result == kMouseTrackingUserCancelled) {
      inside = now;
      break;
    }
    FocusDraw();
    HotSpotAction(inHotSpot, now, inside);
    inside = now;
  }
  return inside;
}
