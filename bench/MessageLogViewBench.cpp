// The message log window over a file log of 100,000 messages, half of them of severity 2
// or more: logging them one by one with the window following (each message adds a row and
// scrolls to it), drawing one screen at the end and at the top, and copying every row.
// The peer is the same run over a memory log, which never touches a file. The figure per
// message is the main thread's CPU time (the file log's writer thread is not in it; the
// wall time beside it is). Plain timing main; runs headless (QT_QPA_PLATFORM=offscreen);
// pin it (taskset -c N) so that the writer thread shares the main thread's core.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/ByteStream.h"
#include "notify/CFileMessageLog.h"
#include "notify/ui/CMessageLogView.h"
#include "notify/ui/USettingsWindowsRegistry.h"
#include "platform/files/Files.h"
#include "platform/powerplant/LFile.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UControlRegistry.h"
#include "platform/resources/Resources.h"
#include "platform/resources/format/ResourceFileFormat.h"
#include "tools/skelrez/Compiler.h"
#include "ui/CCMAttachment.h"
#include "ui/CListScroller.h"
#include "ui/CTableHeader.h"

namespace {

constexpr long kMessages = 100000;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string Scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "logbench-XXXXXX").string();
  return mkdtemp(pattern.data());
}

bool OpenResources(const std::string& dir) {
  skelrez::Compiler compiler;
  for (const char* file : {"resources/Strings.skr", "resources/SettingsWindows.skr"}) {
    compiler.AddFile(std::string(SKELVAR_SOURCE_DIR) + "/" + file);
  }
  const std::vector<UInt8> bytes = ResourceFileFormat::Encode(compiler.Result().image);
  const std::string path = dir + "/bench.rsrc";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  const ResFileRefNum ref = OpenResFile(path.c_str(), 1);
  if (ref <= 0) return false;
  UseResFile(ref);
  return true;
}

// Logs kMessages messages into log with the window following, then draws and copies.
bool Run(const char* name, CMessageLog& log) {
  LWindow* window = LWindow::CreateWindow(5100, nullptr);
  auto* view = window != nullptr ? dynamic_cast<CMessageLogView*>(window->FindPaneByID(601)) : nullptr;
  if (view == nullptr) {
    std::fprintf(stderr, "message log bench: no message log window\n");
    return false;
  }
  view->SetMessageLog(&log);
  view->ObeyCommand(CMessageLogView::cmd_AutoScroll, nullptr);  // on: every message scrolls
  window->Show();

  Clock::time_point start = Clock::now();
  const double cpuStart = ThreadCpuSeconds();
  for (long i = 0; i < kMessages; ++i) {
    const std::string text = "Message " + std::to_string(i) + " from plug-in Plugwell about 10.0.0." +
                             std::to_string(i % 250);
    log.LogMessage(text.c_str(), "a longer explanation that the view does not show", UInt8(i % 4));
    if (i % 1000 == 999) window->UpdatePort();  // the event loop draws now and then
  }
  const double logging = Seconds(start);
  const double loggingCpu = ThreadCpuSeconds() - cpuStart;

  // The logging loop left the screen drawn: draw it again, as an update of the whole view.
  view->Refresh();
  start = Clock::now();
  window->UpdatePort();
  const double drawEnd = Seconds(start);

  view->ScrollImageTo(0, 0, false);
  view->Refresh();
  start = Clock::now();
  window->UpdatePort();
  const double drawTop = Seconds(start);

  start = Clock::now();
  view->SelectAllCells();
  view->ObeyCommand(cmd_Copy, nullptr);
  const double copy = Seconds(start);

  std::printf("%s: messages logged with the window following: %ld (rows %ld)\n", name, kMessages,
              long(view->GetCount()));
  std::printf("  logging, rows and scrolling: %.2f s main-thread CPU, %.1f us per message (wall %.2f s, %.1f us)\n",
              loggingCpu, loggingCpu * 1e6 / double(kMessages), logging, logging * 1e6 / double(kMessages));
  std::printf("  drawing one screen at the end: %.2f ms\n", drawEnd * 1e3);
  std::printf("  drawing one screen at the top: %.2f ms\n", drawTop * 1e3);
  std::printf("  selecting and copying every row: %.2f s\n", copy);
  delete window;
  return true;
}

}  // namespace

int main() {
  const std::string dir = Scratch();
  if (!OpenResources(dir)) {
    std::fprintf(stderr, "message log bench: the resources could not be compiled\n");
    return 1;
  }
  URegistrar::RegisterType<LPane>();
  URegistrar::RegisterType<LView>();
  URegistrar::RegisterType<LWindow>();
  URegistrar::RegisterType<CListScroller>();
  URegistrar::RegisterType<CTableHeader>();
  URegistrar::RegisterType<CCMAttachment>();
  UControlRegistry::RegisterClasses();
  USettingsWindowsRegistry::RegisterClasses();
  LClipboard clipboard;

  bool ok = true;
  {
    FSSpec spec;
    const std::string logPath = dir + "/messages.log";
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(logPath.c_str()), &spec, nullptr);
    LFile file(spec);
    CFileMessageLog log(file);
    ok = Run("file log", log);
  }
  if (ok) {
    CMemoryMessageLog peer(32u << 20);  // holds every message, as the file does
    ok = Run("peer, memory log", peer);
  }
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
