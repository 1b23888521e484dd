/*
 * Builds the dialog from a stream and keeps its default and cancel buttons as listened-to
 * CPushButton panes found by pane ID, moving the default ring when the default changes.
 */
#include "ui/CAGADialogBox.h"

#include "foundation/ULog4Cpp.h"
#include "ui/CButtonControl.h"

CAGADialogBox::~CAGADialogBox() = default;

CAGADialogBox* CAGADialogBox::CreateAGADialogBoxStream(LStream* inStream) { return new CAGADialogBox(inStream); }

void CAGADialogBox::FinishCreateSelf() {
  const PaneIDT defaultID = mDefaultButtonID;
  const PaneIDT cancelID = mCancelButtonID;
  // The IDs read from the stream are cleared first because each setter returns early on an
  // unchanged ID; with default 1 already stored, SetDefaultButton(1) would otherwise skip adding
  // the ring and the listener.
  mDefaultButtonID = -1;
  mCancelButtonID = -1;
  SetDefaultButton(defaultID);
  SetCancelButton(cancelID);
}

void CAGADialogBox::SetDefaultButton(PaneIDT inButtonID) {
  if (inButtonID == mDefaultButtonID) return;
  // The old default, if it is still a push button, loses its ring before the new one is looked up.
  if (auto* oldButton = dynamic_cast<CPushButton*>(FindPaneByID(mDefaultButtonID))) {
    oldButton->SetDefaultButton(false, true);
  }
  mDefaultButtonID = inButtonID;
  auto* theButton = dynamic_cast<CPushButton*>(FindPaneByID(inButtonID));
  if (theButton == nullptr) {
    SignalText_("!(theButton != 0)");
    return;
  }
  theButton->AddListener(this);
  theButton->SetDefaultButton(true, true);
}

void CAGADialogBox::SetCancelButton(PaneIDT inButtonID) {
  if (inButtonID == mCancelButtonID) return;
  mCancelButtonID = inButtonID;
  auto* theButton = dynamic_cast<CPushButton*>(FindPaneByID(inButtonID));
  if (theButton == nullptr) {
    SignalText_("!(theButton != 0)");
    return;
  }
  theButton->AddListener(this);
}
