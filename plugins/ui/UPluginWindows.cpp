/*
 * Registers CPluginListView with URegistrar and installs one static CPluginManagerUI, which lives
 * for the whole program, as the current host interface.
 */
#include "plugins/ui/UPluginWindows.h"

#include "platform/powerplant/URegistrar.h"
#include "plugins/ui/CPluginListView.h"
#include "plugins/ui/CPluginManagerUI.h"

namespace UPluginWindows {

void RegisterClasses() {
  URegistrar::RegisterType<CPluginListView>();
  static CPluginManagerUI sPluginManagerUI;
  IPluginManagerUI::SetCurrent(&sPluginManagerUI);
}

}  // namespace UPluginWindows
