// What the plug-in host needs of the application's windows: the plug-ins menu, the
// settings dialog, the desktop while a plug-in shows its own modal interface, and the
// event dispatcher that takes the events plug-ins hand back. The plug-in windows install
// an implementation; without one the host runs headless: no menu items, no settings
// dialog (nothing changes), the desktop is left alone and handed-back events are dropped.
#pragma once

#include <vector>

#include "plugins/IPlugin.h"

class CPluginManager;
struct EventRecord;

class IPluginManagerUI {
 public:
  virtual ~IPluginManagerUI();

  // One item per plug-in, in order, at the end of the plug-ins menu (155) of the current
  // menu bar, when there is one.
  virtual void AddPluginsToMenuBar(const std::vector<IPluginPtr>& plugins) = 0;
  // Runs the settings dialog (PPob 5010) over the manager's plug-ins until the user is done;
  // true on OK, the plug-ins then holding the settings the user chose.
  virtual bool RunSettingsDialog(CPluginManager& manager) = 0;
  // The application's windows stop being active while a plug-in's About or Options
  // interface runs, and become active again after it.
  virtual void DeactivateDesktop() = 0;
  virtual void ActivateDesktop() = 0;
  // An event a plug-in hands back to the application.
  virtual void DispatchEvent(const EventRecord& event) = 0;

  // The installed implementation, or the headless one; never null.
  static IPluginManagerUI& Get();
  // Installs ui (not owned; null: headless again).
  static void SetCurrent(IPluginManagerUI* ui);
};
