/*
 * Erases the rectangle passed as parameter in the back colour, then restores the port's colours.
 */
#include "platform/ppgui/LColorEraseAttachment.h"

#include "platform/ppgui/UDrawingState.h"

void LColorEraseAttachment::ExecuteSelf(MessageT, void* ioParam) {
  if (ioParam == nullptr) {
    return;
  }
  StColorState saved;
  RGBBackColor(&mBackColor);
  EraseRect(static_cast<const Rect*>(ioParam));
}
