/*
 * Handles a dialog's default and cancel buttons. It listens to the buttons whose pane IDs it holds
 * and sends msg_OK and msg_Cancel through ProcessCommand, closing the window when nothing in the
 * chain takes them. Key presses are mapped onto the same messages. FinishCreateSelf needs the
 * sub-panes to exist so that FindPaneByID finds the buttons; buttons set later are listened to at
 * once.
 */
#include "platform/ppgui/LDialogBox.h"

#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LStream.h"
#include "platform/hitoolbox/Events.h"
#include "platform/ppgui/LPushButton.h"
#include "platform/ppgui/PPKeyCodes.h"

LDialogBox::LDialogBox() = default;

LDialogBox::LDialogBox(const SWindowInfo& inWindowInfo) : LWindow(inWindowInfo) {}

LDialogBox::LDialogBox(ResIDT inPPobID, UInt32 inAttributes, LCommander* inSuperCommander)
    : LWindow(inPPobID, inAttributes, inSuperCommander) {}

LDialogBox::LDialogBox(LStream* inStream) : LWindow(inStream) {
  *inStream >> mDefaultButtonID >> mCancelButtonID;
}

void LDialogBox::FinishCreateSelf() {
  Listen(mDefaultButtonID);
  Listen(mCancelButtonID);
}

void LDialogBox::Listen(PaneIDT inButtonID) {
  if (inButtonID == 0) {
    return;
  }
  // A missing pane or one that does not broadcast is skipped. Setting another button later does
  // not stop listening to the old one.
  if (auto* button = dynamic_cast<LBroadcaster*>(FindPaneByID(inButtonID))) {
    button->AddListener(this);
  }
}

void LDialogBox::SetDefaultButton(PaneIDT inButtonID) {
  mDefaultButtonID = inButtonID;
  Listen(inButtonID);
}

void LDialogBox::SetCancelButton(PaneIDT inButtonID) {
  mCancelButtonID = inButtonID;
  Listen(inButtonID);
}

void LDialogBox::ListenToMessage(MessageT inMessage, void* ioParam) {
  // Other messages are ignored here.
  if ((inMessage == msg_OK || inMessage == msg_Cancel) && !ProcessCommand(CommandT(inMessage), ioParam)) {
    AttemptClose();
  }
}

int LDialogBox::CountUsablePushButtons() {
  int count = 0;
  // Walks the whole pane tree with an explicit stack, so push buttons nested in views are counted
  // too.
  std::vector<LPane*> pending(GetSubPanes());
  while (!pending.empty()) {
    LPane* pane = pending.back();
    pending.pop_back();
    if (auto* view = dynamic_cast<LView*>(pane)) {
      pending.insert(pending.end(), view->GetSubPanes().begin(), view->GetSubPanes().end());
    }
    if (dynamic_cast<LPushButton*>(pane) != nullptr && pane->IsVisible() && pane->IsEnabled()) {
      ++count;
    }
  }
  return count;
}

bool LDialogBox::ButtonUsable(PaneIDT inButtonID) {
  LPane* button = inButtonID != 0 ? FindPaneByID(inButtonID) : nullptr;
  return button != nullptr && button->IsVisible() && button->IsEnabled();
}

Boolean LDialogBox::HandleKeyPress(const EventRecord& inKeyEvent) {
  // The low byte of a key event's message is its character code.
  const UInt8 character = UInt8(inKeyEvent.message & 0xFF);
  if ((character == char_Return || character == char_Enter) && ButtonUsable(mDefaultButtonID)) {
    ListenToMessage(msg_OK, nullptr);
    return true;
  }
  const bool cancelKey = character == char_Escape || ((inKeyEvent.modifiers & cmdKey) && character == '.');
  if (cancelKey && ButtonUsable(mCancelButtonID)) {
    ListenToMessage(msg_Cancel, nullptr);
    return true;
  }
  // With no cancel button and one usable push button that is the default (an alert with only OK),
  // Escape and Command-period press it.
  if (cancelKey && mCancelButtonID == 0 && ButtonUsable(mDefaultButtonID) && CountUsablePushButtons() == 1) {
    ListenToMessage(msg_OK, nullptr);
    return true;
  }
  // Other keys, and these keys when their button is unusable, go to the window.
  return LWindow::HandleKeyPress(inKeyEvent);
}
