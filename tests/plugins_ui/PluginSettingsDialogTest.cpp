// The plug-in settings dialog through its modal loop, with Plugwell and probe plug-ins
// loaded from a bundle tree: rows and their controls, switching plug-ins on and off,
// the severity pop-up, Cancel, and a plug-in's own About and Options over the dialog.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/StCFObject.h"
#include "foundation/UFileLocator.h"
#include "platform/ppgui/LBorderAttachment.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LTabGroup.h"
#include "plugins/CPluginManager.h"
#include "plugins/ui/CPluginListView.h"
#include "plugins/ui/UPluginWindows.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/notify_ui/SettingsDialogsTestSupport.h"
#include "tests/plugins/PluginTestSupport.h"

namespace {

using namespace plugtest;
using settingstest::Step;
using settingstest::Stepper;

// Counts only msg_PluginSettingsChanged broadcasts and ignores any other message from the manager,
// so a test can assert how often a dialog committed: once after OK, never after Cancel.
struct SettingsHeard : LListener {
  int count = 0;
  void ListenToMessage(MessageT message, void*) override {
    if (message == CPluginManager::msg_PluginSettingsChanged) ++count;
  }
};

// The bundle tree that BundleTree prepares holds the plug-ins. SetUp adds the compiled settings
// resources and the pane classes the dialog is built from.
class PluginSettingsDialogTest : public BundleTree {
 protected:
  void SetUp() override {
    BundleTree::SetUp();
    ResourcesTesting::Reset();
    ASSERT_TRUE(testresources::CompileAndOpen(
        "plugset", {"resources/Alerts.skr", "resources/Strings.skr", "resources/SettingsWindows.skr"}, "", dir,
        resFile));
    // The registry is emptied first, so every test starts from the same set of registered classes
    // whatever an earlier test registered.
    URegistrar::UnregisterAll();
    URegistrar::RegisterType<LPane>();
    URegistrar::RegisterType<LView>();
    URegistrar::RegisterType<LWindow>();
    URegistrar::RegisterType<LDialogBox>();
    URegistrar::RegisterType<LCaption>();
    URegistrar::RegisterType<LBorderAttachment>();
    URegistrar::RegisterType<CListScroller>();
    UPluginWindows::RegisterClasses();
    UControlRegistry::RegisterClasses();
    UToolkitRegistry::RegisterClasses();
  }
  void TearDown() override {
    // The current manager UI is cleared and every window is closed before BundleTree::TearDown, so
    // no window outlives the tree and resources it came from.
    IPluginManagerUI::SetCurrent(nullptr);
    uitest::CloseAllWindows();
    uitest::ForgetInterface(dir);
    BundleTree::TearDown();
  }

  // Plugwell, "Beta" with both actions and options, "alpha" with notifications only.
  void LoadPlugins(CPluginManager& manager) {
    fs::copy(PLUGINS_TEST_PLUGWELL, PluginsFolder() + "/Plugwell.svp", fs::copy_options::recursive);
    // In the tests below, bit 0x01 gives a row its column box and bit 0x02 its notify box. Beta
    // (0x03) has both, and alpha (0x02) has no column box.
    Probe("Beta", QuibPlugin::kPluginAttr_Options, 0x03);
    Probe("alpha", 0, 0x02);
    StCFObject folder(UFileLocator::PluginDirectory());
    ASSERT_EQ(manager.LoadPlugins(static_cast<CFURLRef>(folder.get())), 0);
    ASSERT_EQ(manager.GetPluginVector().size(), 3u);
  }

  // Adds one probe bundle and sets the answer it gives to the load message. The default actions
  // equal the supported mask, so every supported action starts switched on.
  void Probe(const std::string& name, UInt16 attributes, UInt16 actions, std::vector<UInt16> tierkeys = {}) {
    ProbeState* probe = AddProbe(name);
    auto answer = std::make_shared<LoadAnswer>();
    answer->name = name;
    answer->attributes = attributes;
    answer->supported = actions;
    answer->defaults = actions;
    answer->tierkeys = std::move(tierkeys);
    Describe(probe, answer);
  }

  // The reference dynamic_cast throws std::bad_cast if pane 10 is not a CPluginListView.
  static CPluginListView& List(LWindow& w) { return dynamic_cast<CPluginListView&>(*w.FindPaneByID(10)); }

  // The row of the named plug-in, with its controls.
  static SInt32 Row(LWindow& w, const std::string& name, CPluginListView::SRowControls& controls) {
    // Rows are numbered from 1. The first row whose plug-in has exactly this name wins. With no
    // match, a non-fatal failure is recorded and 0 is returned, so the test goes on.
    CPluginListView& list = List(w);
    for (SInt32 row = 1; row <= list.GetCount(); ++row) {
      SPluginListItem item;
      if (list.GetRow(row, item, controls) && item.f_pPlugin->GetName() == name) return row;
    }
    ADD_FAILURE() << "no row for " << name;
    return 0;
  }

  static void ClickControl(LControl* control) {
    // ASSERT_NE returns from this void helper without posting a click when the control is null.
    ASSERT_NE(control, nullptr);
    Rect frame;
    control->CalcPortFrameRect(frame);
    // Clicks the centre of the control's port frame, vertical first. A frame with top 40, bottom
    // 60, left 10 and right 30 gives Point{50, 20}.
    HIToolboxTesting::PostClick(control->GetMacWindow(), Point{SInt16((frame.top + frame.bottom) / 2),
                                                               SInt16((frame.left + frame.right) / 2)});
  }

  // Throws instead of returning, since a reference cannot be null. A misspelt name fails the test
  // with the name in the message.
  static IPlugin& Named(CPluginManager& manager, const std::string& name) {
    for (const IPluginPtr& plugin : manager.GetPluginVector()) {
      if (plugin->GetName() == name) return *plugin;
    }
    throw std::runtime_error("no plug-in " + name);
  }

  // Every manager in these tests stores its settings here rather than in real preferences.
  FakePrefs mPrefs;
  std::string dir;
  ResFileRefNum resFile = -1;
};

TEST_F(PluginSettingsDialogTest, RowsCarryTheControlsEachPluginHasAUseFor) {
  CPluginManager manager(nullptr, &mPrefs);
  LoadPlugins(manager);
  // Each step names dialog 5010, what to do while it runs, and the item it ends with. Later
  // expectations show that item 1 keeps the changes and item 2 drops them.
  Stepper user({{5010,
                 [&](LWindow& w) {
                   CPluginListView& list = List(w);
                   ASSERT_EQ(list.GetCount(), 3);
                   std::vector<std::string> names;
                   for (SInt32 row = 1; row <= 3; ++row) {
                     SPluginListItem item;
                     ASSERT_TRUE(list.GetCellData(row, &item));
                     names.push_back(item.f_pPlugin->GetName());
                   }
                   // 'B' sorts before 'a' in byte order, so Beta's row comes before alpha's even
                   // though alpha comes first alphabetically.
                   EXPECT_LT(std::find(names.begin(), names.end(), "Beta"), std::find(names.begin(), names.end(), "alpha"))
                       << "byte order: upper case first";
                   CPluginListView::SRowControls beta, alpha;
                   const SInt32 betaRow = Row(w, "Beta", beta);
                   Row(w, "alpha", alpha);
                   EXPECT_TRUE(beta.enabled && beta.column && beta.notify && beta.severity);
                   EXPECT_TRUE(alpha.enabled && !alpha.column && alpha.notify && alpha.severity);
                   Rect frame, box;
                   list.CalcPortFrameRect(frame);
                   beta.notify->CalcPortFrameRect(box);
                   EXPECT_EQ(box.left - frame.left, CPluginListView::kNotifyLeft);
                   // Rows are stacked from the list's top with a 2-pixel inset. With a row height
                   // of 20, row 2's notify box sits 22 pixels down.
                   EXPECT_EQ(box.top - frame.top, (betaRow - 1) * list.GetRowHeight() + 2);
                 },
                 2}});
  manager.DoSettings();
  EXPECT_TRUE(user.Done());
}

TEST_F(PluginSettingsDialogTest, SwitchingOffDisablesARowsControlsAndOKTakesTheSettings) {
  CPluginManager manager(nullptr, &mPrefs);
  LoadPlugins(manager);
  SettingsHeard heard;
  manager.AddListener(&heard);
  IPlugin& beta = Named(manager, "Beta");
  IPlugin& alpha = Named(manager, "alpha");
  // Set before the dialog opens, so alpha's pop-up starts at the item for severity 3.
  alpha.SetMaxSeverity(3);
  // Plugwell: the one plug-in that supports no actions.
  IPlugin* plugwell = nullptr;
  // Plugwell's name is not known here, so it is found by its empty action mask. Only Plugwell has
  // mask 0, so exactly one match is possible.
  for (const IPluginPtr& p : manager.GetPluginVector()) {
    if (p->GetSupportedActions() == 0) plugwell = p.get();
  }
  ASSERT_NE(plugwell, nullptr);
  ASSERT_TRUE(plugwell->GetEnabled());

  Stepper user({{5010,
                 [&](LWindow& w) {
                   CPluginListView::SRowControls c;
                   Row(w, "Beta", c);
                   // A step ending with 0 ends neither with OK nor Cancel. The next step then sees
                   // the same dialog with Beta already switched off.
                   ClickControl(c.enabled);
                   Row(w, plugwell->GetName(), c);
                   // Plugwell supports no actions, so its row gets neither box, only the switch.
                   EXPECT_EQ(c.column, nullptr);
                   EXPECT_EQ(c.notify, nullptr);
                   ClickControl(c.enabled);
                 },
                 0},
                {5010,
                 [&](LWindow& w) {
                   CPluginListView::SRowControls c;
                   Row(w, "Beta", c);
                   EXPECT_EQ(c.enabled->GetValue(), 0);
                   EXPECT_FALSE(c.column->IsEnabled());
                   EXPECT_FALSE(c.notify->IsEnabled());
                   EXPECT_FALSE(c.severity->IsEnabled());
                   Row(w, "alpha", c);
                   EXPECT_TRUE(c.severity->IsEnabled());
                   // The pop-up items are severities offset by one: item n stands for severity n -
                   // 1.
                   EXPECT_EQ(c.severity->GetValue(), 4) << "item 4 is severity 3";
                   c.severity->SetValue(1);  // the first item: severity 0
                 },
                 1}});
  manager.DoSettings();
  ASSERT_TRUE(user.Done());
  EXPECT_FALSE(beta.GetEnabled());
  EXPECT_FALSE(plugwell->GetEnabled());
  EXPECT_TRUE(alpha.GetEnabled());
  EXPECT_EQ(alpha.GetMaxSeverity(), 0) << "severity 0 can be chosen";
  EXPECT_EQ(heard.count, 1);

  // Switched on again: the boxes come back, the pop-up only while notify is ticked.
  Stepper again({{5010,
                  [&](LWindow& w) {
                    CPluginListView::SRowControls c;
                    Row(w, "Beta", c);
                    ClickControl(c.notify);  // disabled: no effect
                    ClickControl(c.enabled);
                  },
                  0},
                 {5010,
                  [&](LWindow& w) {
                    CPluginListView::SRowControls c;
                    Row(w, "Beta", c);
                    EXPECT_TRUE(c.column->IsEnabled());
                    EXPECT_TRUE(c.notify->IsEnabled());
                    EXPECT_EQ(c.notify->GetValue(), 1);
                    EXPECT_TRUE(c.severity->IsEnabled());
                    // Unticking notify disables the severity pop-up, which the next step checks.
                    ClickControl(c.notify);
                  },
                  0},
                 {5010,
                  [&](LWindow& w) {
                    CPluginListView::SRowControls c;
                    Row(w, "Beta", c);
                    EXPECT_FALSE(c.severity->IsEnabled());
                  },
                  1}});
  manager.DoSettings();
  ASSERT_TRUE(again.Done());
  EXPECT_TRUE(beta.GetEnabled());
  // Only the column bit (0x01) is left, because notify (0x02) was unticked before OK.
  EXPECT_EQ(beta.GetEnabledActions(), 0x01);
  // Counts the OK of this second dialog on top of the first one.
  EXPECT_EQ(heard.count, 2);
}

TEST_F(PluginSettingsDialogTest, CancelLeavesEveryPluginAsItWas) {
  CPluginManager manager(nullptr, &mPrefs);
  LoadPlugins(manager);
  SettingsHeard heard;
  manager.AddListener(&heard);
  IPlugin& beta = Named(manager, "Beta");
  const UInt16 actions = beta.GetEnabledActions();
  Stepper user({{5010,
                 [&](LWindow& w) {
                   CPluginListView::SRowControls c;
                   Row(w, "Beta", c);
                   ClickControl(c.column);
                   ClickControl(c.enabled);
                 },
                 0},
                {5010, {}, 2}});
  manager.DoSettings();
  ASSERT_TRUE(user.Done());
  EXPECT_TRUE(beta.GetEnabled());
  EXPECT_EQ(beta.GetEnabledActions(), actions);
  // Cancel broadcasts nothing.
  EXPECT_EQ(heard.count, 0);
}

TEST_F(PluginSettingsDialogTest, AboutAndOptionsRunWhileTheDialogIsInactive) {
  // Beta is the only plug-in in this tree, so row 1 is Beta's.
  ProbeState* probe = AddProbe("Beta");
  auto answer = std::make_shared<LoadAnswer>();
  answer->name = "Beta";
  answer->attributes = QuibPlugin::kPluginAttr_Options;
  LWindow* dialog = nullptr;
  std::vector<std::pair<int16_t, bool>> seen;  // message, whether the dialog was active
  // The hook only records About and Options, each with whether the dialog was active at that
  // moment, and answers 0 to every message.
  Describe(probe, answer, [&](int16_t message, QuibPlugin::PluginParamBlock*) -> int16_t {
    if (message == QuibPlugin::kPluginMessage_About || message == QuibPlugin::kPluginMessage_Options) {
      seen.emplace_back(message, dialog != nullptr && dialog->IsActive());
    }
    return 0;
  });
  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);
  Stepper user({{5010,
                 [&](LWindow& w) {
                   // Stored in the first step, before item 3 triggers About, so the hook can query
                   // the dialog while the plug-in's own window is in front.
                   dialog = &w;
                   List(w).SelectCell(1);
                 },
                 3},
                {5010, {}, 4},
                {5010, [&](LWindow& w) { EXPECT_TRUE(w.IsActive()) << "active again afterwards"; }, 2}});
  manager.DoSettings();
  ASSERT_TRUE(user.Done());
  // Items 3 and 4 bring About and then Options, and both arrive while the dialog is inactive.
  EXPECT_EQ(seen, (std::vector<std::pair<int16_t, bool>>{{QuibPlugin::kPluginMessage_About, false},
                                                         {QuibPlugin::kPluginMessage_Options, false}}));
}

}  // namespace

namespace {

TEST_F(PluginSettingsDialogTest, TheProtocolComparatorPutsTheClosestMatchFirst) {
  // Builds an Ethernet, IPv4, TCP frame to port 80 and reads its tierkey, then climbs twice to
  // reach the TCP and IP tierkeys. Only probes are loaded here, not Plugwell.
  ASSERT_TRUE(UseTables());
  std::vector<UInt8> http = frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(1234, 80)));
  const UInt16 httpID = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native, http.data(),
                                                        UInt16(http.size()));
  const UInt16 tcpID = UTierkeyUtils::GetParentID(httpID);
  const UInt16 ipID = UTierkeyUtils::GetParentID(tcpID);
  Probe("Ip", 0, 0, {ipID});
  Probe("Tcp", 0, 0, {ipID, tcpID});
  Probe("None", 0, 0);
  CPluginManager manager(nullptr, &mPrefs);
  StCFObject folder(UFileLocator::PluginDirectory());
  ASSERT_EQ(manager.LoadPlugins(static_cast<CFURLRef>(folder.get())), 0);
  IPlugin* ip = &Named(manager, "Ip");
  IPlugin* tcp = &Named(manager, "Tcp");
  IPlugin* none = &Named(manager, "None");

  CPluginComparator comparator;
  // The comparator takes pointers to the stored items and their sizes, so the addresses of the
  // IPlugin* variables are passed.
  auto compare = [&](IPlugin* a, IPlugin* b) { return comparator.Compare(&a, &b, sizeof a, sizeof b); };
  struct Case {
    UInt16 target;
    IPlugin* first;
    IPlugin* second;
    int sign;  // of Compare(first, second)
  };
  const Case cases[] = {
      {httpID, tcp, ip, -1},  // TCP lies deeper on the way up from HTTP than IP
      {httpID, ip, none, -1},
      {httpID, none, none, 0},
      {ipID, tcp, ip, 0},  // both meet the target at IP itself
      {ipID, none, ip, 1},
  };
  for (const Case& c : cases) {
    comparator.SetTargetTierkey(c.target);
    const SInt32 answer = compare(c.first, c.second);
    // Reduces any answer to its sign, so -7 becomes -1 and 0 stays 0. The test checks only the
    // order, not the size of the answer.
    EXPECT_EQ((answer > 0) - (answer < 0), c.sign) << c.first->GetName() << " / " << c.second->GetName();
  }
  comparator.SetTargetTierkey(0);
  // With no target tierkey, plug-ins are ordered by their addresses.
  EXPECT_EQ(compare(ip, tcp) < 0, std::less<IPlugin*>()(ip, tcp)) << "no target: by address";
  EXPECT_TRUE(comparator.IsEqualTo(&ip, &ip, sizeof ip, sizeof ip));
  EXPECT_FALSE(comparator.IsEqualTo(&ip, &tcp, sizeof ip, sizeof tcp));
}

}  // namespace
