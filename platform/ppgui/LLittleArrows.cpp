/*
 * Builds a toolbox little arrows control from the value, minimum and maximum the control pane
 * holds, with a step of 1; a failed creation returns null.
 */
#include "platform/ppgui/LLittleArrows.h"

LLittleArrows::LLittleArrows(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
                             SInt32 inMaxValue)
    : LControlPane(inPaneInfo, SControlInfo{inValueMessage, inValue, inMinValue, inMaxValue}) {
  CreateControl();
}

LLittleArrows::LLittleArrows(LStream* inStream) : LControlPane(inStream) { CreateControl(); }

ControlRef LLittleArrows::MakeMacControl(WindowRef inWindow, const Rect& inBounds) {
  ControlRef control = nullptr;
  if (CreateLittleArrowsControl(inWindow, &inBounds, mValue, mMinValue, mMaxValue, 1, &control) != noErr) {
    return nullptr;
  }
  return control;
}
