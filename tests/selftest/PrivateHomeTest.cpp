// The self-tests' private home: HOME, the XDG folders and TMPDIR point into a fresh
// folder of mode 0700 while it lives; afterwards the environment is as it was and the
// folder is gone with what the tests wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "selftest/StPrivateHome.h"

namespace {

std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

TEST(PrivateHome, RedirectsTheHomeFoldersIntoAPrivateFolderAndRemovesIt) {
  const std::optional<std::string> realHome = Env("HOME");
  const std::optional<std::string> realState = Env("XDG_STATE_HOME");
  ::setenv("HOME", "/home/someone", 1);
  ::unsetenv("XDG_STATE_HOME");

  std::string path;
  {
    StPrivateHome home;
    path = home.Path();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
      const std::optional<std::string> value = Env(name);
      ASSERT_TRUE(value) << name;
      EXPECT_EQ(value->rfind(path, 0), 0u) << name << "=" << *value;
      EXPECT_TRUE(std::filesystem::is_directory(*value)) << name;
    }
    std::ofstream(*Env("XDG_CONFIG_HOME") + "/org.skelvar.Skelvar") << "written by a test";
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Env("HOME"), std::optional<std::string>("/home/someone"));
  EXPECT_FALSE(Env("XDG_STATE_HOME")) << "unset again";

  if (realHome) ::setenv("HOME", realHome->c_str(), 1);
  if (realState) ::setenv("XDG_STATE_HOME", realState->c_str(), 1);
}

TEST(PrivateHome, AFolderThatCannotBeMadeIsThrown) {
  const std::optional<std::string> realTmp = Env("TMPDIR");
  ::setenv("TMPDIR", "/nonexistent/skelvar", 1);
  EXPECT_THROW(StPrivateHome(), std::runtime_error);
  if (realTmp) ::setenv("TMPDIR", realTmp->c_str(), 1);
  else ::unsetenv("TMPDIR");
}

}  // namespace
