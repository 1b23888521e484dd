// The plug-in host's windows: the plug-ins menu of the menu bar, the settings dialog
// (PPob 5010 with its CPluginListView), the desktop around a plug-in's own modal
// interface and the current event dispatcher; also the pop-ups that list plug-ins.
#pragma once

#include <vector>

#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"
#include "plugins/IPluginManagerUI.h"

class CPluginManager;
class LMenuController;

class CPluginManagerUI : public IPluginManagerUI {
 public:
  // The menu that lists the plug-ins.
  static constexpr ResIDT kPluginsMenuID = 155;

  void AddPluginsToMenuBar(const std::vector<IPluginPtr>& plugins) override;
  bool RunSettingsDialog(CPluginManager& manager) override;
  void DeactivateDesktop() override;
  void ActivateDesktop() override;
  void DispatchEvent(const EventRecord& event) override;

  // Appends to the pop-up, in ID order, the name of every enabled plug-in whose
  // attributes include all the required bits, then updates the pop-up's value range.
  static void PopulateMenu(const CPluginManager& manager, LMenuController* menu, UInt16 inReqAttributes);
};
