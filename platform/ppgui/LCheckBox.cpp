/*
 * Builds a system check box whose range allows an optional mixed value and advances its value on
 * each click. The title is set before CreateControl because MakeMacControl reads it back.
 */
#include "platform/ppgui/LCheckBox.h"

#include <algorithm>

#include "platform/powerplant/LStream.h"

LCheckBox::LCheckBox(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, ConstStringPtr inTitle,
                     ResIDT inTextTraitsID)
    : LControlPane(inPaneInfo, SControlInfo{inValueMessage, inValue, 0, 1}, inTextTraitsID) {
  LControlPane::SetDescriptor(inTitle);
  CreateControl();
}

LCheckBox::LCheckBox(LStream* inStream) : LControlPane(inStream) {
  Str255 title;
  *inStream >> mTextTraitsID;
  inStream->ReadPString(title);
  LControlPane::SetDescriptor(title);
  CreateControl();
}

ControlRef LCheckBox::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  Str255 title;
  GetDescriptor(title);
  ControlRef control = nullptr;
  if (CreateCheckBoxControl(inWindow, &inBounds, StCFString(title), 0, false, &control) != noErr) {
    return nullptr;
  }
  // The maximum is clamped to 1 or 2 (0 becomes 1, 5 becomes 2), then the value to 0 through that
  // maximum.
  const SInt32 maximum = std::clamp<SInt32>(mMaxValue, 1, 2);
  SetControl32BitMinimum(control, 0);
  SetControl32BitMaximum(control, maximum);
  SetControl32BitValue(control, std::clamp<SInt32>(mValue, 0, maximum));
  return control;
}

// 0 goes to 1; 1 and the mixed 2 both go to 0.
void LCheckBox::HotSpotResult(SInt16) { SetValue(mValue == 0 ? 1 : 0); }
