#include "foundation/UFileLocator.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "foundation/ULog4Cpp.h"
#include "foundation/XErrno.h"

namespace {

log4cpp::Category* gLog = &log4cpp::Category::getInstance("UFileLocator");

std::string gLogDirectoryPath;

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return home;
  }
  std::vector<char> buffer(16384);
  struct passwd entry{};
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  ThrowCode_(dirNFErr);
}

// The folder that holds per-user state, created when missing.
std::string StateDirectory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string path = (state != nullptr && state[0] == '/') ? std::string(state)
                                                           : HomeDirectory() + "/.local/state";
  for (std::string::size_type slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    UFileLocator::Mkdir(path.substr(0, slash));
  }
  UFileLocator::Mkdir(path);
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

}  // namespace

const std::string& UFileLocator::LogDirectoryPath() {
  if (gLogDirectoryPath.empty()) {
    std::string path = StateDirectory() + "/Skelvar";
    Mkdir(path);
    gLogDirectoryPath = path + "/";
    gLog->debug("LogDirectoryPath() " + gLogDirectoryPath);
  }
  return gLogDirectoryPath;
}

std::string UFileLocator::LogFilePath(const std::string& name) { return LogDirectoryPath() + name; }

void UFileLocator::Mkdir(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
    return;
  }
  throw XErrno();
}
