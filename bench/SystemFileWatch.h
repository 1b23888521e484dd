// Owner, group, mode and device number of system files a benchmark's children write to or
// through (tcpdump, run as root, hands a file it writes to the user it drops to). Taken when
// the benchmark starts; Changes() compares them with what they are now, puts back an owner
// or mode that changed and says what changed, so that the benchmark can refuse to pass.
//
// benchexit runs a benchmark's way out, the same on every one: Fail(), the end of main
// (Finish()), an exception nobody caught, and SIGINT, SIGTERM or SIGHUP (the run script
// passes its own on). It ends every child still running (tcpdump drops to a user of its
// own, which clears a parent-death signal, so it would outlive the benchmark), checks the
// watch, and removes the run's own folder: Begin() points HOME, the XDG folders and TMPDIR
// there, so that the capture tool's log and whatever else the run writes stay out of the
// user's. A failed run keeps its logs beside that folder and says where.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

class SystemFileWatch {
 public:
  explicit SystemFileWatch(std::vector<std::string> paths = {"/dev/null", "/dev/zero", "/dev/full", "/etc"}) {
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
inline pid_t gPid = 0;
// The run's own folder, and the folder it was made in (where a failed run's logs are kept).
inline std::string gRunFolder;
inline std::string gKeepIn;
// The signal handler writes the signal's number here; the ender thread reads it.
inline int gSignalPipe[2] = {-1, -1};
// Taken by the one way out that runs, and by Fork(): no child starts once the run ends.
inline std::mutex gEndMutex;
inline std::atomic<bool> gEnding{false};

[[noreturn]] inline void WaitForTheEnd() {
  for (;;) ::pause();
}

// A thread that finds its work cut short once the run is ending (tcpdump ended under it)
// waits for the end instead of reporting what it found.
inline void WaitIfEnding() {
  if (gEnding) WaitForTheEnd();
}

// fork() for the benchmark's children; the caller waits for the end instead once the run
// is ending. The child takes the default action for the signals the benchmark handles.
inline pid_t Fork() {
  std::unique_lock lock(gEndMutex);
  if (gEnding) {
    lock.unlock();
    WaitForTheEnd();
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
  }
  return pid;
}

struct SChild {
  pid_t pid;
  std::string name;
  bool leadsGroup;  // of a process group of its own
};

// The children of this process still running. One that has ended is reaped: it holds
// nothing of the run's, and the thread that would wait for it waits for the end instead.
inline std::vector<SChild> RunningChildren() {
  std::vector<SChild> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = ::readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream in(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    std::getline(in, line);
    const std::size_t open = line.find('('), close = line.rfind(')');
    char state = 0;
    int parent = 0, group = 0;
    if (open == std::string::npos || close == std::string::npos ||
        std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &parent, &group) != 3 || parent != gPid) {
      continue;
    }
    if (state == 'Z' || state == 'X') {
      ::waitpid(pid, nullptr, WNOHANG);
    } else {
      children.push_back(
          SChild{pid, line.substr(open + 1, close - open - 1), group == pid && group != ::getpgrp()});
    }
  }
  ::closedir(proc);
  return children;
}

// Ends every child still running, and one that starts meanwhile: one leading a process
// group of its own (the capture tool) with its group by SIGKILL, as the application ends
// its tool (the tool takes a SIGTERM from its parent for a parent-death signal of an ended
// thread and stays); any other (tcpdump) with SIGTERM, then SIGKILL after 5 s. Says on
// stderr which it could not end within 2 s of SIGKILL. The names and process IDs it ended.
inline std::string EndChildren() {
  using Clock = std::chrono::steady_clock;
  struct SEnding {
    std::string name;
    Clock::time_point signalled;
    bool killed;              // SIGKILL sent
    bool killedLate = false;  // after SIGTERM did not end it
  };
  std::map<pid_t, SEnding> ending;
  for (;;) {
    const std::vector<SChild> children = RunningChildren();
    const auto now = Clock::now();
    std::vector<const SChild*> stuck;
    for (const SChild& child : children) {
      const auto [it, fresh] = ending.try_emplace(child.pid, SEnding{child.name, now, child.leadsGroup});
      SEnding& end = it->second;
      if (fresh) {
        if (child.leadsGroup) ::kill(-child.pid, SIGKILL);
        ::kill(child.pid, child.leadsGroup ? SIGKILL : SIGTERM);
      } else if (!end.killed && now - end.signalled > std::chrono::seconds(5)) {
        ::kill(child.pid, SIGKILL);
        end.signalled = now;
        end.killed = end.killedLate = true;
      } else if (end.killed && now - end.signalled > std::chrono::seconds(2)) {
        stuck.push_back(&child);
      }
    }
    if (stuck.size() == children.size()) {
      for (const SChild* child : stuck) {
        std::fprintf(stderr, "%s: could not end its child %s (pid %d)\n", gWho, child->name.c_str(),
                     int(child->pid));
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string ended;
  for (const auto& [pid, end] : ending) {
    ended += (ended.empty() ? "" : ", ") + end.name + " (pid " + std::to_string(pid) +
             (end.killedLate ? ", by SIGKILL after 5 s" : "") + ")";
  }
  return ended;
}

// Copies the logs the run wrote (files named *.log or *.log.txt in its folder: the capture
// tool's, kept by the adapter, and those of tools that did not end as asked) into one file
// beside the run's folder, and says where.
inline void KeepLogs() {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> logs;
  for (fs::recursive_directory_iterator it(gRunFolder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    const bool log = name.ends_with(".log") || name.ends_with(".log.txt");
    if (log && it->is_regular_file(error) && it->file_size(error) > 0) logs.push_back(it->path());
  }
  if (logs.empty()) return;
  std::string kept = gKeepIn + "/" + gWho + "-logs-XXXXXX.txt";
  const int fd = ::mkstemps(kept.data(), 4);
  if (fd < 0) {
    std::fprintf(stderr, "%s: could not keep the run's logs beside %s\n", gWho, gRunFolder.c_str());
    return;
  }
  ::close(fd);
  std::ofstream out(kept, std::ios::binary);
  for (const fs::path& log : logs) {
    out << "==== " << fs::relative(log, gRunFolder, error).string() << " ====\n"
        << std::ifstream(log, std::ios::binary).rdbuf();
  }
  std::fprintf(stderr, "%s: the run's logs (the capture tool's among them) are kept in %s\n", gWho,
               kept.c_str());
}

// The way out, taken once: ends what the run started, checks the watch, keeps the logs of
// a failed run (inFailed, or system files changed) and removes the run's folder. True when
// system files had changed. A second way out (a signal while the run ends, or the end while
// a signal is handled) waits for the first to end the process.
inline bool Leave(bool inFailed, std::string* outEnded = nullptr) {
  {
    std::unique_lock lock(gEndMutex);
    if (gEnding.exchange(true)) {
      lock.unlock();
      WaitForTheEnd();
    }
  }
  const std::string ended = EndChildren();
  if (outEnded != nullptr) *outEnded = ended;
  const std::string changed = gWatch != nullptr ? gWatch->Changes() : std::string();
  if (!changed.empty()) std::fprintf(stderr, "%s: the run changed system files:\n%s", gWho, changed.c_str());
  if (!gRunFolder.empty()) {
    if (inFailed || !changed.empty()) KeepLogs();
    std::error_code error;
    std::filesystem::remove_all(gRunFolder, error);
    if (error) {
      std::fprintf(stderr, "%s: could not remove %s: %s\n", gWho, gRunFolder.c_str(),
                   error.message().c_str());
    }
  }
  std::fflush(stderr);
  return !changed.empty();
}

inline void OnSignal(int inSignal) {
  // A child between fork and exec takes the default action.
  if (::getpid() != gPid) {
    ::signal(inSignal, SIG_DFL);
    ::raise(inSignal);
    return;
  }
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(inSignal);
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &number, 1);
  errno = saved;
}

// Waits for a signal's number from the handler; then takes the way out and ends the
// process with that signal.
inline void Ender() {
  unsigned char number = 0;
  while (::read(gSignalPipe[0], &number, 1) != 1) {
  }
  std::string ended;
  Leave(false, &ended);
  std::fprintf(stderr, "%s: ended by signal %d%s%s\n", gWho, int(number), ended.empty() ? "" : "; it ended ",
               ended.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  ::signal(number, SIG_DFL);
  ::kill(::getpid(), number);
  WaitForTheEnd();
}

// The run's own folder under $TMPDIR (default /tmp), with the folders of a home of its own;
// the environment points at them.
inline std::string MakeRunFolder() {
  const char* tmp = std::getenv("TMPDIR");
  gKeepIn = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
  std::string pattern = gKeepIn + "/" + gWho + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    return "cannot make a folder like " + pattern + ": " + std::strerror(errno);
  }
  gRunFolder = pattern;
  const char* const folders[][2] = {{"home", "HOME"},
                                    {"config", "XDG_CONFIG_HOME"},
                                    {"state", "XDG_STATE_HOME"},
                                    {"cache", "XDG_CACHE_HOME"},
                                    {"data", "XDG_DATA_HOME"},
                                    {"runtime", "XDG_RUNTIME_DIR"},
                                    {"tmp", "TMPDIR"}};
  for (const auto& [name, variable] : folders) {
    const std::string path = gRunFolder + "/" + name;
    if (::mkdir(path.c_str(), 0700) != 0) return "cannot make " + path + ": " + std::strerror(errno);
    ::setenv(variable, path.c_str(), 1);
  }
  return {};
}

// Says why the run cannot go on, takes the way out and ends the run as failed.
[[noreturn]] inline void Fail(const std::string& inWhat) {
  WaitIfEnding();
  std::fprintf(stderr, "%s: %s\n", gWho, inWhat.c_str());
  Leave(true);
  std::exit(1);
}

// The first thing a benchmark's main does, before it starts any thread: takes the watch,
// makes the run's folder, and sets up the way out.
inline void Begin(const char* inWho) {
  gWho = inWho;
  gPid = ::getpid();
  static const SystemFileWatch watch;
  gWatch = &watch;
  if (::pipe2(gSignalPipe, O_CLOEXEC) != 0 || ::fcntl(gSignalPipe[1], F_SETFL, O_NONBLOCK) != 0) {
    Fail(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  // A signal from here on waits in the pipe for the ender thread.
  struct sigaction action{};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
  std::set_terminate([] {
    std::string what = "an exception nobody caught";
    try {
      if (const std::exception_ptr caught = std::current_exception()) std::rethrow_exception(caught);
    } catch (const std::exception& exception) {
      what += std::string(": ") + exception.what();
    } catch (...) {
    }
    std::fprintf(stderr, "%s: %s\n", gWho, what.c_str());
    Leave(true);
    std::abort();
  });
  // The environment is set before any thread starts.
  const std::string problem = MakeRunFolder();
  if (!problem.empty()) Fail(problem);
  std::thread(Ender).detach();
}

// The exit status of a run that ended as it should: inStatus, or 1 when it changed system files.
inline int Finish(int inStatus) { return Leave(inStatus != 0) ? 1 : inStatus; }

}  // namespace benchexit
