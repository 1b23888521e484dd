// A disk that does not answer, for the paths under one folder: while hung, the calls that
// reach a file or folder by its path or through a folder's descriptor (open, openat, stat,
// lstat, fstatat, opendir, fdopendir, readdir) of such a path wait (kLongest at most, so
// that a failing test still ends) on whatever thread calls them, as calls on a disk whose
// server hangs do. A call through a descriptor is judged by the path the descriptor has.
//
// The calls are replaced for the whole test program: include this header in one source
// file of the program only.
#pragma once

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace hungpaths {

inline constexpr std::chrono::seconds kLongest{20};

// Never destroyed: calls still waiting at exit, as calls on a hung disk do, must not find
// them gone, nor hold the exit until they are released.
inline std::mutex& gLock = *new std::mutex;
inline std::condition_variable& gReleased = *new std::condition_variable;
inline bool gHung = false;
inline std::string& gFolder = *new std::string;  // with its slash
inline std::atomic<int> gWaiting{0};
inline std::atomic<int> gAsked{0};  // calls that waited or would have, since the hang began

inline void WaitIfHung(const char* path) {
  if (path == nullptr) return;
  std::unique_lock hold(gLock);
  if (!gHung) return;
  // The folder itself, named with or without its slash, or anything below it.
  const bool below = std::strncmp(path, gFolder.c_str(), gFolder.size()) == 0 ||
                     std::string_view(path) == std::string_view(gFolder).substr(0, gFolder.size() - 1);
  if (!below) return;
  ++gAsked;
  ++gWaiting;
  gReleased.wait_for(hold, kLongest, [] { return !gHung; });
  --gWaiting;
}

// The path a descriptor leads to, with the name below it (empty when it has none).
inline std::string PathAt(int dirFd, const char* name) {
  if (name != nullptr && name[0] == '/') return name;
  std::string folder;
  if (dirFd == AT_FDCWD) {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) folder = cwd;
  } else {
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(dirFd);
    const ssize_t length = ::readlink(proc.c_str(), link, sizeof link - 1);
    if (length > 0) folder.assign(link, size_t(length));
  }
  if (folder.empty()) return std::string();
  if (name == nullptr || name[0] == '\0') return folder + "/";
  return folder + "/" + name;
}

inline void WaitIfHungAt(int dirFd, const char* name) {
  {
    std::lock_guard hold(gLock);
    if (!gHung) return;
  }
  const std::string path = PathAt(dirFd, name);
  if (!path.empty()) WaitIfHung(path.c_str());
}

// Hangs the folder (and all below it) for the scope's life, or until Release.
struct StHang {
  explicit StHang(const std::string& folder) {
    std::lock_guard hold(gLock);
    gFolder = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
    gHung = true;
    gAsked = 0;
  }
  void Release() {
    {
      std::lock_guard hold(gLock);
      gHung = false;
    }
    gReleased.notify_all();
  }
  ~StHang() { Release(); }
  StHang(const StHang&) = delete;
  StHang& operator=(const StHang&) = delete;
};

// Waits (bounded) until no call waits on the hung folder any more.
inline bool WaitUntilNoneWaits(std::chrono::seconds inBound = std::chrono::seconds(60)) {
  const auto until = std::chrono::steady_clock::now() + inBound;
  while (gWaiting.load() != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::unique_lock hold(gLock);
    gReleased.wait_for(hold, std::chrono::milliseconds(5));
  }
  return true;
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace hungpaths

extern "C" int lstat(const char* path, struct stat* info) {
  static const auto real = hungpaths::Real<int (*)(const char*, struct stat*)>("lstat");
  hungpaths::WaitIfHung(path);
  return real(path, info);
}

extern "C" int stat(const char* path, struct stat* info) {
  static const auto real = hungpaths::Real<int (*)(const char*, struct stat*)>("stat");
  hungpaths::WaitIfHung(path);
  return real(path, info);
}

extern "C" int open(const char* path, int flags, ...) {
  static const auto real = hungpaths::Real<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = mode_t(va_arg(args, int));
    va_end(args);
  }
  hungpaths::WaitIfHung(path);
  return real(path, flags, mode);
}

extern "C" int openat(int dirFd, const char* path, int flags, ...) {
  static const auto real = hungpaths::Real<int (*)(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = mode_t(va_arg(args, int));
    va_end(args);
  }
  hungpaths::WaitIfHungAt(dirFd, path);
  return real(dirFd, path, flags, mode);
}

extern "C" int fstatat(int dirFd, const char* path, struct stat* info, int flags) {
  static const auto real = hungpaths::Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
  hungpaths::WaitIfHungAt(dirFd, path);
  return real(dirFd, path, info, flags);
}

extern "C" DIR* opendir(const char* path) {
  static const auto real = hungpaths::Real<DIR* (*)(const char*)>("opendir");
  hungpaths::WaitIfHung(path);
  return real(path);
}

extern "C" DIR* fdopendir(int fd) {
  static const auto real = hungpaths::Real<DIR* (*)(int)>("fdopendir");
  hungpaths::WaitIfHungAt(fd, nullptr);
  return real(fd);
}

extern "C" struct dirent* readdir(DIR* folder) {
  static const auto real = hungpaths::Real<struct dirent* (*)(DIR*)>("readdir");
  hungpaths::WaitIfHungAt(::dirfd(folder), nullptr);
  return real(folder);
}
