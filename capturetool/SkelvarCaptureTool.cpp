// SkelvarCaptureTool: started by the application with six arguments (program path,
// shared file, its byte count, device, send pipe, log file); captures into the shared
// block and sends on command until it is killed, its watchdog expires (status 1) or the
// device can no longer be opened (status 0). Bad arguments end it with status 2.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include <log4cpp/Category.hh>

#include "capture/CToolLinkFolder.h"
#include "capturetool/CCaptureTool.h"
#include "capturetool/CSendTool.h"
#include "foundation/ULog4Cpp.h"

namespace {

log4cpp::Category* gLog = &log4cpp::Category::getInstance("Tool");

constexpr int kSetUpFailed = 2;

// The tool may hold privileges the user has not: the log file must be a regular file of
// the user's, reached without following a link. It is opened here and handed to the log
// through /proc, so that no name can be swapped between the check and the open.
bool OpenLog(const char* path) {
  if (path == nullptr || path[0] != '/') {
    std::fprintf(stderr, "SkelvarCaptureTool: the log file path must be absolute\n");
    return false;
  }
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror("SkelvarCaptureTool: cannot open the log file");
    return false;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_uid != ::getuid() && info.st_uid != ::geteuid())) {
    std::fprintf(stderr, "SkelvarCaptureTool: the log file is not a file of this user\n");
    ::close(fd);
    return false;
  }
  ULog4Cpp::Init("/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6) {
    OpenLog(argv[5]);
  }
  gLog->debug(" hello");
  std::unique_ptr<CCaptureTool> tool;
  try {
    if (argc == 6) {
      CToolLinkFolder::CheckLinkPaths(argv[1], argv[4]);
    }
    tool = std::make_unique<CCaptureTool>(argc - 1, argv);
    tool->GetSendTool().StartListening();
  } catch (const std::exception& e) {
    gLog->error("set-up failed: %s", e.what());
    std::fprintf(stderr, "SkelvarCaptureTool: %s\n", e.what());
    return kSetUpFailed;
  }
  tool->Start();
  gLog->debug(" goodbye");
  tool.reset();
  return 0;
}
