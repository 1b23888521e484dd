/*
 * Runs a choose-file sheet for a packet file description. Open creates a Sheet that holds the
 * description and the parent window, then creates and runs the chooser; once the chooser runs, the
 * callbacks own the Sheet. The filter shows folders and packet files only. The event handler
 * passes the user's action to NavDialogDone, which disposes the dialog. On Open or Choose it also
 * stores the chosen file in the description and sends 'UIok' to the parent window. The terminate
 * message deletes the Sheet. Install hands Open to the description as its sheet.
 */
#include "capture/ui/CFileNetworkInterfaceInfoSheet.h"

#include <memory>

#include <log4cpp/Category.hh>

#include "capture/CFileNetworkInterfaceInfo.h"
#include "foundation/StCFObject.h"
#include "foundation/ULog4Cpp.h"
#include "packets/files/CSkelvarFileBuffer.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/AEDataModel.h"
#include "platform/hitoolbox/Navigation.h"
#include "ui/UKitchenSink.h"

namespace {

log4cpp::Category* gFileNetworkInterfaceInfoSheetLog = &log4cpp::Category::getInstance("CFileNetworkInterfaceInfo");

// The HI command the parent window gets after a successful choice.
constexpr UInt32 kChoiceCommand = 'UIok';

// The application's name as the bundle gives it.
CFStringRef CopyApplicationName() {
  CFBundleRef bundle = CFBundleGetMainBundle();
  if (bundle != nullptr) {
    CFTypeRef name = CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleName"));
    if (name != nullptr && CFGetTypeID(name) == CFStringGetTypeID()) {
      return static_cast<CFStringRef>(CFRetain(name));
    }
  }
  // Used when there is no bundle or CFBundleName is not a string. Both ways return a string the
  // caller must release.
  return CFStringCreateWithCString(nullptr, "Skelvar", CFStringGetSystemEncoding());
}

}  // namespace

// One open sheet: the description it chooses for and the window it is on. It lives until
// the chooser ends.
struct CFileNetworkInterfaceInfoSheet::Sheet {
  // A reference, so the description must outlive the open sheet.
  CFileNetworkInterfaceInfo& mInfo;
  NavDialogRef mDialog = nullptr;
  WindowRef mParentWindow = nullptr;

  // Returning true shows the item. Folders are always shown so the user can move through them, and
  // items that cannot be read as a file spec are hidden.
  static Boolean NavObjectFilter(AEDesc* inItem, void* inInfo, void*, NavFilterModes) {
    if (inInfo == nullptr) {
      ULog4Cpp::ThrowNull("navInfo", PP_FAIL_WHERE__);
    }
    const auto* info = static_cast<const NavFileOrFolderInfo*>(inInfo);
    if (info->isFolder) {
      return true;
    }
    AEDesc spec{};
    if (inItem == nullptr || AECoerceDesc(inItem, typeFSS, &spec) != noErr) {
      return false;
    }
    FSSpec file{};
    AEGetDescData(&spec, &file, sizeof file);
    AEDisposeDesc(&spec);
    return CSkelvarFileBuffer::IsSkelvarFile(file);
  }

  static void NavEventHandler(NavEventCallbackMessage inSelector, NavCBRecPtr inCallBackParms,
                              void* inCallBackUD) {
    // The failures of a callback cannot pass through the chooser: they are logged and
    // the choice does not complete.
    try {
      auto* that = static_cast<Sheet*>(inCallBackUD);
      if (that == nullptr) {
        ULog4Cpp::ThrowNull("that", PP_FAIL_WHERE__);
      }
      // The chooser's last message. After a run, this is where the Sheet is deleted.
      if (inSelector == kNavCBTerminate) {
        delete that;
        return;
      }
      if (inCallBackParms == nullptr) {
        ULog4Cpp::ThrowNull("inCallBackParms", PP_FAIL_WHERE__);
      }
      if (inSelector == kNavCBUserAction) {
        NavDialogDone(*that, inCallBackParms->userAction);
      }
    }
    SquelchExceptions_(*gFileNetworkInterfaceInfoSheetLog, log4cpp::Priority::ERROR, "NavEventHandler")
  }

  static void NavDialogDone(Sheet& that, NavUserAction inAction) {
    // Taken and cleared first, so the Sheet never refers to a dialog that has been disposed,
    // whether the choice succeeds or throws.
    NavDialogRef dialog = that.mDialog;
    WindowRef parent = that.mParentWindow;
    that.mDialog = nullptr;
    that.mParentWindow = nullptr;
    try {
      if (inAction == kNavUserActionOpen || inAction == kNavUserActionChoose) {
        NavDialogDoneOK(that, dialog, parent);
      } else if (inAction != kNavUserActionCancel) {
        gFileNetworkInterfaceInfoSheetLog->debug(" unexpected action=" + std::to_string(inAction));
      }
    } catch (...) {
      // Disposed before the failure goes on to the handler, which logs it.
      NavDialogDispose(dialog);
      throw;
    }
    NavDialogDispose(dialog);
  }

  static void NavDialogDoneOK(Sheet& that, NavDialogRef inDialog, WindowRef inParent) {
    NavReplyRecord reply;
    ThrowIfOSStatus_(NavDialogGetReply(inDialog, &reply));
    FSRef file{};
    // Only the first item of the selection is used, as a file reference.
    OSErr err = AEGetNthPtr(&reply.selection, 1, typeFSRef, nullptr, nullptr, &file, sizeof file,
                            nullptr);
    // The reply is disposed before the status is checked, so a failure does not leave it behind.
    NavDisposeReply(&reply);
    ThrowIfOSErr_(err);
    // The file is stored even if the parent is then found to be null.
    that.mInfo.SetFile(file);
    if (inParent == nullptr) {
      ULog4Cpp::ThrowNull("mParentWindow", PP_FAIL_WHERE__);
    }
    UKitchenSink::SendHICommandToWindow(kChoiceCommand, inParent);
  }
};

void CFileNetworkInterfaceInfoSheet::Install() {
  CFileNetworkInterfaceInfo::SetFileSheet(&CFileNetworkInterfaceInfoSheet::Open);
}

void CFileNetworkInterfaceInfoSheet::Open(CFileNetworkInterfaceInfo& ioInfo, WindowRef inParentWindow) {
  NavDialogCreationOptions options;
  ThrowIfOSStatus_(NavGetDefaultDialogCreationOptions(&options));
  CFStringRef clientName = CopyApplicationName();
  StCFObject clientNameHolder(clientName);
  CFStringRef message =
      CFStringCreateWithCString(nullptr, "Choose a packet file", CFStringGetSystemEncoding());
  StCFObject messageHolder(message);
  options.clientName = clientName;
  options.message = message;
  // The chooser's remembered settings are kept under the file kind's class ID.
  options.preferenceKey = CFileNetworkInterfaceInfo::class_ID;
  options.modality = kWindowModalityWindowModal;
  options.parentWindow = inParentWindow;
  // Only the description is set now. The dialog and window are filled in once the chooser exists.
  auto sheet = std::make_unique<Sheet>(Sheet{ioInfo});
  NavDialogRef dialog = nullptr;
  ThrowIfOSStatus_(NavCreateChooseFileDialog(&options, nullptr, &Sheet::NavEventHandler, nullptr,
                                             &Sheet::NavObjectFilter, sheet.get(), &dialog));
  sheet->mDialog = dialog;
  sheet->mParentWindow = inParentWindow;
  // From here on the chooser's end deletes the sheet.
  Sheet* open = sheet.release();
  OSStatus status = NavDialogRun(dialog);
  if (status != noErr) {
    // The chooser never ran: nothing else deletes the sheet.
    NavDialogDispose(dialog);
    delete open;
    ThrowCode_(status);
  }
}
