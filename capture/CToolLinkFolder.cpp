/*
 * Makes and removes private folders under the temporary directory that hold the files shared
 * between this process and the tool. Each folder name carries its maker's pid and process start
 * time, so SweepStale can recognise folders whose maker has ended; it removes them after appending
 * any tool log left inside. A CToolLinkFolder instance owns one folder and removes it with its
 * contents when destroyed, while FreshPath hands out unique paths in one process-wide folder that
 * is made on first use and removed at exit if empty. CheckLinkPaths checks paths given from
 * outside: both absolute, in one private folder reached without symbolic links, and each owned by
 * the user and closed to others.
 */
#include "capture/CToolLinkFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <log4cpp/Category.hh>

#include "foundation/XErrno.h"

namespace {

log4cpp::Category* gToolLinkFolderLog = &log4cpp::Category::getInstance("CToolLinkFolder");

std::string TemporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR is used only when absolute, and trailing slashes are trimmed but a lone "/" is kept.
  // For example, "/var/tmp//" becomes "/var/tmp".
  std::string folder = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  return folder;
}

// The prefix is shared by MakeFolder and SweepStale; its length there is sizeof minus 1, for the
// terminating NUL.
constexpr const char kFolderPrefix[] = "skelvar-link.";

// The start time of a process (clock ticks since boot, field 22 of its stat line); 0 when
// it is not there.
unsigned long long StartTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  // The command name in parentheses may itself contain spaces or ')', so fields are read after the
  // last ')'. In "123 (a b) S 1 …", reading starts at "S", which is field 3.
  const std::string::size_type close = line.rfind(')');
  if (close == std::string::npos) {
    // A missing process gives an empty line, and therefore 0.
    return 0;
  }
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  for (int index = 3; fields >> field; ++index) {
    if (index == 22) {
      return std::strtoull(field.c_str(), nullptr, 10);
    }
  }
  return 0;
}

// "<pid>-<start time>", naming the process that makes a folder.
std::string OwnerTag() {
  // Adding the start time to the pid tells a reused pid apart from the process that made the
  // folder.
  return std::to_string(::getpid()) + "-" + std::to_string(StartTime(::getpid()));
}

std::string MakeFolder() {
  std::string pattern = TemporaryDirectory() + "/" + kFolderPrefix + OwnerTag() + ".XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
  // the pattern; it creates the folder with mode 0700.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw XErrno();
  }
  return std::string(buffer.data());
}

struct ProcessFolder {
  std::mutex mutex;
  std::string path;
  std::atomic<unsigned long> counter{0};
};

ProcessFolder& GetProcessFolder() {
  // The object is never destroyed, so the exit handler can still use it whatever order static
  // objects are destroyed in.
  static ProcessFolder* folder = new ProcessFolder;  // used by the exit handler
  return *folder;
}

void RemoveProcessFolder() {
  ProcessFolder& folder = GetProcessFolder();
  if (!folder.path.empty()) {
    ::rmdir(folder.path.c_str());  // fails, and keeps the folder, when files are left
  }
}

bool HasDotParts(const std::string& path) {
  std::string::size_type start = 0;
  // Using <= also checks the part after the last slash. For "/a/../b", the parts are "", "a",
  // "..", so the path is rejected.
  while (start <= path.size()) {
    std::string::size_type end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") {
      return true;
    }
    start = end + 1;
  }
  return false;
}

void CheckPrivate(const std::string& path, const struct stat& info, const char* what) {
  if (info.st_uid != ::getuid()) {
    throw std::invalid_argument(std::string(what) + " does not belong to the user: " + path);
  }
  // Any group or other permission bit fails the check; for example, 0640 is refused.
  if ((info.st_mode & 077) != 0) {
    throw std::invalid_argument(std::string(what) +
                                " may be used by other users (mode must be 0600 or 0700): " +
                                path);
  }
}

struct stat LinkStat(const std::string& path, const char* what) {
  struct stat info;
  // lstat examines a symbolic link itself, not its target.
  if (::lstat(path.c_str(), &info) != 0) {
    throw std::invalid_argument(std::string(what) + " cannot be examined: " + path);
  }
  return info;
}

}  // namespace

CToolLinkFolder::CToolLinkFolder() : mPath(MakeFolder()) {
  if (gToolLinkFolderLog->isDebugEnabled()) {
    gToolLinkFolderLog->debug("CToolLinkFolder() path=%s", mPath.c_str());
  }
}

CToolLinkFolder::~CToolLinkFolder() {
  std::error_code error;
  // Errors are logged rather than thrown, since this runs in a destructor.
  std::filesystem::remove_all(mPath, error);
  if (error) {
    gToolLinkFolderLog->error("~CToolLinkFolder() could not remove %s: %s", mPath.c_str(),
                error.message().c_str());
  }
}

std::string CToolLinkFolder::GetFilePath(const std::string& inName) const {
  return mPath + "/" + inName;
}

std::string CToolLinkFolder::FreshPath(const std::string& inStem) {
  ProcessFolder& folder = GetProcessFolder();
  std::lock_guard lock(folder.mutex);
  // The lock keeps two threads from making two folders, and the exit handler is registered only
  // with the first folder.
  if (folder.path.empty()) {
    folder.path = MakeFolder();
    std::atexit(&RemoveProcessFolder);
  }
  // The counter is incremented before use, so the first path ends in "-1", as in
  // ".../pipe-4242-1".
  return folder.path + "/" + inStem + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(++folder.counter);
}

namespace {

// Appends the tool log left in an ended link folder to the kept log; false when it was
// there and could not be appended (the folder then stays, so that nothing is lost).
bool KeepEndedToolLog(const std::string& inFolder, const std::string& inLogName,
                      const std::string& inKeptLogPath) {
  // With nothing to keep, the folder may be removed.
  if (inLogName.empty() || inKeptLogPath.empty()) {
    return true;
  }
  const std::string log = inFolder + "/" + inLogName;
  // Only a regular file of the user's, opened without following a link, is kept; it is
  // read through its descriptor.
  const int fd = ::open(log.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return true;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() || info.st_size == 0) {
    ::close(fd);
    return true;
  }
  std::ofstream to(inKeptLogPath, std::ios::binary | std::ios::app);
  bool read = true;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    // 0 is the end of the file; a negative result is a read error, and the append then counts as
    // failed.
    if (got <= 0) {
      read = got == 0;
      break;
    }
    to.write(buffer, got);
  }
  ::close(fd);
  to.flush();
  if (!read || !to) {
    gToolLinkFolderLog->error("SweepStale() could not append %s to %s", log.c_str(), inKeptLogPath.c_str());
    return false;
  }
  return true;
}

}  // namespace

int CToolLinkFolder::SweepStale(const std::string& inLogName, const std::string& inKeptLogPath) {
  const std::string temporary = TemporaryDirectory();
  int removed = 0;
  std::error_code error;
  // With an unreadable temporary directory, or any iteration error, the loop ends and the count so
  // far is returned.
  for (auto it = std::filesystem::directory_iterator(temporary, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    unsigned long long pid = 0, started = 0;
    char rest[8] = {};
    int used = 0;
    // The name must be exactly prefix, pid, '-', start time, '.', then up to six letters or
    // digits; %n must equal the rest of the name, so trailing text is rejected. From
    // "skelvar-link.4242-987654.Ab3xYz", pid is 4242 and started is 987654.
    if (name.rfind(kFolderPrefix, 0) != 0 ||
        std::sscanf(name.c_str() + sizeof kFolderPrefix - 1, "%llu-%llu.%6[A-Za-z0-9]%n", &pid,
                    &started, rest, &used) != 3 ||
        size_t(used) != name.size() - (sizeof kFolderPrefix - 1) || pid == 0 ||
        pid > (unsigned long long)std::numeric_limits<pid_t>::max()) {
      continue;
    }
    struct stat info;
    const std::string path = it->path().string();
    // Only real folders of this user are swept, and lstat keeps a symbolic link of such a name
    // from being followed.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid()) {
      continue;
    }
    // A matching start time means the same process still runs, while a reused pid has a different
    // start time.
    if (StartTime(pid_t(pid)) == started) {
      continue;  // its maker is still running
    }
    // When a log could not be appended, the folder stays for a later sweep.
    if (!KeepEndedToolLog(path, inLogName, inKeptLogPath)) {
      continue;
    }
    std::error_code removeError;
    std::filesystem::remove_all(path, removeError);
    if (removeError) {
      gToolLinkFolderLog->error("SweepStale() could not remove %s: %s", path.c_str(),
                  removeError.message().c_str());
    } else {
      gToolLinkFolderLog->info("SweepStale() removed the link folder of ended process %llu: %s", pid,
                 path.c_str());
      ++removed;
    }
  }
  return removed;
}

std::string CToolLinkFolder::ParentOf(const std::string& inPath) {
  std::string::size_type slash = inPath.rfind('/');
  if (slash == std::string::npos) {
    return std::string();
  }
  // "/a/b" gives "/a", "/a" gives "/", and "a" gives "".
  return slash == 0 ? std::string("/") : inPath.substr(0, slash);
}

void CToolLinkFolder::CheckLinkPaths(const std::string& inSharedFilePath,
                                     const std::string& inPipePath) {
  for (const std::string* path : {&inSharedFilePath, &inPipePath}) {
    // Rejecting a trailing slash keeps ParentOf giving the real parent folder.
    if (path->empty() || (*path)[0] != '/' || path->back() == '/' || HasDotParts(*path)) {
      throw std::invalid_argument("tool link path must be absolute, without . or .. parts: " +
                                  *path);
    }
    // PATH_MAX counts the terminating NUL, hence the limit of PATH_MAX - 1 characters.
    if (path->size() >= PATH_MAX) {
      throw std::invalid_argument("tool link path is longer than " +
                                  std::to_string(PATH_MAX - 1) + " characters: " +
                                  path->substr(0, 64) + "...");
    }
  }
  const std::string folder = ParentOf(inSharedFilePath);
  if (folder != ParentOf(inPipePath)) {
    throw std::invalid_argument("shared file and pipe must lie in the same folder: " +
                                inSharedFilePath + " and " + inPipePath);
  }
  // No part of the path may be a symbolic link: the folder named must be the folder
  // reached.
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) {
    throw std::invalid_argument("tool link folder cannot be examined (" +
                                std::string(std::strerror(errno)) + "): " + folder);
  }
  // realpath resolves every symbolic link and drops doubled slashes, so any such part makes the
  // text differ from the folder named.
  if (folder != resolved) {
    throw std::invalid_argument("tool link folder must be reached without symbolic links: " +
                                folder);
  }
  struct stat folderInfo = LinkStat(folder, "tool link folder");
  if (!S_ISDIR(folderInfo.st_mode)) {
    throw std::invalid_argument("tool link folder is not a folder: " + folder);
  }
  CheckPrivate(folder, folderInfo, "tool link folder");

  // A symbolic link shows up here as a link rather than a regular file, so it is refused.
  struct stat sharedInfo = LinkStat(inSharedFilePath, "shared file");
  if (!S_ISREG(sharedInfo.st_mode)) {
    throw std::invalid_argument("shared file is not a regular file: " + inSharedFilePath);
  }
  CheckPrivate(inSharedFilePath, sharedInfo, "shared file");

  // The pipe must be a FIFO itself, not a link to one.
  struct stat pipeInfo = LinkStat(inPipePath, "send pipe");
  if (!S_ISFIFO(pipeInfo.st_mode)) {
    throw std::invalid_argument("send pipe is not a FIFO: " + inPipePath);
  }
  CheckPrivate(inPipePath, pipeInfo, "send pipe");
}
