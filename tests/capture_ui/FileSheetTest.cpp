/*
 * Checks that a file-based interface description asks for its file through a sheet on a parent
 * window. AskAdditionalInfo returns at once, and the choice arrives only while events are pumped,
 * as a 'UIok' command to the parent. NavTesting scripts the chooser's answer and records what the
 * chooser was asked to show. Each test gets a fresh window, a command handler and a temporary
 * folder holding one packet file and one text file, and TearDown removes them all.
 */
#include "capture/ui/CFileNetworkInterfaceInfoSheet.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "capture/CFileNetworkInterfaceInfo.h"

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/NavigationTesting.h"

namespace {

namespace fs = std::filesystem;

// A parent window that counts the 'UIok' commands it gets.
class SheetParent : public ::testing::Test {
 protected:
  void SetUp() override {
    CFileNetworkInterfaceInfoSheet::Install();
    NavTesting::Reset();
    Rect bounds{100, 100, 300, 400};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &mWindow), noErr);
    EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
    ASSERT_EQ(InstallWindowEventHandler(mWindow, NewEventHandlerUPP(&Handle), 1, &spec, this,
                                        &mHandler),
              noErr);
    // The process ID keeps concurrent test processes out of each other's folder.
    mFolder = fs::temp_directory_path() / ("sheet-" + std::to_string(::getpid()));
    fs::create_directories(mFolder);
    std::ofstream(mFolder / "capture.pkt") << "x";
    std::ofstream(mFolder / "notes.txt") << "x";
    NavTesting::SetStartFolder(mFolder.string());
  }
  void TearDown() override {
    // Clears the sheet hook so that no later test in this process finds it.
    CFileNetworkInterfaceInfo::SetFileSheet({});
    RemoveEventHandler(mHandler);
    DisposeWindow(mWindow);
    NavTesting::Reset();
    fs::remove_all(mFolder);
  }
  static OSStatus Handle(EventHandlerCallRef, EventRef event, void* self) {
    // The command is zero-filled, so if the parameter cannot be read its ID is 0 and it is not
    // counted. Every command returns noErr.
    HICommand command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command,
                      nullptr, &command);
    if (command.commandID == 'UIok') {
      ++static_cast<SheetParent*>(self)->mChoices;
    }
    return noErr;
  }
  // Runs 300 ms of events so the sheet can finish and send its command.
  void Pump() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) {
      EventRecord event;
      WaitNextEvent(everyEvent, &event, 1, nullptr);
    }
  }

  WindowRef mWindow = nullptr;
  EventHandlerRef mHandler = nullptr;
  fs::path mFolder;
  int mChoices = 0;
};

TEST_F(SheetParent, ChosenPacketFileBecomesTheDescriptionsFile) {
  CFileNetworkInterfaceInfo info;
  const std::string path = (mFolder / "capture.pkt").string();
  NavTesting::ScriptChoice(path);
  EXPECT_EQ(info.AskAdditionalInfo(mWindow), INetworkInterfaceInfo::kInfoSheetOpened);
  Pump();
  EXPECT_EQ(mChoices, 1);
  EXPECT_STREQ(info.GetFile().path, path.c_str());
  const NavTesting::Run run = NavTesting::LastRun();
  EXPECT_EQ(run.kind, NavTesting::Kind::ChooseFile);
  EXPECT_TRUE(run.sheet);
  EXPECT_EQ(run.message, "Choose a packet file");
  EXPECT_EQ(run.preferenceKey, UInt32('ifFL'));
  // notes.txt sits in the same folder but is filtered out.
  EXPECT_EQ(run.listed, std::vector<std::string>{"capture.pkt"}) << "only packet files are listed";
}

TEST_F(SheetParent, CancelLeavesTheDescriptionWithoutAFile) {
  CFileNetworkInterfaceInfo info;
  NavTesting::ScriptCancel();
  EXPECT_EQ(info.AskAdditionalInfo(mWindow), INetworkInterfaceInfo::kInfoSheetOpened);
  Pump();
  EXPECT_EQ(mChoices, 0);
  EXPECT_FALSE(info.HasFile());
}

// The engine opens no window of its own: without the sheet it refuses.
TEST_F(SheetParent, WithoutTheSheetTheDescriptionCannotAsk) {
  CFileNetworkInterfaceInfo::SetFileSheet({});
  CFileNetworkInterfaceInfo info;
  EXPECT_THROW(info.AskAdditionalInfo(mWindow), std::runtime_error);
  // SetUp reset NavTesting, so an empty message means no chooser ran in this test.
  EXPECT_EQ(NavTesting::LastRun().message, "") << "no chooser ran";
}

}  // namespace
