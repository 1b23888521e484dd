/*
 * Gives the view its stream constructor, a message handler that acts on no message, and a drawing
 * routine that draws nothing.
 */
#include "windows/CSetupView.h"

CSetupView::CSetupView(LStream* inStream) : LView(inStream) {}

CSetupView::~CSetupView() = default;

void CSetupView::ListenToMessage(MessageT inMessage, void*) {
  switch (inMessage) {
    case msg_InterfaceChanged:
    case msg_WindowClosing:
    case msg_NewWindow:
    default:
      break;
  }
}

void CSetupView::DrawSelf() {}
