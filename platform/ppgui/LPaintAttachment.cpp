/*
 * Fills the host's local frame, passed in ioParam, with the stored pen and colours; the port's pen
 * and colours come back afterwards.
 */
#include "platform/ppgui/LPaintAttachment.h"

#include "platform/ppgui/UDrawingState.h"

void LPaintAttachment::ExecuteSelf(MessageT, void* ioParam) {
  if (ioParam == nullptr) {
    return;
  }
  StColorPenState saved;
  SetPenState(&mPenState);
  RGBForeColor(&mForeColor);
  RGBBackColor(&mBackColor);
  PaintRect(static_cast<const Rect*>(ioParam));
}
