// Fixture of the statistics list tests: the application's list and details layouts in a
// running event loop, a statistics context fed from a capture file written and read
// back through the tcpdump reader, a name table, and a stand-in hub that records the
// filters sent up as "DoSR".
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/IQuibSetup.h"
#include "filters/CFilter.h"
#include "filters/FilterCompiler.h"
#include "filters/FilterInterpreter.h"
#include "foundation/ByteStream.h"
#include "names/CNameTable.h"
#include "packets/CPacket.h"
#include "packets/MediaSpec.h"
#include "packets/Tkyr.h"
#include "packets/files/CTCPDumpFileBuffer.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LFileStream.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/UControlRegistry.h"
#include "stats/CEntityTable.h"
#include "stats/CStatContext.h"
#include "stats/IStatPluginHost.h"
#include "statviews/CStatDetailsView.h"
#include "statviews/StatListsRegistry.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/support/CompiledResources.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CListScroller.h"
#include "ui/CTableHeader.h"
#include "ui/CTableView.h"
#include "ui/UToolkitPanesRegistry.h"
#include "ui/UToolkitRegistry.h"
#include "ui/UToolkitTablesRegistry.h"
#include "ui/UKitchenSink.h"

namespace statlisttest {

using frames::Bytes;

class NoPlugins : public IStatPluginHost {
 public:
  void ProcessPacket(CPluginClient*, CPacket*) override {}
  void ResetCounts(CPluginClient*) override {}
  void UpdateSummary(CPluginClient*) override {}
  void StartCapture(CPluginClient*) override {}
  void StopCapture(CPluginClient*) override {}
};

// The hub as the statistics views use it: the name table, and "DoSR" enabled and kept.
class FakeHub : public IQuibSetup {
 public:
  explicit FakeHub(CNameTable* inNames) : mNames(inNames) {}
  void StartUp() override {}
  void FileUsed(const FSSpec&) override {}
  CNameTable* GetNameTable() override { return mNames; }
  CPrefsFile* GetPrefsFile() override { return nullptr; }
  CFilterManager* GetFilterManager() override { return nullptr; }
  CMessageLog* GetMessageLog() override { return nullptr; }
  CNotificationSetup* GetNotificationSetup() override { return nullptr; }
  CPluginManager* GetPluginManager() override { return nullptr; }
  CPluginClient* GetPluginClient() override { return nullptr; }
  CInterface* GetInterface() override { return nullptr; }
  CStatContext* GetStatContext() override { return nullptr; }
  void LogMessage(const char*, const char*, unsigned char) override {}

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override {
    if (inCommand == FOUR_CHAR_CODE("DoSR")) {
      outEnabled = selectRelatedEnabled;
      return;
    }
    LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override {
    if (inCommand == FOUR_CHAR_CODE("DoSR")) {
      // The filter dies when the command returns: keep its program.
      selected = std::make_unique<CByteStream>();
      FilterCompile(*static_cast<CFilter*>(ioParam), *selected);
      ++selectRelatedCount;
      return true;
    }
    return LCommander::ObeyCommand(inCommand, ioParam);
  }

  bool selectRelatedEnabled = true;
  int selectRelatedCount = 0;
  std::unique_ptr<CByteStream> selected;

 private:
  CNameTable* mNames;
};

inline void PutLE32(Bytes& b, UInt32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(UInt8(v >> (8 * i)));
}

// A tcpdump file of Ethernet frames, one second apart.
inline Bytes PcapFile(const std::vector<Bytes>& inFrames) {
  Bytes b;
  PutLE32(b, 0xA1B2C3D4);
  PutLE32(b, 0x00040002);  // version 2.4: two 16-bit halves
  PutLE32(b, 0);
  PutLE32(b, 0);
  PutLE32(b, 65535);
  PutLE32(b, 1);
  UInt32 second = 1600000000;
  for (const Bytes& frame : inFrames) {
    PutLE32(b, second++);
    PutLE32(b, 0);
    PutLE32(b, UInt32(frame.size()));
    PutLE32(b, UInt32(frame.size()));
    b.insert(b.end(), frame.begin(), frame.end());
  }
  return b;
}

inline Bytes Mac(UInt8 last) { return {0x00, 0x10, 0x20, 0x30, 0x40, last}; }
inline Bytes Ip(UInt8 last) { return {10, 0, 0, last}; }

// A frame and what the test knows of it without the statistics engine.
struct SFrame {
  Bytes bytes;
  Bytes srcMac, dstMac;
  Bytes srcIp, dstIp;  // empty: no network address
};

inline SFrame Tcp(UInt8 from, UInt8 to, UInt16 sport, UInt16 dport, std::size_t payload) {
  return {frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(sport, dport, Bytes(payload, 0x41)), Ip(from), Ip(to)),
                             Mac(to), Mac(from)),
          Mac(from), Mac(to), Ip(from), Ip(to)};
}
inline SFrame Udp(UInt8 from, UInt8 to, UInt16 sport, UInt16 dport, std::size_t payload) {
  return {frames::EthernetII(0x0800, frames::IPv4(17, frames::Udp(sport, dport, Bytes(payload, 0x42)), Ip(from), Ip(to)),
                             Mac(to), Mac(from)),
          Mac(from), Mac(to), Ip(from), Ip(to)};
}
// A frame of a type without network addresses.
inline SFrame Raw(UInt8 from, UInt8 to, std::size_t payload) {
  return {frames::EthernetII(0x88B5, Bytes(payload, 0x43), Mac(to), Mac(from)), Mac(from), Mac(to), {}, {}};
}

// A media value as text for comparing: type, then the data bytes of the type.
inline std::string Key(UInt8 inType, const Bytes& inData) {
  std::string key = std::to_string(inType) + ":";
  for (UInt8 b : inData) key += std::to_string(b) + ".";
  return key;
}
inline std::string Key(const CMediaSpec& inSpec) {
  if (inSpec.fType == kMediaSpecType_Tierkey) {
    return "tk:" + std::to_string(CEntityTable::GetTierkeyID(inSpec));
  }
  return Key(inSpec.fType, Bytes(inSpec.fData, inSpec.fData + inSpec.GetDataLength()));
}
inline std::string MacKey(const Bytes& inMac) { return Key(kMediaSpecType_EthernetAddr, inMac); }
inline std::string IpKey(const Bytes& inIp) { return Key(kMediaSpecType_IPAddr, inIp); }
// The protocol a frame counts under: its Tierkey ID, or its Ethernet type when no
// Tierkey protocol matches.
inline std::string ProtocolKey(const Bytes& inFrame) {
  const UInt16 id = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native, inFrame.data(),
                                                    UInt16(inFrame.size()));
  if (id == 0) return Key(kMediaSpecType_EthernetProto, {inFrame[12], inFrame[13]});
  return "tk:" + std::to_string(id);
}

class StatListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResourcesTesting::Reset();
    ASSERT_TRUE(testresources::CompileAndOpen(
        "statlists",
        {"resources/Tierkey.skr", "resources/Strings.skr", "resources/Tables.skr", "resources/Names.skr",
         "resources/Alerts.skr", "resources/StatLists.skr", "resources/App.skr"},
        "", dir, resFile));
    UTierkeyUtils::CleanupTierkeyUtils();
    ASSERT_TRUE(UTierkeyUtils::InitTierkeyUtils(nullptr));
    URegistrar::UnregisterAll();
    URegistrar::RegisterType<LPane>();
    URegistrar::RegisterType<LView>();
    URegistrar::RegisterType<LWindow>();
    URegistrar::RegisterType<LCaption>();
    UControlRegistry::RegisterClasses();
    UToolkitRegistry::RegisterClasses();
    UToolkitPanesRegistry::RegisterClasses();
    URegistrar::RegisterType<CListScroller>();
    URegistrar::RegisterType<CTableHeader>();
    StatListsRegistry::RegisterClasses();
    app = std::make_unique<LApplication>();
    names = std::make_unique<CNameTable>(nullptr);
    hub = std::make_unique<FakeHub>(names.get());
    context = std::make_unique<CStatContext>(plugins, 1250000);
    context->Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  }

  void TearDown() override {
    uitest::CloseAllWindows();
    context.reset();
    hub.reset();
    names.reset();
    app.reset();
    UTierkeyUtils::CleanupTierkeyUtils();
    uitest::ForgetInterface(dir);
  }

  // Writes the frames as a capture file, reads it back and counts every packet.
  void Replay(const std::vector<SFrame>& inFrames) {
    std::vector<Bytes> bytes;
    for (const SFrame& f : inFrames) bytes.push_back(f.bytes);
    const Bytes file = PcapFile(bytes);
    const std::string path = dir + "/capture.dmp";
    FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
    std::fclose(out);
    FSSpec spec{};
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
    LFileStream stream(spec);
    CTCPDumpFileBuffer reader(&stream, kMediaType_Ethernet, 262144);
    ASSERT_TRUE(reader.OpenFile());
    ASSERT_EQ(reader.GetPacketCount(), SInt32(inFrames.size()));
    for (SInt32 i = 0; i < reader.GetPacketCount(); ++i) {
      CPacket packet = reader.GetPacket(i, true);
      CMediaSpec protocol;
      protocols.push_back(packet.GetProtocol(protocol) ? Key(protocol) : "");
      context->ProcessPacket(packet, nullptr);
      lengths.push_back(packet.GetPacketLength());
    }
  }

  // A statistics window of the layout with its view's context set.
  template <class View>
  View* OpenView(ResIDT inWindowID, PaneIDT inViewID, LCommander* inSuper = nullptr) {
    LWindow* window = LWindow::CreateWindow(inWindowID, inSuper != nullptr ? inSuper : app.get());
    EXPECT_NE(window, nullptr);
    if (window == nullptr) return nullptr;
    window->Show();
    auto* view = dynamic_cast<View*>(window->FindPaneByID(inViewID));
    EXPECT_NE(view, nullptr);
    if (view != nullptr) view->SetContext(context.get(), hub.get());
    return view;
  }

  CMediaSpec SpecOf(UInt32 inEntity) {
    CMediaSpec spec;
    EXPECT_EQ(context->GetEntityTable()->IndexToEntity(inEntity, spec), CEntityTable::err_None);
    return spec;
  }
  std::string EntityKey(UInt32 inEntity) { return Key(SpecOf(inEntity)); }

  // Saves the window's pixels when SKELVAR_SHOT_DIR names a folder.
  static void Shot(LWindow& inWindow, const std::string& inName) {
    if (const char* folder = std::getenv("SKELVAR_SHOT_DIR")) {
      inWindow.Refresh();
      inWindow.UpdatePort();
      inWindow.GetMacWindow()->HostWindow().Raster().SavePng((std::string(folder) + "/" + inName + ".png").c_str());
    }
  }
  static void Shot(LPane& inPane, const std::string& inName) {
    LView* top = inPane.GetSuperView();
    while (top != nullptr && top->GetSuperView() != nullptr) top = top->GetSuperView();
    if (auto* window = dynamic_cast<LWindow*>(top)) Shot(*window, inName);
  }
  // The details views of all open windows.
  static std::vector<class CStatDetailsView*> DetailsViews();
  // A header click on the column (order 1 increasing, 2 decreasing).
  static void SortBy(CTableView& inList, UInt8 inColumn, UInt16 inOrder) {
    inList.GetTableHeader()->SetSortOrder(CTableView::ColumnToPropertyID(inColumn), inOrder);
    inList.SortChanged();
  }
  static std::string PaneText(LView& inView, PaneIDT inID) { return UKitchenSink::GetDescriptorForPaneID(inView, inID); }
  bool Settle() {
    return uitest::RunUntil(*app, [] { return !EventAvail(everyEvent, nullptr); });
  }

  std::string dir;
  ResFileRefNum resFile = -1;
  std::unique_ptr<LApplication> app;
  NoPlugins plugins;
  std::unique_ptr<CNameTable> names;
  std::unique_ptr<FakeHub> hub;
  std::unique_ptr<CStatContext> context;
  std::vector<UInt16> lengths;  // length of each packet as counted
  std::vector<std::string> protocols;  // the protocol of each packet, as the packet gives it
};

// The traffic most tests replay: three IP hosts talking TCP and UDP, a fourth sending
// frames without network addresses.
inline std::vector<SFrame> Traffic() {
  std::vector<SFrame> f;
  for (int i = 0; i < 5; ++i) f.push_back(Tcp(1, 2, 40000, 80, 100 + 10 * i));
  for (int i = 0; i < 3; ++i) f.push_back(Tcp(2, 1, 80, 40000, 600));
  for (int i = 0; i < 4; ++i) f.push_back(Udp(1, 3, 5353, 53, 40));
  for (int i = 0; i < 2; ++i) f.push_back(Udp(3, 2, 53, 5353, 300));
  for (int i = 0; i < 2; ++i) f.push_back(Raw(4, 1, 60));
  f.push_back(Tcp(3, 1, 22, 50000, 1000));
  return f;
}

inline std::vector<CStatDetailsView*> StatListsTest::DetailsViews() {
  std::vector<CStatDetailsView*> views;
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) {
    if (LWindow* window = LWindow::FetchWindowObject(w)) {
      if (auto* view = dynamic_cast<CStatDetailsView*>(window->FindPaneByID(CStatDetailsView::kViewPane))) {
        views.push_back(view);
      }
    }
  }
  return views;
}

}  // namespace statlisttest
