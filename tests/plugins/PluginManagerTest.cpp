// The plug-in manager: finding and loading the bundles of the plug-ins folder, leaving
// out broken ones, the stored settings, unloading, lookups, the Tierkey index, and what
// goes through the installed user interface (the plug-ins menu, the settings dialog).
#include "plugins/CPluginManager.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "foundation/StCFObject.h"
#include "foundation/UFileLocator.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LListener.h"
#include "plugins/CPlugin.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/plugins/PluginTestSupport.h"

namespace {

using namespace plugtest;
using QuibPlugin::PluginParamBlock;

// Builds a 256-byte length-prefixed name buffer with zero padding, as the manager's name lookups
// take. For example, "Gamma" gives 5 followed by G a m m a.
std::vector<UInt8> Pascal(const std::string& text) {
  std::vector<UInt8> pascal(256, 0);
  pascal[0] = UInt8(text.size());
  std::memcpy(pascal.data() + 1, text.data(), text.size());
  return pascal;
}

// Managers built in one test share mPrefs, so settings saved by one are read by the next.
class PluginManagerTest : public BundleTree {
 protected:
  std::vector<std::string> Names(const CPluginManager& manager) {
    std::vector<std::string> names;
    for (const IPluginPtr& plugin : manager.GetPluginVector()) {
      names.push_back(plugin->GetName());
    }
    return names;
  }

  FakePrefs mPrefs;
};

// Counts the manager's announcements of new settings.
struct SettingsAnnounced : LListener {
  explicit SettingsAnnounced(CPluginManager& manager) { manager.AddListener(this); }
  void ListenToMessage(MessageT message, void*) override {
    if (message == CPluginManager::msg_PluginSettingsChanged) ++count;
  }
  int count = 0;
};

TEST_F(PluginManagerTest, NeedsAPreferencesStore) {
  // A missing preferences store throws before any manager becomes current.
  EXPECT_THROW(CPluginManager(nullptr, nullptr), LException);
  EXPECT_EQ(CPluginManager::GetCurManager(), nullptr);
  {
    CPluginManager first(nullptr, &mPrefs);
    {
      CPluginManager second(nullptr, &mPrefs);
      // The most recently built manager is the current one.
      EXPECT_EQ(CPluginManager::GetPluginManager(), &second);
    }
    // Destroying the inner manager leaves no current manager, even though the outer one is still
    // alive.
    EXPECT_EQ(CPluginManager::GetPluginManager(), nullptr);
  }
}

TEST_F(PluginManagerTest, FindsOnlyPluginBundlesInNameOrder) {
  Plugin("Gamma");
  Plugin("Alpha");
  // These three differ from a real plug-in in creator code, type code and extension respectively,
  // so only Alpha and Gamma are found.
  AddProbe(PluginsFolder(), "Stranger", 'SVxm', 'ABCD');
  AddProbe(PluginsFolder(), "Application", 'APPL', 'zkSV');
  AddProbe(PluginsFolder(), "Unbundled", 'SVxm', 'zkSV', true, ".bundle");
  StCFObject folder(UFileLocator::PluginDirectory());
  StCFObject found(CPluginManager::FindPlugins(static_cast<CFURLRef>(folder.get())));
  ASSERT_NE(found.get(), nullptr);
  CFArrayRef bundles = static_cast<CFArrayRef>(found.get());
  ASSERT_EQ(CFArrayGetCount(bundles), 2);

  // IDs are given by position in the found list.
  CPluginManager::PluginVector plugins = CPluginManager::PluginFactory(bundles);
  ASSERT_EQ(plugins.size(), 2u);
  EXPECT_EQ(plugins[0]->GetID(), 0);
  EXPECT_EQ(plugins[1]->GetID(), 1);
  CPluginManager::Load(plugins);
  // Names come from loading, and the list is in name order although Gamma was added first.
  EXPECT_EQ(plugins[0]->GetName(), "Alpha");
  EXPECT_EQ(plugins[1]->GetName(), "Gamma");

  const std::string missing = mRoot + "/nowhere";
  StCFObject nowhere(CFURLCreateFromFileSystemRepresentation(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(missing.c_str()), CFIndex(missing.size()),
      true));
  // A folder that does not exist throws.
  EXPECT_THROW(CPluginManager::FindPlugins(static_cast<CFURLRef>(nowhere.get())), LException);
}

TEST_F(PluginManagerTest, LoadsThePluginsFolderAndSendsTheLifeCycleInOrder) {
  ProbeState* alpha = Plugin("Alpha");
  ProbeState* gamma = Plugin("Gamma");
  {
    CPluginManager manager(nullptr, &mPrefs);
    LoadFromBundle(manager);
    EXPECT_EQ(Names(manager), (std::vector<std::string>{"Alpha", "Gamma"}));
    // Load sends 0 and then 2 to each plug-in. Unload later adds 3 and then 1.
    EXPECT_EQ(alpha->Numbers(), (std::vector<int16_t>{0, 2}));
    EXPECT_EQ(gamma->Numbers(), (std::vector<int16_t>{0, 2}));
    EXPECT_TRUE(Alerts().empty());

    manager.UnloadPlugins();
    EXPECT_EQ(alpha->Numbers(), (std::vector<int16_t>{0, 2, 3, 1}));
    EXPECT_EQ(gamma->Numbers(), (std::vector<int16_t>{0, 2, 3, 1}));
    EXPECT_TRUE(manager.GetPluginVector().empty());
    EXPECT_EQ(manager.IDToPlugin(0), nullptr);
  }
  // The manager's destructor sends nothing.
  EXPECT_EQ(alpha->messages.size(), 4u);
}

TEST_F(PluginManagerTest, EmptyFolderLoadsNothing) {
  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);
  EXPECT_TRUE(manager.GetPluginVector().empty());
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(PluginManagerTest, BrokenPluginsAreLeftOutWithAnAlertAndTheRestLoad) {
  ProbeState* alpha = Plugin("Alpha");
  ProbeState* broken = AddProbe("Broken");
  // Failing message 0 with error 5 keeps the plug-in out and puts that code in the alert.
  broken->hook = [](int16_t message, PluginParamBlock*) -> int16_t { return message == 0 ? 5 : 0; };
  // The false flag gives a bundle without code.
  AddProbe(PluginsFolder(), "Codeless", 'SVxm', 'zkSV', false);
  ProbeState* gamma = Plugin("Gamma");

  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);
  EXPECT_EQ(Names(manager), (std::vector<std::string>{"Alpha", "Gamma"}));
  // IDs stay list positions.
  EXPECT_EQ(manager.IDToPlugin(1)->GetName(), "Gamma");
  EXPECT_EQ(manager.IDToPlugin(1)->GetID(), 1);
  const std::vector<std::string> alerts = Alerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_NE(alerts[0].find("Broken.svp"), std::string::npos) << alerts[0];
  EXPECT_NE(alerts[0].find("error 5"), std::string::npos) << alerts[0];
  EXPECT_NE(alerts[1].find("Codeless.svp"), std::string::npos) << alerts[1];
  EXPECT_EQ(gamma->Numbers(), (std::vector<int16_t>{0, 2}));
  EXPECT_EQ(alpha->Numbers(), (std::vector<int16_t>{0, 2}));

  manager.UnloadPlugins();
  // A plug-in left out at load gets no unload messages.
  EXPECT_EQ(broken->Numbers(), (std::vector<int16_t>{0}));
}

TEST_F(PluginManagerTest, SettingsAreStoredAndRestoredByName) {
  Plugin("Alpha", 0, 0x03);
  Plugin("Gamma", 0, 0x01);
  {
    CPluginManager manager(nullptr, &mPrefs);
    LoadFromBundle(manager);
    IPlugin* alpha = manager.IDToPlugin(0);
    alpha->SetEnabled(false);
    alpha->SetEnabledActions(0x02);
    alpha->SetMaxSeverity(1);
    manager.UnloadPlugins();
  }
  const std::vector<UInt8>& stored = mPrefs.blocks[{'PrmP', 128}];
  // There are two 36-byte records. Each has a 32-byte name field (length plus up to 31
  // characters), the enabled actions as a big-endian 16-bit value at bytes 32–33, the enabled flag
  // at 34, and the maximum severity at 35.
  ASSERT_EQ(stored.size(), 72u);
  const UInt8 alphaRecord[8] = {5, 'A', 'l', 'p', 'h', 'a', 0, 0};
  EXPECT_EQ(std::memcmp(stored.data(), alphaRecord, sizeof alphaRecord), 0);
  EXPECT_EQ(stored[32], 0x00);
  EXPECT_EQ(stored[33], 0x02);
  EXPECT_EQ(stored[34], 0);
  EXPECT_EQ(stored[35], 1);
  EXPECT_EQ(stored[36], 5);  // Gamma's record
  EXPECT_EQ(stored[36 + 33], 0x01);
  EXPECT_EQ(stored[36 + 34], 1);
  // Gamma keeps the default severity of 3.
  EXPECT_EQ(stored[36 + 35], 3);

  // A new plug-in between them keeps its load-time values; the others get theirs back.
  Plugin("Beta", 0, 0x03);
  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);
  ASSERT_EQ(Names(manager), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  EXPECT_FALSE(manager.IDToPlugin(0)->GetEnabled());
  EXPECT_EQ(manager.IDToPlugin(0)->GetEnabledActions(), 0x02);
  EXPECT_EQ(manager.IDToPlugin(0)->GetMaxSeverity(), 1);
  EXPECT_TRUE(manager.IDToPlugin(1)->GetEnabled());
  EXPECT_EQ(manager.IDToPlugin(1)->GetEnabledActions(), 0x03);
  EXPECT_EQ(manager.IDToPlugin(1)->GetMaxSeverity(), 3);
}

TEST_F(PluginManagerTest, LongNamesStayInsideTheirRecords) {
  ProbeState* probe = AddProbe("Long");
  auto answer = std::make_shared<LoadAnswer>();
  answer->name.assign(40, 'L');
  answer->supported = 0x03;
  answer->defaults = 0x03;
  Describe(probe, answer);
  {
    CPluginManager manager(nullptr, &mPrefs);
    LoadFromBundle(manager);
    manager.IDToPlugin(0)->SetMaxSeverity(2);
    manager.UnloadPlugins();
  }
  const std::vector<UInt8>& stored = mPrefs.blocks[{'PrmP', 128}];
  // A 40-character name is stored as its first 31 characters, so the length byte is 31.
  ASSERT_EQ(stored.size(), 36u);
  EXPECT_EQ(stored[0], 31);
  EXPECT_EQ(stored[32], 0x00);  // the actions are not overwritten by the name
  EXPECT_EQ(stored[33], 0x03);
  EXPECT_EQ(stored[35], 2);

  // The cut name still finds its plug-in.
  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);
  EXPECT_EQ(manager.IDToPlugin(0)->GetMaxSeverity(), 2);
}

TEST_F(PluginManagerTest, DamagedSettingsLoseNothingElse) {
  Plugin("Alpha");
  Plugin("Gamma");
  // There are 36 × 3 + 7 = 115 bytes. The trailing 7 bytes are too short for a record and are
  // ignored.
  std::vector<UInt8> block(36 * 3 + 7, 0);  // three records and a cut-off fourth
  // A length of 200 cannot fit the 31-character field, so this record matches no plug-in.
  block[0] = 200;                           // a name longer than its field
  std::memset(&block[1], 'A', 31);
  block[36] = 5;
  std::memcpy(&block[37], "Alpha", 5);
  block[36 + 33] = 0x02;
  block[36 + 34] = 1;
  block[36 + 35] = 9;  // no such severity
  block[72] = 5;
  std::memcpy(&block[73], "Gamma", 5);
  block[72 + 34] = 0;
  block[72 + 35] = 2;
  mPrefs.blocks[{'PrmP', 128}] = block;

  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);
  IPlugin* alpha = manager.IDToPlugin(0);
  IPlugin* gamma = manager.IDToPlugin(1);
  EXPECT_EQ(alpha->GetEnabledActions(), 0x02);
  // The out-of-range severity 9 is dropped, so Alpha keeps 3 while its actions (0x02) are still
  // taken.
  EXPECT_EQ(alpha->GetMaxSeverity(), 3);
  EXPECT_FALSE(gamma->GetEnabled());
  EXPECT_EQ(gamma->GetMaxSeverity(), 2);
}

TEST_F(PluginManagerTest, UnreadableSettingsLeaveTheLoadTimeValues) {
  Plugin("Alpha", 0, 0x01);
  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);  // no 'PrmP' block at all
  EXPECT_TRUE(manager.IDToPlugin(0)->GetEnabled());
  EXPECT_EQ(manager.IDToPlugin(0)->GetEnabledActions(), 0x01);
  EXPECT_EQ(manager.IDToPlugin(0)->GetMaxSeverity(), 3);
}

TEST_F(PluginManagerTest, LookupsByIDAndName) {
  Plugin("Alpha", 0x24);
  Plugin("Gamma", 0x20);
  Plugin("Omega", 0x04);
  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);

  EXPECT_EQ(manager.NameToPlugin(Pascal("Gamma").data()), manager.IDToPlugin(1));
  // Name lookups match case exactly.
  EXPECT_EQ(manager.FindPluginByName(Pascal("gamma").data()), nullptr);
  UInt16 id = 99;
  // This static lookup goes through the current manager.
  EXPECT_TRUE(CPluginManager::GetPluginIndex("Omega", id));
  EXPECT_EQ(id, 2);
  EXPECT_FALSE(CPluginManager::GetPluginIndex("Delta", id));
  EXPECT_EQ(CPluginManager::GetPlugin(2), manager.IDToPlugin(2));
  EXPECT_EQ(CPluginManager::GetPlugin(3), nullptr);
  EXPECT_EQ(CPluginManager::GetPlugin(IPlugin::kIDNone), nullptr);
  EXPECT_EQ(CPluginManager::GetPlugin(IPlugin::kIDInvalid), nullptr);

  // A mask of 0 counts every enabled plug-in. A plug-in counts only if it has every bit in the
  // mask, so 0x24 leaves only Alpha.
  EXPECT_EQ(CPluginManager::CountPluginsWithAttributes(0), 3u);
  EXPECT_EQ(CPluginManager::CountPluginsWithAttributes(0x20), 2u);
  EXPECT_EQ(CPluginManager::CountPluginsWithAttributes(0x24), 1u);
  manager.IDToPlugin(1)->SetEnabled(false);
  EXPECT_EQ(CPluginManager::CountPluginsWithAttributes(0x20), 1u);
}

TEST_F(PluginManagerTest, PluginsWithAttributesAreTheEnabledOnesWithEveryBit) {
  Plugin("Alpha", 0x24);
  Plugin("Gamma", 0x20);
  Plugin("Omega", 0x04);
  Plugin("Sigma", 0x20);
  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);
  // Sigma is disabled, so it is missing from every list below.
  manager.IDToPlugin(3)->SetEnabled(false);

  const struct {
    UInt16 bits;
    std::vector<std::string> names;
  } cases[] = {
      {0x00, {"Alpha", "Gamma", "Omega"}},
      {0x20, {"Alpha", "Gamma"}},
      {0x24, {"Alpha"}},
      {0x01, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    for (const IPluginPtr& plugin : manager.PluginsWithAttributes(c.bits)) names.push_back(plugin->GetName());
    EXPECT_EQ(names, c.names) << "bits " << c.bits;
  }
}

TEST_F(PluginManagerTest, IndexPutsDeeperProtocolsFirst) {
  ASSERT_TRUE(UseTables());
  std::vector<UInt8> http = frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(1234, 80)));
  const UInt16 httpID = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native,
                                                        http.data(), UInt16(http.size()));
  const UInt16 tcpID = UTierkeyUtils::GetParentID(httpID);
  const UInt16 ipID = UTierkeyUtils::GetParentID(tcpID);
  ASSERT_LT(UTierkeyUtils::GetDepth(ipID), UTierkeyUtils::GetDepth(httpID));

  Plugin("Alpha", 0x02, 0x01, {ipID});
  Plugin("Beta");
  Plugin("Gamma", 0x02, 0x01, {httpID, tcpID});
  Plugin("Omega");
  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);

  const std::vector<UInt16>& tierkeys = manager.GetIndexTierkeys();
  const std::vector<UInt16>& owners = manager.GetIndexPluginIDs();
  // The index is ordered deepest Tierkey first. Gamma (ID 2) owns the HTTP and TCP keys, and Alpha
  // (ID 0) owns the IP key.
  ASSERT_EQ(tierkeys, (std::vector<UInt16>{httpID, tcpID, ipID}));
  EXPECT_EQ(owners, (std::vector<UInt16>{2, 2, 0}));
  EXPECT_EQ(manager.GetPluginsWithoutTierkeys(), (std::vector<UInt16>{1, 3}));
}

TEST_F(PluginManagerTest, LoadedPluginsGoToTheInstalledMenu) {
  Plugin("Alpha");
  AddProbe(PluginsFolder(), "Codeless", 'SVxm', 'zkSV', false);
  Plugin("Gamma");
  RecordingPluginUI ui;
  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);
  // The installed UI gets one menu, holding only the plug-ins that loaded.
  EXPECT_EQ(ui.menus, (std::vector<std::vector<std::string>>{{"Alpha", "Gamma"}}));
}

TEST_F(PluginManagerTest, HeadlessTheLoadAndTheSettingsNeedNoWindows) {
  Plugin("Alpha");
  RecordingPluginUI gone;
  // The recording UI is built, then uninstalled, so nothing that follows may reach it.
  IPluginManagerUI::SetCurrent(nullptr);
  CPluginManager manager(nullptr, &mPrefs);
  LoadFromBundle(manager);
  SettingsAnnounced heard(manager);
  manager.DoSettings();
  EXPECT_EQ(Names(manager), (std::vector<std::string>{"Alpha"}));
  EXPECT_TRUE(gone.menus.empty());
  EXPECT_TRUE(gone.settingsManagers.empty());
  // With no UI installed, DoSettings shows no dialog and announces nothing.
  EXPECT_EQ(heard.count, 0);
}

TEST_F(PluginManagerTest, OnlyConfirmedSettingsAreAnnounced) {
  CPluginManager manager(nullptr, &mPrefs);
  SettingsAnnounced heard(manager);
  RecordingPluginUI ui;
  for (bool confirmed : {false, true}) {
    ui.settingsAnswer = confirmed;
    heard.count = 0;
    manager.DoSettings();
    // The dialog runs each time, but only a confirmed one sends the settings-changed message.
    EXPECT_EQ(heard.count, confirmed ? 1 : 0) << "confirmed " << confirmed;
  }
  EXPECT_EQ(ui.settingsManagers, (std::vector<CPluginManager*>{&manager, &manager}));
}

}  // namespace
