// SkelvarCaptureTool: started by the application with six arguments (program path,
// shared file, its byte count, device, send pipe, log file); captures into the shared
// block and sends on command until it is killed, its watchdog expires or the application
// ends (status 1) or the device can no longer be opened (status 0). Bad arguments, and a
// log file outside the link folder, end it with status 2. Run as root, it becomes an
// unprivileged user once its files, device and sockets are open.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include <log4cpp/Category.hh>

#include "capture/CToolLinkFolder.h"
#include "capturetool/CCaptureTool.h"
#include "capturetool/CSendTool.h"
#include "capturetool/ToolGuard.h"
#include "foundation/ULog4Cpp.h"

namespace {

log4cpp::Category* gLog = &log4cpp::Category::getInstance("Tool");

constexpr int kSetUpFailed = 2;

// Frames wait in the device's buffer for as long as the tool waits for a core, and a busy
// machine makes that longer than the buffer lasts at a high rate: the tool runs ahead of
// ordinary programs when it may (root or cap_sys_nice, only before it gives them up).
constexpr int kCapturePriority = -10;

// 0, or the error that kept the priority as it was.
int RaisePriority() { return ::setpriority(PRIO_PROCESS, 0, kCapturePriority) == 0 ? 0 : errno; }

int Refuse(const std::string& inWhy) {
  std::fprintf(stderr, "SkelvarCaptureTool: %s\n", inWhy.c_str());
  return kSetUpFailed;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: only the capture loop is to take a delivery request.
  CCaptureTool::InstallDeliverSignal();
  // Before any capability is given up and before any thread starts (threads inherit it).
  const int priorityError = RaisePriority();
  if (argc == 6) {
    // First the paths (each refusal names what is wrong with its path), then the parent
    // (its memory map is readable only while the tool still holds its privileges), then
    // the privileges.
    int logFd = -1;
    try {
      CToolLinkFolder::CheckLinkPaths(argv[1], argv[4]);
      // The log is handed to log4cpp through /proc, so that no name can be swapped
      // between the check and the open. The descriptor stays open for the last line of
      // a tool whose application has gone.
      logFd = ToolGuard::OpenLogFile(argv[5], CToolLinkFolder::ParentOf(argv[1]), argv[1]);
      ULog4Cpp::Init("/proc/self/fd/" + std::to_string(logFd));
    } catch (const std::exception& e) {
      return Refuse(e.what());
    }
    if (!ToolGuard::WatchParent(argv[1])) {
      std::fprintf(stderr, "SkelvarCaptureTool: the application that started the tool is gone\n");
      return ToolGuard::kParentGoneStatus;
    }
    try {
      ToolGuard::LimitCapabilities();
    } catch (const std::exception& e) {
      return Refuse(e.what());
    }
    ToolGuard::SetLinkFiles(argv[1], argv[4]);
    ToolGuard::SetLogDescriptor(logFd);
    if (ToolGuard::ParentGone()) {
      ToolGuard::EndForParentGone();
    }
  }
  gLog->debug(" hello");
  if (priorityError == 0) {
    gLog->info("capturing at priority %d", kCapturePriority);
  } else {
    gLog->info("capturing at the ordinary priority (%s)", std::strerror(priorityError));
  }
  std::unique_ptr<CCaptureTool> tool;
  try {
    tool = std::make_unique<CCaptureTool>(argc - 1, argv);
    // Everything that needs root or a name in the link folder is opened before a tool
    // run as root leaves it, which it must do before any thread starts.
    tool->OpenAhead();
    ToolGuard::LeaveRoot();
    if (argc == 6 && ToolGuard::ParentGone()) {
      ToolGuard::EndForParentGone();
    }
    tool->GetSendTool().StartListening();
  } catch (const std::exception& e) {
    gLog->error("set-up failed: %s", e.what());
    if (tool != nullptr) {
      tool->ReportSetUpFailure(e);
    }
    return Refuse(e.what());
  }
  tool->Start();
  gLog->debug(" goodbye");
  tool.reset();
  return 0;
}
