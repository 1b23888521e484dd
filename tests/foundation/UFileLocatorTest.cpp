/*
 * Tests where log files go. The log folder is made under $XDG_STATE_HOME with mode 0700, along
 * with any missing folders above it, and its path is kept for the process until the test hook
 * forgets it. Each test restores the environment variable and clears the cached folder, so later
 * tests start with no folder cached.
 */
#include "foundation/UFileLocator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "foundation/UFileLocatorTesting.h"
#include "foundation/XErrno.h"

TEST(UFileLocator, LogFolderIsMadeOnceUnderTheStateFolder) {
  char base[] = "/tmp/skelvar-state-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  std::string state = std::string(base) + "/deeper/state";
  const char* old = getenv("XDG_STATE_HOME");
  const bool hadState = old != nullptr;
  const std::string oldState = hadState ? old : "";
  // Points the state folder two levels into a fresh temporary folder, so LogFilePath has to create
  // deeper, state and Skelvar itself.
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  UFileLocatorTesting::ForgetLogDirectory();  // an earlier test may have found it

  std::string path = UFileLocator::LogFilePath("skelvar.log.txt");
  EXPECT_EQ(path, state + "/Skelvar/skelvar.log.txt");
  struct stat info{};
  ASSERT_EQ(stat((state + "/Skelvar").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The state folder that had to be made is 0700 as well, not only the Skelvar folder.
  ASSERT_EQ(stat(state.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Kept for the process: a second call does not look at the environment again.
  setenv("XDG_STATE_HOME", "/elsewhere", 1);
  EXPECT_EQ(UFileLocator::LogDirectoryPath(), state + "/Skelvar/");

  // Removal goes deepest first, since rmdir only removes empty folders.
  rmdir((state + "/Skelvar").c_str());
  rmdir(state.c_str());
  rmdir((std::string(base) + "/deeper").c_str());
  rmdir(base);
  if (hadState) {
    setenv("XDG_STATE_HOME", oldState.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
  UFileLocatorTesting::ForgetLogDirectory();
}

TEST(UFileLocator, MkdirAcceptsAnExistingFolderOnly) {
  EXPECT_NO_THROW(UFileLocator::Mkdir("/tmp"));
  // A folder whose parents are missing is not made, and the failure comes as XErrno.
  EXPECT_THROW(UFileLocator::Mkdir("/nonexistent-skelvar/a/b"), XErrno);
}
