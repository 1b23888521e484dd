// Runs a check as a user who may not write what the test made read-only. Permission bits
// do not stop root, so under root the check runs in a forked child that has become the
// unprivileged user 65534 (it sees the parent's memory, windows and open files); it ends
// with _exit whatever it throws. Otherwise it runs here.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testsupport {

// The check's answer (0 for success); 100 when the child could not become the other
// user, 101 when the check threw, -1 when the child did not end by itself.
inline int AsAnotherUser(const std::function<int()>& inCheck) {
  if (::geteuid() != 0) {
    try {
      return inCheck();
    } catch (...) {
      return 101;
    }
  }
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    int answer = 100;
    try {
      if (::setgid(65534) == 0 && ::setuid(65534) == 0) answer = inCheck();
    } catch (...) {
      answer = 101;
    }
    ::_exit(answer);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testsupport
