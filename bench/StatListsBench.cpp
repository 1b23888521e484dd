// The statistics lists at scale: the conversation list at 1,000, 10,000 and 100,000
// conversations and the node list at 1,000 and 10,000 nodes, each in its window. A
// refresh is what the list does at its idle turn when the figures changed: copy the
// counts, re-sort, and redraw the rows that show. Times are medians of repeated
// refreshes (the first refresh, which also names every entity, is given apart).
// Times are wall-clock, with the thread's CPU time beside the first refresh: on a shared,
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
#include "names/CNameTable.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/host/HostWindow.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/quickdraw/QDWindowPort.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/UControlRegistry.h"
#include "platform/resources/Resources.h"
#include "platform/resources/format/ResourceFileFormat.h"
#include "stats/CStatContext.h"
#include "stats/IStatPluginHost.h"
#include "statviews/CConversationStatList.h"
#include "statviews/CNodeStatList.h"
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
  const std::string path = "/tmp/StatListsBench.rsrc";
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

// A TCP frame from host a to host b (hosts numbered from 1), payload of n bytes.
std::vector<UInt8> Frame(UInt32 a, UInt32 b, UInt16 n) {
  std::vector<UInt8> f(14 + 20 + 20 + n, 0);
  const UInt8 macA[6] = {0x00, 0x10, UInt8(a >> 16), UInt8(a >> 8), UInt8(a), 0x01};
  const UInt8 macB[6] = {0x00, 0x10, UInt8(b >> 16), UInt8(b >> 8), UInt8(b), 0x01};
  std::memcpy(&f[0], macB, 6);
  std::memcpy(&f[6], macA, 6);
  f[12] = 0x08;
  f[14] = 0x45;
  Put16(f, 16, UInt16(40 + n));
  f[22] = 64;
  f[23] = 6;
  const UInt8 ipA[4] = {10, UInt8(a >> 16), UInt8(a >> 8), UInt8(a)};
  const UInt8 ipB[4] = {10, UInt8(b >> 16), UInt8(b >> 8), UInt8(b)};
  std::memcpy(&f[26], ipA, 4);
  std::memcpy(&f[30], ipB, 4);
  Put16(f, 34, UInt16(1024 + a % 1000));
  Put16(f, 36, 80);
  f[46] = 0x50;
  return f;
}

void Count(CStatContext& ioContext, UInt32 a, UInt32 b, UInt16 n) {
  const std::vector<UInt8> frame = Frame(a, b, n);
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
  double first;
  double firstCpu;
  double refresh;
  double refreshCpu;
  double redraw;
};

// Conversations between hosts: `count` conversations among count/10 hosts.
Result Conversations(LApplication& app, Hub& hub, UInt32 count, bool byBytes) {
  NoPlugins plugins;
  CStatContext context(plugins, 1250000);
  context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  const UInt32 hosts = std::max<UInt32>(count / 10, 2);
  // Each conversation counts twice (network and hardware addresses): count / 2 frames.
  for (UInt32 i = 0; i < count / 2; ++i) Count(context, 1 + i % hosts, 1 + (i / hosts + i + 1) % hosts, UInt16(i % 900));
  LWindow* window = LWindow::CreateWindow(6400, &app);
  window->Show();
  auto* view = dynamic_cast<CConversationStatView*>(window->FindPaneByID(400));
  view->SetContext(&context, &hub);
  CConversationStatList& list = *view->GetList();
  if (byBytes) {
    list.GetTableHeader()->SetSortOrder(CTableView::ColumnToPropertyID(4), 2);
    list.SortChanged();
  }
  Result r{};
  const double c0 = CpuMs();
  auto t0 = Clock::now();
  list.Update();
  r.first = Ms(Clock::now() - t0);
  r.firstCpu = CpuMs() - c0;
  std::vector<double> refreshes, redraws, cpus;
  for (int k = 0; k < 7; ++k) {
    for (UInt32 i = 0; i < 200; ++i) Count(context, 1 + (i * 7 + k) % hosts, 1 + (i * 13 + k + 1) % hosts, 600);
    const double c1 = CpuMs();
    t0 = Clock::now();
    list.Update();
    const auto t1 = Clock::now();
    cpus.push_back(CpuMs() - c1);
    window->UpdatePort();
    const auto t2 = Clock::now();
    refreshes.push_back(Ms(t1 - t0));
    redraws.push_back(Ms(t2 - t1));
  }
  r.refresh = Median(refreshes);
  r.refreshCpu = Median(cpus);
  r.redraw = Median(redraws);
  std::printf("  (%d rows)\n", int(list.GetCount()));
  // SKELVAR_SHOT_DIR: the window's pixels after the last refresh, to look at.
  if (const char* folder = std::getenv("SKELVAR_SHOT_DIR")) {
    const std::string path = std::string(folder) + "/conversations-" + std::to_string(count) +
                             (byBytes ? "-bytes" : "-source") + ".png";
    window->Refresh();
    window->UpdatePort();
    window->GetMacWindow()->HostWindow().Raster().SavePng(path.c_str());
  }
  delete window;
  return r;
}

// Nodes: `count` hosts, each with a hardware row and a network-address child.
Result Nodes(LApplication& app, Hub& hub, UInt32 count) {
  NoPlugins plugins;
  CStatContext context(plugins, 1250000);
  context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  for (UInt32 i = 0; i < count; ++i) Count(context, 1 + i, 1 + (i + 1) % count, UInt16(i % 900));
  LWindow* window = LWindow::CreateWindow(6200, &app);
  window->Show();
  auto* view = dynamic_cast<CNodeStatView*>(window->FindPaneByID(200));
  view->SetContext(&context, &hub);
  CNodeStatList& list = *view->GetList();
  list.GetTableHeader()->SetSortOrder(CTableView::ColumnToPropertyID(3), 2);
  list.SortChanged();
  Result r{};
  const double c0 = CpuMs();
  auto t0 = Clock::now();
  list.AddUpdateAndSort();
  r.first = Ms(Clock::now() - t0);
  r.firstCpu = CpuMs() - c0;
  std::vector<double> refreshes, redraws, cpus;
  for (int k = 0; k < 7; ++k) {
    for (UInt32 i = 0; i < 200; ++i) Count(context, 1 + (i * 7 + k) % count, 1 + (i * 13 + k + 1) % count, 600);
    const double c1 = CpuMs();
    t0 = Clock::now();
    list.AddUpdateAndSort();
    const auto t1 = Clock::now();
    cpus.push_back(CpuMs() - c1);
    window->UpdatePort();
    const auto t2 = Clock::now();
    refreshes.push_back(Ms(t1 - t0));
    redraws.push_back(Ms(t2 - t1));
  }
  r.refresh = Median(refreshes);
  r.refreshCpu = Median(cpus);
  r.redraw = Median(redraws);
  std::printf("  (%d rows)\n", int(list.GetCount()));
  delete window;
  return r;
}

}  // namespace

// Arguments (optional): the number of conversations and "source" or "bytes", to run that
// case alone (for a profiler).
int main(int argc, char** argv) {
  const UInt32 only = argc > 1 ? UInt32(std::strtoul(argv[1], nullptr, 10)) : 0;
  const std::string onlySort = argc > 2 ? argv[2] : "";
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

  std::printf("list           entries  sort        first ms (cpu)   refresh ms (cpu)  redraw ms\n");
  for (UInt32 count : {1000u, 10000u, 100000u}) {
    if (only != 0 && count != only) continue;
    for (bool byBytes : {false, true}) {
      if (!onlySort.empty() && onlySort != (byBytes ? "bytes" : "source")) continue;
      const Result r = Conversations(app, hub, count, byBytes);
      std::printf("conversations  %7u  %-10s  %8.1f %6.1f  %10.1f %6.1f  %9.1f\n", count,
                  byBytes ? "bytes" : "source", r.first, r.firstCpu, r.refresh, r.refreshCpu, r.redraw);
    }
  }
  for (UInt32 count : {1000u, 10000u}) {
    if (only != 0) break;
    const Result r = Nodes(app, hub, count);
    std::printf("nodes          %7u  %-10s  %8.1f %6.1f  %10.1f %6.1f  %9.1f\n", count, "bytes", r.first,
                r.firstCpu, r.refresh, r.refreshCpu, r.redraw);
  }
  return 0;
}
