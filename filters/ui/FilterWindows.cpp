/*
 * Connects the filter manager to its windows. Install registers the layout classes, copies the
 * application's services into a process-wide instance and hands the manager a static
 * CFilterManagerUI. The manager then calls that object to run the filter dialog, open the filter
 * window, reach that window's list and ask for filter files. NewFilter and MakeFilterFromSelection
 * create a filter in the current manager and open it in the dialog, deleting it again unless the
 * dialog ends with OK. When the filter window is first created, it and the manager are wired as
 * each other's listeners.
 */
#include "filters/ui/FilterWindows.h"

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "filters/ui/CAdvancedFilterView.h"
#include "filters/ui/CFilterManagerCommander.h"
#include "filters/ui/CFilterDialog.h"
#include "filters/ui/CFilterListView.h"
#include "filters/ui/CFilterView.h"
#include "filters/ui/CTierkeyTreeView.h"
#include "filters/ui/FilterWindowServices.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/ppgui/UDesktop.h"
#include "platform/hitoolbox/AEDataModel.h"
#include "platform/hitoolbox/Navigation.h"
#include "platform/ppgui/LFileTypeList.h"
#include "platform/ppgui/UNavServicesDialogs.h"
#include "platform/toolbox/TextUtils.h"
#include "ui/UAlertUtils.h"
#include "ui/UFileDialogs.h"
#include "ui/UKitchenSink.h"

SFilterWindowServices& FilterWindows::Services() {
  // Created on first use and kept for the whole run, so the copy Install makes stays available to
  // every window.
  static SFilterWindowServices services;
  return services;
}

void FilterWindows::RegisterClasses() {
  URegistrar::RegisterType<CFilterDialog>();
  URegistrar::RegisterType<CAdvancedFilterView>();
  URegistrar::RegisterType<CTierkeyTreeView>();
  URegistrar::RegisterType<CFilterListView>();
  URegistrar::RegisterType<CFilterCheckboxListView>();
  URegistrar::RegisterType<CFilterView>();
}

void FilterWindows::Install(const SFilterWindowServices& inServices) {
  // Static, so the pointer given to the manager stays valid after Install returns; a second
  // Install hands over the same object.
  static CFilterManagerUI ui;
  // Classes are registered before the interface is installed, so any window the manager opens can
  // be built from its layout.
  RegisterClasses();
  Services() = inServices;
  CFilterManager::SetUserInterface(&ui);
}

FILTER_ID FilterWindows::NewFilter() {
  CFilterManager* manager = CFilterManager::GetCurManager();
  // Without a current manager no filter is made.
  if (manager == nullptr) return kFilterID_Invalid;
  const FILTER_ID id = manager->NewFilter();
  if (id == kFilterID_Invalid) return id;
  // Any result but msg_OK deletes the new filter, so a cancelled dialog leaves nothing behind.
  if (manager->EditFilter(id, false) != msg_OK) {
    manager->DeleteFilter(id);
    return kFilterID_Invalid;
  }
  return id;
}

FILTER_ID FilterWindows::MakeFilterFromSelection(CMediaSpec* inAddress1, CMediaSpec* inAddress2,
                                                 CMediaSpec* inPort1, CMediaSpec* inPort2, CMediaSpec* inProtocol,
                                                 bool inBothWays) {
  CFilterManager* manager = CFilterManager::GetCurManager();
  if (manager == nullptr) return kFilterID_Invalid;
  const FILTER_ID id =
      manager->MakeFilterFromConversation(inAddress1, inAddress2, inPort1, inPort2, inProtocol, inBothWays);
  if (id == kFilterID_Invalid) return id;
  // As in NewFilter, anything but msg_OK removes the filter again.
  if (manager->EditFilter(id, false) != msg_OK) {
    manager->DeleteFilter(id);
    return kFilterID_Invalid;
  }
  return id;
}

long CFilterManagerUI::RunFilterDialog(CFilterManager& manager, CFilter& workingCopy, CNameTable* names) {
  StDialogHandler handler(CFilterDialog::kDialogID, CFilterManagerCommander::Of(manager));
  // A layout whose dialog is not a CFilterDialog is reported and treated as cancelled.
  auto* filterDialog = dynamic_cast<CFilterDialog*>(handler.GetDialog());
  if (filterDialog == nullptr) {
    SoftAssert_(filterDialog != 0);
    return msg_Cancel;
  }
  UKitchenSink::DuckTheDock(handler);
  // The dialog edits the working copy passed in, not the manager's own filter.
  filterDialog->SetContext(&workingCopy, names);
  // Layouts without the broadcaster pane have nothing to hide.
  if (LPane* broadcaster = filterDialog->FindPaneByID(CFilterDialog::kBroadcasterPane)) broadcaster->Hide();
  MessageT message = msg_Nothing;
  // Runs until the dialog reports itself done; if it is done from the start, message stays
  // msg_Nothing and the result is msg_Cancel.
  while (!filterDialog->IsDone()) {
    message = handler.DoDialog();
    // Closing the window cancels.
    if (message == msg_Cancel) break;
  }
  // Any ending but OK, including other messages that end the dialog, is reported as msg_Cancel.
  return message == msg_OK ? msg_OK : msg_Cancel;
}

CFilterListView* CFilterManagerUI::GetFilterListView() {
  CFilterManager* manager = CFilterManager::GetCurManager();
  // Any link can be missing: no manager, no commander or no open window all give null.
  CFilterManagerCommander* commander = manager != nullptr ? CFilterManagerCommander::Of(*manager) : nullptr;
  LWindow* window = commander != nullptr ? commander->GetFilterWindow() : nullptr;
  if (window == nullptr) return nullptr;
  return dynamic_cast<CFilterListView*>(window->FindPaneByID(FilterWindows::kFilterListPane));
}

void CFilterManagerUI::ShowFilterWindow(CFilterManager& manager) {
  CFilterManagerCommander* commander = CFilterManagerCommander::Of(manager);
  if (commander == nullptr) ULog4Cpp::ThrowNull("commander", __func__, "CFilterManager", __LINE__);
  // An already open window is only brought to the front; the wiring from its first opening stays.
  if (LWindow* open = commander->GetFilterWindow()) {
    UDesktop::SelectDeskWindow(open);
    return;
  }
  LWindow* window = LWindow::CreateWindow(FilterWindows::kFilterWindowID, commander);
  if (window == nullptr) ULog4Cpp::ThrowNull("mWindow", __func__, "CFilterManager", __LINE__);
  UKitchenSink::DuckTheDock(*window);
  // The manager listens to the window's controls, and manager and list listen to each other, so
  // changes in either reach the other.
  UReanimator::LinkListenerToControls(&manager, window, FilterWindows::kFilterWindowID);
  auto* list = dynamic_cast<CFilterListView*>(window->FindPaneByID(FilterWindows::kFilterListPane));
  if (list == nullptr) ULog4Cpp::ThrowNull("filterView", __func__, "CFilterManager", __LINE__);
  manager.AddListener(list);
  list->AddListener(&manager);
  // The commander records the window, so GetFilterListView and the next ShowFilterWindow find it.
  commander->SetFilterWindow(window);
  // Reports the initial selection to the list's listeners, the manager among them, before the
  // window is shown.
  list->SelectionChanged();
  window->Show();
  UDesktop::SelectDeskWindow(window);
}

void CFilterManagerUI::ObeyFilterListCommand(CommandT command, void* param) {
  if (CFilterListView* list = GetFilterListView()) list->ObeyCommand(command, param);
}

void CFilterManagerUI::ClearFilterListSelection() {
  if (CFilterListView* list = GetFilterListView()) list->UnselectAllCells();
}

namespace {

// The Load Filters chooser lists folders and filter files only.
Boolean FilterFilesOnly(AEDesc* inItem, void* inInfo, void*, NavFilterModes) {
  // Items that are not file specs are shown. Folders are shown too, so the user can move through
  // them.
  if (inItem == nullptr || inItem->descriptorType != typeFSS) return true;
  const auto* info = static_cast<const NavFileOrFolderInfo*>(inInfo);
  if (info != nullptr && info->isFolder) return true;
  FSSpec spec{};
  // An item whose spec cannot be read is hidden.
  if (AEGetDescData(inItem, &spec, sizeof spec) != noErr) return false;
  // The finder info is passed only when Navigation Services supplied item info.
  return CFilterManager::IsFilterFile(spec, info != nullptr ? &info->fileAndFolder.fileInfo.finderInfo : nullptr);
}

}  // namespace

bool CFilterManagerUI::AskOpenFilterFile(FSSpec& outFile) {
  UNavServicesDialogs::LFileChooser chooser;
  // Previews are turned off; which files appear is left to FilterFilesOnly.
  chooser.GetDialogOptions()->dialogOptionFlags &= ~NavDialogOptionFlags(kNavAllowPreviews);
  chooser.SetObjectFilterProc(NewNavObjectFilterUPP(&FilterFilesOnly));
  return chooser.AskChooseOneFile(LFileTypeList(), outFile);
}

bool CFilterManagerUI::AskSaveFilterFile(FSSpec& outFile, bool& outReplacing) {
  Str255 name;
  // The suggested name, converted to a Pascal string for the save dialog.
  c2pstrcpy(name, "Filters.flt");
  return UFileDialogs::AskSaveFile(name, kFilterFileType, outFile, outReplacing);
}
