/*
 * Keeps the installed UI in a file-local pointer beside a headless implementation whose methods do
 * nothing, its settings dialog reporting false. Get returns the installed UI, or the headless one
 * when none is installed.
 */
#include "plugins/IPluginManagerUI.h"

IPluginManagerUI::~IPluginManagerUI() = default;

namespace {

class CHeadlessPluginManagerUI : public IPluginManagerUI {
 public:
  void AddPluginsToMenuBar(const std::vector<IPluginPtr>&) override {}
  bool RunSettingsDialog(CPluginManager&) override { return false; }
  void DeactivateDesktop() override {}
  void ActivateDesktop() override {}
  void DispatchEvent(const EventRecord&) override {}
};

CHeadlessPluginManagerUI gHeadlessPluginManagerUI;
IPluginManagerUI* gCurrentPluginManagerUI = nullptr;

}  // namespace

IPluginManagerUI& IPluginManagerUI::Get() {
  return gCurrentPluginManagerUI != nullptr ? *gCurrentPluginManagerUI : gHeadlessPluginManagerUI;
}

void IPluginManagerUI::SetCurrent(IPluginManagerUI* ui) { gCurrentPluginManagerUI = ui; }
