/*
 * Runs the overview of a capture's start and stop triggers. The constructor copies each trigger it
 * is given and checks the matching box, then enables the edit buttons from those boxes.
 * DispatchMessage re-enables the buttons when either box changes. It sends each of the four edit
 * messages to the virtual edit method, with the matching member and the start or stop selector.
 */
#include "notify/ui/CTriggerDialog.h"

#include "platform/ppgui/LWindow.h"
#include "ui/UKitchenSink.h"

CTriggerDialog::CTriggerDialog(LCommander* inSuper, const CTrigger* inStart, const CTrigger* inStop)
    : CDialog(kDialogID, inSuper) {
  // A null trigger leaves the member empty, so its box starts unchecked and its getter returns
  // null.
  if (inStart != nullptr) {
    mStartTrigger = std::make_unique<CTrigger>(*inStart);
  }
  if (inStop != nullptr) {
    mStopTrigger = std::make_unique<CTrigger>(*inStop);
  }
  LWindow& window = *GetWindow();
  window.SetValueForPaneID(kStartBox, mStartTrigger != nullptr ? 1 : 0);
  window.SetValueForPaneID(kStopBox, mStopTrigger != nullptr ? 1 : 0);
  // Runs only after both boxes are set, since each pair of buttons takes its state from its box.
  EnableButtons();
  UKitchenSink::DuckTheDock(window);
}

CTriggerDialog::~CTriggerDialog() = default;

void CTriggerDialog::EnableButtons() {
  LWindow& window = *GetWindow();
  UKitchenSink::EnableIfChecked(window, kStartBox, kStartEventButton, kStartActionButton);
  UKitchenSink::EnableIfChecked(window, kStopBox, kStopEventButton, kStopActionButton);
}

void CTriggerDialog::DispatchMessage(long inMessage) {
  switch (inMessage) {
    case msg_StartBox:
    case msg_StopBox:
      EnableButtons();
      break;
    case msg_EditStartEvent:
      EditTriggerEvent(mStartTrigger, CTrigger::kStartTrigger);
      break;
    case msg_EditStopEvent:
      EditTriggerEvent(mStopTrigger, CTrigger::kStopTrigger);
      break;
    case msg_EditStartAction:
      EditTriggerAction(mStartTrigger, CTrigger::kStartTrigger);
      break;
    case msg_EditStopAction:
      EditTriggerAction(mStopTrigger, CTrigger::kStopTrigger);
      break;
    // Messages other than the six of this layout go to the base dialog.
    default:
      CDialog::DispatchMessage(inMessage);
      break;
  }
}

// The capture window edits triggers with its own handling of this layout.
void CTriggerDialog::EditTriggerEvent(std::unique_ptr<CTrigger>&, CTrigger::TriggerStartStop) {}

void CTriggerDialog::EditTriggerAction(std::unique_ptr<CTrigger>&, CTrigger::TriggerStartStop) {}
