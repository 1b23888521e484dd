/*
 * Wraps the system placard control in a control pane; both constructors create the control at
 * once.
 */
#include "platform/ppgui/LPlacard.h"

LPlacard::LPlacard(const SPaneInfo& inPaneInfo) : LControlPane(inPaneInfo, SControlInfo{0, 0, 0, 0}) {
  CreateControl();
}

LPlacard::LPlacard(LStream* inStream) : LControlPane(inStream) { CreateControl(); }

ControlRef LPlacard::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  ControlRef control = nullptr;
  // Null when the system call fails.
  return CreatePlacardControl(inWindow, &inBounds, &control) == noErr ? control : nullptr;
}
