#include "capturetool/ToolGuard.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "capture/CToolLinkFolder.h"

namespace ToolGuard {
namespace {

volatile pid_t gParent = 0;
// Paths for the signal handler, fixed before it may use them.
char gSharedPath[PATH_MAX];
char gPipePath[PATH_MAX];
char gFolderPath[PATH_MAX];
// The tool's log, for the last line of a tool whose application is gone.
int gLogFd = -1;

void CopyPath(char* out, const std::string& in) {
  if (in.size() < PATH_MAX) {
    std::memcpy(out, in.c_str(), in.size() + 1);
  } else {
    out[0] = '\0';
  }
}

void OnTerminate(int, siginfo_t* info, void*) {
  if (gParent != 0 && ::getppid() != gParent) {
    EndForParentGone();
  }
  // The parent-death signal also comes when the parent's thread that started the tool
  // ends while the parent goes on: the tool stays then.
  if (info != nullptr && info->si_code == SI_USER && info->si_pid == gParent) {
    return;
  }
  ::signal(SIGTERM, SIG_DFL);
  ::raise(SIGTERM);
}

bool ParentMaps(pid_t parent, const std::string& path) {
  std::ifstream maps("/proc/" + std::to_string(parent) + "/maps");
  const std::string tail = " " + path;
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      return true;
    }
  }
  return false;
}

struct CapData {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
};

CapData GetCaps() {
  CapData caps;
  if (::syscall(SYS_capget, &caps.header, caps.data) != 0) {
    throw std::runtime_error(std::string("capget failed: ") + std::strerror(errno));
  }
  return caps;
}

void SetCaps(CapData& caps) {
  caps.header = {_LINUX_CAPABILITY_VERSION_3, 0};
  if (::syscall(SYS_capset, &caps.header, caps.data) != 0) {
    throw std::runtime_error(std::string("capset failed: ") + std::strerror(errno));
  }
}

constexpr unsigned kRawWord = CAP_NET_RAW / 32;
constexpr __u32 kSetIDBits = (1u << CAP_SETUID) | (1u << CAP_SETGID);
static_assert(CAP_SETUID < 32 && CAP_SETGID < 32);
constexpr __u32 kRawBit = 1u << (CAP_NET_RAW % 32);

unsigned long long Mask(const __user_cap_data_struct* data, __u32 __user_cap_data_struct::*set) {
  return (unsigned long long)(data[1].*set) << 32 | data[0].*set;
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    return std::string();
  }
  return resolved;
}

// A change of user clears the parent-death signal.
void RearmParentSignal() {
  if (gParent != 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  }
}

}  // namespace

bool WatchParent(const std::string& inSharedFilePath) {
  gParent = ::getppid();
  struct sigaction action{};
  action.sa_sigaction = &OnTerminate;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
    return false;
  }
  // The parent may have ended before the signal was armed: the tool then belongs to
  // another process, which does not hold the shared file.
  return ::getppid() == gParent && gParent > 1 && ParentMaps(gParent, inSharedFilePath);
}

bool ParentGone() { return gParent != 0 && ::getppid() != gParent; }

void SetLinkFiles(const std::string& inSharedFilePath, const std::string& inPipePath) {
  CopyPath(gFolderPath, CToolLinkFolder::ParentOf(inSharedFilePath));
  CopyPath(gSharedPath, inSharedFilePath);
  CopyPath(gPipePath, inPipePath);
}

void SetLogDescriptor(int inLogFd) { gLogFd = inLogFd; }

void EndForParentGone() {
  // The log stays, and with it the folder: the application's next start appends it to the
  // user's tool log and removes the folder. Without a log the folder goes now.
  if (gLogFd >= 0) {
    static constexpr char kLine[] = "---- the application has ended: the capture tool ends ----\n";
    ssize_t ignored = ::write(gLogFd, kLine, sizeof kLine - 1);
    (void)ignored;
  }
  for (const char* path : {gSharedPath, gPipePath}) {
    if (path[0] != '\0') {
      ::unlink(path);
    }
  }
  if (gFolderPath[0] != '\0') {
    ::rmdir(gFolderPath);  // fails, and keeps the folder, while the log is in it
  }
  ::_exit(kParentGoneStatus);
}

void LimitCapabilities() {
  ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  // The bounding set changes only with cap_setpcap (root has it; file capabilities for
  // the network do not): without it the set stays, which matters only for programs the
  // tool would start, and it starts none (and no_new_privs is set).
  for (int cap = 0; cap <= 63; ++cap) {
    if (cap != CAP_NET_RAW && ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1) {
      ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
  }
  uid_t real, effective, saved;
  ::getresuid(&real, &effective, &saved);
  if (real != 0 && (effective == 0 || saved == 0)) {
    // Set-user-ID root: become the real user, keeping the permitted set across the change.
    ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0);
    if (::setresuid(real, real, real) != 0) {
      throw std::runtime_error(std::string("cannot become the real user: ") + std::strerror(errno));
    }
    ::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
  }
  CapData caps = GetCaps();
  const bool raw = (caps.data[kRawWord].permitted & kRawBit) != 0;
  const bool root = real == 0;
  const bool changeIDs = root && (caps.data[0].permitted & kSetIDBits) == kSetIDBits;
  caps.data[0] = caps.data[1] = __user_cap_data_struct{};
  if (raw) {
    caps.data[kRawWord].permitted = kRawBit;
  }
  if (changeIDs) {
    // Kept (not effective) until LeaveRoot; inherited by nothing, as no thread runs yet.
    caps.data[0].permitted |= kSetIDBits;
    ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0);
  }
  SetCaps(caps);
  RearmParentSignal();
}

void LeaveRoot() {
  if (::getuid() != 0 && ::geteuid() != 0) {
    return;
  }
  std::error_code error;
  long threads = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++threads;
  }
  if (threads != 1) {
    throw std::runtime_error("cannot leave root with " + std::to_string(threads) +
                             " threads running");
  }
  const UserIDs ids = UnprivilegedIDs();
  CapData caps = GetCaps();
  caps.data[0].effective |= kSetIDBits & caps.data[0].permitted;
  SetCaps(caps);
  if (::setgroups(0, nullptr) != 0 || ::setresgid(ids.gid, ids.gid, ids.gid) != 0 ||
      ::setresuid(ids.uid, ids.uid, ids.uid) != 0) {
    throw std::runtime_error(std::string("cannot leave root: ") + std::strerror(errno));
  }
  // The permitted set survived the change (keep-capabilities); only cap_net_raw stays.
  caps = GetCaps();
  const bool raw = (caps.data[kRawWord].permitted & kRawBit) != 0;
  caps.data[0] = caps.data[1] = __user_cap_data_struct{};
  if (raw) {
    caps.data[kRawWord].permitted = kRawBit;
  }
  SetCaps(caps);
  ::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
  RearmParentSignal();
}

UserIDs UnprivilegedIDs() {
  // The user who had the application started through sudo or pkexec, when named.
  auto number = [](const char* name) -> long {
    const char* text = std::getenv(name);
    if (text == nullptr || text[0] < '1' || text[0] > '9' || std::strlen(text) > 9) {
      return -1;
    }
    for (const char* p = text; *p != '\0'; ++p) {
      if (*p < '0' || *p > '9') {
        return -1;
      }
    }
    return std::atol(text);
  };
  auto entry = [](const struct passwd* found) {
    return UserIDs{found->pw_uid, found->pw_gid};
  };
  struct passwd record;
  struct passwd* found = nullptr;
  char buffer[4096];
  for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
    const long uid = number(variable);
    if (uid > 0) {
      if (::getpwuid_r(uid_t(uid), &record, buffer, sizeof buffer, &found) == 0 &&
          found != nullptr && found->pw_uid != 0) {
        return entry(found);
      }
      const long gid = number("SUDO_GID");
      return UserIDs{uid_t(uid), gid_t(gid > 0 ? gid : kNobodyID)};
    }
  }
  if (::getpwnam_r("nobody", &record, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_uid != 0 && found->pw_gid != 0) {
    return entry(found);
  }
  return UserIDs{kNobodyID, kNobodyID};
}

CapabilitySets CurrentCapabilities() {
  CapData caps = GetCaps();
  CapabilitySets sets;
  sets.effective = Mask(caps.data, &__user_cap_data_struct::effective);
  sets.permitted = Mask(caps.data, &__user_cap_data_struct::permitted);
  for (int cap = 0; cap <= 63; ++cap) {
    if (::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) == 1) {
      sets.bounding |= 1ull << cap;
    }
  }
  return sets;
}

StRawCapability::StRawCapability() {
  CapData caps = GetCaps();
  __user_cap_data_struct& word = caps.data[kRawWord];
  if ((word.permitted & kRawBit) != 0 && (word.effective & kRawBit) == 0) {
    word.effective |= kRawBit;
    SetCaps(caps);
    mRaised = true;
  }
}

StRawCapability::~StRawCapability() {
  if (!mRaised) {
    return;
  }
  try {
    CapData caps = GetCaps();
    caps.data[kRawWord].effective &= ~kRawBit;
    SetCaps(caps);
  } catch (...) {
    // Lowering a capability the thread holds does not fail.
  }
}

int OpenLogFile(const std::string& inPath, const std::string& inLinkFolder,
                const std::string& inSharedFilePath) {
  auto refuse = [&](const std::string& why) {
    throw std::invalid_argument("log file " + why + ": " + inPath);
  };
  if (inPath.empty() || inPath[0] != '/' || inPath.back() == '/') {
    refuse("path must be absolute");
  }
  const std::string folder = CToolLinkFolder::ParentOf(inPath);
  const std::string name = inPath.substr(folder.size() == 1 ? 1 : folder.size() + 1);
  if (name == "." || name == "..") {
    refuse("path must name a file");
  }
  const std::string resolved = Canonical(folder);
  if (resolved.empty() || resolved != inLinkFolder) {
    refuse("must lie in the tool link folder " + inLinkFolder);
  }
  struct stat shared;
  const bool haveShared =
      !inSharedFilePath.empty() && ::lstat(inSharedFilePath.c_str(), &shared) == 0;
  // The folder is held open and checked again, so that no link swapped in above it after
  // the check can move the file elsewhere.
  const int folderFd = ::open(resolved.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  char held[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(folderFd);
  const ssize_t heldLength = folderFd < 0 ? -1 : ::readlink(self.c_str(), held, sizeof held - 1);
  if (heldLength < 0 || std::string(held, size_t(heldLength)) != resolved) {
    if (folderFd >= 0) {
      ::close(folderFd);
    }
    refuse("folder changed while it was checked");
  }
  struct stat before;
  if (::fstatat(folderFd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(before.st_mode)) {
    ::close(folderFd);
    refuse("is not a regular file");
  }
  const int fd = ::openat(folderFd, name.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0600);
  const int openError = errno;
  ::close(folderFd);
  if (fd < 0) {
    refuse(std::string("cannot be opened (") + std::strerror(openError) + ")");
  }
  struct stat info;
  std::string problem;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "is not a regular file";
  } else if (info.st_uid != ::getuid()) {
    problem = "does not belong to the user";
  } else if (info.st_nlink != 1) {
    problem = "has more than one name";
  } else if (haveShared && info.st_dev == shared.st_dev && info.st_ino == shared.st_ino) {
    problem = "must not be the shared file";
  }
  if (!problem.empty()) {
    ::close(fd);
    refuse(problem);
  }
  return fd;
}

}  // namespace ToolGuard
