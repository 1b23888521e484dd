/*
 * Builds or adopts a dialog window with the handler as its super commander, then runs it one event
 * turn per DoDialog call, recording in mMessage the last control message, command or close
 * request. The handler owns the window and deletes it on destruction.
 */
#include "platform/ppgui/StDialogHandler.h"

#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LThread.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/UViewReanimator.h"
#include "platform/resources/Resources.h"

StDialogHandler::StDialogHandler(ResIDT inDialogResID, LCommander* inSuper) : LCommander(inSuper) {
  // Passing this handler as super commander sends commands the dialog passes up to ObeyCommand
  // here.
  mDialog = LWindow::CreateWindow(inDialogResID, this);
  if (mDialog == nullptr) {
    SignalString_("dialog window could not be built");
    return;
  }
  // The 'RidL' is only checked for and released here; linking the controls is then asked for by
  // resource ID.
  Handle list = GetResource(FOUR_CHAR_CODE("RidL"), inDialogResID);
  if (list != nullptr) {
    ReleaseResource(list);
    UViewReanimator::LinkListenerToControls(this, mDialog, inDialogResID);
  }
}

StDialogHandler::StDialogHandler(LWindow* inWindow, LCommander* inSuper) : LCommander(inSuper), mDialog(inWindow) {
  if (mDialog != nullptr) {
    // Reparenting sends the adopted window's commands and close requests to this handler.
    mDialog->SetSuperCommander(this);
  }
}

StDialogHandler::~StDialogHandler() { delete mDialog; }

MessageT StDialogHandler::DoDialog() {
  // Reset first, so a turn in which nothing arrives answers msg_Nothing.
  mMessage = msg_Nothing;
  if (mDialog == nullptr) {
    return msg_Cancel;
  }
  DoEventTurn(this, mSleepTime);
  // The application's yield attachment does not see this loop's events: without this,
  // work that threads hand to the main thread (an alert, say) waits until the dialog ends.
  LThread::Yield();
  return mMessage;
}

void StDialogHandler::ListenToMessage(MessageT inMessage, void*) { mMessage = inMessage; }

Boolean StDialogHandler::ObeyCommand(CommandT inCommand, void*) {
  // Every command becomes the answer and counts as handled, so none travels further up.
  mMessage = MessageT(inCommand);
  return true;
}

void StDialogHandler::FindCommandStatus(CommandT, Boolean& outEnabled, Boolean&, UInt16&, Str255) {
  outEnabled = false;
}

// Refusing keeps mDialog alive for the destructor's delete; the close request is reported as
// msg_Cancel instead.
Boolean StDialogHandler::AllowSubRemoval(LCommander* inSub) {
  if (inSub == mDialog) {
    mMessage = msg_Cancel;
    return false;
  }
  return LCommander::AllowSubRemoval(inSub);
}
