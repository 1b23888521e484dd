/*
 * Builds a separator line as a Mac control, from code or from a stream.
 */
#include "platform/ppgui/LSeparatorLine.h"

LSeparatorLine::LSeparatorLine(const SPaneInfo& inPaneInfo) : LControlPane(inPaneInfo, SControlInfo{0, 0, 0, 0}) {
  CreateControl();
}

LSeparatorLine::LSeparatorLine(LStream* inStream) : LControlPane(inStream) { CreateControl(); }

ControlRef LSeparatorLine::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  ControlRef control = nullptr;
  // Any creation error gives a null control.
  return CreateSeparatorControl(inWindow, &inBounds, &control) == noErr ? control : nullptr;
}
