#include "platform/system/ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace {

// Forks; the child marks its descriptors (or not) and execs a shell that exits 0 when
// descriptor fd is open in it. The shell's exit status.
int ShellSeesDescriptor(int fd, bool markFirst) {
  const std::string script = "[ -e /proc/self/fd/" + std::to_string(fd) + " ]";
  const pid_t child = ::fork();
  if (child == 0) {
    if (markFirst) {
      CloseOnExecFrom3();
    }
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ChildProcess, CloseOnExecFrom3KeepsOnlyTheStandardStreams) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  // A high descriptor as well: the marking must reach past the first few.
  const int high = ::fcntl(pipe[0], F_DUPFD, 200);
  ASSERT_GE(high, 200);
  for (int fd : {pipe[1], high}) {
    EXPECT_EQ(ShellSeesDescriptor(fd, false), 0) << fd << " is inherited unmarked";
    EXPECT_EQ(ShellSeesDescriptor(fd, true), 1) << fd << " is closed in the new program";
  }
  EXPECT_EQ(ShellSeesDescriptor(STDERR_FILENO, true), 0) << "the standard streams stay";
  EXPECT_GE(::fcntl(high, F_GETFD), 0) << "the parent's descriptors stay open";
  for (int fd : {pipe[0], pipe[1], high}) {
    ::close(fd);
  }
}
