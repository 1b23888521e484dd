/*
 * Tests the Navigation dialog calls directly: creating get-file, choose-file and put-file dialogs,
 * running them against scripted choices, and reading replies and event callbacks.
 * RecordingEventProc collects each callback selector, user action and chosen path into the Events
 * record passed as user data. Tests compare those records, the reply and NavTesting::LastRun with
 * what the script chose. Modal dialogs answer inside NavDialogRun. The SheetTest fixture opens
 * window-modal sheets on a real parent window, whose result arrives only once host events are
 * processed.
 */
#include "platform/hitoolbox/Navigation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/host/HostApp.h"
#include "platform/host/HostChoosers.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/platform/nav/NavTestSupport.h"

namespace {

// What RecordingEventProc saw, kept in order of arrival.
struct Events {
  std::vector<NavEventCallbackMessage> selectors;
  std::vector<NavUserAction> actions;
  std::vector<std::string> chosen;  // paths taken from the reply inside the callback
  // When set, the callback disposes the dialog from inside itself on the user action.
  bool disposeOnAction = false;
};

void RecordingEventProc(NavEventCallbackMessage selector, NavCBRecPtr params, void* userData) {
  auto* events = static_cast<Events*>(userData);
  events->selectors.push_back(selector);
  // Only the user-action callback has a reply worth reading.
  if (selector != kNavCBUserAction) return;
  events->actions.push_back(params->userAction);
  NavReplyRecord reply;
  // A dialog with no choice has no reply, so chosen stays empty for it.
  if (NavDialogGetReply(params->context, &reply) == noErr) {
    FSRef ref{};
    if (AEGetNthPtr(&reply.selection, 1, typeFSRef, nullptr, nullptr, &ref, sizeof ref, nullptr) == noErr) {
      events->chosen.push_back(ref.path);
    }
    NavDisposeReply(&reply);
  }
  // Disposing here runs after the reply has been released.
  if (events->disposeOnAction) NavDialogDispose(params->context);
}

// Shows folders and the program's packet files only.
Boolean PacketFilesOnly(AEDesc* item, void* info, void*, NavFilterModes) {
  const auto* fileInfo = static_cast<NavFileOrFolderInfo*>(info);
  if (item->descriptorType != typeFSS || fileInfo->isFolder) return true;
  return fileInfo->fileAndFolder.fileInfo.finderInfo.fdType == FOUR_CHAR_CODE("eDmP");
}

// A filter that throws; the listing test expects every item to be hidden then.
Boolean ThrowingFilter(AEDesc*, void*, void*, NavFilterModes) { throw 1; }

// Builds a NavTypeList handle sized for exactly the given types after the header, sets the count
// and copies the types in at the osType offset; the caller disposes it.
NavTypeListHandle TypeList(std::vector<OSType> types) {
  const Size bytes = Size(offsetof(NavTypeList, osType) + types.size() * sizeof(OSType));
  auto list = reinterpret_cast<NavTypeListHandle>(NewHandleClear(bytes));
  (*list)->osTypeCount = SInt16(types.size());
  std::memcpy(reinterpret_cast<char*>(*list) + offsetof(NavTypeList, osType), types.data(),
              types.size() * sizeof(OSType));
  return list;
}

TEST(NavigationTest, OpenDialogReturnsTheScriptedFileAndReportsTheAction) {
  NavFolder folder;
  NavDialogCreationOptions options;
  ASSERT_EQ(NavGetDefaultDialogCreationOptions(&options), noErr);
  EXPECT_EQ(options.optionFlags, 0xE4u);
  EXPECT_EQ(options.modality, kWindowModalityAppModal);
  options.message = CFStringCreateWithCString(nullptr, "Choose a packet file", kCFStringEncodingUTF8);
  Events events;
  NavDialogRef dialog = nullptr;
  // events is the user data passed to every callback.
  ASSERT_EQ(NavCreateGetFileDialog(&options, nullptr, RecordingEventProc, nullptr, PacketFilesOnly, &events, &dialog),
            noErr);
  // The message check after the run relies on the dialog keeping the message past this release.
  CFRelease(options.message);

  NavTesting::ScriptChoice(folder / "capture.pkt");
  ASSERT_EQ(NavDialogRun(dialog), noErr);
  EXPECT_EQ(NavDialogGetUserAction(dialog), kNavUserActionOpen);
  // A modal run delivers start, the one user action and terminate before NavDialogRun returns.
  EXPECT_EQ(events.selectors, (std::vector<NavEventCallbackMessage>{kNavCBStart, kNavCBUserAction, kNavCBTerminate}));
  EXPECT_EQ(events.chosen, std::vector<std::string>{folder / "capture.pkt"});
  EXPECT_EQ(NavTesting::LastRun().message, "Choose a packet file");
  EXPECT_EQ(host::ChooserTesting::LastFileChooserRequest().title, "Choose a packet file") << "the prompt shows";
  EXPECT_FALSE(NavTesting::LastRun().sheet);

  NavReplyRecord reply;
  ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
  long count = 0;
  AECountItems(&reply.selection, &count);
  ASSERT_EQ(count, 1);
  FSSpec spec{};
  // The selection can be read as an FSSpec as well as the FSRef the callback used.
  ASSERT_EQ(AEGetNthPtr(&reply.selection, 1, typeFSS, nullptr, nullptr, &spec, sizeof spec, nullptr), noErr);
  EXPECT_EQ(NavFolder::PathOf(spec), folder / "capture.pkt");
  NavDisposeReply(&reply);
  // A finished dialog cannot run again, yet it must still be disposed.
  EXPECT_EQ(NavDialogRun(dialog), kNavWrongDialogStateErr);
  NavDialogDispose(dialog);
}

TEST(NavigationTest, CancelAndUnlistedChoicesGiveNoReply) {
  NavFolder folder;
  // A file the filter hides cannot be chosen; a cancel is a cancel.
  for (const std::vector<std::string>& script : {std::vector<std::string>{}, {folder / "notes.txt"}}) {
    Events events;
    NavDialogRef dialog = nullptr;
    ASSERT_EQ(NavCreateChooseFileDialog(nullptr, nullptr, RecordingEventProc, nullptr, PacketFilesOnly, &events,
                                        &dialog),
              noErr);
    // An empty script is a cancel.
    NavTesting::ScriptChoice(script);
    ASSERT_EQ(NavDialogRun(dialog), noErr);
    EXPECT_EQ(events.actions, std::vector<NavUserAction>{kNavUserActionCancel});
    NavReplyRecord reply;
    // Without a choice there is no reply, and validRecord is false.
    EXPECT_EQ(NavDialogGetReply(dialog, &reply), kNavWrongDialogStateErr);
    EXPECT_FALSE(reply.validRecord);
    NavDialogDispose(dialog);
  }
}

TEST(NavigationTest, ListingFollowsTypeListFilterAndInvisibility) {
  struct Case {
    const char* what;
    std::vector<OSType> types;
    NavObjectFilterUPP filter;
    NavDialogOptionFlags extraFlags;
    std::vector<std::string> listed;
  };
  // .hidden.pkt shows only with kNavAllowInvisibleFiles, '****' lets every type through, and sub
  // lists in every case but the throwing filter.
  const std::vector<Case> cases = {
      {"everything visible", {}, nullptr, 0, {"capture.pkt", "filters.flt", "notes.txt", "sub"}},
      {"type list", {FOUR_CHAR_CODE("TEXT")}, nullptr, 0, {"notes.txt", "sub"}},
      {"wildcard type", {FOUR_CHAR_CODE("TEXT"), FOUR_CHAR_CODE("****")}, nullptr, 0,
       {"capture.pkt", "filters.flt", "notes.txt", "sub"}},
      {"object filter", {}, PacketFilesOnly, 0, {"capture.pkt", "sub"}},
      {"type list and filter", {FOUR_CHAR_CODE("TEXT")}, PacketFilesOnly, 0, {"sub"}},
      {"invisible files", {}, PacketFilesOnly, kNavAllowInvisibleFiles, {".hidden.pkt", "capture.pkt", "sub"}},
      {"throwing filter hides", {}, ThrowingFilter, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, since NavFolder resets the scripting state and the start
    // folder.
    NavFolder folder;
    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    options.optionFlags |= c.extraFlags;
    NavTypeListHandle types = c.types.empty() ? nullptr : TypeList(c.types);
    NavDialogRef dialog = nullptr;
    ASSERT_EQ(NavCreateGetFileDialog(&options, types, nullptr, nullptr, c.filter, nullptr, &dialog), noErr);
    // A cancel is enough, because the listing is recorded when the dialog runs.
    NavTesting::ScriptCancel();
    ASSERT_EQ(NavDialogRun(dialog), noErr);
    EXPECT_EQ(NavTesting::LastRun().folder, folder.Path());
    EXPECT_EQ(NavTesting::LastRun().listed, c.listed);
    NavDialogDispose(dialog);
    if (types != nullptr) DisposeHandle(reinterpret_cast<Handle>(types));
  }
}

// Gives each test a real colour window as the parent that window-modal dialogs need.
class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Rect bounds{100, 100, 400, 500};
    const unsigned char title[] = "\x06Parent";
    mWindow = NewCWindow(nullptr, &bounds, title, true, 0, kFirstWindowOfClass, true, 0);
    ASSERT_NE(mWindow, nullptr);
  }
  void TearDown() override { DisposeWindow(mWindow); }

  NavDialogRef OpenSheet(Events& events) {
    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    options.modality = kWindowModalityWindowModal;
    options.parentWindow = mWindow;
    options.preferenceKey = FOUR_CHAR_CODE("ifFL");
    NavDialogRef dialog = nullptr;
    EXPECT_EQ(NavCreateChooseFileDialog(&options, nullptr, RecordingEventProc, nullptr, PacketFilesOnly, &events,
                                        &dialog),
              noErr);
    return dialog;
  }

  // Processes host events for up to 200 rounds, stopping once the callback has recorded an action.
  static void PumpUntil(const Events& events) {
    for (int i = 0; i < 200 && events.actions.empty(); ++i) host::ProcessEvents(5);
  }

  WindowRef mWindow = nullptr;
};

TEST_F(SheetTest, SheetReturnsAtOnceAndPostsItsResultToTheEventProcedure) {
  NavFolder folder;
  Events events;
  events.disposeOnAction = true;  // as the program does, inside its callback
  NavDialogRef dialog = OpenSheet(events);
  NavTesting::ScriptChoice(folder / "capture.pkt");
  ASSERT_EQ(NavDialogRun(dialog), noErr);
  EXPECT_TRUE(events.actions.empty()) << "a sheet answers from the event loop";
  EXPECT_TRUE(NavTesting::LastRun().sheet);
  // The filter still applies to what a sheet lists.
  EXPECT_EQ(NavTesting::LastRun().listed, (std::vector<std::string>{"capture.pkt", "sub"}));
  PumpUntil(events);
  EXPECT_EQ(events.actions, std::vector<NavUserAction>{kNavUserActionChoose});
  EXPECT_EQ(events.chosen, std::vector<std::string>{folder / "capture.pkt"});
  // Terminate still arrives after the callback has disposed the dialog.
  EXPECT_EQ(events.selectors.back(), kNavCBTerminate);
}

TEST_F(SheetTest, CancelledSheetReportsCancelAndDisposedSheetReportsNothing) {
  NavFolder folder;
  Events cancelled;
  cancelled.disposeOnAction = true;
  NavTesting::ScriptCancel();
  // The dialog is not kept, because disposeOnAction frees it inside the callback.
  ASSERT_EQ(NavDialogRun(OpenSheet(cancelled)), noErr);
  PumpUntil(cancelled);
  EXPECT_EQ(cancelled.actions, std::vector<NavUserAction>{kNavUserActionCancel});
  EXPECT_TRUE(cancelled.chosen.empty());

  Events dropped;
  NavDialogRef dialog = OpenSheet(dropped);
  NavTesting::ScriptChoice(folder / "capture.pkt");
  ASSERT_EQ(NavDialogRun(dialog), noErr);
  // Disposing before any event is processed drops the posted result; the loop gives it 20 rounds
  // to appear anyway.
  NavDialogDispose(dialog);
  for (int i = 0; i < 20; ++i) host::ProcessEvents(5);
  EXPECT_TRUE(dropped.actions.empty());
}

TEST_F(SheetTest, SheetNeedsAParentWindow) {
  NavDialogCreationOptions options;
  NavGetDefaultDialogCreationOptions(&options);
  options.modality = kWindowModalityWindowModal;
  NavDialogRef dialog = nullptr;
  // Window-modal without parentWindow is a parameter error and leaves dialog null.
  EXPECT_EQ(NavCreateChooseFileDialog(&options, nullptr, nullptr, nullptr, nullptr, nullptr, &dialog), paramErr);
  EXPECT_EQ(dialog, nullptr);
}

TEST(NavigationTest, PreferenceKeyRemembersTheLastFolder) {
  NavFolder folder;
  NavDialogCreationOptions options;
  NavGetDefaultDialogCreationOptions(&options);
  options.preferenceKey = FOUR_CHAR_CODE("test");
  // sub already exists from NavFolder, so create_directory does nothing.
  std::filesystem::create_directory(folder / "sub");
  folder.Write("sub/inner.pkt", "x");
  // The first run starts in the NavFolder start folder; choosing a file in sub under key 'test'
  // makes the second run start in sub.
  for (const std::string& expectedStart : {folder.Path(), folder / "sub"}) {
    NavDialogRef dialog = nullptr;
    ASSERT_EQ(NavCreateGetFileDialog(&options, nullptr, nullptr, nullptr, nullptr, nullptr, &dialog), noErr);
    NavTesting::ScriptChoice(folder / "sub/inner.pkt");
    ASSERT_EQ(NavDialogRun(dialog), noErr);
    EXPECT_EQ(NavTesting::LastRun().folder, expectedStart);
    NavDialogDispose(dialog);
  }
}

TEST(NavigationTest, ClassicPutFileReportsReplacingAndCancel) {
  NavFolder folder;
  NavDialogOptions options;
  NavGetDefaultDialogOptions(&options);
  // Copies the 11-byte Pascal string, length byte included.
  std::memcpy(options.savedFileName, "\x0Alog-window", 11);
  struct Case {
    std::vector<std::string> script;
    OSErr result;
    bool replacing;
    const char* name;
  };
  // An existing name is a replacement, a new one is not, and an empty script cancels with
  // userCanceledErr.
  for (const Case& c : {Case{{folder / "notes.txt"}, noErr, true, "notes.txt"},
                        Case{{folder / "new file.log"}, noErr, false, "new file.log"},
                        Case{{}, userCanceledErr, false, nullptr}}) {
    NavReplyRecord reply;
    NavTesting::ScriptChoice(c.script);
    EXPECT_EQ(NavPutFile(nullptr, &reply, &options, nullptr, FOUR_CHAR_CODE("LogF"), 0, nullptr), c.result);
    EXPECT_EQ(NavTesting::LastRun().saveFileName, "log-window");
    EXPECT_EQ(NavTesting::LastRun().fileType, FOUR_CHAR_CODE("LogF"));
    EXPECT_EQ(bool(reply.replacing), c.replacing);
    // For a save, selection holds the parent folder and saveFileName holds the chosen name.
    if (c.name != nullptr) {
      char name[256];
      ASSERT_TRUE(CFStringGetCString(reply.saveFileName, name, sizeof name, kCFStringEncodingUTF8));
      EXPECT_STREQ(name, c.name);
      FSSpec parent{};
      ASSERT_EQ(AEGetNthPtr(&reply.selection, 1, typeFSS, nullptr, nullptr, &parent, sizeof parent, nullptr), noErr);
      EXPECT_EQ(NavFolder::PathOf(parent), folder.Path());
    }
    // The reply is disposed in the cancel case too.
    NavDisposeReply(&reply);
  }
}

}  // namespace
