// Kills a writer in the middle of its saves: the save runs in a child process, which the
// test process kills with SIGKILL after a chosen time, as a crash would stop it, or whose
// writes are cut at a chosen byte. The tests then look at what the killed saves left.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace killtest {

using Micros = std::chrono::microseconds;

// count moments from 0 to last, evenly spaced, plus a few odd ones in between, so that
// the kills fall on every phase of a save that takes some milliseconds.
inline std::vector<Micros> Moments(int count, Micros last) {
  std::vector<Micros> moments;
  for (int i = 0; i < count; ++i) {
    moments.push_back(Micros(last.count() * i / (count - 1) + (i % 3) * 137));
  }
  return moments;
}

// Runs save in a child process until it is killed `after` its start.
inline void KillWhileSaving(const std::function<void()>& save, Micros after) {
  const pid_t child = ::fork();
  if (child == 0) {
    try {
      for (;;) save();
    } catch (...) {
    }
    ::_exit(0);
  }
  std::this_thread::sleep_for(after);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

// Cuts a save's writing at a byte: the child runs save once with files limited to
// `bytes` (RLIMIT_FSIZE), so the write that crosses the limit is cut short there and any
// write past it fails ("file too large", as the program's process settings have it).
// Where kills at random moments mostly land in the work before a save touches the disk,
// this lands in the writing every time.
inline void CutWritesAt(const std::function<void()>& save, long long bytes) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{rlim_t(bytes), rlim_t(bytes)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      save();
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
}

}  // namespace killtest
