/*
 * Runs a modal dialog loop over a StDialogHandler. Run shows the window and feeds each message to
 * DispatchMessage until mDone is set. OK sets mOK and mDone only if Validate passes, and Cancel
 * sets only mDone.
 */
#include "ui/CDialog.h"

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/ppgui/LWindow.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"

CDialog::CDialog(short inDialogID, LCommander* inSuper) : mHandler(inDialogID, inSuper) {}

CDialog::~CDialog() = default;

LWindow* CDialog::GetWindow() const {
  LWindow* window = mHandler.GetDialog();
  // Throws rather than returning null, so callers may dereference the result.
  if (window == nullptr) ULog4Cpp::ThrowNull("window", __func__, "CDialog", __LINE__);
  return window;
}

void CDialog::Run() {
  LWindow* window = GetWindow();
  // UKitchenSink::DuckTheDock is called on the window before it is shown.
  UKitchenSink::DuckTheDock(*window);
  window->Show();
  while (!mDone) DispatchMessage(long(mHandler.DoDialog()));
}

void CDialog::DispatchMessage(long inMessage) {
  switch (inMessage) {
    case msg_OK: {
      std::string errorText;
      if (Validate(errorText)) {
        mOK = true;
        mDone = true;
      } else {
        // A failed check with no text of its own still shows a generic message, and the dialog
        // stays open.
        UAlertUtils::Error(errorText.empty() ? "Dialog input invalid." : errorText);
      }
      break;
    }
    case msg_Cancel:
      mDone = true;
      break;
    default:
      break;
  }
}

bool CDialog::Validate(std::string&) { return true; }
