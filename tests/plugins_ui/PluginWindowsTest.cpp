// The plug-in host's user interface as the application installs it: the plug-ins menu,
// the pop-ups that list plug-ins, the event dispatcher that takes the events plug-ins
// hand back and the desktop around a plug-in's own modal interface.
#include "plugins/ui/CPluginManagerUI.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/powerplant/LException.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "platform/ppgui/LMenu.h"
#include "platform/ppgui/LMenuBar.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/LWindow.h"
#include "plugins/CPluginManager.h"
#include "plugins/ui/UPluginWindows.h"
#include "tests/plugins/PluginTestSupport.h"

namespace {

using namespace plugtest;

// Str255 is a Pascal string: its first byte is the length and the characters follow. "\x05Gamma"
// gives "Gamma".
std::string MenuText(const Str255 text) {
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class PluginWindowsTest : public BundleTree {
 protected:
  // Clears the current manager UI that installing the windows may set, so no UI reaches the next
  // test.
  void TearDown() override {
    IPluginManagerUI::SetCurrent(nullptr);
    BundleTree::TearDown();
  }

  FakePrefs mPrefs;
};

TEST_F(PluginWindowsTest, PluginsMenuListsEveryPluginOnceTheWindowsAreInstalled) {
  Plugin("Alpha");
  Plugin("Gamma");
  // ID 30000 has no 'MBAR' resource, so the bar starts with no menus.
  LMenuBar menuBar(30000);  // no such 'MBAR': an empty bar
  auto* menu = new LMenu(CPluginManagerUI::kPluginsMenuID, reinterpret_cast<ConstStringPtr>("\x08Plug-ins"));
  menuBar.InstallMenu(menu, 0);
  {
    CPluginManager headless(nullptr, &mPrefs);
    LoadFromBundle(headless);
    ASSERT_EQ(headless.GetPluginVector().size(), 2u);
    headless.UnloadPlugins();
  }
  // The headless manager is gone, yet it left no items, because the windows were not registered
  // yet.
  EXPECT_EQ(menu->CountItems(), 0) << "without the windows the host builds no menu";

  UPluginWindows::RegisterClasses();
  {
    CPluginManager manager(nullptr, &mPrefs);
    LoadFromBundle(manager);
    manager.IDToPlugin(1)->SetEnabled(false);
  }
  // Disabling a plug-in does not remove its item: both remain after the manager has gone out of
  // scope.
  ASSERT_EQ(menu->CountItems(), 2);
  Str255 text;
  GetMenuItemText(menu->GetMacMenuH(), 2, text);
  EXPECT_EQ(MenuText(text), "Gamma");
  // The item reports the synthetic command of its menu and item.
  ResIDT menuID = 0;
  SInt16 item = 0;
  // FindCommand gives a synthetic command for menu and item, and IsSyntheticCommand decodes it
  // back to the same menu ID and item 2.
  EXPECT_TRUE(
      LCommander::IsSyntheticCommand(menuBar.FindCommand(CPluginManagerUI::kPluginsMenuID, 2), menuID, item));
  EXPECT_EQ(menuID, CPluginManagerUI::kPluginsMenuID);
  EXPECT_EQ(item, 2);
}

TEST_F(PluginWindowsTest, PopUpListsEnabledPluginsWithAllRequiredAttributes) {
  Plugin("Alpha", 0x24);
  Plugin("Gamma", 0x20);
  Plugin("Omega", 0x04);
  Plugin("Sigma", 0x20);
  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);
  // The result leaves out Omega, which lacks bit 0x20, and Sigma, so the plug-in switched off here
  // must be Sigma.
  manager.IDToPlugin(3)->SetEnabled(false);

  std::unique_ptr<LWindow> window(new LWindow(nullptr, Rect{100, 100, 300, 400}, nullptr, 1, 0, nullptr));
  SPaneInfo info{};
  info.paneID = 41;
  info.width = 160;
  info.height = 20;
  info.visible = true;
  info.enabled = true;
  info.superView = window.get();
  auto* popup = new LPopupButton(info, 0, 0, 0, 0, 0, 0, nullptr, 1);
  popup->FinishCreate();
  // The "None" item is added first, and PopulateMenu appends after it. That gives three items:
  // None, Alpha, Gamma.
  popup->SetMacMenuH(NewMenu(200, reinterpret_cast<ConstStringPtr>("\x00")));
  popup->AppendMenu(reinterpret_cast<ConstStringPtr>("\x04None"));

  CPluginManagerUI::PopulateMenu(manager, popup, 0x20);
  ASSERT_EQ(popup->CountMenuItems(), 3);
  Str255 text;
  ASSERT_TRUE(popup->GetMenuItemText(2, text));
  EXPECT_EQ(MenuText(text), "Alpha");
  ASSERT_TRUE(popup->GetMenuItemText(3, text));
  EXPECT_EQ(MenuText(text), "Gamma");
  EXPECT_EQ(popup->GetMaxValue(), 3) << "the value range follows the items";
  // A null pop-up throws LException instead of being skipped.
  EXPECT_THROW(CPluginManagerUI::PopulateMenu(manager, nullptr, 0), LException);
}

// Records only the kind of each event it receives. The test shows that constructing it is enough
// for it to get the events passed on.
class RecordingDispatcher : public LEventDispatcher {
 public:
  void DispatchEvent(const EventRecord& event) override { what.push_back(event.what); }
  std::vector<EventKind> what;
};

TEST_F(PluginWindowsTest, HandedBackEventsGoToTheCurrentDispatcher) {
  CPluginManager manager(nullptr, &mPrefs);
  QuibPlugin::QuibPlugCallbacks host;
  CPluginManager::GetQuibPlugCallbacks(host);
  RecordingDispatcher dispatcher;
  EventRecord event{};
  event.what = 6;  // an update event
  // Before the windows are registered, the callback drops the event.
  host.mEventDispatchProc(&event);
  EXPECT_TRUE(dispatcher.what.empty()) << "headless: dropped";

  UPluginWindows::RegisterClasses();
  // A null event records nothing: the list below holds only the one update event.
  host.mEventDispatchProc(nullptr);
  host.mEventDispatchProc(&event);
  EXPECT_EQ(dispatcher.what, (std::vector<EventKind>{6}));
}

}  // namespace
