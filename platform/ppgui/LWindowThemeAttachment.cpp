/*
 * Keeps the host pane's background matched to the theme brush for its active state each time the
 * attachment runs, and paints that colour over the rectangle passed with msg_DrawOrPrint before
 * the host draws.
 */
#include "platform/ppgui/LWindowThemeAttachment.h"

#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LWindow.h"

LWindowThemeAttachment::LWindowThemeAttachment(ThemeBrush inActiveBrush, ThemeBrush inInactiveBrush)
    : LAttachment(msg_AnyMessage, true), mActiveBrush(inActiveBrush), mInactiveBrush(inInactiveBrush) {}

LWindowThemeAttachment::LWindowThemeAttachment(LStream* inStream)
    : LAttachment(inStream), mActiveBrush(kThemeBrushDocumentWindowBackground),
      mInactiveBrush(kThemeBrushDocumentWindowBackground) {
  *inStream >> mActiveBrush >> mInactiveBrush;
  // The attachment record carries its own message; replacing it with msg_AnyMessage makes the
  // colours follow every message, not only the recorded one.
  mMessage = msg_AnyMessage;
}

void LWindowThemeAttachment::ExecuteSelf(MessageT inMessage, void* ioParam) {
  auto* pane = dynamic_cast<LPane*>(GetOwnerHost());
  if (pane == nullptr) {
    return;
  }
  // The brush is chosen anew on each call from IsActive, so a change of state shows at the next
  // message.
  const ThemeBrush brush = pane->IsActive() ? mActiveBrush : mInactiveBrush;
  RGBColor color;
  if (GetThemeBrushAsColor(brush, 32, true, &color) != noErr) {
    return;
  }
  RGBColor fore, back;
  pane->GetForeAndBackColors(&fore, &back);
  // Only a changed colour updates the pane's colours and the Mac window's theme background
  // (without asking for a redraw), so repeated messages in one state do nothing.
  if (back.red != color.red || back.green != color.green || back.blue != color.blue) {
    pane->SetForeAndBackColors(nullptr, &color);
    if (WindowRef window = pane->GetMacWindow()) {
      SetThemeWindowBackground(window, brush, false);
    }
  }
  // The param of msg_DrawOrPrint is read as the Rect to erase; a null one skips the erase.
  if (inMessage == msg_DrawOrPrint && ioParam != nullptr) {
    RGBBackColor(&color);
    EraseRect(static_cast<const Rect*>(ioParam));
  }
}
