// The adapter chooser: a modal NIB dialog listing the adapter descriptions (no adapter,
// packet file and one per capture device), the selected one's description, a lock
// button for adapters that need administrator rights and a show-at-launch checkbox. On
// commit the commander receives command 52001 with the chosen description.
#pragma once

#include <string>
#include <vector>

#include "capture/INetworkInterfaceInfo.h"
#include "platform/hitoolbox/DataBrowser.h"
#include "platform/hitoolbox/Icons.h"
#include "ui/CCarbonDialog.h"

class LCommander;

class CSelectInterfaceDialog : public CCarbonDialog {
 public:
  static constexpr const char* kNibName = "Dialogs";
  static constexpr const char* kWindowName = "select adapter";
  static constexpr OSType kSignature = FOUR_CHAR_CODE("sele");
  static constexpr SInt32 kOKButtonID = 0;
  static constexpr SInt32 kListID = 2;
  static constexpr SInt32 kDescriptionID = 3;
  static constexpr SInt32 kLockButtonID = 4;
  static constexpr SInt32 kLockLabelID = 5;
  static constexpr SInt32 kAutoCheckboxID = 6;
  static constexpr UInt32 kCommandLock = FOUR_CHAR_CODE("lock");
  static constexpr UInt32 kCommandAuto = FOUR_CHAR_CODE("selA");
  static constexpr UInt32 kCommandInfoDone = FOUR_CHAR_CODE("UIok");
  static constexpr CommandT kCommandChosen = 52001;
  static constexpr const char* kRestoreInterfaceKey = "restore interface";

  static const char* const kLockedLabel;
  static const char* const kUnlockedLabel;
  static const char* const kLockNotRequiredLabel;

  CSelectInterfaceDialog(const std::vector<NetworkInterfaceInfoPtr>& inList, const NetworkInterfaceInfoPtr& inCurrent,
                         LCommander* inCommander);
  ~CSelectInterfaceDialog() override;

  bool ObeyHICommand(const HICommand& inCommand) override;

  // The description of the one selected row; anything else is thrown.
  NetworkInterfaceInfoPtr GetSelection() const;
  bool IsCancelled() const { return mCancelled; }

  void ObeyLockToggle();
  void SetLockButtonIcon(INetworkInterfaceInfo::AuthorizationState inState);
  void SetLockLabel(INetworkInterfaceInfo::AuthorizationState inState);
  void SetLockEnable(INetworkInterfaceInfo::AuthorizationState inState);
  void UpdateUIForSelection(const NetworkInterfaceInfoPtr& inInfo);
  void ObeyAutoToggle();

  static OSStatus DataCallback(ControlRef inBrowser, DataBrowserItemID inItem, DataBrowserPropertyID inProperty,
                               DataBrowserItemDataRef inItemData, Boolean inSetValue);
  static void NotificationCallback(ControlRef inBrowser, DataBrowserItemID inItem,
                                   DataBrowserItemNotification inMessage);

  // The hub's maker: runs the dialog modally and deletes it.
  static void Choose(const std::vector<NetworkInterfaceInfoPtr>& inList, const NetworkInterfaceInfoPtr& inCurrent,
                     LCommander* inCommander);

  bool mCancelled = false;

 private:
  ControlRef Control(SInt32 inID) const { return GetControlByID(ControlID{kSignature, inID}); }
  void DoOK();
  void Commit();
  static CSelectInterfaceDialog* FromBrowser(ControlRef inBrowser);

  LCommander* mCommander;
  std::vector<NetworkInterfaceInfoPtr> mInfoVector;
  IconRef mLockIcon = nullptr;
};
