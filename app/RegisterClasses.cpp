#include "app/RegisterClasses.h"

#include <string>
#include <vector>

#include "app/CAboutWindow.h"
#include "app/CPrefsFile.h"
#include "app/CPrefsStoreServices.h"
#include "app/CQuibSetup.h"
#include "app/CRecentFileList.h"
#include "app/CSupportWindow.h"
#include "app/HubWindows.h"
#include "capture/ui/UCaptureUI.h"
#include "filters/ui/FilterWindows.h"
#include "names/ui/UNameWindows.h"
#include "notify/ui/USettingsWindowsRegistry.h"
#include "plugins/ui/UPluginWindows.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LBorderAttachment.h"
#include "platform/ppgui/LButton.h"
#include "platform/ppgui/LCMAttachment.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LColorEraseAttachment.h"
#include "platform/ppgui/LDialogBox.h"
#include "platform/ppgui/LEditField.h"
#include "platform/ppgui/LEraseAttachment.h"
#include "platform/ppgui/LIconPane.h"
#include "platform/ppgui/LKeyScrollAttachment.h"
#include "platform/ppgui/LMLTEPane.h"
#include "platform/ppgui/LPaintAttachment.h"
#include "platform/ppgui/LPane.h"
#include "platform/ppgui/LPicture.h"
#include "platform/ppgui/LPlaceHolder.h"
#include "platform/ppgui/LRadioGroup.h"
#include "platform/ppgui/LScroller.h"
#include "platform/ppgui/LStdButton.h"
#include "platform/ppgui/LStdCheckBox.h"
#include "platform/ppgui/LStdControl.h"
#include "platform/ppgui/LStdPopupMenu.h"
#include "platform/ppgui/LStdRadioButton.h"
#include "platform/ppgui/LTabGroup.h"
#include "platform/ppgui/LTabGroupView.h"
#include "platform/ppgui/LTextEditView.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/LWindowThemeAttachment.h"
#include "platform/ppgui/UControlRegistry.h"
#include "statviews/StatListHooks.h"
#include "statviews/StatListsRegistry.h"
#include "statviews/UStatGraphsRegistry.h"
#include "ui/CCMAttachment.h"
#include "ui/CListScroller.h"
#include "ui/CListView.h"
#include "ui/CTableHeader.h"
#include "ui/CToolbarWindow.h"
#include "ui/UToolkitPanesRegistry.h"
#include "ui/UToolkitRegistry.h"
#include "windows/UCaptureWindowsRegistry.h"
#include "windows/UDeviceWindowsRegistry.h"
#include "windows/UPacketWindowsRegistry.h"

#include <memory>

namespace {

// The statistics graphs keep their stored options in the current preferences file.
IStatPrefsStore* CurrentStatPrefsStore() {
  static std::unique_ptr<CPrefsStoreServices> services;
  CPrefsFile* file = CPrefsFile::GetPrefsFile();
  if (file == nullptr) return nullptr;
  if (services == nullptr || &services->GetStore() != file) services = std::make_unique<CPrefsStoreServices>(*file);
  return services.get();
}

}  // namespace

namespace {

// What the filter windows use of the hub: its recent addresses and protocol information.
SFilterWindowServices FilterWindowServices() {
  SFilterWindowServices services;
  services.recentAddresses = [] {
    std::vector<std::string> names;
    if (CRecentItemsList* list = CQuibSetup::GetRecentAddresses()) {
      for (int i = 0; i < list->GetCount(); ++i) {
        char name[256] = "";
        if (list->Get(i, name, sizeof name)) names.emplace_back(name);
      }
    }
    return names;
  };
  services.addRecentAddress = [](const std::string& name) {
    if (CRecentItemsList* list = CQuibSetup::GetRecentAddresses()) list->Add(name.c_str());
  };
  services.showProtocolInfo = [](UInt16 id) {
    unsigned short ids[1] = {id};
    CQuibSetup::DoProtocolInfo(1, ids);
  };
  return services;
}

}  // namespace

void RegisterClasses() {
  RegisterPowerPlantClasses();
  RegisterPrivateClasses();
}

void RegisterPowerPlantClasses() {
  // Of the class library's layout classes, the Unicode caption, page controller,
  // printout, offscreen view and the debugging trees have no stream form here; layouts
  // use the other captions and views.
  URegistrar::RegisterType<LIconPane>();
  URegistrar::RegisterType<LBorderAttachment>();
  URegistrar::RegisterType<LButton>();
  URegistrar::RegisterType<LCaption>();
  URegistrar::RegisterType<LCMAttachment>();
  URegistrar::RegisterType<LDialogBox>();
  URegistrar::RegisterType<LEditField>();
  URegistrar::RegisterType<LEraseAttachment>();
  URegistrar::RegisterType<LColorEraseAttachment>();
  URegistrar::RegisterType<LKeyScrollAttachment>();
  URegistrar::RegisterType<LMLTEPane>();
  URegistrar::RegisterType<LPaintAttachment>();
  URegistrar::RegisterType<LPane>();
  URegistrar::RegisterType<LPicture>();
  URegistrar::RegisterType<LPlaceHolder>();
  URegistrar::RegisterType<LScroller>();
  URegistrar::RegisterType<LStdControl>();
  URegistrar::RegisterType<LStdButton>();
  URegistrar::RegisterType<LStdCheckBox>();
  URegistrar::RegisterType<LStdRadioButton>();
  URegistrar::RegisterType<LStdPopupMenu>();
  URegistrar::RegisterType<LTextEditView>();
  URegistrar::RegisterType<LView>();
  URegistrar::RegisterType<LWindow>();
  URegistrar::RegisterType<LWindowThemeAttachment>();
  URegistrar::RegisterType<LRadioGroup>();
  URegistrar::RegisterType<LTabGroup>();
  URegistrar::RegisterType<LTabGroupView>();
  UControlRegistry::RegisterClasses();
  URegistrar::RegisterType<LDialogBox>(FOUR_CHAR_CODE("gdlg"));
}

void RegisterPrivateClasses() {
  URegistrar::RegisterType<CAboutWindow>();
  URegistrar::RegisterType<CSupportWindow>();

  // The toolkit's dialog boxes, panels, captions, buttons (the text button wins 'TxtB'),
  // dividers, gauge, clock, multi-panel view, persistent window and attachments.
  UToolkitRegistry::RegisterClasses();
  UToolkitPanesRegistry::RegisterClasses();
  URegistrar::RegisterType<CCMAttachment>();
  URegistrar::RegisterType<CListScroller>();
  URegistrar::RegisterClass(CListView::class_ID, &CListView::CreateListViewStream);
  URegistrar::RegisterType<CTableHeader>();
  URegistrar::RegisterType<CToolbarWindow>();
  UStatGraphsRegistry::RegisterClasses(&CurrentStatPrefsStore);
  UCaptureWindowsRegistry::RegisterClasses(HubWindows::Makers());
  UPacketWindowsRegistry::RegisterClasses(HubWindows::Makers());
  UDeviceWindowsRegistry::RegisterClasses(HubWindows::Makers());
  StatListsRegistry::RegisterClasses();
  StatListHooks::Hooks().protocolInfo = &CQuibSetup::DoProtocolInfo;
  StatListHooks::Hooks().addName = &UNameWindows::AddName;
  FilterWindows::Install(FilterWindowServices());
  UCaptureUI::Install();
  UNameWindows::RegisterClasses();
  USettingsWindowsRegistry::RegisterClasses();
  UPluginWindows::RegisterClasses();

  // Registered by the code that builds their windows, under these IDs:
  //   adapter descriptions: 'ifFL' file, 'ifPC' live, 'ifNO' none (UInterfaceFactory::RegisterClasses)
  //   capture and packet windows: 'HexV' 'PktW' 'DcdL' 'PktD' 'SelW' 'SndV' 'SetV'
  //   statistics views: 'CsSV' 'CSVw' 'DNdL' 'DPrL' 'Tmrl' 'ErrS' 'HstL' 'HstG' 'HstV'
  //     'DuSV' 'NSVw' 'NetS' 'PrSV' 'PSVw' 'SizL' 'SizV' 'SizP' 'SDet' 'SumT' 'SumH' 'SumV'
  //   notifications: 'AcLV' 'LogV'; plug-ins: 'PlgV'
  //   toolkit lists: 'ChkL' 'TreV'
}
