/*
 * Ties the plug-in host interface to the application's current menu bar, desktop and event
 * dispatcher, each looked up at call time so nothing is held between calls.
 */
#include "plugins/ui/CPluginManagerUI.h"

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LException.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/LMenuController.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UDesktop.h"
#include "plugins/CPluginManager.h"

void CPluginManagerUI::AddPluginsToMenuBar(const std::vector<IPluginPtr>& plugins) {
  LMenuBar* menuBar = LMenuBar::GetCurrentMenuBar();
  // With no menu bar, or no plug-ins menu, the call does nothing.
  if (menuBar == nullptr) {
    return;
  }
  LMenu* menu = menuBar->FetchMenu(CPluginManagerUI::kPluginsMenuID);
  if (menu == nullptr) {
    return;
  }
  for (const IPluginPtr& plugin : plugins) {
    Str255 name;
    plugin->GetName(name);
    // Inserting after the current last item appends, so the names follow the vector's order after
    // any items already in the menu.
    menu->InsertCommand(name, cmd_UseMenuItem, menu->CountItems());
  }
}

void CPluginManagerUI::DeactivateDesktop() { UDesktop::Deactivate(); }

void CPluginManagerUI::ActivateDesktop() { UDesktop::Activate(); }

void CPluginManagerUI::DispatchEvent(const EventRecord& event) {
  if (LEventDispatcher* dispatcher = LEventDispatcher::GetCurrentEventDispatcher()) {
    dispatcher->DispatchEvent(event);
  }
}

void CPluginManagerUI::PopulateMenu(const CPluginManager& manager, LMenuController* menu,
                                    UInt16 inReqAttributes) {
  // A null menu throws before any change; SetMenuMinMax runs after the appends so the pop-up's
  // value range covers the new items.
  ThrowIfNull_(menu);
  for (const IPluginPtr& plugin : manager.PluginsWithAttributes(inReqAttributes)) {
    Str255 name;
    plugin->GetName(name);
    menu->AppendMenu(name);
  }
  menu->SetMenuMinMax();
}
