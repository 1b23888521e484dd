/*
 * Wraps a platform progress bar control. Either constructor creates the control and starts idling,
 * and SpendTime gives an indeterminate, visible bar its idle call. The indeterminate flag is kept
 * in the pane, so the control is made with it. Animation is sent only to a live control.
 */
#include "platform/ppgui/LProgressBar.h"

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LControlImp.h"

LProgressBar::LProgressBar(const SPaneInfo& inPaneInfo, SInt32 inValue, SInt32 inMinValue, SInt32 inMaxValue,
                           Boolean inIndeterminate)
    : LControlPane(inPaneInfo, SControlInfo{msg_Nothing, inValue, inMinValue, inMaxValue}),
      mIndeterminate(inIndeterminate) {
  CreateControl();
  StartIdling();
}

LProgressBar::LProgressBar(LStream* inStream) : LControlPane(inStream) {
  UInt8 indeterminate = 0;
  *inStream >> indeterminate;
  mIndeterminate = indeterminate != 0;
  CreateControl();
  StartIdling();
}

ControlRef LProgressBar::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  ControlRef control = nullptr;
  // When creation fails, no control is returned.
  if (CreateProgressBarControl(inWindow, &inBounds, mValue, mMinValue, mMaxValue, mIndeterminate, &control) != noErr) {
    return nullptr;
  }
  return control;
}

Boolean LProgressBar::IsIndeterminate() const { return mIndeterminate; }

void LProgressBar::SetIndeterminateFlag(Boolean inIndeterminate) {
  mIndeterminate = inIndeterminate;
  if (mControlImp != nullptr) {
    SetDataTag(0, kControlProgressBarIndeterminateTag, sizeof inIndeterminate, &inIndeterminate);
  }
}

// Not stored in the pane: with no control yet, the call has no effect.
void LProgressBar::SetAnimating(Boolean inAnimating) {
  if (mControlImp != nullptr) {
    SetDataTag(0, kControlProgressBarAnimatingTag, sizeof inAnimating, &inAnimating);
  }
}

void LProgressBar::SpendTime(const EventRecord&) {
  if (mIndeterminate && mControlImp != nullptr && IsVisible() && FocusDraw()) {
    mControlImp->Idle();
  }
}
