/*
 * Runs a modal adapter chooser whose data browser shows one row per entry of the copied interface
 * list, with row IDs being the vector index plus one, so row 1 is entry 0. The static data and
 * notification callbacks reach the owning dialog through a map from browser control to dialog,
 * which the constructor fills and the destructor empties. Selecting a row refreshes the
 * description text, lock icon, lock label and OK enable state. OK or a double click first tries to
 * unlock a locked entry, then asks the entry for additional information. Commit stores the launch
 * preference, hands the chosen entry to the commander and ends the modal loop.
 */
#include "windows/CSelectInterfaceDialog.h"

#include <map>
#include <memory>

#include "app/CPrefsFile.h"
#include "app/UPrefsFile.h"
#include "foundation/StCFObject.h"
#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/Appearance.h"
#include "platform/hitoolbox/Icons.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/ppgui/LCommander.h"
#include "platform/toolbox/MacMemory.h"

namespace {

log4cpp::Category& SelectInterfaceDialogLog() { return log4cpp::Category::getInstance("CSelectInterfaceDialog"); }

// The control reference holds only 32 bits: the browsers of the open dialogs are found
// here instead.
std::map<ControlRef, CSelectInterfaceDialog*>& Dialogs() {
  // Built on first use, so its existence does not depend on the order in which file-scope objects
  // are initialized.
  static std::map<ControlRef, CSelectInterfaceDialog*> dialogs;
  return dialogs;
}

// Universal procedure pointers made once for the file and shared by every dialog; they route to
// the static callbacks below.
const DataBrowserItemDataUPP sDataCallback = NewDataBrowserItemDataUPP(&CSelectInterfaceDialog::DataCallback);
const DataBrowserItemNotificationUPP sNotificationCallback =
    NewDataBrowserItemNotificationUPP(&CSelectInterfaceDialog::NotificationCallback);

// Returns a new CFString that the caller owns under the Create rule, or null if the text is not
// valid UTF-8.
CFStringRef MakeCFString(const char* inText) {
  return CFStringCreateWithCString(nullptr, inText, kCFStringEncodingUTF8);
}

// A CFString for the length of one expression.
class StCFString {
 public:
  explicit StCFString(const char* inText) : mString(MakeCFString(inText)) {}
  operator CFStringRef() const { return static_cast<CFStringRef>(mString.get()); }

 private:
  StCFObject mString;
};

// Turns any status other than noErr into a PowerPlant exception carrying that code.
void ThrowIfError(OSStatus inStatus) {
  if (inStatus != noErr) ThrowCode_(inStatus);
}

}  // namespace

const char* const CSelectInterfaceDialog::kLockedLabel = "Click the lock to use this adapter.";
const char* const CSelectInterfaceDialog::kUnlockedLabel = "Click the lock to prevent this adapter from being used.";
const char* const CSelectInterfaceDialog::kLockNotRequiredLabel = "The selected interface does not require locking.";

CSelectInterfaceDialog::CSelectInterfaceDialog(const std::vector<NetworkInterfaceInfoPtr>& inList,
                                               const NetworkInterfaceInfoPtr& inCurrent, LCommander* inCommander)
    : CCarbonDialog(StCFString(kNibName), StCFString(kWindowName)),
      mCommander(inCommander),
      mInfoVector(inList) {
  // Registered before any browser call below, since adding items can make the browser call back
  // and the callbacks find this dialog only through the map.
  ControlRef list = Control(kListID);
  Dialogs()[list] = this;
  try {
    // Item IDs run from 1 to size because 0 is kDataBrowserNoItem; an empty list adds no rows.
    std::vector<DataBrowserItemID> items(mInfoVector.size());
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = DataBrowserItemID(i + 1);
    DataBrowserCallbacks callbacks;
    ThrowIfError(InitDataBrowserCallbacks(&callbacks));
    callbacks.u.v1.itemDataCallback = sDataCallback;
    callbacks.u.v1.itemNotificationCallback = sNotificationCallback;
    ThrowIfError(SetDataBrowserCallbacks(list, &callbacks));
    if (!items.empty()) {
      ThrowIfError(AddDataBrowserItems(list, kDataBrowserNoItem, UInt32(items.size()), items.data(),
                                       kDataBrowserItemNoProperty));
    }

    // Preselects the current adapter, or the first entry when there is none; the match uses equals
    // rather than pointer identity and skips null entries, and if nothing matches no row is
    // selected.
    NetworkInterfaceInfoPtr wanted = inCurrent;
    if (wanted == nullptr && !mInfoVector.empty()) wanted = mInfoVector.front();
    if (wanted != nullptr) {
      for (std::size_t i = 0; i < mInfoVector.size(); ++i) {
        if (mInfoVector[i] != nullptr && mInfoVector[i]->equals(*wanted)) {
          const DataBrowserItemID item = DataBrowserItemID(i + 1);
          ThrowIfError(SetDataBrowserSelectedItems(list, 1, &item, kDataBrowserItemsAssign));
          RevealDataBrowserItem(list, item, kDataBrowserItemNoProperty, false);
          break;
        }
      }
    }
    RepositionWindow(GetWindow(), nullptr, kWindowCenterOnMainScreen);
    // The whole window takes the dialog background at its first update, as the places of
    // controls hidden or redrawn later do: no lighter or darker patches.
    SetThemeWindowBackground(GetWindow(), kThemeBrushDialogBackgroundActive, true);
    // The checkbox starts from the stored show-at-launch preference.
    SetControl32BitValue(Control(kAutoCheckboxID), UPrefsFile::GetShowSelectInterfaceOnLaunch() ? 1 : 0);
  } catch (...) {
    // The map entry is removed before rethrowing, so no callback finds a dialog whose construction
    // did not finish.
    Dialogs().erase(list);
    throw;
  }
}

CSelectInterfaceDialog::~CSelectInterfaceDialog() {
  // Puts plain text back into the lock button before releasing the icon, so the button holds no
  // pointer to a released IconRef; a failure there is ignored so the icon is still released.
  if (mLockIcon != nullptr) {
    try {
      ControlButtonContentInfo none{};
      none.contentType = kControlContentTextOnly;
      SetControlData(Control(kLockButtonID), kControlEntireControl, kControlBevelButtonContentTag, sizeof none, &none);
    } catch (...) {
    }
    ReleaseIconRef(mLockIcon);
  }
  // Removes every map entry that points at this dialog, not just the one for the list control.
  for (auto entry = Dialogs().begin(); entry != Dialogs().end();) {
    entry = entry->second == this ? Dialogs().erase(entry) : std::next(entry);
  }
}

CSelectInterfaceDialog* CSelectInterfaceDialog::FromBrowser(ControlRef inBrowser) {
  const auto entry = Dialogs().find(inBrowser);
  return entry == Dialogs().end() ? nullptr : entry->second;
}

// Returns true when the command is fully handled; the lock and auto toggles act but still report
// the command as not handled.
bool CSelectInterfaceDialog::ObeyHICommand(const HICommand& inCommand) {
  switch (inCommand.commandID) {
    case kHICommandOK:
      DoOK();
      return true;
    case kHICommandCancel:
      // Cancel marks the dialog cancelled and ends the modal loop without Commit.
      mCancelled = true;
      QuitAppModalLoopForWindow(GetWindow());
      return true;
    case kCommandLock:
      ObeyLockToggle();
      return false;
    case kCommandAuto:
      ObeyAutoToggle();
      return false;
    case kCommandInfoDone:
      // Commits when the info-done command arrives; DoOK leaves the commit to this path when it
      // gets 1 or kInfoSheetOpened.
      Commit();
      return true;
    default:
      return false;
  }
}

NetworkInterfaceInfoPtr CSelectInterfaceDialog::GetSelection() const {
  ControlRef list = Control(kListID);
  // The selected items are written into a handle, and the count is its size divided by the size of
  // one item ID; for example, 8 bytes hold two 4-byte IDs.
  Handle items = NewHandle(0);
  ThrowIfNull_(items);
  const OSStatus status = GetDataBrowserItems(list, kDataBrowserNoItem, false, kDataBrowserItemIsSelected, items);
  const Size count = status == noErr ? GetHandleSize(items) / Size(sizeof(DataBrowserItemID)) : 0;
  const DataBrowserItemID item = count == 1 ? *reinterpret_cast<const DataBrowserItemID*>(*items) : 0;
  // The handle is freed before any throw, so no path leaks it.
  DisposeHandle(items);
  ThrowIfError(status);
  // Throws -1 unless exactly one row with a valid ID is selected, so an empty or multiple
  // selection is an error rather than a guess.
  if (count != 1 || item == 0 || item > mInfoVector.size()) ThrowCode_(-1);
  return mInfoVector[item - 1];
}

void CSelectInterfaceDialog::ObeyLockToggle() {
  const NetworkInterfaceInfoPtr info = GetSelection();
  const INetworkInterfaceInfo::AuthorizationState state = info->GetAuthorizationState();
  // Locked and unlocked swap; any other state is set to kNoAuthorizationNeeded.
  switch (state) {
    case INetworkInterfaceInfo::kLocked:
      info->SetAuthorizationState(INetworkInterfaceInfo::kUnlocked);
      break;
    case INetworkInterfaceInfo::kUnlocked:
      info->SetAuthorizationState(INetworkInterfaceInfo::kLocked);
      break;
    default:
      info->SetAuthorizationState(INetworkInterfaceInfo::kNoAuthorizationNeeded);
      break;
  }
  // The state is read back rather than assumed, because setting it may not take effect (DoOK
  // checks for an unlock that did not happen); the controls follow the state the entry really
  // holds.
  const INetworkInterfaceInfo::AuthorizationState now = info->GetAuthorizationState();
  SetLockButtonIcon(now);
  SetLockLabel(now);
  SetLockEnable(now);
}

void CSelectInterfaceDialog::SetLockButtonIcon(INetworkInterfaceInfo::AuthorizationState inState) {
  IconRef icon = nullptr;
  // Only kLocked shows the locked icon; the unlocked and no-authorization states both show the
  // unlocked one.
  const OSType type = inState == INetworkInterfaceInfo::kLocked ? kLockedIcon : kUnlockedIcon;
  ThrowIfError(GetIconRef(kOnSystemDisk, kSystemIconsCreator, type, &icon));
  if (icon == nullptr) ULog4Cpp::ThrowNull("icon", PP_FAIL_WHERE__);
  ControlButtonContentInfo content{};
  content.contentType = kControlContentIconRef;
  content.u.iconRef = icon;
  const OSErr status =
      SetControlData(Control(kLockButtonID), kControlEntireControl, kControlBevelButtonContentTag, sizeof content, &content);
  // On failure the new icon is released here, because mLockIcon does not own it yet.
  if (status != noErr) {
    ReleaseIconRef(icon);
    ThrowCode_(status);
  }
  // The button keeps only the pointer: the dialog holds the icon it shows.
  if (mLockIcon != nullptr) ReleaseIconRef(mLockIcon);
  mLockIcon = icon;
  Draw1Control(Control(kLockButtonID));
}

void CSelectInterfaceDialog::SetLockLabel(INetworkInterfaceInfo::AuthorizationState inState) {
  const char* text = inState == INetworkInterfaceInfo::kLocked     ? kLockedLabel
                     : inState == INetworkInterfaceInfo::kUnlocked ? kUnlockedLabel
                                                                   : kLockNotRequiredLabel;
  SetStaticText(ControlID{kSignature, kLockLabelID}, text);
}

void CSelectInterfaceDialog::SetLockEnable(INetworkInterfaceInfo::AuthorizationState inState) {
  ControlRef ok = Control(kOKButtonID);
  ControlRef lock = Control(kLockButtonID);
  ControlRef label = Control(kLockLabelID);
  // OK is disabled only while the entry is locked; the lock button and its label are hidden only
  // when no authorization is needed.
  if (inState == INetworkInterfaceInfo::kLocked) {
    DisableControl(ok);
  } else {
    EnableControl(ok);
  }
  if (inState == INetworkInterfaceInfo::kNoAuthorizationNeeded) {
    HideControl(lock);
    HideControl(label);
  } else {
    ShowControl(lock);
    ShowControl(label);
  }
  Draw1Control(ok);
  Draw1Control(lock);
  Draw1Control(label);
}

void CSelectInterfaceDialog::UpdateUIForSelection(const NetworkInterfaceInfoPtr& inInfo) {
  // A null entry leaves the controls as they are.
  if (inInfo == nullptr) return;
  SetStaticText(ControlID{kSignature, kDescriptionID}, inInfo->GetDescription());
  const INetworkInterfaceInfo::AuthorizationState state = inInfo->GetAuthorizationState();
  SetLockButtonIcon(state);
  SetLockLabel(state);
  SetLockEnable(state);
}

// Only logs; the checkbox value is read at Commit.
void CSelectInterfaceDialog::ObeyAutoToggle() { SelectInterfaceDialogLog().debug("ObeyAutoToggle()"); }

void CSelectInterfaceDialog::DoOK() {
  const NetworkInterfaceInfoPtr info = GetSelection();
  // A locked entry is toggled first; if it is still locked afterwards, OK does nothing more and
  // the dialog stays open.
  if (info->GetAuthorizationState() == INetworkInterfaceInfo::kLocked) {
    ObeyLockToggle();
    if (info->GetAuthorizationState() == INetworkInterfaceInfo::kLocked) {
      SelectInterfaceDialogLog().debug(info->GetDescription() + " did not unlock");
      return;
    }
  }
  const INetworkInterfaceInfo::AdditionalInfoResult result = info->AskAdditionalInfo(GetWindow());
  // Results 0 and 2 commit now; 1 and kInfoSheetOpened leave the dialog open, the sheet case being
  // committed later by kCommandInfoDone; any other value is only logged.
  switch (result) {
    case 0:
    case 2:
      Commit();
      break;
    case 1:
    case INetworkInterfaceInfo::kInfoSheetOpened:
      break;
    default:
      SelectInterfaceDialogLog().error(info->GetDescription() + " unknown AskAdditionalInfo() result=" + std::to_string(int(result)));
      break;
  }
}

void CSelectInterfaceDialog::Commit() {
  // Stores the checkbox state whether or not a commander is set; a value of 1 means checked.
  UPrefsFile::SetShowSelectInterfaceOnLaunch(GetControl32BitValue(Control(kAutoCheckboxID)) == 1);
  if (mCommander != nullptr) {
    // GetSelection throws on anything but a single valid row, before the key is written or the
    // command is sent.
    NetworkInterfaceInfoPtr chosen = GetSelection();
    // The hub restores the stored adapter at launch only when this key holds 1: a choice
    // the user made is kept for the next launch.
    if (CPrefsFile* store = CPrefsFile::GetPrefsFile()) {
      store->SetValueByKey(kRestoreInterfaceKey, long(1));
    }
    // The commander gets a pointer to this local NetworkInterfaceInfoPtr, which is valid only
    // during the call.
    mCommander->ProcessCommand(kCommandChosen, &chosen);
  }
  // The modal loop ends even when there is no commander.
  QuitAppModalLoopForWindow(GetWindow());
}

OSStatus CSelectInterfaceDialog::DataCallback(ControlRef inBrowser, DataBrowserItemID inItem,
                                              DataBrowserPropertyID inProperty, DataBrowserItemDataRef inItemData,
                                              Boolean inSetValue) {
  // Values are read-only; any attempt to set one is refused.
  if (inSetValue) return errDataBrowserPropertyNotSupported;
  switch (inProperty) {
    // Every row is active and selectable; these properties are answered before the dialog is
    // looked up.
    case kDataBrowserItemIsActiveProperty:
    case kDataBrowserItemIsSelectableProperty:
      return SetDataBrowserItemDataBooleanValue(inItemData, true);
    default:
      break;
  }
  CSelectInterfaceDialog* dialog = FromBrowser(inBrowser);
  // An unknown browser or an ID outside 1 to size gives item-not-found; otherwise row 3 reads
  // entry 2.
  if (dialog == nullptr || inItem == 0 || inItem > dialog->mInfoVector.size()) return errDataBrowserItemNotFound;
  const INetworkInterfaceInfo& info = *dialog->mInfoVector[inItem - 1];
  std::string text;
  switch (inProperty) {
    // The row's own words; the full description is shown below the list.
    case FOUR_CHAR_CODE("desc"): text = info.GetShortDescription(); break;
    case FOUR_CHAR_CODE("type"): text = info.GetTypeString(); break;
    case FOUR_CHAR_CODE("slot"): text = info.GetSlotString(); break;
    case FOUR_CHAR_CODE("name"): text = info.GetNameString(); break;
    default: return errDataBrowserPropertyNotSupported;
  }
  StCFObject string(MakeCFString(text.c_str()));
  return SetDataBrowserItemDataText(inItemData, CFStringRef(string.get()));
}

void CSelectInterfaceDialog::NotificationCallback(ControlRef inBrowser, DataBrowserItemID inItem,
                                                  DataBrowserItemNotification inMessage) {
  CSelectInterfaceDialog* dialog = FromBrowser(inBrowser);
  // Notifications for unknown browsers or out-of-range IDs are dropped.
  if (dialog == nullptr || inItem == 0 || inItem > dialog->mInfoVector.size()) return;
  // Exceptions, such as GetSelection's on a bad selection, are logged at error level instead of
  // escaping from the browser callback.
  try {
    switch (inMessage) {
      case kDataBrowserItemSelected:
        dialog->UpdateUIForSelection(dialog->mInfoVector[inItem - 1]);
        break;
      case kDataBrowserItemDoubleClicked:
        dialog->DoOK();
        break;
      default:
        break;
    }
  }
  SquelchExceptions_(SelectInterfaceDialogLog(), log4cpp::Priority::ERROR, "NotificationCallback")
}

void CSelectInterfaceDialog::Choose(const std::vector<NetworkInterfaceInfoPtr>& inList,
                                    const NetworkInterfaceInfoPtr& inCurrent, LCommander* inCommander) {
  // The dialog is deleted when Choose returns, whether normally or by exception; the choice
  // reaches the caller only through the commander.
  auto dialog = std::make_unique<CSelectInterfaceDialog>(inList, inCurrent, inCommander);
  dialog->DoThatModalThing();
}
