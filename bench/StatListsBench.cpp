// The statistics lists at scale: the conversation list and the node list at 1,000,
// 10,000 and 100,000 entries, the node list with 100,000 and 1,000,000 network addresses
// under one hardware address (nodes-one-mac: one parent row with that many children),
// and the protocol list with every protocol the frames reach, each in its window. A refresh is what the list does at its idle turn when the figures
// changed: copy the counts, re-sort, and redraw the rows that show.
//   first    the window's first refresh: from giving it the statistics (and choosing the
//            sort column) to the end of its first sort, which names every entity
//   refresh  median of 7 refreshes after a few hundred more packets (new rows included)
//   names    median of 3 refreshes after the name table learned a name ("NUpd")
//   redraw   median time to draw the window after a refresh
// Times are the thread's CPU time (wall clock beside the first refresh): on a shared,
// loaded machine the CPU time is the steadier figure.
// Runs headless: QT_QPA_PLATFORM=offscreen ./StatListsBench
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/IQuibSetup.h"
#include "bench/BenchScratch.h"
#include "names/CNameTable.h"
#include "names/SNameTableEntry.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/host/HostWindow.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/UControlRegistry.h"
#include "platform/quickdraw/QDWindowPort.h"
#include "platform/resources/Resources.h"
#include "platform/resources/format/ResourceFileFormat.h"
#include "stats/CStatContext.h"
#include "stats/IStatPluginHost.h"
#include "statviews/CConversationStatList.h"
#include "statviews/CNodeStatList.h"
#include "statviews/CProtocolStatList.h"
#include "statviews/StatListsRegistry.h"
#include "tools/skelrez/Compiler.h"
#include "ui/CListScroller.h"
#include "ui/CTableHeader.h"
#include "ui/UToolkitPanesRegistry.h"
#include "ui/UToolkitRegistry.h"

namespace {

using Clock = std::chrono::steady_clock;

class NoPlugins : public IStatPluginHost {
 public:
  void ProcessPacket(CPluginClient*, CPacket*) override {}
  void ResetCounts(CPluginClient*) override {}
  void UpdateSummary(CPluginClient*) override {}
  void StartCapture(CPluginClient*) override {}
  void StopCapture(CPluginClient*) override {}
};

class Hub : public IQuibSetup {
 public:
  explicit Hub(CNameTable* inNames) : mNames(inNames) {}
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

 private:
  CNameTable* mNames;
};

bool OpenResources() {
  skelrez::Compiler compiler;
  for (const char* file : {"Tierkey.skr", "Strings.skr", "Tables.skr", "Names.skr", "Alerts.skr", "StatLists.skr"}) {
    compiler.AddFile(std::string(SKELVAR_SOURCE_DIR) + "/resources/" + file);
  }
  const std::vector<UInt8> bytes = ResourceFileFormat::Encode(compiler.Result().image);
  static BenchScratch scratch("skelvar-statlists-bench");
  const std::string path = scratch.File("bench.rsrc");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  const ResFileRefNum ref = OpenResFile(path.c_str(), 1);
  if (ref <= 0) return false;
  UseResFile(ref);
  return UTierkeyUtils::InitTierkeyUtils(nullptr);
}

void Put16(std::vector<UInt8>& b, std::size_t at, UInt16 v) {
  b[at] = UInt8(v >> 8);
  b[at + 1] = UInt8(v);
}

// An IPv4 frame from host a to host b (hosts numbered from 1) of the given IP protocol
// (TCP or UDP) to the given port, payload of n bytes.
std::vector<UInt8> Frame(UInt32 a, UInt32 b, UInt16 n, UInt8 ipProtocol = 6, UInt16 port = 80) {
  const std::size_t transport = ipProtocol == 6 ? 20 : 8;
  std::vector<UInt8> f(14 + 20 + transport + n, 0);
  const UInt8 macA[6] = {0x00, 0x10, UInt8(a >> 16), UInt8(a >> 8), UInt8(a), 0x01};
  const UInt8 macB[6] = {0x00, 0x10, UInt8(b >> 16), UInt8(b >> 8), UInt8(b), 0x01};
  std::memcpy(&f[0], macB, 6);
  std::memcpy(&f[6], macA, 6);
  f[12] = 0x08;
  f[14] = 0x45;
  Put16(f, 16, UInt16(20 + transport + n));
  f[22] = 64;
  f[23] = ipProtocol;
  const UInt8 ipA[4] = {10, UInt8(a >> 16), UInt8(a >> 8), UInt8(a)};
  const UInt8 ipB[4] = {10, UInt8(b >> 16), UInt8(b >> 8), UInt8(b)};
  std::memcpy(&f[26], ipA, 4);
  std::memcpy(&f[30], ipB, 4);
  Put16(f, 34, UInt16(1024 + a % 1000));
  Put16(f, 36, port);
  if (ipProtocol == 6) {
    f[46] = 0x50;
  } else {
    Put16(f, 38, UInt16(8 + n));
  }
  return f;
}

void CountFrame(CStatContext& ioContext, const std::vector<UInt8>& frame) {
  std::vector<UInt8> record(sizeof(QuibPacket7) + frame.size() + 4, 0);
  std::memcpy(record.data() + sizeof(QuibPacket7), frame.data(), frame.size());
  auto* header = reinterpret_cast<QuibPacket7*>(record.data());
  header->fTierkey = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native, frame.data(),
                                                     UInt16(frame.size()));
  header->fPacketLength = UInt16(frame.size() + 4);
  CPacket::FixPacketFlags(kMediaType_Ethernet, kPhysMedium_Native, frame.data(), UInt16(frame.size()), header);
  CPacket packet(kMediaType_Ethernet, kPhysMedium_Native, header, nullptr, false, 0, nullptr);
  ioContext.ProcessPacket(packet, nullptr);
}

void Count(CStatContext& ioContext, UInt32 a, UInt32 b, UInt16 n) { CountFrame(ioContext, Frame(a, b, n)); }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The calling thread's CPU time in milliseconds.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Result {
  double first = 0;
  double firstCpu = 0;
  double refreshCpu = 0;
  double namesCpu = 0;
  double redraw = 0;
  long rows = 0;
};

// The name table learns a name for host h's network address; its "NUpd" reaches the lists
// at the table's next idle call.
void LearnName(CNameTable& ioNames, UInt32 h) {
  static int learned = 0;
  SNameTableEntry entry;
  const UInt8 ip[4] = {10, UInt8(h >> 16), UInt8(h >> 8), UInt8(h)};
  entry.fSpec = CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, ip);
  entry.SetName(("learned-" + std::to_string(++learned)).c_str());
  entry.fResolveType = kResolveType_User;
  entry.fGroup = kNoGroup;
  ioNames.AddEntry(entry, true, false, true, true);
  EventRecord idle{};
  ioNames.SpendTime(idle);
}

// Times a list's first refresh (`open`: statistics given, sort column chosen, first sort),
// its steady refreshes after `more` counts packets, and its refreshes after names learned.
template <typename Open, typename Refresh, typename More>
Result Measure(LWindow& window, CNameTable& names, UInt32 hosts, Open open, Refresh refresh, More more) {
  Result r{};
  const double c0 = CpuMs();
  const auto t0 = Clock::now();
  r.rows = open();
  r.first = Ms(Clock::now() - t0);
  r.firstCpu = CpuMs() - c0;
  std::vector<double> redraws, cpus, namesCpus;
  for (int k = 0; k < 7; ++k) {
    more(k);
    const double c1 = CpuMs();
    refresh();
    cpus.push_back(CpuMs() - c1);
    const auto t1 = Clock::now();
    window.UpdatePort();
    redraws.push_back(Ms(Clock::now() - t1));
  }
  for (int k = 0; k < 3; ++k) {
    LearnName(names, 1 + (UInt32(k) * 7919) % hosts);
    const double c1 = CpuMs();
    refresh();
    namesCpus.push_back(CpuMs() - c1);
    window.UpdatePort();
  }
  r.refreshCpu = Median(cpus);
  r.namesCpu = Median(namesCpus);
  r.redraw = Median(redraws);
  return r;
}

// SKELVAR_SHOT_DIR: the window's pixels after the last refresh, to look at.
void Shot(LWindow& window, const std::string& name) {
  if (const char* folder = std::getenv("SKELVAR_SHOT_DIR")) {
    const std::string path = std::string(folder) + "/" + name + ".png";
    window.Refresh();
    window.UpdatePort();
    window.GetMacWindow()->HostWindow().Raster().SavePng(path.c_str());
  }
}

// Conversations between hosts: `count` conversations among count/10 hosts.
Result Conversations(LApplication& app, Hub& hub, UInt32 count, bool byBytes) {
  NoPlugins plugins;
  CStatContext context(plugins, 1250000);
  context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  const UInt32 hosts = std::max<UInt32>(count / 10, 2);
  // Each conversation counts twice (network and hardware addresses): count / 2 frames.
  for (UInt32 i = 0; i < count / 2; ++i) Count(context, 1 + i % hosts, 1 + (i / hosts + i + 1) % hosts, UInt16(i % 900));
  std::unique_ptr<LWindow> window(LWindow::CreateWindow(6400, &app));
  window->Show();
  auto* view = dynamic_cast<CConversationStatView*>(window->FindPaneByID(400));
  CConversationStatList& list = *view->GetList();
  const Result r = Measure(
      *window, *hub.GetNameTable(), hosts,
      [&] {
        view->SetContext(&context, &hub);
        if (byBytes) {
          list.GetTableHeader()->SetSortOrder(CTableView::ColumnToPropertyID(4), 2);
          list.SortChanged();
        }
        list.Update();
        return long(list.GetCount());
      },
      [&] { list.Update(); },
      [&](int k) {
        for (UInt32 i = 0; i < 200; ++i) Count(context, 1 + (i * 7 + k) % hosts, 1 + (i * 13 + k + 1) % hosts, 600);
      });
  Shot(*window, "conversations-" + std::to_string(count) + (byBytes ? "-bytes" : "-source"));
  return r;
}

// The node window on a context already counted, sorted by bytes; `more` counts more
// packets before each steady refresh.
template <typename More>
Result NodeWindow(LApplication& app, Hub& hub, CStatContext& context, UInt32 hosts, More more, const std::string& shot) {
  std::unique_ptr<LWindow> window(LWindow::CreateWindow(6200, &app));
  window->Show();
  auto* view = dynamic_cast<CNodeStatView*>(window->FindPaneByID(200));
  CNodeStatList& list = *view->GetList();
  const Result r = Measure(
      *window, *hub.GetNameTable(), hosts,
      [&] {
        view->SetContext(&context, &hub);
        list.GetTableHeader()->SetSortOrder(CTableView::ColumnToPropertyID(3), 2);
        list.SortChanged();
        list.AddUpdateAndSort();
        return long(list.GetCount());
      },
      [&] { list.AddUpdateAndSort(); }, more);
  Shot(*window, shot);
  return r;
}

// Nodes: `count` hosts, each with a hardware row and a network-address child.
Result Nodes(LApplication& app, Hub& hub, UInt32 count) {
  NoPlugins plugins;
  CStatContext context(plugins, 1250000);
  context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  for (UInt32 i = 0; i < count; ++i) Count(context, 1 + i, 1 + (i + 1) % count, UInt16(i % 900));
  return NodeWindow(
      app, hub, context, count,
      [&](int k) {
        for (UInt32 i = 0; i < 200; ++i) Count(context, 1 + (i * 7 + k) % count, 1 + (i * 13 + k + 1) % count, 600);
      },
      "nodes-" + std::to_string(count));
}

// Nodes under one hardware address: `count` network addresses all sending from one
// hardware address to one host, so that one top row holds `count` children.
Result NodesOneMac(LApplication& app, Hub& hub, UInt32 count) {
  NoPlugins plugins;
  CStatContext context(plugins, 1250000);
  context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  // Host 1's hardware address with host h's network address.
  const auto frame = [](UInt32 h, UInt16 n) {
    std::vector<UInt8> f = Frame(1, 0xFEFEFE, n);
    const UInt8 ip[4] = {10, UInt8(h >> 16), UInt8(h >> 8), UInt8(h)};
    std::memcpy(&f[26], ip, 4);
    return f;
  };
  for (UInt32 i = 1; i <= count; ++i) CountFrame(context, frame(i, UInt16(i % 900)));
  return NodeWindow(
      app, hub, context, count,
      [&](int k) {
        // Known addresses, and every 50th a new one.
        for (UInt32 i = 0; i < 200; ++i) {
          const UInt32 h = i % 50 == 0 ? count + 1 + i + UInt32(k) * 200 : 1 + (i * 7919 + UInt32(k)) % count;
          CountFrame(context, frame(h, 600));
        }
      },
      "nodes-one-mac-" + std::to_string(count));
}

// Protocols: TCP and UDP to every port up to `ports`, so that every protocol the tables
// give a port reaches the list (sorted by name, the window's default).
Result Protocols(LApplication& app, Hub& hub, UInt32 ports) {
  NoPlugins plugins;
  CStatContext context(plugins, 1250000);
  context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  for (UInt32 p = 1; p <= ports; ++p) {
    CountFrame(context, Frame(1 + p % 50, 2 + p % 61, UInt16(p % 300), 6, UInt16(p)));
    CountFrame(context, Frame(1 + p % 50, 2 + p % 61, UInt16(p % 300), 17, UInt16(p)));
  }
  std::unique_ptr<LWindow> window(LWindow::CreateWindow(6300, &app));
  window->Show();
  auto* view = dynamic_cast<CProtocolStatView*>(window->FindPaneByID(300));
  CProtocolStatList& list = *view->GetList();
  const Result r = Measure(
      *window, *hub.GetNameTable(), 50,
      [&] {
        view->SetContext(&context, &hub);
        list.AddUpdateAndSort();
        return long(list.GetRowsAdded());
      },
      [&] { list.AddUpdateAndSort(); },
      [&](int k) {
        for (UInt32 i = 0; i < 200; ++i) {
          CountFrame(context, Frame(1 + i % 50, 2 + i % 61, 600, (i & 1) != 0 ? 6 : 17, UInt16(1 + (i * 97 + k) % ports)));
        }
      });
  Shot(*window, "protocols");
  return r;
}

void Print(const char* inList, long inRows, const char* inSort, const Result& r) {
  std::printf("%-13s  %7ld  %-6s  %8.1f %6.1f  %8.1f  %8.1f  %7.1f\n", inList, inRows, inSort, r.first, r.firstCpu,
              r.refreshCpu, r.namesCpu, r.redraw);
  std::fflush(stdout);
}

}  // namespace

// Arguments (optional): the list ("conversations", "nodes", "nodes-one-mac", "protocols") and the number of
// entries, to run that case alone (for a profiler).
int main(int argc, char** argv) {
  const std::string onlyList = argc > 1 ? argv[1] : "";
  const UInt32 onlyCount = argc > 2 ? UInt32(std::strtoul(argv[2], nullptr, 10)) : 0;
  if (!OpenResources()) {
    std::fprintf(stderr, "cannot compile the resources\n");
    return 1;
  }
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
  LApplication app;
  CNameTable names(nullptr);
  Hub hub(&names);
  const auto wanted = [&](const char* inList, UInt32 inCount) {
    return (onlyList.empty() || onlyList == inList) && (onlyCount == 0 || onlyCount == inCount);
  };

  std::printf("                         sort     first ms (cpu)   refresh     names   redraw   (cpu ms but first)\n");
  std::printf("list           entries                               (cpu)     (cpu)\n");
  for (UInt32 count : {1000u, 10000u, 100000u}) {
    if (!wanted("conversations", count)) continue;
    for (bool byBytes : {false, true}) {
      const Result r = Conversations(app, hub, count, byBytes);
      Print("conversations", r.rows, byBytes ? "bytes" : "source", r);
    }
  }
  for (UInt32 count : {1000u, 10000u, 100000u}) {
    if (!wanted("nodes", count)) continue;
    const Result r = Nodes(app, hub, count);
    Print("nodes", r.rows, "bytes", r);
  }
  for (UInt32 count : {100000u, 1000000u}) {
    if (!wanted("nodes-one-mac", count)) continue;
    const Result r = NodesOneMac(app, hub, count);
    Print("nodes-one-mac", r.rows, "bytes", r);
  }
  if (wanted("protocols", onlyCount)) {
    const Result r = Protocols(app, hub, 4096);
    Print("protocols", r.rows, "name", r);
  }
  return 0;
}
