// The plug-in settings dialog.
#include "plugins/ui/CPluginManagerUI.h"

#include <memory>

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/StDialogHandler.h"
#include "plugins/CPluginManager.h"
#include "plugins/IPlugin.h"
#include "plugins/ui/CPluginListView.h"
#include "ui/UKitchenSink.h"

namespace {

constexpr ResIDT kSettingsDialogID = 5010;
constexpr PaneIDT kAboutButton = 3;
constexpr PaneIDT kOptionsButton = 4;
constexpr PaneIDT kListPane = 10;
constexpr MessageT msg_About = 50101;
constexpr MessageT msg_Options = 50102;

// The plug-in of the first selected row, or null.
IPlugin* SelectedPlugin(const CPluginListView& inList) {
  // Returns null when nothing is selected; a selected row without a plug-in is signalled and also
  // gives null.
  SInt32 row = 0;
  if (!inList.GetFirstSelectedCell(row)) {
    return nullptr;
  }
  SPluginListItem item;
  if (!inList.GetCellData(row, &item) || item.f_pPlugin == nullptr) {
    SignalText_("!(pluginItem.f_pPlugin != 0)");
    return nullptr;
  }
  return item.f_pPlugin;
}

void EnablePane(LWindow& inWindow, PaneIDT inID, bool inEnable) {
  // A missing pane is skipped silently.
  if (LPane* pane = inWindow.FindPaneByID(inID)) {
    if (inEnable) {
      pane->Enable();
    } else {
      pane->Disable();
    }
  }
}

}  // namespace

bool CPluginManagerUI::RunSettingsDialog(CPluginManager& manager) {
  StDialogHandler handler(kSettingsDialogID, LCommander::GetTopCommander());
  LWindow* dialog = handler.GetDialog();
  if (dialog == nullptr) {
    // A dialog that failed to load throws instead of returning false.
    ULog4Cpp::ThrowNull("theDialog", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  UKitchenSink::DuckTheDock(*dialog);
  // The pane must really be a CPluginListView; otherwise the call returns false, as Cancel does.
  auto* listView = dynamic_cast<CPluginListView*>(dialog->FindPaneByID(kListPane));
  if (listView == nullptr) {
    SignalText_("!(listView != 0)");
    return false;
  }
  // Add every plug-in, sort, then build the controls: the controls take their position and message
  // from the sorted row numbers.
  for (const IPluginPtr& plugin : manager.GetPluginVector()) {
    listView->AddPlugin(plugin.get());
  }
  listView->Sort();
  listView->CreateControls();
  // About and Options stay disabled until something is selected.
  EnablePane(*dialog, kAboutButton, false);
  EnablePane(*dialog, kOptionsButton, false);
  // The handler hears the list's selection broadcasts, so DoDialog returns msg_SelectionChanged.
  listView->AddListener(&handler);
  dialog->Show();

  // Messages other than the five handled here leave the loop running.
  while (true) {
    const MessageT message = handler.DoDialog();
    if (message == msg_About) {
      if (IPlugin* plugin = SelectedPlugin(*listView)) {
        plugin->About();
      }
    } else if (message == msg_Options) {
      IPlugin* plugin = SelectedPlugin(*listView);
      // Options runs only for a plug-in whose attributes carry the options bit, which matches how
      // the button is enabled below.
      if (plugin != nullptr && (plugin->GetAttributes() & QuibPlugin::kPluginAttr_Options) != 0) {
        plugin->Options();
      }
    } else if (message == CPluginListView::msg_SelectionChanged) {
      if (IPlugin* plugin = SelectedPlugin(*listView)) {
        EnablePane(*dialog, kAboutButton, true);
        EnablePane(*dialog, kOptionsButton, (plugin->GetAttributes() & QuibPlugin::kPluginAttr_Options) != 0);
      } else {
        EnablePane(*dialog, kAboutButton, false);
      }
    } else if (message == msg_OK) {
      // Only OK writes the controls to the plug-ins; Cancel returns false and leaves every plug-in
      // untouched.
      listView->UpdatePluginsFromList();
      return true;
    } else if (message == msg_Cancel) {
      return false;
    }
  }
}
