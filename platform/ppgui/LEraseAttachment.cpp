/*
 * An attachment that erases the rectangle it receives in the host pane's colours when the host is
 * drawn.
 */
#include "platform/ppgui/LEraseAttachment.h"

#include "platform/ppgui/LPane.h"
#include "platform/ppgui/UDrawingState.h"

LEraseAttachment::LEraseAttachment(Boolean inExecuteHost) : LAttachment(msg_DrawOrPrint, inExecuteHost) {}

// The message from the stream is overwritten, so this attachment always answers msg_DrawOrPrint.
LEraseAttachment::LEraseAttachment(LStream* inStream) : LAttachment(inStream) { mMessage = msg_DrawOrPrint; }

void LEraseAttachment::ExecuteSelf(MessageT, void* ioParam) {
  if (ioParam == nullptr) {
    return;
  }
  // The saved colour state is put back when this scope ends. A host that is not a pane erases with
  // the current colours.
  StColorState saved;
  if (auto* pane = dynamic_cast<LPane*>(mOwnerHost)) {
    pane->ApplyForeAndBackColors();
  }
  EraseRect(static_cast<const Rect*>(ioParam));
}
