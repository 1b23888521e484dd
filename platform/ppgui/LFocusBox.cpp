/*
 * Draws the theme focus rectangle over the local frame, active or inactive with the pane, and
 * never counts as hit by a click.
 */
#include "platform/ppgui/LFocusBox.h"

#include "platform/hitoolbox/Appearance.h"

LFocusBox::LFocusBox(const SPaneInfo& inPaneInfo) : LPane(inPaneInfo) {}

LFocusBox::LFocusBox(LStream* inStream) : LPane(inStream) {}

bool LFocusBox::IsHitBy(SInt32, SInt32) { return false; }

void LFocusBox::DrawSelf() {
  Rect frame;
  if (CalcLocalFrameRect(frame)) {
    DrawThemeFocusRect(&frame, IsActive());
  }
}
