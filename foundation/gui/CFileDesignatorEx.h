// A save dialog on the class library's file designator that proposes a name, starts in
// the default location when one is set, and keeps the kind the user picked in the
// dialog's list of kinds for the next dialog.
#pragma once

#include "platform/hitoolbox/Navigation.h"
#include "platform/ppgui/UNavServicesDialogs.h"

class CFileDesignatorEx : public UNavServicesDialogs::LFileDesignator {
 public:
  // True when the user designated a file; errors other than a cancel are thrown.
  bool AskDesignateFile(ConstStringPtr inDefaultName) override;

  // The kind picked last in any such dialog (an empty name when none was).
  static NavMenuItemSpec s_PopupItemSelected;

 private:
  static void NavEventProc(NavEventCallbackMessage inSelector, NavCBRecPtr ioParams, void* ioUserData);
};
