// Owner, group, mode and device number of system files a benchmark's children write to or
// through (tcpdump, run as root, hands a file it writes to the user it drops to). Taken when
// the benchmark starts; Changes() compares them with what they are now, puts back an owner
// or mode that changed and says what changed, so that the benchmark can refuse to pass.
//
// benchexit holds a benchmark's one watch and checks it on every way out: Fail(), the end of
// main (Finish()), an exception nobody caught, and SIGINT, SIGTERM or SIGHUP (the run
// script's trap ends the benchmark with SIGTERM); a scratch file it names goes then too.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

class SystemFileWatch {
 public:
  explicit SystemFileWatch(std::vector<std::string> paths = {"/dev/null", "/dev/zero", "/dev/full"}) {
    for (std::string& path : paths) {
      struct stat info{};
      const bool there = ::stat(path.c_str(), &info) == 0;
      mFiles.push_back(SFile{std::move(path), there, info});
    }
  }

  // What changed since the watch began, one line a file; empty when nothing did. A changed
  // owner, group or mode is put back.
  std::string Changes() const {
    std::string said;
    for (const SFile& file : mFiles) {
      struct stat now{};
      const bool there = ::stat(file.path.c_str(), &now) == 0;
      if (there != file.there) {
        said += file.path + (there ? " appeared\n" : " disappeared\n");
        continue;
      }
      if (!there || Same(file.info, now)) continue;
      const auto& was = file.info;
      char line[256];
      std::snprintf(line, sizeof line, "%s changed: owner %u:%u -> %u:%u, mode %o -> %o, device %lx -> %lx",
                    file.path.c_str(), unsigned(was.st_uid), unsigned(was.st_gid), unsigned(now.st_uid),
                    unsigned(now.st_gid), unsigned(was.st_mode), unsigned(now.st_mode),
                    static_cast<unsigned long>(was.st_rdev), static_cast<unsigned long>(now.st_rdev));
      said += line;
      said += PutBackText(file, now);
      said += "\n";
    }
    return said;
  }

  // Changes() for a signal handler: stat, chown, chmod and write only; a line a changed file.
  void PutBackFromSignal(const char* inWho) const noexcept {
    for (const SFile& file : mFiles) {
      struct stat now{};
      if (!file.there || ::stat(file.path.c_str(), &now) != 0 || Same(file.info, now)) continue;
      for (const char* part : {inWho, ": the run changed ", file.path.c_str(), PutBackText(file, now), "\n"}) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, part, std::strlen(part));
      }
    }
  }

 private:
  struct SFile {
    std::string path;
    bool there;
    struct stat info;
  };

  static bool Same(const struct stat& was, const struct stat& now) {
    return now.st_uid == was.st_uid && now.st_gid == was.st_gid && now.st_mode == was.st_mode &&
           now.st_rdev == was.st_rdev;
  }

  // Puts back the owner and mode of a file still of its kind and device; what was done.
  static const char* PutBackText(const SFile& file, const struct stat& now) {
    const auto& was = file.info;
    if ((now.st_mode & S_IFMT) != (was.st_mode & S_IFMT) || now.st_rdev != was.st_rdev) return "";
    const bool back = ::chown(file.path.c_str(), was.st_uid, was.st_gid) == 0 &&
                      ::chmod(file.path.c_str(), was.st_mode & 07777) == 0;
    return back ? " (put back)" : " (could not be put back)";
  }

  std::vector<SFile> mFiles;
};

namespace benchexit {

inline const char* gWho = "benchmark";
inline const SystemFileWatch* gWatch = nullptr;
inline std::string gScratch;

// The scratch file removed on the way out, if still there; empty: none.
inline void RemoveOnExit(const std::string& inPath) { gScratch = inPath; }

// Says what changed, put back; true when anything had.
inline bool Report() {
  if (!gScratch.empty()) ::unlink(gScratch.c_str());
  if (gWatch == nullptr) return false;
  const std::string changed = gWatch->Changes();
  if (changed.empty()) return false;
  std::fprintf(stderr, "%s: the run changed system files:\n%s", gWho, changed.c_str());
  return true;
}

inline void OnSignal(int inSignal) {
  if (!gScratch.empty()) ::unlink(gScratch.c_str());
  if (gWatch != nullptr) gWatch->PutBackFromSignal(gWho);
  ::signal(inSignal, SIG_DFL);
  ::raise(inSignal);
}

// Takes the watch; the first thing a benchmark's main does.
inline void Begin(const char* inWho) {
  gWho = inWho;
  static const SystemFileWatch watch;
  gWatch = &watch;
  struct sigaction action{};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
  std::set_terminate([] {
    Report();
    std::abort();
  });
}

// Says why the run cannot go on, checks the watch and ends the run as failed.
[[noreturn]] inline void Fail(const std::string& inWhat) {
  std::fprintf(stderr, "%s: %s\n", gWho, inWhat.c_str());
  Report();
  std::exit(1);
}

// The exit status of a run that ended as it should: inStatus, or 1 when it changed system files.
inline int Finish(int inStatus) { return Report() ? 1 : inStatus; }

}  // namespace benchexit
