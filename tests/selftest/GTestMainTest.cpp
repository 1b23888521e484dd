// The test programs' main (tests/GTestMain.cpp): a run whose tests all skipped themselves
// ends with the status ctest reads as skipped, and only such a run: a passed or a failed
// test among the skips keeps GoogleTest's own status. The cases run this program again
// on its disabled probes.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ForkedChild.h"

extern char** environ;

namespace {

// The probes' exit status, or -1 when the run did not end within a minute.
int RunProbes(const std::string& filter, bool withSkipStatus) {
  const std::string program = forked::ProgramPath();
  std::vector<std::string> args = {program, "--gtest_also_run_disabled_tests", "--gtest_filter=" + filter};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("SKELVAR_ALL_SKIPPED_STATUS=", 0) != 0) env.emplace_back(*e);
  }
  if (withSkipStatus) env.emplace_back("SKELVAR_ALL_SKIPPED_STATUS=77");
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(GTestMain, OnlyARunWhoseTestsAllSkippedEndsWithTheSkipStatus) {
  struct Case {
    const char* filter;
    bool withSkipStatus;
    int expected;
  };
  const Case cases[] = {
      {"GTestMain.DISABLED_ProbeSkips:GTestMain.DISABLED_ProbeSkipsToo", true, 77},
      {"GTestMain.DISABLED_ProbeSkips", false, 0},  // run by hand: GoogleTest's status
      {"GTestMain.DISABLED_ProbeSkips:GTestMain.DISABLED_ProbePasses", true, 0},
      {"GTestMain.DISABLED_ProbeSkips:GTestMain.DISABLED_ProbeFails", true, 1},
      {"GTestMain.DISABLED_ProbeFailsThenSkips", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(RunProbes(c.filter, c.withSkipStatus), c.expected);
  }
}

TEST(GTestMain, DISABLED_ProbeSkips) { GTEST_SKIP() << "needs what this run lacks"; }
TEST(GTestMain, DISABLED_ProbeSkipsToo) { GTEST_SKIP() << "needs root"; }
TEST(GTestMain, DISABLED_ProbePasses) { SUCCEED(); }
TEST(GTestMain, DISABLED_ProbeFails) { ADD_FAILURE() << "a probe that fails"; }
TEST(GTestMain, DISABLED_ProbeFailsThenSkips) {
  ADD_FAILURE() << "a failure before the skip";
  GTEST_SKIP() << "skipped after failing";
}
