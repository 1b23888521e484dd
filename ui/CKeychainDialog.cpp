/*
 * Runs a sheet whose check box takes or gives back an authorization holding the execute right.
 * Toggling the box calls AskUnlockKeychain or LockKeychain. mAuthorization is the one
 * authorization held: each new request frees the old one first, and the destructor frees whatever
 * is still held. OK and Cancel end the window's modal loop, and Cancel also sets mCancelled.
 */
#include "ui/CKeychainDialog.h"

#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/MacWindows.h"

namespace {

log4cpp::Category* gKeychainDialogLog = &log4cpp::Category::getInstance("CKeychainDialog");

// A CFString the dialog's constructor can use; released at the end of the expression.
class StCFString {
 public:
  explicit StCFString(const char* inText)
      : mString(CFStringCreateWithCString(nullptr, inText, kCFStringEncodingMacRoman)) {}
  ~StCFString() { CFRelease(mString); }
  StCFString(const StCFString&) = delete;
  StCFString& operator=(const StCFString&) = delete;
  operator CFStringRef() const { return mString; }

 private:
  CFStringRef mString;
};

// Turns a four-character code into text, high byte first. For example, 0x61626364 gives "abcd".
std::string CommandIDText(UInt32 inCode) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[size_t(i)] = char((inCode >> (24 - 8 * i)) & 0xFF);
  return text;
}

}  // namespace

CKeychainDialog::CKeychainDialog(WindowRef inParent)
    : CCarbonDialog(StCFString(kNibName), StCFString(kWindowName)), mParent(inParent) {}

CKeychainDialog::~CKeychainDialog() {
  // Destruction frees any held rights; an exception from that path is swallowed so it cannot leave
  // the destructor.
  try {
    LockKeychain();
  } catch (...) {
  }
}

void CKeychainDialog::Show() { ShowSheetWindow(GetWindow(), mParent); }

void CKeychainDialog::Hide() { HideSheetWindow(GetWindow()); }

bool CKeychainDialog::ObeyHICommand(const HICommand& inCommand) {
  // The command text is built only when debug logging is on.
  if (gKeychainDialogLog->isDebugEnabled()) {
    gKeychainDialogLog->debug("ObeyHICommand inCommand.commandID=" + CommandIDText(inCommand.commandID));
  }
  switch (inCommand.commandID) {
    case kHICommandCancel:
      // Cancel records the cancel after ending the loop; OK leaves mCancelled as it was.
      QuitAppModalLoopForWindow(GetWindow());
      mCancelled = true;
      return true;
    case kHICommandOK:
      QuitAppModalLoopForWindow(GetWindow());
      return true;
    default:
      return false;
  }
}

void CKeychainDialog::KeychainCheckboxToggled() {
  // A nonzero value means the box is checked.
  const SInt32 value = GetControl32BitValue(GetControlByID(kCheckboxID));
  gKeychainDialogLog->debug("KeychainCheckboxToggled value=%d", int(value));
  if (value != 0) {
    AskUnlockKeychain();
  } else {
    LockKeychain();
  }
}

void CKeychainDialog::AskUnlockKeychain() {
  // A new request replaces the old authorization; it is not left behind.
  LockKeychain();
  // On failure mAuthorization is reset to null, so LockKeychain will not try to free it.
  OSStatus status = AuthorizationCreate(nullptr, kAuthorizationEmptyEnvironment, kAuthorizationFlagDefaults,
                                        &mAuthorization);
  gKeychainDialogLog->debug("AuthorizationCreate() returned=%d", int(status));
  if (status != errAuthorizationSuccess) {
    mAuthorization = nullptr;
    return;
  }
  // There is one right, kAuthorizationRightExecute, with no value.
  AuthorizationItem right{kAuthorizationRightExecute, 0, nullptr, 0};
  const AuthorizationRights rights{1, &right};
  // The first try allows no user interaction, so it succeeds only when the rights are granted
  // without asking.
  status = AuthorizationCopyRights(mAuthorization, &rights, kAuthorizationEmptyEnvironment,
                                   kAuthorizationFlagExtendRights, nullptr);
  gKeychainDialogLog->debug("AuthorizationCopyRights() (no UI) returned=%d", int(status));
  if (status != errAuthorizationSuccess) {
    // The retry lets the system ask the user. Its result is only logged: mAuthorization stays set
    // either way.
    status = AuthorizationCopyRights(mAuthorization, &rights, kAuthorizationEmptyEnvironment,
                                     kAuthorizationFlagInteractionAllowed | kAuthorizationFlagExtendRights, nullptr);
    gKeychainDialogLog->debug("AuthorizationCopyRights() (UI allowed) returned=%d", int(status));
  } else {
    gKeychainDialogLog->debug("Congratulations, you're already a winner!");
  }
}

void CKeychainDialog::LockKeychain() {
  gKeychainDialogLog->debug("LockKeychain");
  if (mAuthorization == nullptr) return;
  // kAuthorizationFlagDestroyRights also destroys the rights granted to this authorization, not
  // just the reference.
  const OSStatus status = AuthorizationFree(mAuthorization, kAuthorizationFlagDestroyRights);
  gKeychainDialogLog->debug("AuthorizationFree() returned=%d", int(status));
  // The field is cleared whatever the free returned, so a second call does nothing.
  mAuthorization = nullptr;
}
