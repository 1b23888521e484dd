// Runs a check as a user who may not write what the test made read-only. Permission bits
// do not stop root, so under root the check runs in a forked child that has become the
// unprivileged user 65534 (it sees the parent's memory, windows and open files); it ends
// with _exit whatever it throws. Otherwise it runs here.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ForkedChild.h"

namespace testsupport {

// Whether such a check can run here: not as root (it runs in place), or user 65534 may
// reach each of inPaths. As root a test that needs it fails where it cannot, saying which
// path is closed (a folder on the way, of mode 0700 say) or how the probe failed.
inline bool AnotherUserReaches(const std::vector<std::filesystem::path>& inPaths) {
  if (::geteuid() != 0) return true;
  const forked::SReach reach = forked::OtherUserReaches(65534, 65534, inPaths);
  if (reach.m_Answer == forked::EReach::kClosed) {
    ADD_FAILURE() << "as root, user 65534 must reach " << reach.m_Closed << " (a folder on the way is closed to others)";
  } else if (reach.m_Answer == forked::EReach::kProbeFailed) {
    ADD_FAILURE() << "whether user 65534 reaches the test's folders is not known: " << reach.m_Why;
  }
  return reach.m_Answer == forked::EReach::kReaches;
}

// For a check whose code looks beside the application (the test program), which user
// 65534 may not reach (a checkout under a folder of mode 0700, say): as root the running
// test is then run again, alone, from a copy of the test program in a temporary folder
// open to all, and true is returned once that run has been checked (the caller returns).
// False where the test goes on here: not as root, in such a copy, or where the user
// reaches the program.
inline bool RanFromAReachableCopy() {
  static const char kCopyVariable[] = "SKELVAR_TEST_REACHABLE_COPY";
  if (::geteuid() != 0 || std::getenv(kCopyVariable) != nullptr) return false;
  const std::filesystem::path program = forked::ProgramPath();
  const forked::SReach reach = forked::OtherUserReaches(65534, 65534, {program});
  if (reach.m_Answer == forked::EReach::kReaches) return false;
  if (reach.m_Answer == forked::EReach::kProbeFailed) {
    ADD_FAILURE() << "whether user 65534 reaches " << program << " is not known: " << reach.m_Why;
    return true;
  }
  std::string folder = (std::filesystem::temp_directory_path() / "reachable-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr || ::chmod(folder.c_str(), 0755) != 0) {
    ADD_FAILURE() << "no folder for a copy of the test program in " << std::filesystem::temp_directory_path();
    return true;
  }
  struct StRemove {
    std::string m_Folder;
    ~StRemove() {
      std::error_code ignored;
      std::filesystem::remove_all(m_Folder, ignored);
    }
  } remove{folder};
  const std::filesystem::path copy = std::filesystem::path(folder) / program.filename();
  std::error_code error;
  std::filesystem::copy_file(program, copy, error);
  if (error) {
    ADD_FAILURE() << "the test program could not be copied to " << copy << ": " << error.message();
    return true;
  }
  const forked::SReach copied = forked::OtherUserReaches(65534, 65534, {copy});
  if (copied.m_Answer != forked::EReach::kReaches) {
    ADD_FAILURE() << "as root, user 65534 must reach the copy of the test program at " << copy << " "
                  << (copied.m_Answer == forked::EReach::kClosed ? "(a folder on the way is closed to others)"
                                                                  : copied.m_Why);
    return true;
  }
  // The command line and the environment are made before the fork: the child only execs.
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::vector<std::string> environment{std::string(kCopyVariable) + "=1"};
  for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
  std::vector<char*> argv{const_cast<char*>(copy.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = forked::Fork([&]() -> int {
    ::execve(argv[0], argv.data(), envp.data());
    return 127;
  });
  if (child < 0) {
    ADD_FAILURE() << "the copy of the test program could not be started";
    return true;
  }
  const std::optional<int> status = forked::Wait(child, std::chrono::minutes(5));
  EXPECT_EQ(status, std::optional<int>(0)) << "the test, run from a copy of the test program at " << copy
                                           << " (user 65534 cannot reach " << reach.m_Closed
                                           << "), failed: its output is above";
  return true;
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
