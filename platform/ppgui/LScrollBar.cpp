/*
 * Wraps a platform scroll bar and adds msg_ScrollAction on top of the value message. Each tracking
 * step broadcasts it with the hot spot and value. A thumb released without live tracking
 * broadcasts it once more, with the final value.
 */
#include "platform/ppgui/LScrollBar.h"

#include "platform/powerplant/LStream.h"

LScrollBar::LScrollBar(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
                       SInt32 inMaxValue, Boolean inLiveTracking)
    : LControlPane(inPaneInfo, SControlInfo{inValueMessage, inValue, inMinValue, inMaxValue}),
      mLiveTracking(inLiveTracking) {
  CreateControl();
}

LScrollBar::LScrollBar(LStream* inStream) : LControlPane(inStream) {
  UInt8 live = 0;
  *inStream >> live;
  mLiveTracking = live != 0;
  CreateControl();
}

ControlRef LScrollBar::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  ControlRef control = nullptr;
  // The view size is passed at creation, so a size set before the control exists still sets the
  // thumb length.
  if (CreateScrollBarControl(inWindow, &inBounds, mValue, mMinValue, mMaxValue, mViewSize, mLiveTracking, nullptr,
                             &control) != noErr) {
    return nullptr;
  }
  return control;
}

void LScrollBar::SetViewSize(SInt32 inViewSize) {
  mViewSize = inViewSize;
  // The field is kept either way; the control is updated only when it exists, after focusing for
  // drawing.
  if (ControlRef control = GetMacControl()) {
    FocusDraw();
    SetControlViewSize(control, inViewSize);
  }
}

SInt32 LScrollBar::GetViewSize() const {
  ControlRef control = GetMacControl();
  // Reads the value back from the live control, otherwise returns the stored one.
  return control != nullptr ? GetControlViewSize(control) : mViewSize;
}

void LScrollBar::DoTrackAction(SInt16 inHotSpot, SInt32 inValue) {
  LControlPane::DoTrackAction(inHotSpot, inValue);
  SScrollMessage message{this, inHotSpot, inValue};
  BroadcastMessage(msg_ScrollAction, &message);
}

void LScrollBar::HotSpotResult(SInt16 inHotSpot) {
  // A thumb that was not followed live tells where it was let go.
  if (inHotSpot == kControlIndicatorPart && !mLiveTracking) {
    SScrollMessage message{this, inHotSpot, mValue};
    BroadcastMessage(msg_ScrollAction, &message);
  }
}
