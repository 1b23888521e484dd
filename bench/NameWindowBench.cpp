// The name table window at 100,000 names: opening it (building the three lists, sorting
// and drawing the first screen), sorting by each column in both orders, switching tabs,
// and names learned one at a time while it shows (new names, and names seen again).
// Runs headless (QT_QPA_PLATFORM=offscreen); prints milliseconds per step, wall clock
// and the thread's CPU time (the steadier figure on a shared, loaded machine).
//
// The first window of a process pays for the font database and the style's caches. The
// program has drawn its other windows by the time the name table opens, so a window on an
// empty table is opened and drawn first, and its cost printed on a line of its own.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchScratch.h"
#include "names/CNameTable.h"
#include "names/ui/CNameTableList.h"
#include "names/ui/CNameTableWindow.h"
#include "names/ui/UNameWindows.h"
#include "packets/Tkyr.h"
#include "platform/hitoolbox/HIToolbox.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LDialogBox.h"
#include "platform/ppgui/LIconPane.h"
#include "platform/ppgui/LRadioGroup.h"
#include "platform/ppgui/LTabGroup.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/UControlRegistry.h"
#include "platform/resources/Resources.h"
#include "tools/skelrez/Compiler.h"
#include "ui/CListScroller.h"
#include "ui/UToolkitPanesRegistry.h"
#include "ui/UToolkitRegistry.h"
#include "ui/UToolkitTablesRegistry.h"

namespace {

constexpr int kNames = 100000;

double CpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Runs the step; the wall time is returned, the CPU time printed after it by Report.
double sLastCpu = 0;
double Milliseconds(const std::function<void()>& inStep) {
  const double cpu = CpuMilliseconds();
  const auto start = std::chrono::steady_clock::now();
  inStep();
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  sLastCpu = CpuMilliseconds() - cpu;
  return wall;
}

bool OpenResources() {
  skelrez::Compiler compiler;
  for (const char* file : {"Alerts.skr", "Strings.skr", "Names.skr", "NameWindows.skr", "Tierkey.skr"}) {
    compiler.AddFile(std::string(SKELVAR_SOURCE_DIR) + "/resources/" + file);
  }
  const std::vector<UInt8> bytes = ResourceFileFormat::Encode(compiler.Result().image);
  static BenchScratch scratch("skelvar-name-window-bench");
  const std::string path = scratch.File("bench.rsrc");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  std::fclose(f);
  const ResFileRefNum ref = written ? OpenResFile(path.c_str(), 1) : -1;
  if (ref <= 0) return false;
  UseResFile(ref);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // "--open": stop after opening, sorting and switching (for a profiler).
  const bool openOnly = argc > 1 && std::strcmp(argv[1], "--open") == 0;
  if (!OpenResources() || !UTierkeyUtils::InitTierkeyUtils(nullptr)) {
    std::fprintf(stderr, "name window bench: the resources do not load\n");
    return 1;
  }
  URegistrar::RegisterType<LPane>();
  URegistrar::RegisterType<LView>();
  URegistrar::RegisterType<LWindow>();
  URegistrar::RegisterType<LDialogBox>();
  URegistrar::RegisterType<LCaption>();
  URegistrar::RegisterType<LIconPane>();
  URegistrar::RegisterType<LTabGroup>();
  URegistrar::RegisterType<LRadioGroup>();
  UControlRegistry::RegisterClasses();
  UToolkitRegistry::RegisterClasses();
  UToolkitPanesRegistry::RegisterClasses();
  UToolkitTablesRegistry::RegisterClasses();
  URegistrar::RegisterType<CListScroller>();
  UNameWindows::RegisterClasses();
  LApplication app;

  CNameTable table(nullptr);
  CNameTable empty(nullptr);
  const double warm = Milliseconds([&] {
    LWindow* first = LWindow::CreateWindow(5300, &app);
    dynamic_cast<CNameTableWindow*>(first)->SetNameTable(&empty);
    first->Show();
    first->UpdatePort();
    delete first;
  });
  const double warmCpu = sLastCpu;

  table.GetAddressSubTable()->AddGroup("Servers");
  table.GetAddressSubTable()->AddGroup("printers");
  for (int i = 0; i < kNames; ++i) {
    const UInt8 bytes[4] = {10, UInt8(i >> 16), UInt8(i >> 8), UInt8(i)};
    SNameTableEntry entry{};
    entry.fSpec = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, bytes);
    const std::string name = "host-" + std::to_string((i * 7919) % kNames) + ".example.org";
    entry.SetName(name.c_str());
    entry.fResolveType = kResolveType_Passive;
    entry.fGroup = i % 50 == 0 ? UInt8(1 + i % 2) : kNoGroup;
    table.GetAddressSubTable()->DoAddEntry(entry);
  }

  CNameTableWindow* window = nullptr;
  const double open = Milliseconds([&] {
    window = dynamic_cast<CNameTableWindow*>(LWindow::CreateWindow(5300, &app));
    window->SetNameTable(&table);
    window->Show();
    window->UpdatePort();
  });
  const double openCpu = sLastCpu;
  CNameTableList& list = *window->GetList(1);
  std::printf("names %d, rows %d\n", kNames, int(list.GetCount()));
  std::printf("first window, no names: %8.1f ms  (cpu %.1f)\n", warm, warmCpu);
  std::printf("open window:            %8.1f ms  (cpu %.1f)\n", open, openCpu);
  const char* columns[] = {"", "name", "type", "value"};
  for (UInt8 column : {3, 1, 2}) {
    for (UInt16 order : {1, 2}) {
      const double ms = Milliseconds([&] {
        list.SetSortBy(column, order);
        window->UpdatePort();
      });
      std::printf("sort by %-5s %-10s %8.1f ms  (cpu %.1f)\n", columns[column], order == 1 ? "ascending" : "descending",
                  ms, sLastCpu);
    }
  }
  const double expand = Milliseconds([&] {
    list.ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
    window->UpdatePort();
  });
  std::printf("expand all groups:      %8.1f ms  (cpu %.1f)\n", expand, sLastCpu);
  const double tabs = Milliseconds([&] {
    window->SetValueForPaneID(CNameTableWindow::kTabControl, 2);
    window->SetValueForPaneID(CNameTableWindow::kTabControl, 1);
    window->UpdatePort();
  });
  std::printf("switch tabs and back:   %8.1f ms  (cpu %.1f)\n", tabs, sLastCpu);

  if (openOnly) {
    delete window;
    return 0;
  }

  // Names learned by the passive resolver, one call each, as they come off the wire; the
  // window is drawn once at the end, as an update after a burst.
  list.SetSortBy(1, 1);
  window->UpdatePort();
  table.SetOptionFlags(CNameTable::kDefaultOptionFlags);  // add new, replace same name and same address
  constexpr int kLearned = 1000;
  auto learn = [&](int inFirst, const char* inSuffix) {
    for (int i = inFirst; i < inFirst + kLearned; ++i) {
      const UInt8 bytes[4] = {10, UInt8(200 + (i >> 16)), UInt8(i >> 8), UInt8(i)};
      SNameTableEntry entry{};
      entry.fSpec = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, bytes);
      const std::string name = "learned-" + std::to_string((i * 7919) % 65536) + inSuffix;
      entry.SetName(name.c_str());
      entry.fResolveType = kResolveType_Passive;
      entry.fGroup = kNoGroup;
      table.AddEntryWithCurrentOptions(entry);
    }
    window->UpdatePort();
  };
  const double learned = Milliseconds([&] { learn(0, ".example.net"); });
  std::printf("1,000 names learned:    %8.1f ms  (cpu %.1f)  rows %d\n", learned, sLastCpu, int(list.GetCount()));
  const double again = Milliseconds([&] { learn(0, ".example.net"); });
  std::printf("1,000 names seen again: %8.1f ms  (cpu %.1f)\n", again, sLastCpu);
  const double renamed = Milliseconds([&] { learn(0, ".example.com"); });
  std::printf("1,000 names renamed:    %8.1f ms  (cpu %.1f)  rows %d\n", renamed, sLastCpu, int(list.GetCount()));
  delete window;
  return 0;
}
