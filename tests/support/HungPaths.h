// A disk that does not answer, for the paths under one folder: while hung, open, stat and
// lstat of such a path wait (kLongest at most, so that a failing test still ends) on
// whatever thread calls them, as calls on a disk whose server hangs do.
//
// The calls are replaced for the whole test program: include this header in one source
// file of the program only.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

namespace hungpaths {

inline constexpr std::chrono::seconds kLongest{20};

inline std::mutex gLock;
inline std::condition_variable gReleased;
inline bool gHung = false;
inline std::string gFolder;  // with its slash
inline std::atomic<int> gWaiting{0};
inline std::atomic<int> gAsked{0};  // calls that waited or would have, since the hang began

inline void WaitIfHung(const char* path) {
  if (path == nullptr) return;
  std::unique_lock hold(gLock);
  if (!gHung || std::strncmp(path, gFolder.c_str(), gFolder.size()) != 0) return;
  ++gAsked;
  ++gWaiting;
  gReleased.wait_for(hold, kLongest, [] { return !gHung; });
  --gWaiting;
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
