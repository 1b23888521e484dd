// The plug-in condition: offered in the AND and OR menus only while a plug-in that filters
// is loaded;
// its editor lists the enabled plug-ins that filter, stores the chosen one's name in
// the node and shows it again when the node is edited.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filters/CPluginFilterNode.h"
#include "platform/ppgui/LBevelButton.h"
#include "platform/ppgui/LPopupButton.h"
#include "plugins/CPluginManager.h"
#include "tests/filters_ui/FilterWindowsTestSupport.h"
#include "tests/plugins/PluginTestSupport.h"

namespace {

using namespace filteruitest;

constexpr PaneIDT kFilterDialog = CFilterDialog::kDialogID;
// Pane ID of the plug-in condition editor window; script steps keyed to it run only while that
// editor is the visible front window.
constexpr PaneIDT kPluginEditor = 7200;
// The same OK and Cancel IDs are clicked in both the filter dialog and the plug-in editor.
constexpr PaneIDT kOKButton = 1;
constexpr PaneIDT kCancelButton = 2;
constexpr UInt16 kFilters = 0x20;  // the attribute of a plug-in that filters packets

// A plug-ins folder of probe plug-ins, the main bundle while it lives.
class PluginFolder : public plugtest::BundleTree {
 public:
  // Overriding TestBody lets the bundle fixture live as a plain member; Make and Drop run its
  // SetUp and TearDown, so the owning test decides when the plug-ins folder exists.
  void TestBody() override {}
  void Make() { SetUp(); }
  void Drop() { TearDown(); }
  // Registers a probe whose load answer reports inAttributes; supported and defaults are the same
  // for every probe, so the attributes are the only difference between plug-ins in these tests.
  void Add(const std::string& inName, UInt16 inAttributes) {
    auto answer = std::make_shared<plugtest::LoadAnswer>();
    answer->name = inName;
    answer->attributes = inAttributes;
    answer->supported = answer->defaults = 0x03;
    plugtest::Describe(AddProbe(inName), answer);
  }
  // Builds a directory URL from the folder path (the final true marks a directory) and expects
  // LoadPlugins to report 0; the URL comes from a Create call, so it is released here.
  void Load(CPluginManager& ioManager) {
    CFURLRef folder = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(PluginsFolder().c_str()), CFIndex(PluginsFolder().size()),
        true);
    EXPECT_EQ(ioManager.LoadPlugins(folder), 0);
    CFRelease(folder);
  }
};

template <class Menu>
std::vector<std::string> MenuTexts(Menu& inMenu) {
  std::vector<std::string> texts;
  for (SInt16 item = 1; item <= inMenu.CountMenuItems(); ++item) {
    Str255 text;
    inMenu.GetMenuItemText(item, text);
    texts.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  return texts;
}

class PluginConditionEditorTest : public FilterWindowsTest {
 protected:
  void SetUp() override {
    FilterWindowsTest::SetUp();
    folder.Make();
  }
  void TearDown() override {
    // The plug-in manager is destroyed before the folder is dropped, so it goes while the bundles
    // it loaded still exist; both happen before the base fixture closes the windows.
    plugins.reset();
    folder.Drop();
    FilterWindowsTest::TearDown();
  }
  void LoadPlugins() {
    // Only probes added before this call are in the folder when LoadPlugins reads it.
    plugins = std::make_unique<CPluginManager>(nullptr, &prefs);
    folder.Load(*plugins);
  }

  PluginFolder folder;
  plugtest::FakePrefs prefs;
  std::unique_ptr<CPluginManager> plugins;
};

TEST_F(PluginConditionEditorTest, ListsTheFilteringPluginsAndKeepsTheChoice) {
  // Alpha and Gamma carry the filtering attribute; Beta lacks it, and Delta has it but is disabled
  // below, so only Alpha and Gamma may be offered.
  folder.Add("Alpha", kFilters);
  folder.Add("Beta", 0x04);
  folder.Add("Gamma", kFilters | 0x04);
  folder.Add("Delta", kFilters);
  LoadPlugins();
  UInt16 deltaID = 0;
  ASSERT_TRUE(CPluginManager::GetPluginIndex("Delta", deltaID));
  IPlugin* delta = plugins->IDToPlugin(deltaID);
  ASSERT_NE(delta, nullptr);
  delta->SetEnabled(false);

  const FILTER_ID id = manager->NewFilter();
  std::vector<std::string> kinds;
  std::vector<std::string> offered;
  Script script({
      {kFilterDialog, [](LWindow& w) { Type(w, CFilterDialog::kNamePane, "By plug-in"); ChooseFromMenu(w, 3, 2); }},
      {kFilterDialog, [&](LWindow& w) {
         kinds = MenuTexts(dynamic_cast<LBevelButton&>(*w.FindPaneByID(CFilterDialog::kAndButton)));
         ChooseFromMenu(w, CFilterDialog::kAndButton, 8);
       }},
      {kPluginEditor, [&](LWindow& w) {
         auto& popup = dynamic_cast<LPopupButton&>(*w.FindPaneByID(3));
         offered = MenuTexts(popup);
         // Item 2 of the offered list Alpha, Gamma is Gamma, the name the stored node must then
         // carry.
         popup.SetValue(2);
         ClickPane(w, kOKButton);
       }},
      {kFilterDialog, [](LWindow& w) { ClickPane(w, kOKButton); }},
  });
  // EditFilter blocks in the modal dialog while the Script's idling drives it; here it ends with
  // msg_OK, the result of the final OK click.
  ASSERT_EQ(manager->EditFilter(id), msg_OK);
  ASSERT_TRUE(script.Done()) << "stopped at step " << script.StepsDone();
  // Eight kinds with the plug-in kind last; with no filtering plug-in loaded the AND and OR menus
  // hold seven.
  ASSERT_EQ(kinds.size(), 8u);
  EXPECT_EQ(kinds.back(), "Plug-in");
  EXPECT_EQ(offered, (std::vector<std::string>{"Alpha", "Gamma"})) << "enabled plug-ins that filter, nothing else";
  auto* node = dynamic_cast<CPluginFilterNode*>(Filter(id)->GetRootNode());
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->GetPluginName(), "Gamma");

  // Edited again: the stored plug-in is the one chosen; Cancel changes nothing.
  std::string shown;
  Script again({
      {kFilterDialog, [](LWindow& w) { ChooseFromMenu(w, 3, 2); }},
      {kFilterDialog, [](LWindow& w) {
         // Two clicks on the root node's box open the editor for the existing plug-in condition.
         ClickBox(w, dynamic_cast<CFilterDialog&>(w).GetFilter()->GetRootNode(), 2);
       }},
      {kPluginEditor, [&](LWindow& w) {
         auto& popup = dynamic_cast<LPopupButton&>(*w.FindPaneByID(3));
         Str255 text;
         popup.GetMenuItemText(SInt16(popup.GetValue()), text);
         shown.assign(reinterpret_cast<const char*>(text + 1), text[0]);
         // Picking Alpha and then cancelling checks that Cancel in the editor and then in the
         // dialog keeps the stored name Gamma.
         popup.SetValue(1);
         ClickPane(w, kCancelButton);
       }},
      {kFilterDialog, [](LWindow& w) { ClickPane(w, kCancelButton); }},
  });
  // The result is not checked, since both windows are closed with Cancel.
  manager->EditFilter(id);
  ASSERT_TRUE(again.Done()) << "stopped at step " << again.StepsDone();
  EXPECT_EQ(shown, "Gamma");
  EXPECT_STREQ(dynamic_cast<CPluginFilterNode*>(Filter(id)->GetRootNode())->GetPluginName(), "Gamma");
}

TEST_F(PluginConditionEditorTest, NoPluginKindWithoutAPluginThatFilters) {
  // Beta alone lacks the filtering attribute, so the OR menu must show seven kinds with no plug-in
  // entry.
  folder.Add("Beta", 0x04);
  LoadPlugins();
  const FILTER_ID id = manager->NewFilter();
  std::vector<std::string> kinds;
  Script script({
      {kFilterDialog, [&](LWindow& w) {
         ChooseFromMenu(w, 3, 2);
         kinds = MenuTexts(dynamic_cast<LBevelButton&>(*w.FindPaneByID(CFilterDialog::kOrButton)));
         ClickPane(w, kCancelButton);
       }},
  });
  manager->EditFilter(id);
  ASSERT_TRUE(script.Done()) << "stopped at step " << script.StepsDone();
  EXPECT_EQ(kinds.size(), 7u);
}

}  // namespace
