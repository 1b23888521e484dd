// Runs a check as a user who may not write what the test made read-only. Permission bits
// do not stop root, so under root the check runs in a forked child that has become the
// unprivileged user 65534 (it sees the parent's memory, windows and open files); it ends
// with _exit whatever it throws. Otherwise it runs here.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "tests/support/ForkedChild.h"

namespace testsupport {

// Whether such a check can run here: not as root (it runs in place), or user 65534 may
// reach the test program and each of inPaths (a checkout under a folder of mode 0700,
// say, is closed to it). Tests skip where it cannot.
inline bool AnotherUserReaches(const std::vector<std::filesystem::path>& inPaths) {
  if (::geteuid() != 0) return true;
  std::vector<std::filesystem::path> paths = inPaths;
  paths.push_back(forked::ProgramPath());
  return forked::OtherUserReaches(65534, 65534, paths);
}

// The check's answer (0 for success); 100 when the child could not become the other
// user, 101 when the check threw, -1 when the child did not end by itself.
inline int AsAnotherUser(const std::function<int()>& inCheck) {
  auto check = [&]() -> int {
    try {
      return inCheck();
    } catch (...) {
      return 101;
    }
  };
  if (::geteuid() != 0) return check();
  const pid_t child = forked::Fork([&]() -> int {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 100;
    return check();
  });
  if (child < 0) return -1;
  const std::optional<int> status = forked::Wait(child);
  return status && *status < 128 ? *status : -1;
}

}  // namespace testsupport
