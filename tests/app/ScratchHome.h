// Points the program's folders (configuration, state, data and home) at a fresh folder for
// the life of one test and puts the environment back afterwards; the log folder the program
// keeps is found again each time.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UFileLocatorTesting.h"
#include "tests/support/ScratchFolder.h"

class StScratchHome {
 public:
  // The folder is named after the tag, the process and the running test.
  explicit StScratchHome(const std::string& inTag) {
    mRoot = TestScratchFolder(inTag);
    std::filesystem::remove_all(mRoot);
    std::filesystem::create_directories(mRoot / "config");
    std::filesystem::create_directories(mRoot / "home");
    Set("XDG_CONFIG_HOME", mRoot / "config");
    for (const char* name : {"HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"}) {
      Set(name, mRoot / "home");
    }
    UFileLocatorTesting::ForgetLogDirectory();
  }
  ~StScratchHome() {
    for (const Saved& s : mSaved) {
      if (s.had) {
        ::setenv(s.name, s.value.c_str(), 1);
      } else {
        ::unsetenv(s.name);
      }
    }
    UFileLocatorTesting::ForgetLogDirectory();
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
  }
  StScratchHome(const StScratchHome&) = delete;
  StScratchHome& operator=(const StScratchHome&) = delete;

  const std::filesystem::path& Root() const { return mRoot; }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  void Set(const char* inName, const std::filesystem::path& inValue) {
    const char* old = std::getenv(inName);
    mSaved.push_back({inName, old != nullptr ? old : "", old != nullptr});
    ::setenv(inName, inValue.c_str(), 1);
  }

  std::filesystem::path mRoot;
  std::vector<Saved> mSaved;
};
