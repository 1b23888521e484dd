/*
 * Creates a push button control from the pane's title and default flag. A click on any part
 * broadcasts the value message.
 */
#include "platform/ppgui/LPushButton.h"

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LControlImp.h"

LPushButton::LPushButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, ConstStringPtr inTitle,
                         ResIDT inTextTraitsID, Boolean inIsDefault)
    : LControlPane(inPaneInfo, SControlInfo{inValueMessage, 0, 0, 0}, inTextTraitsID), mIsDefault(inIsDefault) {
  LControlPane::SetDescriptor(inTitle);
  CreateControl();
}

LPushButton::LPushButton(LStream* inStream) : LControlPane(inStream) {
  Str255 title;
  UInt8 isDefault = 0;
  *inStream >> mTextTraitsID;
  inStream->ReadPString(title);
  *inStream >> isDefault;
  mIsDefault = isDefault != 0;
  LControlPane::SetDescriptor(title);
  CreateControl();
}

ControlRef LPushButton::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  Str255 title;
  GetDescriptor(title);
  ControlRef control = nullptr;
  if (CreatePushButtonControl(inWindow, &inBounds, StCFString(title), &control) != noErr) {
    return nullptr;
  }
  // The default ring is set on the new control here, so a flag set before the control existed
  // still shows.
  const Boolean isDefault = mIsDefault;
  SetControlData(control, kControlEntireControl, kControlPushButtonDefaultTag, sizeof isDefault, &isDefault);
  return control;
}

void LPushButton::SetDefaultButton(Boolean inDefault) {
  // An unchanged flag returns at once. With no control yet, only the field changes, and
  // MakeMacControl applies it when the control is made.
  if (inDefault == mIsDefault) {
    return;
  }
  mIsDefault = inDefault;
  if (mControlImp != nullptr) {
    const Boolean isDefault = mIsDefault;
    SetDataTag(kControlEntireControl, kControlPushButtonDefaultTag, sizeof isDefault, const_cast<Boolean*>(&isDefault));
  }
}

void LPushButton::HotSpotResult(SInt16) { BroadcastValueMessage(); }
