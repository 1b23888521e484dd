/*
 * Keeps a control's value clamped between its minimum and maximum and broadcasts the value message
 * on each change. It also runs the click sequence for the hot spots subclasses define. ClickSelf
 * finds the hot spot, and TrackHotSpot follows the mouse, calling HotSpotAction on each crossing.
 * A release inside ends with HotSpotAction(spot, false, true) and HotSpotResult.
 * SimulateHotSpotClick replays the same calls without the mouse.
 */
#include "platform/ppgui/LControl.h"

#include <algorithm>

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/Controls.h"
#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/toolbox/Timing.h"

LControl::LControl() = default;

LControl::LControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
                   SInt32 inMaxValue)
    : LPane(inPaneInfo), mValueMessage(inValueMessage), mMinValue(inMinValue), mMaxValue(inMaxValue) {
  // The value is clamped on construction: value 12 with range 0 to 10 starts at 10. A minimum
  // above the maximum yields the minimum.
  mValue = std::max(mMinValue, std::min(inValue, mMaxValue));
}

LControl::LControl(LStream* inStream) : LPane(inStream) {
  SControlInfo info;
  ReadControlInfo(inStream, info);
  mValueMessage = info.valueMessage;
  mMinValue = info.minValue;
  mMaxValue = info.maxValue;
  mValue = std::max(mMinValue, std::min(info.value, mMaxValue));
}

void LControl::ReadControlInfo(LStream* inStream, SControlInfo& outControlInfo) {
  ThrowIfNil_(inStream);
  SInt32 message = 0;
  *inStream >> message >> outControlInfo.value >> outControlInfo.minValue >> outControlInfo.maxValue;
  outControlInfo.valueMessage = message;
}

void LControl::SetValue(SInt32 inValue) {
  inValue = std::max(mMinValue, std::min(inValue, mMaxValue));
  // A value that is unchanged after clamping broadcasts nothing.
  if (inValue == mValue) {
    return;
  }
  mValue = inValue;
  BroadcastValueMessage();
}

void LControl::IncrementValue(SInt32 inIncrement) {
  // The sum is taken in 64 bits so a large increment saturates at the SInt32 limits instead of
  // wrapping. For example, INT32_MAX plus 1 stays INT32_MAX before SetValue clamps it to the
  // range.
  const SInt64 next = SInt64(mValue) + inIncrement;
  SetValue(SInt32(std::clamp<SInt64>(next, INT32_MIN, INT32_MAX)));
}

void LControl::SetMinValue(SInt32 inMinValue) {
  mMinValue = inMinValue;
  // Raising the minimum above the value pulls the value up, which broadcasts; the maximum is not
  // checked against the new minimum.
  if (mValue < mMinValue) {
    SetValue(mMinValue);
  }
}

void LControl::SetMaxValue(SInt32 inMaxValue) {
  mMaxValue = inMaxValue;
  if (mValue > mMaxValue) {
    SetValue(mMaxValue);
  }
}

void LControl::BroadcastValueMessage() {
  if (mValueMessage != msg_Nothing) {
    // The listeners get a pointer to a local copy, which lives only for the broadcast.
    SInt32 value = mValue;
    BroadcastMessage(mValueMessage, &value);
  }
}

void LControl::SetDataTag(SInt16, FourCharCode, Size, void*) { Throw_(errDataNotSupported); }

void LControl::GetDataTag(SInt16, FourCharCode, Size, void*, Size*) { Throw_(errDataNotSupported); }

SInt16 LControl::FindHotSpot(Point inPoint) const { return PointInHotSpot(inPoint, 1) ? 1 : 0; }

Boolean LControl::PointInHotSpot(Point inPoint, SInt16) const {
  Rect frame;
  return CalcLocalFrameRect(frame) && PtInRect(inPoint, &frame);
}

Boolean LControl::TrackHotSpot(SInt16 inHotSpot, Point inPoint, SInt16) {
  // The first action draws the hot spot as pressed when the click starts inside it.
  bool inside = PointInHotSpot(inPoint, inHotSpot);
  HotSpotAction(inHotSpot, inside, false);
  Point where = inPoint;
  for (;;) {
    MouseTrackingResult result = 0;
    // An error from the tracking call ends the loop with the last known inside state.
    if (TrackMouseLocation(nullptr, &where, &result) != noErr) {
      break;
    }
    const bool now = PointInHotSpot(where, inHotSpot);
    // HotSpotAction runs only when the mouse crosses the hot spot's edge, with the port refocused
    // first.
    if (now != inside) {
      FocusDraw();
      HotSpotAction(inHotSpot, now, inside);
      inside = now;
    }
    if (result == kMouseTrackingMouseUp || result == kMouseTrackingUserCancelled) {
      break;
    }
  }
  return inside;
}

void LControl::HotSpotAction(SInt16, Boolean, Boolean) {}

void LControl::HotSpotResult(SInt16) {}

void LControl::SimulateHotSpotClick(SInt16 inHotSpot) {
  if (!FocusDraw()) {
    return;
  }
  HotSpotAction(inHotSpot, true, false);
  // Holds the pressed look for eight ticks, about 0.13 seconds.
  Delay(8, nullptr);
  FocusDraw();
  HotSpotAction(inHotSpot, false, true);
  HotSpotResult(inHotSpot);
}

void LControl::ClickSelf(const SMouseDownEvent& inMouseDown) {
  const SInt16 hotSpot = FindHotSpot(inMouseDown.whereLocal);
  // Hot spots are numbered from 1; a click on 0, or on a pane that cannot focus, does nothing.
  if (hotSpot <= 0 || !FocusDraw()) {
    return;
  }
  if (TrackHotSpot(hotSpot, inMouseDown.whereLocal, SInt16(inMouseDown.macEvent.modifiers))) {
    FocusDraw();
    HotSpotAction(hotSpot, false, true);
    HotSpotResult(hotSpot);
  }
}
