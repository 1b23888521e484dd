/*
 * Makes a disclosure triangle pane. Both constructors store the title through LControlPane, which
 * keeps it while no control exists, then call CreateControl so that this class's MakeMacControl
 * builds the control.
 */
#include "platform/ppgui/LDisclosureTriangle.h"

#include <algorithm>

#include "platform/powerplant/LStream.h"

LDisclosureTriangle::LDisclosureTriangle(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                                         ConstStringPtr inTitle, ResIDT inTextTraitsID)
    : LControlPane(inPaneInfo, SControlInfo{inValueMessage, inValue, 0, 1}, inTextTraitsID) {
  LControlPane::SetDescriptor(inTitle);
  CreateControl();
}

LDisclosureTriangle::LDisclosureTriangle(LStream* inStream) : LControlPane(inStream) {
  Str255 title;
  *inStream >> mTextTraitsID;
  inStream->ReadPString(title);
  LControlPane::SetDescriptor(title);
  CreateControl();
}

ControlRef LDisclosureTriangle::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  Str255 title;
  GetDescriptor(title);
  ControlRef control = nullptr;
  if (CreateDisclosureTriangleControl(inWindow, &inBounds, kControlDisclosureTrianglePointDefault, StCFString(title),
                                      std::clamp<SInt32>(mValue, 0, 1), title[0] > 0, true, &control) != noErr) {
    return nullptr;
  }
  return control;
}
