#include "platform/host/HostChoosers.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/host/HostApp.h"

namespace fs = std::filesystem;

namespace {

// Qt's file dialog writes its state when it goes; a test that points the configuration folder
// at a scratch folder must find that state there, and nothing may come back to a folder of an
// earlier test once it is gone.
TEST(HostChoosers, DialogStateFollowsTheConfigurationFolderOfTheMoment) {
  const fs::path root = fs::temp_directory_path() / ("host-choosers-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string savedValue = saved != nullptr ? saved : "";

  host::FileChooserRequest request;
  request.kind = host::FileChooserKind::ChooseFolder;
  for (const char* name : {"first", "second"}) {
    SCOPED_TRACE(name);
    const fs::path config = root / name / "config";
    fs::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // A modal chooser and a sheet, both answered by a script, as the program's tests do.
    host::ChooserTesting::ScriptFileChoice({root.string()});
    EXPECT_TRUE(host::RunFileChooser(request).accepted);
    bool answered = false;
    host::ChooserTesting::ScriptFileChoice({root.string()});
    host::OpenFileChooserSheet(request, nullptr, [&](const host::FileChooserAnswer& a) { answered = a.accepted; });
    for (int i = 0; i < 20 && !answered; ++i) host::ProcessEvents(10);
    host::ProcessEvents(0);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(fs::exists(config / "QtProject.conf"));
    fs::remove_all(root / name);
  }
  host::ProcessEvents(0);
  EXPECT_FALSE(fs::exists(root / "first"));
  EXPECT_FALSE(fs::exists(root / "second"));

  if (saved != nullptr) ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(root);
}

}  // namespace
