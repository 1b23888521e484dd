// Kills a piece of work at a chosen system call: the work runs in a child process that
// this process traces (ptrace) one system call at a time, and the child is killed with
// SIGKILL as it enters the chosen call, before the call has any effect. Counting starts at
// the first call that names a path holding a marker (an open of a file with a certain
// name), so that a test can walk a kill over every system call of one save, wherever the
// save falls in the work.
#pragma once

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "tests/support/ForkedChild.h"

namespace killtest {

struct SystemCallRun {
  bool killed = false;   // the child was killed at the chosen call
  long calls = 0;        // the calls the child entered (the one it was killed at included)
  long markAt = -1;      // the first call that named a path holding the marker
  long renameAt = -1;    // the first rename from the mark on
  int exitStatus = -1;   // the child's status when it ended by itself
};

// Where to kill: at the call with this index, counted from the first call (0) or from the
// marked call (0 = the marked call itself); a negative index never kills.
struct KillPoint {
  long index = -1;
  bool fromMark = false;
};

// A NUL-terminated string of the traced child's memory (at most 4096 bytes).
inline std::string PeekString(pid_t child, unsigned long long address) {
  std::string text;
  while (text.size() < 4096) {
    errno = 0;
    const long word = ::ptrace(PTRACE_PEEKDATA, child, reinterpret_cast<void*>(address + text.size()), nullptr);
    if (errno != 0) {
      break;
    }
    const char* bytes = reinterpret_cast<const char*>(&word);
    for (std::size_t i = 0; i < sizeof word; ++i) {
      if (bytes[i] == '\0') {
        return text;
      }
      text += bytes[i];
    }
  }
  return text;
}

// The path a call names, for the calls that open or create files; empty for others.
inline std::string PathArgument(pid_t child, const __ptrace_syscall_info& info) {
  switch (info.entry.nr) {
#ifdef SYS_open
    case SYS_open:
    case SYS_creat:
      return PeekString(child, info.entry.args[0]);
#endif
    case SYS_openat:
      return PeekString(child, info.entry.args[1]);
    default:
      return std::string();
  }
}

inline bool IsRename(long nr) {
#ifdef SYS_rename
  if (nr == SYS_rename) return true;
#endif
  return nr == SYS_renameat || nr == SYS_renameat2;
}

// Runs prepare() and then work() in a child that is killed on entering the system call of
// the kill point (or runs to its end, its calls only counted). prepare() is not traced.
inline SystemCallRun RunKilledAtSystemCall(const std::function<void()>& prepare, const std::function<void()>& work,
                                           const std::string& marker, KillPoint kill) {
  SystemCallRun run;
  const pid_t child = forked::Fork([&] {
    prepare();
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    work();
  });
  if (child < 0) {
    return run;
  }
  int status = 0;
  ::waitpid(child, &status, 0);  // prepared and stopped
  if (!WIFSTOPPED(status)) {
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  int signal = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(long(signal)));
    signal = 0;
    if (::waitpid(child, &status, 0) != child) {
      break;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (!WIFSTOPPED(status)) {
      continue;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      signal = WSTOPSIG(status);  // the child's own signal goes on to it
      continue;
    }
    __ptrace_syscall_info info{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void*>(sizeof info), &info) <= 0 ||
        info.op != PTRACE_SYSCALL_INFO_ENTRY) {
      continue;
    }
    const long index = run.calls++;
    if (run.markAt < 0 && !marker.empty() && PathArgument(child, info).find(marker) != std::string::npos) {
      run.markAt = index;
    }
    if (run.markAt >= 0 && run.renameAt < 0 && IsRename(long(info.entry.nr))) {
      run.renameAt = index;
    }
    const bool reached = kill.fromMark ? run.markAt >= 0 && index - run.markAt == kill.index : index == kill.index;
    if (kill.index >= 0 && reached) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      run.killed = true;
      break;
    }
  }
  return run;
}

}  // namespace killtest
