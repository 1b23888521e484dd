/*
 * Builds a pop-up button from pane info or a stream. Each constructor stores the menu ID, title
 * width and style, sets the title as the descriptor, and creates the system pop-up control at
 * once; the control's value is the chosen menu item.
 */
#include "platform/ppgui/LPopupButton.h"

#include <algorithm>

#include "platform/powerplant/LStream.h"

// The variation is ignored and the title justification stays 0; the range runs 1 to 0x7FFF,
// starting at the initial item.
LPopupButton::LPopupButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt16 inTitleOptions,
                           ResIDT inMENUid, SInt16 inTitleWidth, SInt16, ResIDT inTextTraitsID,
                           ConstStringPtr inTitle, SInt16 inInitialMenuItem)
    : LControlPane(inPaneInfo, SControlInfo{inValueMessage, inInitialMenuItem, 1, 0x7FFF}, inTextTraitsID),
      LMenuController(this),
      mMENUid(inMENUid),
      mTitleWidth(inTitleWidth),
      mTitleStyle(Style(inTitleOptions & 0x7F)) {
  // Set before CreateControl, since MakeMacControl reads the title back through GetDescriptor.
  LControlPane::SetDescriptor(inTitle);
  CreateControl();
}

LPopupButton::LPopupButton(LStream* inStream) : LControlPane(inStream), LMenuController(this) {
  Str255 title;
  UInt8 style = 0;
  *inStream >> mTextTraitsID;
  inStream->ReadPString(title);
  *inStream >> mMENUid >> mTitleWidth >> mTitleJustification >> style;
  mTitleStyle = Style(style);
  LControlPane::SetDescriptor(title);
  CreateControl();
}

ControlRef LPopupButton::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  Str255 title;
  GetDescriptor(title);
  ControlRef control = nullptr;
  // A failed creation yields null and no control.
  if (CreatePopupButtonControl(inWindow, &inBounds, StCFString(title), mMENUid, false, mTitleWidth,
                               mTitleJustification, mTitleStyle, &control) != noErr) {
    return nullptr;
  }
  // The range is the menu's; the layout gives the first item shown and whether none may be.
  SetControl32BitMinimum(control, std::clamp<SInt32>(mMinValue, 0, 1));
  SetControl32BitValue(control, mValue);
  return control;
}
