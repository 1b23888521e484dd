/*
 * Plots icon family mIconID centred in the local frame, with the disabled transform while the pane
 * is disabled. SetIconID redraws only when the ID actually changes.
 */
#include "platform/ppgui/LIconPane.h"

#include "platform/powerplant/LStream.h"
#include "platform/quickdraw/Icons.h"

LIconPane::LIconPane(const SPaneInfo& inPaneInfo, ResIDT inIconID) : LPane(inPaneInfo), mIconID(inIconID) {}

LIconPane::LIconPane(LStream* inStream) : LPane(inStream) { *inStream >> mIconID; }

void LIconPane::SetIconID(ResIDT inIconID) {
  if (inIconID != mIconID) {
    mIconID = inIconID;
    Refresh();
  }
}

void LIconPane::DrawSelf() {
  Rect frame;
  if (CalcLocalFrameRect(frame)) {
    PlotIconID(&frame, kAlignAbsoluteCenter, IsEnabled() ? kTransformNone : kTransformDisabled, mIconID);
  }
}
