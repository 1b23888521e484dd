// The setup hub over a scratch preferences folder: the services it makes, the defaults it
// stores, the preferences it reads at start-up and writes at shutdown, damaged blocks,
// and the global commands.
#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include "app/AppSupport.h"
#include "app/CPrefsFile.h"
#include "app/CQuibPrefsFile.h"
#include "app/CQuibSetup.h"
#include "app/CSkelvarApp.h"
#include "app/HubWindows.h"
#include "app/RegisterClasses.h"
#include "app/UPrefsFile.h"
#include "capture/CFileNetworkInterfaceInfo.h"
#include "capture/CNoneInterfaceInfo.h"
#include "capture/UInterfaceFactory.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/CPacketBuffer.h"
#include "packets/handlers/CCapturePacketHandler.h"
#include "packets/sink/PacketHandler.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/LWindow.h"
#include "capture/CInterface.h"
#include "capture/ICapturePrefsStore.h"
#include "filters/CFilterManager.h"
#include "filters/IFilterPrefsStore.h"
#include "notify/CFileMessageLog.h"
#include "notify/CMessageLog.h"
#include "plugins/IPluginPrefsStore.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LFile.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "stats/CStatContext.h"
#include "stats/CStatisticsHandler.h"
#include "foundation/StCFObject.h"
#include "foundation/StringUtils.h"
#include "foundation/UFileLocator.h"
#include "platform/powerplant/UDebugging.h"
#include "ui/UAlertUtils.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UWindowState.h"
#include "tests/app/ScratchHome.h"
#include "tests/support/ApplicationLeftovers.h"
#include "tests/support/InstalledUIs.h"
#include "tests/support/KillAtSystemCall.h"

namespace {

namespace fs = std::filesystem;

using PStr = appsupport::PString;

struct TestStore : CPrefsFile {
  TestStore() { InitPrefsFile(PStr("Hub.prefs"), 'zkSV', 'pref'); }
  // Blocks of this type fail to read as a damaged file would.
  ResType failingType = 0;
  OSErr ReadPreferences(unsigned long type, short id, Handle* out) override {
    if (failingType != 0 && type == failingType) Throw_(-39);
    return CPrefsFile::ReadPreferences(type, id, out);
  }
};

std::vector<UInt8> U32(UInt32 v) { return {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)}; }

class QuibSetupTest : public ::testing::Test {
 protected:
  void SetUp() override { home = std::make_unique<StScratchHome>("hub"); }
  void TearDown() override {
    hub.reset();
    prefs.reset();
    home.reset();
  }

  void OpenStore() { prefs = std::make_unique<TestStore>(); }
  void MakeHub() { hub = std::make_unique<CQuibSetup>(nullptr, prefs.get(), nullptr); }
  // Closes hub and store (the store writes its key table) and opens the store again.
  void Relaunch() {
    hub.reset();
    prefs.reset();
    OpenStore();
  }
  void PutBlock(ResType type, SInt16 id, const std::vector<UInt8>& bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    prefs->WritePreferences(type, id, h);
    DisposeHandle(h);
  }
  std::vector<UInt8> GetBlock(ResType type, SInt16 id) {
    Handle h = nullptr;
    try {
      prefs->ReadPreferences(type, id, &h);
    } catch (...) {
      return {};
    }
    std::vector<UInt8> bytes(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
    DisposeHandle(h);
    return bytes;
  }

  StInstalledUIs installed;
  std::unique_ptr<StScratchHome> home;
  std::unique_ptr<TestStore> prefs;
  std::unique_ptr<CQuibSetup> hub;
};

TEST_F(QuibSetupTest, FirstLaunchMakesServicesStoresDefaultsAndStartsGlobalStatistics) {
  OpenStore();
  MakeHub();
  EXPECT_NE(hub->GetNameTable(), nullptr);
  EXPECT_NE(hub->GetFilterManager(), nullptr);
  EXPECT_EQ(CFilterManager::GetCurManager(), hub->GetFilterManager());
  EXPECT_NE(hub->GetPluginManager(), nullptr);
  EXPECT_NE(hub->GetStatContext(), nullptr);
  EXPECT_NE(hub->GetNotificationSetup(), nullptr);
  EXPECT_NE(hub->GetHtmlOutputManager(), nullptr);
  EXPECT_EQ(hub->GetMessageLog(), nullptr);  // made by StartUp
  EXPECT_EQ(hub->GetInterface(), nullptr);
  EXPECT_EQ(hub->GetPluginClient(), static_cast<CPluginClient*>(hub.get()));
  EXPECT_TRUE(hub->GetMissingServices().empty());
  // The engines reach the store through their own interfaces.
  EXPECT_NE(IFilterPrefsStore::GetPrefsFile(), nullptr);
  EXPECT_NE(IPluginPrefsStore::GetPrefsFile(), nullptr);
  EXPECT_NE(ICapturePrefsStore::GetPrefsFile(), nullptr);

  bool collect = false;
  ASSERT_TRUE(prefs->GetValueByKey("Collect Global Stats", collect));
  EXPECT_TRUE(collect);
  EXPECT_TRUE(hub->GetStatsHandler()->IsCapturing());
  bool ask = false;
  ASSERT_TRUE(prefs->GetValueByKey("ask buffer options on new", ask));
  EXPECT_TRUE(ask);
  unsigned long size = 0;
  const void* data = nullptr;
  ASSERT_TRUE(prefs->GetValueByKey("default buffer size", size, data));
  ASSERT_EQ(size, 4u);
  EXPECT_EQ(std::vector<UInt8>(static_cast<const UInt8*>(data), static_cast<const UInt8*>(data) + 4),
            U32(2097152));

  // The logs folder is fixed once per process (an earlier test may have removed it).
  fs::create_directories(UFileLocator::LogDirectoryPath());
  fs::remove(UFileLocator::LogFilePath("log-window"));
  hub->StartUp();
  // Without a remembered log file the log is "log-window" in the logs folder, unasked.
  ASSERT_NE(dynamic_cast<CFileMessageLog*>(hub->GetMessageLog()), nullptr);
  EXPECT_TRUE(fs::exists(UFileLocator::LogFilePath("log-window")));
  hub->LogMessage("short", "long", 1);
  EXPECT_EQ(hub->GetMessageLog()->GetMessageCount(), 1);

  // Gone with the hub: nothing left installed that would point at freed objects.
  hub.reset();
  EXPECT_EQ(CFilterManager::GetCurManager(), nullptr);
  EXPECT_EQ(IFilterPrefsStore::GetPrefsFile(), nullptr);
  EXPECT_EQ(IPluginPrefsStore::GetPrefsFile(), nullptr);
}

TEST_F(QuibSetupTest, StoredStopKeepsGlobalStatisticsStoppedAndMonitorCommandRecordsRequests) {
  OpenStore();
  prefs->SetValueByKey("Collect Global Stats", false);
  MakeHub();
  EXPECT_FALSE(hub->GetStatsHandler()->IsCapturing());
  bool collect = true;
  ASSERT_TRUE(prefs->GetValueByKey("Collect Global Stats", collect));
  EXPECT_FALSE(collect);

  Boolean enabled = false, usesMark = false;
  UInt16 mark = 99;
  Str255 name = {0};
  hub->FindCommandStatus(CQuibSetup::cmd_StartStopMonitor, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(usesMark);
  EXPECT_EQ(mark, 0);

  EXPECT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_StartStopMonitor, nullptr));
  EXPECT_TRUE(hub->GetStatsHandler()->IsCapturing());
  ASSERT_TRUE(prefs->GetValueByKey("Collect Global Stats", collect));
  EXPECT_TRUE(collect);
  hub->FindCommandStatus(CQuibSetup::cmd_StartStopMonitor, enabled, usesMark, mark, name);
  EXPECT_EQ(mark, 18);

  // Reset keeps a running monitor running.
  EXPECT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_ResetMonitor, nullptr));
  EXPECT_TRUE(hub->GetStatsHandler()->IsCapturing());

  EXPECT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_StartStopMonitor, nullptr));
  EXPECT_FALSE(hub->GetStatsHandler()->IsCapturing());
  ASSERT_TRUE(prefs->GetValueByKey("Collect Global Stats", collect));
  EXPECT_FALSE(collect);
}

TEST_F(QuibSetupTest, LinkSpeedIsReadAtStartUpAndWrittenAtShutdown) {
  struct Case {
    std::vector<UInt8> block;
    UInt32 expected;
  };
  const Case cases[] = {
      {U32(12500000), 12500000},
      {U32(13107200), 12500000},                                       // binary 100 Mbit/s of old
      {U32(1310720), 1250000},
      {U32(2000000), 2000000},
      {{}, CQuibSetup::kDefaultBytesPerSecond},                        // too short
      {U32(0), CQuibSetup::kDefaultBytesPerSecond},                    // never divided by
      {{0x00, 0x15, 0x00, 0x00, 0xFF}, 0x00150000},                    // first four bytes
  };
  for (const Case& c : cases) {
    OpenStore();
    PutBlock('ui32', 128, c.block);
    MakeHub();
    hub->GetStatContext()->SetMaxBytesPerSecond(1);
    hub->StartUp();
    EXPECT_EQ(hub->GetStatContext()->GetMaxBytesPerSecond(), c.expected);
    hub->GetStatContext()->SetMaxBytesPerSecond(262144);
    Relaunch();
    EXPECT_EQ(GetBlock('ui32', 128), U32(262144));
    prefs.reset();
  }
}

TEST_F(QuibSetupTest, DamagedBlocksDoNotStopTheHub) {
  OpenStore();
  const std::vector<UInt8> junk = {0xFF, 0x00, 0x13, 0x37, 0xDE, 0xAD};
  for (const auto& [type, id] : std::vector<std::pair<ResType, SInt16>>{
           {'Name', 128}, {'Name', 129}, {'Fltr', 128}, {'Act ', 128}, {'HPrf', 128}, {'ui32', 128},
           {'SCmd', 128}, {'Rcnt', 128}, {'Snap', 1}, {'alis', 128}, {'PRIF', 1024}}) {
    PutBlock(type, id, junk);
  }
  prefs->SetValueByKey("restore interface", 1L);
  prefs->SetValueByKey("restore windows", 1L);
  prefs->SetValueByKey("recent files", 6, junk.data());
  StAlertScript alerts;
  MakeHub();
  hub->StartUp();
  EXPECT_NE(hub->GetNameTable(), nullptr);
  EXPECT_NE(hub->GetMessageLog(), nullptr);
  EXPECT_EQ(hub->GetInterface(), nullptr);
  // Only the adapter that could not be restored is told about, once.
  EXPECT_LE(alerts.Shown().size(), 2u);
  hub.reset();
}

// "No adapter" chosen in the chooser comes back at the next start without a word; a
// stored adapter that cannot be made falls back to none with one plain alert.
TEST_F(QuibSetupTest, NoAdapterIsRestoredAndAnUnrestorableOneFallsBackToNone) {
  UInterfaceFactory::RegisterClasses();
  OpenStore();
  prefs->SetValueByKey("restore interface", 1L);
  UPrefsFile::SetShowSelectInterfaceOnLaunch(false);
  MakeHub();
  hub->StartUp();
  NetworkInterfaceInfoPtr none = std::make_shared<CNoneInterfaceInfo>();
  EXPECT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_SelectEthernet2, &none));
  Relaunch();  // the hub stores its choice as it goes
  {
    StAlertScript alerts;
    MakeHub();
    hub->StartUp();
    EXPECT_TRUE(alerts.Shown().empty()) << alerts.Shown()[0].message;
    ASSERT_NE(hub->GetInterfaceInfo(), nullptr);
    EXPECT_TRUE(hub->GetInterfaceInfo()->equals(CNoneInterfaceInfo()));
    EXPECT_EQ(hub->GetInterface(), nullptr);
  }
  Relaunch();
  // A description of a kind this program does not know, and a file that is gone.
  const std::vector<std::vector<UInt8>> stored = {
      {'o', 'b', 'j', 'd', 0, 0, 0, 4, 'i', 'f', 'Z', 'Z', 'e', 'n', 'd', '.'},
      {'o', 'b', 'j', 'd', 0, 0, 0, 21, 'i', 'f', 'F', 'L', 0, 15, '/', 'n', 'o', '/', 's', 'u',
       'c', 'h', '/', 'f', 'i', 'l', 'e', '.', 'x', 'e', 'n', 'd', '.'},
  };
  for (const auto& bytes : stored) {
    PutBlock('PRIF', 1024, bytes);
    StAlertScript alerts;
    MakeHub();
    hub->StartUp();
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_NE(alerts.Shown()[0].message.find("no adapter is in use"), std::string::npos)
        << alerts.Shown()[0].message;
    EXPECT_EQ(alerts.Shown()[0].message.find("Null Pointer"), std::string::npos);
    ASSERT_NE(hub->GetInterfaceInfo(), nullptr);
    EXPECT_TRUE(hub->GetInterfaceInfo()->equals(CNoneInterfaceInfo()));
    EXPECT_EQ(hub->GetInterface(), nullptr);
    Relaunch();
  }
}

// A packet file the replay refuses, chosen as the adapter: its own alert alone, and at
// the next start the plain fallback; never the text of the exception under it.
TEST_F(QuibSetupTest, ARefusedReplayFileIsToldOnceInPlainWords) {
  UInterfaceFactory::RegisterClasses();
  OpenStore();
  prefs->SetValueByKey("restore interface", 1L);
  UPrefsFile::SetShowSelectInterfaceOnLaunch(false);
  MakeHub();
  hub->StartUp();
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("skelvar-refused-" + std::to_string(getpid()) + ".pkt");
  {
    const char otherVersion[] = {6, 0, 0, 0, 0, 6};
    std::ofstream(path, std::ios::binary).write(otherVersion, sizeof otherVersion);
  }
  FSRef ref{};
  std::strncpy(ref.path, path.c_str(), sizeof ref.path - 1);
  NetworkInterfaceInfoPtr file = std::make_shared<CFileNetworkInterfaceInfo>(ref);
  {
    StAlertScript alerts;
    hub->ObeyCommand(CQuibSetup::cmd_SelectEthernet2, &file);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].message.find("Throw"), std::string::npos) << alerts.Shown()[0].message;
    EXPECT_EQ(hub->GetInterface(), nullptr);
  }
  Relaunch();
  {
    StAlertScript alerts;
    MakeHub();
    hub->StartUp();
    EXPECT_EQ(hub->GetInterface(), nullptr);
    for (const auto& alert : alerts.Shown()) {
      EXPECT_EQ(alert.message.find("Throw"), std::string::npos) << alert.message;
    }
  }
  std::filesystem::remove(path);
}

TEST_F(QuibSetupTest, UnreadableBlocksCostOnlyTheirPieceAndAreToldOnce) {
  for (ResType type : {ResType('Name'), ResType('Fltr'), ResType('Act '), ResType('HPrf'), ResType('NOpt')}) {
    OpenStore();
    prefs->failingType = type;
    StAlertScript alerts;
    ASSERT_NO_THROW(MakeHub()) << char4(type);
    EXPECT_NE(hub->GetNameTable(), nullptr);
    EXPECT_NE(hub->GetStatContext(), nullptr);
    EXPECT_EQ(alerts.Shown().size(), hub->GetMissingServices().empty() ? 0u : 1u) << char4(type);
    hub->StartUp();
    hub.reset();
    prefs.reset();
  }
}

TEST_F(QuibSetupTest, UnusablePluginFolderIsLeftOutAndToldOnce) {
  OpenStore();
  const fs::path notAFolder = home->Root() / "plugins-file";
  { std::FILE* f = std::fopen(notAFolder.c_str(), "w"); std::fputs("x", f); std::fclose(f); }
  const std::string path = notAFolder.string();
  StCFObject url(CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                         CFIndex(path.size()), true));
  StAlertScript alerts;
  ASSERT_NO_THROW(hub = std::make_unique<CQuibSetup>(nullptr, prefs.get(), static_cast<CFURLRef>(url.get())));
  // Without the plug-ins the hub is whole; the user hears of it once.
  EXPECT_EQ(hub->GetMissingServices(), std::vector<std::string>{"the plug-ins"});
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].message.find("plug-ins"), std::string::npos);
  EXPECT_NE(hub->GetPluginManager(), nullptr);
  EXPECT_TRUE(hub->GetStatsHandler()->IsCapturing());
}

TEST_F(QuibSetupTest, RecentAddressesKeepTheirOrderAcrossLaunchesAndStopAtTheBlockEnd) {
  OpenStore();
  const std::string block = std::string("10.0.0.1") + '\0' + "host" + '\0' + "cut-off";
  PutBlock('Rcnt', 128, std::vector<UInt8>(block.begin(), block.end()));
  MakeHub();
  CRecentItemsList* list = CQuibSetup::GetRecentAddresses();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(CQuibSetup::GetRecentAddresses(), list);
  ASSERT_EQ(list->GetCount(), 2);
  char item[256] = {0};
  ASSERT_TRUE(list->Get(0, item, 255));
  EXPECT_STREQ(item, "10.0.0.1");
  ASSERT_TRUE(list->Get(1, item, 255));
  EXPECT_STREQ(item, "host");
  Relaunch();
  const std::vector<UInt8> saved = GetBlock('Rcnt', 128);
  const std::string expected = std::string("10.0.0.1") + '\0' + "host" + '\0' + '\0';
  EXPECT_EQ(std::string(saved.begin(), saved.end()), expected);
}

TEST_F(QuibSetupTest, WindowListWithoutLayoutsRestoresNothingAndCommandsStayDisabled) {
  // Without makers, as before any window class registers its own.
  const SHubWindowMakers saved = HubWindows::Makers();
  HubWindows::Makers() = SHubWindowMakers{};
  struct Restore {
    SHubWindowMakers makers;
    ~Restore() { HubWindows::Makers() = makers; }
  } restore{saved};
  OpenStore();
  prefs->SetValueByKey("restore windows", 1L);
  MakeHub();
  hub->StartUp();
  Boolean enabled = true, usesMark = false;
  UInt16 mark = 0;
  Str255 name = {0};
  for (CommandT command : {CommandT(CQuibSetup::cmd_NodeStatistics), CommandT(CQuibSetup::cmd_New),
                           CommandT(CQuibSetup::cmd_TransmitOne), CommandT(CQuibSetup::cmd_InhibitFCS)}) {
    enabled = true;
    hub->FindCommandStatus(command, enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled) << command;
  }
  EXPECT_FALSE(hub->ObeyCommand(CQuibSetup::cmd_NodeStatistics, nullptr));
  Relaunch();
  // No hub window was open: an empty list.
  EXPECT_TRUE(GetBlock('SCmd', 128).empty());
}

}  // namespace

namespace {

// An adapter that sends nothing and tells when it is gone.
class FakeAdapter : public CInterface {
 public:
  explicit FakeAdapter(bool& gone) : mGone(gone) {}
  ~FakeAdapter() override { mGone = true; }

 protected:
  void InternalSendPacket(UInt8*, UInt16, UInt8) override {}

 private:
  bool& mGone;
};

TEST_F(QuibSetupTest, AdapterGetsTheGlobalHandlersAndIsDeletedWhenReplaced) {
  OpenStore();
  MakeHub();
  bool firstGone = false;
  auto* first = new FakeAdapter(firstGone);
  hub->SetInterface(first);
  EXPECT_EQ(hub->GetInterface(), first);
  EXPECT_EQ(first->GetHandlerCount(), 2u);  // global statistics and the passive resolver
  EXPECT_EQ(first->GetState(), CInterface::kStateCollecting);

  Boolean enabled = true, usesMark = false;
  UInt16 mark = 7;
  Str255 name = {0};
  // No send packet: nothing to send or edit; the FCS switch is there.
  for (CommandT command : {CommandT(CQuibSetup::cmd_TransmitOne), CommandT(CQuibSetup::cmd_InitiateSend),
                           CommandT(CQuibSetup::cmd_EditSendPacket)}) {
    enabled = true;
    hub->FindCommandStatus(command, enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled) << command;
  }
  const bool fcsBefore = first->CheckSendFlag(1);
  hub->FindCommandStatus(CQuibSetup::cmd_InhibitFCS, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(mark, fcsBefore ? 18 : 0);
  EXPECT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_InhibitFCS, nullptr));
  EXPECT_NE(first->CheckSendFlag(1), fcsBefore);
  EXPECT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_InhibitFCS, nullptr));
  EXPECT_EQ(first->CheckSendFlag(1), fcsBefore);

  bool secondGone = false;
  auto* second = new FakeAdapter(secondGone);
  hub->SetInterface(second);
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(second->GetHandlerCount(), 2u);
  hub->SetInterface(nullptr);
  EXPECT_TRUE(secondGone);
  EXPECT_EQ(hub->GetInterface(), nullptr);
  EXPECT_THROW(hub->ObeyCommand(CQuibSetup::cmd_TransmitOne, nullptr), LException);
}

TEST_F(QuibSetupTest, PluginClientCallsForwardOnlyToServicesThatExist) {
  OpenStore();
  MakeHub();
  // Before StartUp there is no message log: logging is dropped, not a crash.
  hub->LogMessage("dropped", "", 0);
  UInt32 type = 0;
  UInt8 flags = 0x5A;
  alignas(8) UInt8 value[64] = {0};
  EXPECT_FALSE(hub->HandleSummaryGetEntry("no such entry", nullptr, &type, value, &flags));
  EXPECT_EQ(flags, 0);
  Str255 descriptor = {3, 'a', 'b', 'c'};
  hub->GetDescriptor(descriptor);
  EXPECT_EQ(descriptor[0], 0);
}

}  // namespace

namespace {

// A capture window as the hub sees it: it holds the hub's buffer and handler until told
// to let go.
class FakeCaptureWindow : public LWindow, public ICaptureBufferUser {
 public:
  explicit FakeCaptureWindow(LCommander* inSuper)
      : LWindow(inSuper, Rect{40, 40, 200, 300}, reinterpret_cast<ConstStringPtr>("\x07" "Capture"), 0, 0,
                nullptr) {
    ++alive;
  }
  ~FakeCaptureWindow() override {
    --alive;
    // A window deleted while still holding them would read freed memory as it goes.
    if (buffer != nullptr || handler != nullptr) {
      ++deletedHoldingBuffer;
    }
  }
  void SetBufferAndHandler(CPacketBuffer* inBuffer, CPacketHandler* inHandler) override {
    // As a real capture window, it stops the handler it lets go of.
    if (handler != nullptr && handler->IsCapturing()) {
      handler->StopCapture();
    }
    buffer = inBuffer;
    handler = inHandler;
  }
  static inline int deletedHoldingBuffer = 0;
  static inline int alive = 0;
  CPacketBuffer* buffer = nullptr;
  CPacketHandler* handler = nullptr;
};

struct BuilderLog {
  int calls = 0;
  bool cancel = false;
  std::vector<SInt32> bufferSizes;
  std::vector<FakeCaptureWindow*> windows;
};
BuilderLog gBuilder;

LWindow* BuildFakeCaptureWindow(LCommander* inSuper, CPacketHandler* inHandler, CPacketBuffer* inBuffer,
                                IQuibSetup*) {
  ++gBuilder.calls;
  gBuilder.bufferSizes.push_back(inBuffer->GetBufferSize());
  if (gBuilder.cancel) {
    return nullptr;
  }
  auto* window = new FakeCaptureWindow(inSuper);
  window->SetBufferAndHandler(inBuffer, inHandler);
  gBuilder.windows.push_back(window);
  return window;
}

struct ChooserLog {
  int calls = 0;
  std::size_t offered = 0;
  // Answers with the "no adapter" description, as choosing its entry does.
  bool chooseNone = false;
};
ChooserLog gChooser;

void FakeChooser(const std::vector<NetworkInterfaceInfoPtr>& inList, const NetworkInterfaceInfoPtr&,
                 LCommander* inCommander) {
  ++gChooser.calls;
  gChooser.offered = inList.size();
  if (gChooser.chooseNone) {
    NetworkInterfaceInfoPtr none = std::make_shared<CNoneInterfaceInfo>();
    inCommander->ProcessCommand(CQuibSetup::cmd_SelectEthernet2, &none);
  }
}

struct NewWindowListener : LListener {
  std::vector<void*> windows;
  void ListenToMessage(MessageT inMessage, void* ioParam) override {
    if (inMessage == CQuibSetup::msg_NewWindow) {
      windows.push_back(ioParam);
    }
  }
};

class HubWindowsTest : public QuibSetupTest {
 protected:
  void SetUp() override {
    QuibSetupTest::SetUp();
    // The menu names and alert texts come from the application's resources.
    SkelvarSetMainBundlePath(SKELVAR_BUNDLE_DIR "/..");
    ASSERT_NE(CSkelvarApp::OpenApplicationResFile(), -1);
    gBuilder = BuilderLog{};
    gChooser = ChooserLog{};
    saved = HubWindows::Makers();
    HubWindows::Makers().buildCaptureWindow = &BuildFakeCaptureWindow;
    HubWindows::Makers().chooseAdapter = &FakeChooser;
  }
  void TearDown() override {
    QuibSetupTest::TearDown();
    HubWindows::Makers() = saved;
  }
  SHubWindowMakers saved;
};

std::string NameOf(const Str255 name) { return std::string(reinterpret_cast<const char*>(name + 1), name[0]); }

TEST_F(HubWindowsTest, CaptureWindowsGetTheirOwnBufferAndHandlerOnEveryAdapter) {
  OpenStore();
  MakeHub();
  NewWindowListener listener;
  hub->AddListener(&listener);
  bool firstGone = false;
  auto* first = new FakeAdapter(firstGone);
  hub->SetInterface(first);

  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 name = {0};
  hub->FindCommandStatus(CQuibSetup::cmd_New, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  // "ask buffer options on new" is on after the first launch: the name says a dialog follows.
  EXPECT_EQ(NameOf(name), "New Capture Window\xC9");  // Mac Roman ellipsis

  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_New, nullptr));
  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_New, nullptr));
  ASSERT_EQ(hub->GetCaptureSessions().size(), 2u);
  ASSERT_EQ(gBuilder.windows.size(), 2u);
  // The stored default size, one buffer and one handler each, both handlers on the adapter.
  EXPECT_EQ(gBuilder.bufferSizes, (std::vector<SInt32>{2097152, 2097152}));
  const CCaptureSession& one = *hub->GetCaptureSessions()[0];
  const CCaptureSession& two = *hub->GetCaptureSessions()[1];
  EXPECT_NE(one.GetBuffer(), two.GetBuffer());
  EXPECT_NE(one.GetHandler(), two.GetHandler());
  EXPECT_EQ(first->GetHandlerCount(), 4u);
  EXPECT_TRUE(gBuilder.windows[0]->IsVisible());
  EXPECT_EQ(listener.windows, (std::vector<void*>{one.GetWindow(), two.GetWindow()}));

  // Another adapter: the windows go on receiving.
  bool secondGone = false;
  auto* second = new FakeAdapter(secondGone);
  hub->SetInterface(second);
  EXPECT_TRUE(firstGone);
  EXPECT_EQ(second->GetHandlerCount(), 4u);

  // Closing one window takes only its handler off and detaches it first.
  FakeCaptureWindow* closing = gBuilder.windows[0];
  EXPECT_TRUE(hub->AllowSubRemoval(closing));
  EXPECT_EQ(closing->buffer, nullptr);
  EXPECT_EQ(closing->handler, nullptr);
  delete closing;
  ASSERT_EQ(hub->GetCaptureSessions().size(), 1u);
  EXPECT_EQ(hub->GetCaptureSessions()[0]->GetWindow(), gBuilder.windows[1]);
  EXPECT_EQ(second->GetHandlerCount(), 3u);

  // With the key off and an adapter, the name says no dialog follows.
  prefs->SetValueByKey("ask buffer options on new", false);
  hub->FindCommandStatus(CQuibSetup::cmd_New, enabled, usesMark, mark, name);
  EXPECT_EQ(NameOf(name), "New Capture Window");
  hub->RemoveListener(&listener);
  // The hub deletes the window left open at shutdown, after it let go of its buffer (and
  // the adapter, which tells the flag on this frame).
  FakeCaptureWindow::deletedHoldingBuffer = 0;
  hub.reset();
  EXPECT_EQ(FakeCaptureWindow::deletedHoldingBuffer, 0);
}

TEST_F(HubWindowsTest, NewWithoutAdapterAsksAndEndsWhenNoneIsChosen) {
  OpenStore();
  MakeHub();
  prefs->SetValueByKey("ask buffer options on new", false);
  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 name = {0};
  hub->FindCommandStatus(CQuibSetup::cmd_New, enabled, usesMark, mark, name);
  EXPECT_EQ(NameOf(name), "New Capture Window\xC9");  // no adapter: a question follows

  {
    StAlertScript alerts({UAlertUtils::kAlertCancel});
    EXPECT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_New, nullptr));
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].message, "No adapter is chosen. Choose one now?");
    EXPECT_EQ(gChooser.calls, 0);
  }
  {
    gChooser.chooseNone = true;
    StAlertScript alerts({UAlertUtils::kAlertFirstChoice});
    EXPECT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_New, nullptr));
    EXPECT_EQ(gChooser.calls, 1);
    EXPECT_GE(gChooser.offered, 1u);  // at least the "no adapter" entry
    EXPECT_EQ(hub->GetInterface(), nullptr);
  }
  EXPECT_EQ(gBuilder.calls, 0);
  EXPECT_TRUE(hub->GetCaptureSessions().empty());
}

TEST_F(HubWindowsTest, CancelledWindowLeavesNothingBehind) {
  OpenStore();
  // A stored size that is not four bytes gives the large default.
  prefs->SetValueByKey("default buffer size", short(12));
  MakeHub();
  bool gone = false;
  auto* adapter = new FakeAdapter(gone);
  hub->SetInterface(adapter);
  gBuilder.cancel = true;
  // A cancel is no failure: with failure logging on, as in the program, nothing is logged.
  // The signal of the wrongly sized value stored above is not the cancel's: signals stay
  // silent here whatever an earlier test of this process (an application made) left.
  const EDebugAction savedThrow = UDebugging::GetDebugThrow();
  const EDebugAction savedSignal = UDebugging::GetDebugSignal();
  UDebugging::SetDebugThrow(debugAction_Debugger);
  UDebugging::SetDebugSignal(debugAction_Nothing);
  log4cpp::Category& failures = log4cpp::Category::getInstance("PowerPlant");
  auto* failureLines = new log4cpp::StringQueueAppender("cancel-failures");
  failures.addAppender(failureLines);
  EXPECT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_New, nullptr));
  EXPECT_TRUE(failureLines->getQueue().empty()) << failureLines->getQueue().front();
  failures.removeAppender(failureLines);
  UDebugging::SetDebugThrow(savedThrow);
  UDebugging::SetDebugSignal(savedSignal);
  EXPECT_EQ(gBuilder.bufferSizes, std::vector<SInt32>{20971520});
  EXPECT_TRUE(hub->GetCaptureSessions().empty());
  EXPECT_EQ(adapter->GetHandlerCount(), 2u);
  hub.reset();
  EXPECT_TRUE(gone);
}

TEST_F(HubWindowsTest, ChooserOpensAtLaunchWhenAskedAndNoAdapterIsRestored) {
  OpenStore();
  UPrefsFile::SetShowSelectInterfaceOnLaunch(true);
  MakeHub();
  hub->StartUp();
  EXPECT_EQ(gChooser.calls, 1);
  Relaunch();
  UPrefsFile::SetShowSelectInterfaceOnLaunch(false);
  MakeHub();
  hub->StartUp();
  EXPECT_EQ(gChooser.calls, 1);
}

}  // namespace

namespace {

TEST_F(HubWindowsTest, CommandsAreEnabledOnlyWhereTheirWindowOrDialogExists) {
  OpenStore();
  MakeHub();
  struct Case {
    CommandT command;
    bool enabled;
  };
  const Case cases[] = {
      {CQuibSetup::cmd_Preferences, true},
      {CQuibSetup::cmd_NetworkSpeed, true},
      {CQuibSetup::cmd_SelectEthernet, true},  // the test's chooser is installed
      {CQuibSetup::cmd_New, true},
      {CQuibSetup::cmd_EditSendPacket, false},  // no editor, no adapter
      {CQuibSetup::cmd_SendWindow, true},       // the send panel's layout is in the resources
      {CQuibSetup::cmd_SendWindowAndSend, true},
      {CQuibSetup::cmd_PluginOptions, true},
      {CQuibSetup::cmd_ConfigureNotifications, true},
      {CQuibSetup::cmd_ResolveOptions, false},
  };
  for (const Case& c : cases) {
    Boolean enabled = !c.enabled, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    hub->FindCommandStatus(c.command, enabled, usesMark, mark, name);
    EXPECT_EQ(bool(enabled), c.enabled) << char4(UInt32(c.command));
  }
  HubWindows::Makers().chooseAdapter = nullptr;
  Boolean enabled = true, usesMark = false;
  UInt16 mark = 0;
  Str255 name = {0};
  hub->FindCommandStatus(CQuibSetup::cmd_SelectEthernet, enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled);
}

}  // namespace

namespace {

// The service windows and the toolbar, by the command that opens each.
const CommandT kHubWindowKinds[] = {
    CQuibSetup::cmd_NetworkStatistics, CQuibSetup::cmd_NodeStatistics,  CQuibSetup::cmd_ProtocolStatistics,
    CQuibSetup::cmd_ConversationStatistics, CQuibSetup::cmd_SummaryStatistics, CQuibSetup::cmd_SizeStatistics,
    CQuibSetup::cmd_HistoryStatistics, CQuibSetup::cmd_ShowMessageLog, CQuibSetup::cmd_ShowNameTable,
    CQuibSetup::cmd_SendWindow, CQuibSetup::cmd_ShowHideToolbar, CQuibSetup::cmd_ErrorStatistics,
};

class HubWindowLifetimeTest : public HubWindowsTest {
 protected:
  void SetUp() override {
    RegisterClasses();
    HubWindowsTest::SetUp();
  }
  // The commands of the window list the hub saved.
  std::vector<CommandT> SavedWindowList() {
    const std::vector<UInt8> bytes = GetBlock('SCmd', 128);
    std::vector<CommandT> commands;
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) {
      commands.push_back(CommandT(UInt32(bytes[at]) << 24 | UInt32(bytes[at + 1]) << 16 |
                                  UInt32(bytes[at + 2]) << 8 | bytes[at + 3]));
    }
    return commands;
  }
};

// Each window deleted without the hub being asked: the hub forgets it at once, its command
// makes a new one, the saved window list names only windows still open, and the hub's end
// deletes each open window once.
TEST_F(HubWindowLifetimeTest, AWindowDeletedBehindTheHubsBackIsForgottenAndMadeAnew) {
  OpenStore();
  MakeHub();
  for (CommandT kind : kHubWindowKinds) {
    SCOPED_TRACE(char4(UInt32(kind)));
    ASSERT_TRUE(hub->ObeyCommand(kind, nullptr));
    LWindow* window = hub->FindWindow(kind);
    ASSERT_NE(window, nullptr);
    delete window;
    EXPECT_EQ(hub->FindWindow(kind), nullptr);
    // Asked about the window, the hub reads nothing of the deleted one.
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    hub->FindCommandStatus(kind, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(hub->ObeyCommand(kind, nullptr));
    ASSERT_NE(hub->FindWindow(kind), nullptr);
    EXPECT_TRUE(hub->FindWindow(kind)->IsVisible());
  }
  // Every other window goes behind the hub's back once more.
  std::vector<CommandT> open;
  for (std::size_t i = 0; i < std::size(kHubWindowKinds); ++i) {
    if (i % 2 == 0) {
      delete hub->FindWindow(kHubWindowKinds[i]);
    } else {
      open.push_back(kHubWindowKinds[i]);
    }
  }
  Relaunch();
  EXPECT_EQ(SavedWindowList(), open);
}

// Records the order in which the parts of a capture session go.
std::vector<std::string> gSessionEnd;

class EndLoggingAdapter : public CInterface {
 public:
  void RemovePacketHandler(CPacketHandler* inHandler) override {
    gSessionEnd.push_back("off the adapter");
    CInterface::RemovePacketHandler(inHandler);
  }

 protected:
  void InternalSendPacket(UInt8*, UInt16, UInt8) override {}
};

struct EndLoggingBuffer : CHandlePacketBuffer {
  EndLoggingBuffer() : CHandlePacketBuffer(kMediaType_Ethernet, 65536) {}
  ~EndLoggingBuffer() override { gSessionEnd.push_back("buffer"); }
};

struct EndLoggingHandler : CCapturePacketHandler {
  explicit EndLoggingHandler(CPacketBuffer* inBuffer) : CCapturePacketHandler(inBuffer) {}
  ~EndLoggingHandler() override { gSessionEnd.push_back("handler"); }
};

struct EndLoggingWindow : FakeCaptureWindow {
  using FakeCaptureWindow::FakeCaptureWindow;
  ~EndLoggingWindow() override { gSessionEnd.push_back("window"); }
  void SetBufferAndHandler(CPacketBuffer* inBuffer, CPacketHandler* inHandler) override {
    if (inHandler == nullptr) gSessionEnd.push_back("let go");
    FakeCaptureWindow::SetBufferAndHandler(inBuffer, inHandler);
  }
};

// A session ended while its handler captures: the handler leaves the adapter, the window
// lets go (and stops the handler), then handler, buffer and window go, in that order; a
// window being closed by its closer, or gone first, is not deleted again.
TEST_F(HubWindowsTest, ACaptureSessionEndsItsPartsInOrderWhileCapturing) {
  enum class Ending { WithItsWindow, WindowSpared, WindowGoneFirst };
  struct Case {
    Ending ending;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {Ending::WithItsWindow, {"off the adapter", "let go", "handler", "buffer", "window"}},
      {Ending::WindowSpared, {"off the adapter", "let go", "handler", "buffer"}},
      {Ending::WindowGoneFirst, {"window", "off the adapter", "handler", "buffer"}},
  };
  OpenStore();
  MakeHub();
  auto* adapter = new EndLoggingAdapter;
  hub->SetInterface(adapter);
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.ending));
    auto buffer = std::make_unique<EndLoggingBuffer>();
    auto handler = std::make_unique<EndLoggingHandler>(buffer.get());
    auto session = std::make_unique<CCaptureSession>(*hub, std::move(buffer), std::move(handler));
    auto* window = new EndLoggingWindow(hub.get());
    window->SetBufferAndHandler(session->GetBuffer(), session->GetHandler());
    session->SetWindow(window);
    adapter->AddPacketHandler(session->GetHandler());
    session->GetHandler()->StartCapture();
    ASSERT_TRUE(session->GetHandler()->IsCapturing());
    const std::size_t handlers = adapter->GetHandlerCount();
    gSessionEnd.clear();
    if (c.ending == Ending::WindowSpared) session->SpareWindow();
    if (c.ending == Ending::WindowGoneFirst) {
      delete window;
      EXPECT_EQ(session->GetWindow(), nullptr);
    }
    session.reset();
    EXPECT_EQ(gSessionEnd, c.order);
    EXPECT_EQ(adapter->GetHandlerCount(), handlers - 1);
    if (c.ending == Ending::WindowSpared) {
      EXPECT_EQ(window->handler, nullptr);
      delete window;
    }
  }
  EXPECT_EQ(FakeCaptureWindow::alive, 0);
}

// A capture window deleted without the hub being asked: its session ends at the hub's next
// change of adapter (its handler is not handed to the new adapter), and the hub's end
// reaches only the windows that are left.
TEST_F(HubWindowsTest, ACaptureWindowDeletedBehindTheHubsBackEndsItsSession) {
  OpenStore();
  MakeHub();
  bool firstGone = false;
  hub->SetInterface(new FakeAdapter(firstGone));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_New, nullptr));
  ASSERT_EQ(gBuilder.windows.size(), 3u);
  delete gBuilder.windows[1];
  bool secondGone = false;
  auto* second = new FakeAdapter(secondGone);
  hub->SetInterface(second);
  EXPECT_EQ(second->GetHandlerCount(), 4u);
  ASSERT_EQ(hub->GetCaptureSessions().size(), 2u);
  EXPECT_EQ(hub->GetCaptureSessions()[0]->GetWindow(), gBuilder.windows[0]);
  EXPECT_EQ(hub->GetCaptureSessions()[1]->GetWindow(), gBuilder.windows[2]);
  FakeCaptureWindow::deletedHoldingBuffer = 0;
  hub.reset();
  EXPECT_EQ(FakeCaptureWindow::deletedHoldingBuffer, 0);
  EXPECT_EQ(FakeCaptureWindow::alive, 0);
}

class TestApp : public CSkelvarApp {
 public:
  using CSkelvarApp::Initialize;
  using CSkelvarApp::MakeMenuBar;
};

// The application with the real hub and capture windows of the test's builder.
class QuitWithCaptureWindowsTest : public HubWindowsTest {
 protected:
  void SetUp() override {
    HubWindowsTest::SetUp();
    savedFactory = IQuibSetup::GetFactory();
    CQuibSetup::InstallFactory();
    alerts = std::make_unique<StAlertScript>();
  }
  void TearDown() override {
    app.reset();
    EndApplicationLeftovers();
    IQuibSetup::SetFactory(savedFactory);
    gAppResFile = -1;
    alerts.reset();
    HubWindowsTest::TearDown();
  }
  void Start() {
    app = std::make_unique<TestApp>();
    // The application installs the real makers as it registers its classes.
    HubWindows::Makers().buildCaptureWindow = &BuildFakeCaptureWindow;
    HubWindows::Makers().chooseAdapter = &FakeChooser;
    CSkelvarApp::GetPrefsFile()->SetValueByKey("ask buffer options on new", false);
    UPrefsFile::SetShowSelectInterfaceOnLaunch(false);
    app->MakeMenuBar();
    app->Initialize();
    appHub = dynamic_cast<CQuibSetup*>(app->GetQuibSetup(false));
    ASSERT_NE(appHub, nullptr);
  }
  void QuitAndEnd() {
    ASSERT_TRUE(HIToolboxTesting::ChooseMenuCommand(cmd_Quit));
    for (int turn = 0; turn < 50 && app->GetState() != programState_Quitting; ++turn) app->ProcessNextEvent();
    EXPECT_EQ(app->GetState(), programState_Quitting);
    app.reset();
    appHub = nullptr;
  }

  std::unique_ptr<StAlertScript> alerts;
  std::unique_ptr<TestApp> app;
  CQuibSetup* appHub = nullptr;
  IQuibSetup::Factory savedFactory = nullptr;
};

// Quitting with capture windows open, one closed by the user and one deleted behind the
// hub's back before: every window goes once, none while holding its buffer, and the
// adapter goes with the hub.
TEST_F(QuitWithCaptureWindowsTest, EveryCaptureWindowGoesOnceAndLetsGoFirst) {
  Start();
  bool adapterGone = false;
  auto* adapter = new FakeAdapter(adapterGone);
  appHub->SetInterface(adapter);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(appHub->ObeyCommand(CQuibSetup::cmd_New, nullptr));
  ASSERT_EQ(FakeCaptureWindow::alive, 4);
  FakeCaptureWindow::deletedHoldingBuffer = 0;
  gBuilder.windows[0]->AttemptClose();
  EXPECT_EQ(FakeCaptureWindow::deletedHoldingBuffer, 0) << "closed by the user, it let go first";
  EXPECT_EQ(appHub->GetCaptureSessions().size(), 3u) << "its session ended at once";
  delete gBuilder.windows[2];
  ASSERT_EQ(FakeCaptureWindow::alive, 2);
  FakeCaptureWindow::deletedHoldingBuffer = 0;
  QuitAndEnd();
  EXPECT_EQ(FakeCaptureWindow::alive, 0);
  EXPECT_EQ(FakeCaptureWindow::deletedHoldingBuffer, 0);
  EXPECT_TRUE(adapterGone);
}

// A packet file the replay refuses leaves the adapter chosen before as it was: current,
// collecting and its description kept, with the refusal's alert alone.
TEST_F(HubWindowsTest, ARefusedReplayFileLeavesTheAdapterChosenBefore) {
  UInterfaceFactory::RegisterClasses();
  OpenStore();
  MakeHub();
  bool gone = false;
  auto* before = new FakeAdapter(gone);
  hub->SetInterface(before);
  const NetworkInterfaceInfoPtr infoBefore = hub->GetInterfaceInfo();
  const fs::path path = fs::temp_directory_path() / ("skelvar-refused-" + std::to_string(getpid()) + ".pkt");
  std::vector<char> wrongLength(50, 0);
  wrongLength[0] = 7;
  wrongLength[5] = 51;  // the header says 51 bytes
  const struct {
    const char* what;
    std::vector<char> bytes;
    short item;  // of the replay's string list
  } cases[] = {
      {"another version", {6, 0, 0, 0, 0, 6}, 1},
      {"a length that is not the file's", wrongLength, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(c.bytes.data(), std::streamsize(c.bytes.size()));
    FSRef ref{};
    std::strncpy(ref.path, path.c_str(), sizeof ref.path - 1);
    NetworkInterfaceInfoPtr file = std::make_shared<CFileNetworkInterfaceInfo>(ref);
    StAlertScript alerts;
    hub->ObeyCommand(CQuibSetup::cmd_SelectEthernet2, &file);
    Str255 text;
    GetIndString(text, 1021, c.item);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].message, std::string(reinterpret_cast<const char*>(text + 1), text[0]));
    EXPECT_EQ(hub->GetInterface(), before);
    EXPECT_FALSE(gone);
    EXPECT_EQ(before->GetState(), CInterface::kStateCollecting);
    EXPECT_EQ(hub->GetInterfaceInfo(), infoBefore);
  }
  fs::remove(path);
}

// An adapter that can end its collection by itself, as a live one whose tool died.
class EndingAdapter : public CInterface {
 public:
  void EndByItself() { EndCollectionByItself(); }

 protected:
  void InternalSendPacket(UInt8*, UInt16, UInt8) override {}
};

// The monitor's adapter ended by itself with no capture window open: Monitor Network is
// unticked, the alert's way back is that command (there is no Start to press), and
// choosing it monitors again. With a capture window the way back is its Start.
TEST_F(HubWindowsTest, MonitorNetworkTellsTheTruthAfterItsAdapterEnded) {
  OpenStore();
  MakeHub();
  ASSERT_TRUE(hub->GetStatsHandler()->IsCapturing()) << "the first launch monitors";
  auto* adapter = new EndingAdapter;
  hub->SetInterface(adapter);
  const auto monitorMark = [&] {
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 99;
    Str255 name = {0};
    hub->FindCommandStatus(CQuibSetup::cmd_StartStopMonitor, enabled, usesMark, mark, name);
    return mark;
  };
  EXPECT_EQ(monitorMark(), 18);
  adapter->EndByItself();
  EXPECT_EQ(monitorMark(), 0) << "nothing is monitored";
  for (const bool deviceGone : {false, true}) {
    const std::string hint = adapter->GetResumeHint(deviceGone);
    EXPECT_EQ(hint.find("Start"), std::string::npos) << hint;
    EXPECT_NE(hint.find("Monitor Network"), std::string::npos) << hint;
  }
  EXPECT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_StartStopMonitor, nullptr));
  EXPECT_EQ(adapter->GetState(), CInterface::kStateCollecting);
  EXPECT_FALSE(adapter->HasEndedByItself());
  EXPECT_EQ(monitorMark(), 18);

  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_New, nullptr));
  EXPECT_NE(adapter->GetResumeHint(false).find("Press Start"), std::string::npos);
  adapter->EndByItself();
  EXPECT_EQ(monitorMark(), 0);
}

// ---- what a quit writes to the preferences file ----

constexpr const char* kQuitKey = "quit test";

// The blocks and keys a quit stores, read straight from the file.
struct StoredSettings {
  bool opened = false;
  bool defaults = false;  // the default blocks are all there
  long key = -1;          // kQuitKey; -1 when missing
  long speed = -1;        // the link speed block; -1 when missing
};

StoredSettings ReadStoredSettings(const fs::path& path) {
  StoredSettings stored;
  const SInt16 ref = OpenResFile(path.c_str(), fsRdPerm);
  if (ref == -1) return stored;
  stored.opened = true;
  stored.defaults = true;
  for (const auto& [type, id] : std::vector<std::pair<ResType, SInt16>>{
           {'Filt', 128}, {'Name', 128}, {'Grup', 128}, {'Act ', 128}, {'vers', 1}}) {
    stored.defaults = stored.defaults && Get1Resource(type, id) != nullptr;
  }
  auto u32 = [](const UInt8* p) { return long(UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]); };
  if (Handle speed = Get1Resource('ui32', 128); speed != nullptr && GetHandleSize(speed) >= 4) {
    stored.speed = u32(reinterpret_cast<const UInt8*>(*speed));
  }
  if (Handle table = Get1Resource(CPrefsFile::kKeyTableType, CPrefsFile::kKeyTableID)) {
    const UInt8* p = reinterpret_cast<const UInt8*>(*table);
    const UInt8* end = p + GetHandleSize(table);
    while (p < end) {
      const std::string key(reinterpret_cast<const char*>(p));
      p += key.size() + 1;
      if (end - p < 4) break;
      const long size = u32(p);
      p += 4;
      if (key == kQuitKey && size == 4) stored.key = u32(p);
      p += size;
    }
  }
  CloseResFile(ref);
  return stored;
}

// The application with the real hub, quitting: what it stores reaches the file in one
// write.
class QuitWritesTest : public QuitWithCaptureWindowsTest {
 protected:
  fs::path StorePath() const { return home->Root() / "config" / CQuibPrefsFile::kBundleIdentifier; }
  // Stores this launch's settings: a key and the link speed, both saved at quit.
  void ChangeSettings(long launch) {
    CPrefsFile::GetPrefsFile()->SetValueByKey(kQuitKey, launch);
    appHub->GetStatContext()->SetMaxBytesPerSecond(UInt32(launch * 1000));
  }
  static std::string TempMarker() { return std::string(".") + CQuibPrefsFile::kBundleIdentifier + "."; }
};

TEST_F(QuitWritesTest, AQuitWritesThePreferencesOnceAndOnlyWhenSomethingChanged) {
  int writes = 0;
  ResourcesTesting::SetWriteHook([&](ResourcesTesting::WriteStage stage, const char* temp) {
    if (stage == ResourcesTesting::WriteStage::HalfWritten && std::string(temp).find(TempMarker()) != std::string::npos) {
      ++writes;
    }
  });
  struct Launch {
    long settings;  // 0: nothing changed
    int writes;
  };
  for (const Launch launch : {Launch{1, 1}, Launch{2, 1}, Launch{0, 0}, Launch{3, 1}}) {
    SCOPED_TRACE(launch.settings);
    Start();
    if (launch.settings != 0) ChangeSettings(launch.settings);
    writes = 0;
    QuitAndEnd();
    EXPECT_EQ(writes, launch.writes);
    const StoredSettings stored = ReadStoredSettings(StorePath());
    EXPECT_EQ(stored.key, launch.settings != 0 ? launch.settings : 2);
    EXPECT_EQ(stored.speed, (launch.settings != 0 ? launch.settings : 2) * 1000);
  }
  ResourcesTesting::SetWriteHook(nullptr);
  EXPECT_TRUE(alerts->Shown().empty());
}

// A quit whose preferences cannot be written tells the user once, in plain words.
TEST_F(QuitWritesTest, AQuitThatCannotWriteThePreferencesSaysSoOnce) {
  Start();
  ChangeSettings(5);
  fs::remove_all(home->Root() / "config");
  QuitAndEnd();
  ASSERT_EQ(alerts->Shown().size(), 1u);
  const std::string& text = alerts->Shown()[0].message;
  EXPECT_NE(text.find("preferences file"), std::string::npos) << text;
  EXPECT_NE(text.find(CQuibPrefsFile::kBundleIdentifier), std::string::npos) << text;
  EXPECT_EQ(text.find("Throw"), std::string::npos) << text;
  EXPECT_EQ(text.find("function="), std::string::npos) << text;
}

// A quit killed at every system call of its preferences write, and at moments spread
// over the rest of the quit, leaves the settings of the last launch or of this one,
// complete, and the next start reads them without a word.
class QuitKilledTest : public QuitWritesTest {};

TEST_F(QuitKilledTest, AQuitKilledAtEverySystemCallOfItsSaveLeavesCompleteSettings) {
#ifndef __x86_64__
  GTEST_SKIP() << "system calls are traced on x86-64 only";
#endif
  // The first launch copies the application's default blocks (Start makes the store
  // before Initialize would name the application's file).
  gAppResFile = CSkelvarApp::OpenApplicationResFile();
  // The settings of the last launch: 1.
  const auto baseline = killtest::RunKilledAtSystemCall([&] { Start(); ChangeSettings(1); }, [&] { QuitAndEnd(); },
                                                        std::string(), killtest::KillPoint{});
  ASSERT_EQ(baseline.exitStatus, 0);
  ASSERT_EQ(ReadStoredSettings(StorePath()).key, 1);
  std::string before;
  {
    std::ifstream in(StorePath(), std::ios::binary);
    before.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto quit = [&](killtest::KillPoint kill) {
    {
      std::ofstream out(StorePath(), std::ios::binary | std::ios::trunc);
      out << before;
    }
    return killtest::RunKilledAtSystemCall([&] { Start(); ChangeSettings(2); }, [&] { QuitAndEnd(); }, TempMarker(),
                                           kill);
  };
  const killtest::SystemCallRun whole = quit(killtest::KillPoint{});
  ASSERT_EQ(whole.exitStatus, 0);
  ASSERT_GE(whole.markAt, 0) << "the quit wrote the preferences";
  ASSERT_GT(whole.renameAt, whole.markAt);
  EXPECT_EQ(ReadStoredSettings(StorePath()).key, 2);

  std::vector<killtest::KillPoint> points;
  for (long i = 0; i < 8; ++i) points.push_back({whole.markAt * i / 8, false});
  points.push_back({whole.markAt - 1, false});
  for (long i = 0; i <= whole.renameAt - whole.markAt + 3; ++i) points.push_back({i, true});
  int sawNew = 0;
  for (const killtest::KillPoint point : points) {
    SCOPED_TRACE(testing::Message() << (point.fromMark ? "call of the save " : "call of the quit ") << point.index);
    const killtest::SystemCallRun run = quit(point);
    ASSERT_TRUE(run.killed);
    const StoredSettings stored = ReadStoredSettings(StorePath());
    ASSERT_TRUE(stored.opened);
    EXPECT_TRUE(stored.defaults);
    ASSERT_TRUE(stored.key == 1 || stored.key == 2) << stored.key;
    EXPECT_EQ(stored.speed, stored.key * 1000) << "all of one launch";
    sawNew += stored.key == 2 ? 1 : 0;

    // The next start: no damaged file, no alert, nothing left beside the file.
    auto* lines = new log4cpp::StringQueueAppender("prefs");
    log4cpp::Category& category = log4cpp::Category::getInstance("CPrefsFile");
    category.addAppender(lines);
    {
      CQuibPrefsFile next;
      EXPECT_TRUE(next.DamagedFileCopy().empty());
      EXPECT_TRUE(next.TakeFileProblem().empty());
    }
    std::string errors;
    for (auto& queue = lines->getQueue(); !queue.empty(); queue.pop()) {
      if (queue.front().find("ERROR") != std::string::npos) errors += queue.front();
    }
    category.removeAppender(lines);
    EXPECT_EQ(errors, "");
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(home->Root() / "config")) left.push_back(item.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{CQuibPrefsFile::kBundleIdentifier});
  }
  std::printf("quits killed: %zu, of which after the new settings were in place: %d\n", points.size(), sawNew);
  EXPECT_GT(sawNew, 0);
}

}  // namespace

// When the log file the user chose cannot be made either, the alert names it and says why.
TEST_F(QuibSetupTest, ALogFileThatCannotBeMadeIsNamedWithTheReason) {
  OpenStore();
  MakeHub();
  fs::create_directories(UFileLocator::LogDirectoryPath());
  // The default log's name is taken by a folder; the file chosen next is in use.
  fs::remove_all(UFileLocator::LogFilePath("log-window"));
  fs::create_directories(UFileLocator::LogFilePath("log-window") + "/inside");
  const std::string chosen = UFileLocator::LogDirectoryPath() + "/chosen.log";
  std::ofstream(chosen) << "someone's notes";
  FSSpec chosenSpec{};
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(chosen.c_str()), &chosenSpec, nullptr);
  LFile inUse(chosenSpec);
  inUse.OpenDataFork(fsRdPerm);
  NavTesting::Reset();
  NavTesting::ScriptChoice(chosen);
  StAlertScript alerts;
  hub->StartUp();
  EXPECT_EQ(dynamic_cast<CFileMessageLog*>(hub->GetMessageLog()), nullptr);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  const std::string text = alerts.Shown()[0].message;
  EXPECT_NE(text.find("\xD2" "chosen.log\xD3"), std::string::npos) << text;
  EXPECT_NE(text.find("(the file is in use)"), std::string::npos) << text;
  NavTesting::Reset();
  hub.reset();
  inUse.CloseDataFork();
  fs::remove_all(UFileLocator::LogFilePath("log-window"));
  fs::remove(chosen);
}
