// The message log window over a file log of 100,000 messages: logging them one by one
// with the window following (each message adds a row and scrolls to it), drawing one
// screen at the end and at the top, and copying every row. Plain timing main; runs
// headless (QT_QPA_PLATFORM=offscreen).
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

  FSSpec spec;
  const std::string logPath = dir + "/messages.log";
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(logPath.c_str()), &spec, nullptr);
  LFile file(spec);
  CFileMessageLog log(file);

  LWindow* window = LWindow::CreateWindow(5100, nullptr);
  auto* view = window != nullptr ? dynamic_cast<CMessageLogView*>(window->FindPaneByID(601)) : nullptr;
  if (view == nullptr) {
    std::fprintf(stderr, "message log bench: no message log window\n");
    return 1;
  }
  view->SetMessageLog(&log);
  view->ObeyCommand(CMessageLogView::cmd_AutoScroll, nullptr);  // on: every message scrolls
  window->Show();

  Clock::time_point start = Clock::now();
  for (long i = 0; i < kMessages; ++i) {
    const std::string text = "Message " + std::to_string(i) + " from plug-in Plugwell about 10.0.0." +
                             std::to_string(i % 250);
    log.LogMessage(text.c_str(), "a longer explanation that the view does not show", UInt8(i % 4));
    if (i % 1000 == 999) window->UpdatePort();  // the event loop draws now and then
  }
  const double logging = Seconds(start);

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

  std::printf("messages logged with the window following: %ld (rows %ld)\n", kMessages, long(view->GetCount()));
  std::printf("  logging, rows and scrolling: %.2f s total, %.1f us per message\n", logging,
              logging * 1e6 / double(kMessages));
  std::printf("  drawing one screen at the end: %.2f ms\n", drawEnd * 1e3);
  std::printf("  drawing one screen at the top: %.2f ms\n", drawTop * 1e3);
  std::printf("  selecting and copying every row: %.2f s\n", copy);
  delete window;
  std::filesystem::remove_all(dir);
  return 0;
}
