// Forked test children. A child ends with _exit whatever its body does: an exception
// that left the body would carry the child back into the test runner, which would then
// run the rest of the suite a second time in the child (as whatever user it became).
// Waits on children and their pipes are bounded, so a child that dies or hangs makes the
// test fail, not hang.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace forked {

// The exit status of a child whose body threw.
constexpr int kThrew = 125;

// Forks; the child runs body and ends with _exit: with body's result (an int), 0 when it
// returns nothing, kThrew when it throws. The parent gets the child's ID (-1 on failure).
template <class Body>
pid_t Fork(Body&& body) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  int status = 0;
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
      body();
    } else {
      status = int(body());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "forked child threw: %s\n", e.what());
    status = kThrew;
  } catch (...) {
    std::fprintf(stderr, "forked child threw\n");
    status = kThrew;
  }
  ::_exit(status);
}

// How a child ended: its exit status, 128 + the signal that ended it, or nullopt when it
// had not ended within inBound (it is then killed and reaped).
inline std::optional<int> Wait(pid_t inChild, std::chrono::milliseconds inBound = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + inBound;
  int status = 0;
  for (;;) {
    const pid_t reaped = ::waitpid(inChild, &status, WNOHANG);
    if (reaped == inChild) break;
    if (reaped < 0 && errno == EINTR) continue;
    if (reaped < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(inChild, SIGKILL);
      ::waitpid(inChild, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads inCount bytes from inFd (a pipe whose write ends this process has closed) within
// inBound: false when the writer closed it first (a child that died) or the time ran out.
inline bool ReadWithin(int inFd, void* outBytes, size_t inCount,
                       std::chrono::milliseconds inBound = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + inBound;
  auto* bytes = static_cast<char*>(outBytes);
  size_t got = 0;
  while (got < inCount) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd one{inFd, POLLIN, 0};
    const int ready = ::poll(&one, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = ::read(inFd, bytes + got, inCount - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += size_t(n);
  }
  return true;
}

// Whether a process of user inUid (group inGid) may reach each of inPaths: search every
// folder on the way and open the last one (a folder too). Needs root.
enum class EReach { kReaches, kClosed, kProbeFailed };
struct SReach {
  EReach m_Answer = EReach::kProbeFailed;
  std::filesystem::path m_Closed;  // the first path it may not reach (kClosed)
  std::string m_Why;               // how the probe failed (kProbeFailed)
};
inline SReach OtherUserReaches(uid_t inUid, gid_t inGid, const std::vector<std::filesystem::path>& inPaths) {
  // Exit statuses: 0 all reached, kFirstClosed + n the path at index n is closed (n below
  // 100), kNotTakenOn the user could not be taken on; anything else is not the probe's answer.
  constexpr int kNotTakenOn = 2;
  constexpr int kFirstClosed = 10;
  SReach reach;
  if (inPaths.size() > 100) {
    reach.m_Why = "more paths than the probe tells apart";
    return reach;
  }
  const pid_t child = Fork([&]() -> int {
    if (::setgid(inGid) != 0 || ::setuid(inUid) != 0) return kNotTakenOn;
    for (size_t i = 0; i < inPaths.size(); ++i) {
      if (::access(inPaths[i].c_str(), F_OK) != 0) return kFirstClosed + int(i);
    }
    return 0;
  });
  if (child < 0) {
    reach.m_Why = std::string("fork failed: ") + std::strerror(errno);
    return reach;
  }
  const std::optional<int> status = Wait(child);
  if (!status) {
    reach.m_Why = "the probe child did not end within its time";
  } else if (*status == 0) {
    reach.m_Answer = EReach::kReaches;
  } else if (*status >= kFirstClosed && *status < kFirstClosed + int(inPaths.size())) {
    reach.m_Answer = EReach::kClosed;
    reach.m_Closed = inPaths[size_t(*status - kFirstClosed)];
  } else if (*status == kNotTakenOn) {
    reach.m_Why = "the probe child could not become user " + std::to_string(inUid);
  } else {
    reach.m_Why = "the probe child ended with status " + std::to_string(*status) +
                  (*status > 128 ? " (signal " + std::to_string(*status - 128) + ")" : std::string());
  }
  return reach;
}

// The running test program (the application of a test).
inline std::filesystem::path ProgramPath() { return std::filesystem::read_symlink("/proc/self/exe"); }

}  // namespace forked
