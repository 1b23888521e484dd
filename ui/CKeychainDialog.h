// A sheet that asks for administrator rights: its check box {'keyc', 5} unlocks (asks
// the system for "system.privilege.admin") or locks (gives the rights back). No password
// is ever asked for, kept or logged here; the system's authorization decides.
//
// Its window is "keychain" of the application's dialog NIB file. OK and Cancel end the
// sheet's modal loop; WasCanceled tells which.
#pragma once

#include "platform/system/Authorization.h"
#include "ui/CCarbonDialog.h"

class CKeychainDialog : public CCarbonDialog {
 public:
  static constexpr const char* kNibName = "Dialogs";
  static constexpr const char* kWindowName = "keychain";
  static constexpr ControlID kCheckboxID{FOUR_CHAR_CODE("keyc"), 5};

  explicit CKeychainDialog(WindowRef inParent);
  ~CKeychainDialog() override;

  void Show() override;
  void Hide() override;
  bool ObeyHICommand(const HICommand& inCommand) override;

  bool WasCanceled() const { return mCancelled; }
  // Unlocks or locks as the check box says.
  void KeychainCheckboxToggled();
  void AskUnlockKeychain();
  // Gives the rights back and frees the authorization.
  void LockKeychain();

  // The authorization held since the last unlock (null when locked).
  AuthorizationRef GetAuthorization() const { return mAuthorization; }

 private:
  WindowRef mParent;
  bool mCancelled = false;
  AuthorizationRef mAuthorization = nullptr;
};
