/*
 * Maps a control definition number to one of five kinds, builds the matching Mac control from the
 * pane's value, range, title and menu ID, and gives each kind its click behaviour. The public
 * constructors throw on unknown numbers; the protected ones take a fixed kind and ignore the
 * stream's number. Radio buttons join the radio groups above them in FinishCreateSelf, and setting
 * one to 1 broadcasts msg_ControlClicked.
 */
#include "platform/ppgui/LStdControl.h"

#include <algorithm>

#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LRadioGroup.h"

// Unknown numbers give -1, which the public constructors turn into a throw.
SInt16 LStdControl::KindOfProcID(SInt16 inProcID) {
  switch (inProcID) {
    case 0:
    case 8:
    case 368:
      return kind_PushButton;
    case 1:
    case 9:
    case 369:
      return kind_CheckBox;
    case 2:
    case 10:
    case 370:
      return kind_RadioButton;
    case 16:
    case 24:
    case 384:
    case 385:
    case 386:
    case 387:
      return kind_ScrollBar;
    case 1008:
    case 1016:
    case 400:
    case 401:
    case 402:
    case 403:
      return kind_PopupMenu;
    default:
      return -1;
  }
}

SControlInfo LStdControl::ControlInfoFor(SInt16 inProcID, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
                                         SInt32 inMaxValue) {
  // A pop-up menu's range is fixed at 1 to 0x7FFF, because its minimum argument carries the 'MENU'
  // ID instead of a real minimum.
  if (KindOfProcID(inProcID) == kind_PopupMenu) {
    return SControlInfo{inValueMessage, inValue, 1, 0x7FFF};
  }
  return SControlInfo{inValueMessage, inValue, inMinValue, inMaxValue};
}

LStdControl::LStdControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
                         SInt32 inMaxValue, SInt16 inControlKind, ResIDT inTextTraitsID, ConstStringPtr inTitle,
                         SInt32 inMacRefCon)
    : LControlPane(inPaneInfo, ControlInfoFor(inControlKind, inValueMessage, inValue, inMinValue, inMaxValue),
                   inTextTraitsID),
      mMacRefCon(inMacRefCon) {
  // The number is classified again to set the kind; an unknown one throws paramErr.
  const SInt16 kind = KindOfProcID(inControlKind);
  if (kind < 0) {
    Throw_(paramErr);
  }
  mKind = EKind(kind);
  if (mKind == kind_PopupMenu) {
    mMENUid = ResIDT(inMinValue);
  }
  // The title is stored before CreateControl, because MakeMacControl reads it back through
  // GetDescriptor.
  LControlPane::SetDescriptor(inTitle);
  CreateControl();
}

LStdControl::LStdControl(LStream* inStream) : LControlPane(inStream) {
  SInt16 procID = 0;
  ReadStdControl(inStream, &procID);
  const SInt16 kind = KindOfProcID(procID);
  if (kind < 0) {
    Throw_(err_BadStreamData);
  }
  mKind = EKind(kind);
  CreateControl();
}

LStdControl::LStdControl(const SPaneInfo& inPaneInfo, const SControlInfo& inControlInfo, EKind inKind,
                         ResIDT inTextTraitsID, ConstStringPtr inTitle, ResIDT inMENUid)
    : LControlPane(inPaneInfo, inControlInfo, inTextTraitsID), mKind(inKind), mMENUid(inMENUid) {
  LControlPane::SetDescriptor(inTitle);
  CreateControl();
}

LStdControl::LStdControl(LStream* inStream, EKind inKind) : LControlPane(inStream), mKind(inKind) {
  SInt16 procID = 0;
  // The stream's control definition number is read only to keep the stream in step.
  ReadStdControl(inStream, &procID);
  CreateControl();
}

// Reads the fields after the control record in stream order and stores the title as the
// descriptor.
void LStdControl::ReadStdControl(LStream* inStream, SInt16* outProcID) {
  Str255 title;
  *inStream >> *outProcID >> mTextTraitsID;
  inStream->ReadPString(title);
  *inStream >> mMacRefCon >> mMENUid;
  LControlPane::SetDescriptor(title);
}

ControlRef LStdControl::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  Str255 title;
  GetDescriptor(title);
  const StCFString cfTitle(title);
  ControlRef control = nullptr;
  OSStatus err = noErr;
  switch (mKind) {
    case kind_PushButton:
      err = CreatePushButtonControl(inWindow, &inBounds, cfTitle, &control);
      break;
    case kind_CheckBox:
    case kind_RadioButton:
      // Both are created at 0, then get a maximum clamped to 1..2 and the stored value, e.g. a
      // maximum of 5 becomes 2 and 0 becomes 1.
      err = mKind == kind_CheckBox ? CreateCheckBoxControl(inWindow, &inBounds, cfTitle, 0, false, &control)
                                   : CreateRadioButtonControl(inWindow, &inBounds, cfTitle, 0, false, &control);
      if (err == noErr) {
        SetControl32BitMaximum(control, std::clamp<SInt32>(mMaxValue, 1, 2));
        SetControl32BitValue(control, mValue);
      }
      break;
    case kind_ScrollBar:
      err = CreateScrollBarControl(inWindow, &inBounds, mValue, mMinValue, mMaxValue, 0, false, nullptr, &control);
      break;
    case kind_PopupMenu:
      err = CreatePopupButtonControl(inWindow, &inBounds, cfTitle, mMENUid, false, 0, 0, 0, &control);
      if (err == noErr) {
        SetControl32BitValue(control, mValue);
      }
      break;
  }
  // The reference value is set only on success; any error gives a null control.
  if (err != noErr) {
    return nullptr;
  }
  SetControlReference(control, mMacRefCon);
  return control;
}

void LStdControl::FinishCreateSelf() {
  LControlPane::FinishCreateSelf();
  if (mKind == kind_RadioButton) {
    LRadioGroup::JoinGroupsAbove(this);
  }
}

void LStdControl::SetValue(SInt32 inValue) {
  LControlPane::SetValue(inValue);
  // Only turning a radio button on broadcasts; turning it off is silent.
  if (mKind == kind_RadioButton && inValue == 1) {
    BroadcastMessage(msg_ControlClicked, this);
  }
}

void LStdControl::HotSpotResult(SInt16) {
  switch (mKind) {
    case kind_PushButton:
      BroadcastValueMessage();
      break;
    case kind_CheckBox:
      // Toggles to 1 only from 0, so a value of 2 also becomes 0.
      SetValue(mValue == 0 ? 1 : 0);
      break;
    case kind_RadioButton:
      SetValue(1);
      break;
    // Scroll bars and pop-up menus do nothing here.
    default:
      break;
  }
}
