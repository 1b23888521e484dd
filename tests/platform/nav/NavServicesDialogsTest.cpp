/*
 * Tests the UNavServicesDialogs helpers, LFileChooser and CFileDesignatorEx against a scripted
 * Navigation layer. NavTesting::Script* sets the user's answer before a call. NavTesting::LastRun
 * then reports what the dialog was asked to show, such as its kind, flags, listed files and
 * proposed name. Each test builds a NavFolder, which fills a temporary folder, resets the
 * scripting state and makes that folder the start. Results come back as FSSpecs, and
 * NavFolder::PathOf turns them into paths for comparison.
 */
#include "platform/ppgui/UNavServicesDialogs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/gui/CFileDesignatorEx.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/toolbox/MacMemory.h"
#include "tests/platform/nav/NavTestSupport.h"

using namespace UNavServicesDialogs;

namespace {

// A Pascal string with length 10, the name AskSaveFile is expected to propose.
const unsigned char kLogWindow[] = "\x0Alog-window";

// Passes folders and items that are not FSSpecs, and keeps only files of Finder type 'eDmP'; the
// listing check below shows the .pkt files pass.
Boolean PacketFilesOnly(AEDesc* item, void* info, void*, NavFilterModes) {
  const auto* fileInfo = static_cast<NavFileOrFolderInfo*>(info);
  if (item->descriptorType != typeFSS || fileInfo->isFolder) return true;
  return fileInfo->fileAndFolder.fileInfo.finderInfo.fdType == FOUR_CHAR_CODE("eDmP");
}

// A name that is not UTF-8 (Latin-1 here) is the file of its own bytes, an existing one
// and a new one alike.
TEST(NavServicesDialogsTest, AskSaveFileNamesTheFileAndTellsWhetherItReplaces) {
  NavFolder folder;
  // The Latin-1 name is written as raw bytes, so choosing it must match an existing file.
  folder.Write("r\xE9seau-caf\xE9-2026.pkt", "old");
  struct Case {
    std::string chosen;
    bool replacing;
  };
  // notes.txt exists from NavFolder, so it replaces; the two non-UTF-8 names test an existing file
  // and a new one.
  for (const Case& c : {Case{folder / "notes.txt", true}, Case{folder / "fresh.log", false},
                        Case{folder / "r\xE9seau-caf\xE9-2026.pkt", true}, Case{folder / "caf\xE9-neu.pkt", false}}) {
    SCOPED_TRACE(c.chosen);
    NavTesting::ScriptChoice(c.chosen);
    FSSpec spec{};
    // Starts at the opposite of the expectation, so the check proves that AskSaveFile wrote the
    // flag.
    bool replacing = !c.replacing;
    // The flags passed here must reach the dialog unchanged.
    ASSERT_TRUE(AskSaveFile(kLogWindow, FOUR_CHAR_CODE("LogF"), spec, replacing, 0xE4));
    EXPECT_EQ(NavFolder::PathOf(spec), c.chosen);
    EXPECT_EQ(replacing, c.replacing);
    const NavTesting::Run run = NavTesting::LastRun();
    EXPECT_EQ(run.kind, NavTesting::Kind::PutFile);
    EXPECT_EQ(run.flags, 0xE4u);
    EXPECT_EQ(run.saveFileName, "log-window");
    EXPECT_EQ(run.fileType, FOUR_CHAR_CODE("LogF"));
  }
  NavTesting::ScriptCancel();
  FSSpec spec{};
  bool replacing = false;
  EXPECT_FALSE(AskSaveFile(kLogWindow, FOUR_CHAR_CODE("LogF"), spec, replacing));
}

TEST(NavServicesDialogsTest, FileChooserOpensSeveralFilesThroughItsFilter) {
  NavFolder folder;
  folder.Write("second.pkt", "x");
  LFileChooser chooser;
  // The filter hides the .txt and .flt files that NavFolder makes.
  chooser.SetObjectFilterProc(PacketFilesOnly);
  chooser.GetDialogOptions()->dialogOptionFlags &= ~kNavAllowPreviews;
  // Two files scripted at once, as a multiple-file open.
  NavTesting::ScriptChoice({folder / "capture.pkt", folder / "second.pkt"});
  ASSERT_TRUE(chooser.AskOpenFile(LFileTypeList()));
  EXPECT_EQ(NavTesting::LastRun().flags, 0xA4u);
  EXPECT_TRUE(NavTesting::LastRun().filtered);
  EXPECT_EQ(NavTesting::LastRun().listed, (std::vector<std::string>{"capture.pkt", "second.pkt", "sub"}));
  ASSERT_EQ(chooser.GetNumberOfFiles(), 2);
  FSSpec spec{};
  // File indexes start at 1, so 2 is the second chosen file.
  chooser.GetFileSpec(2, spec);
  EXPECT_EQ(NavFolder::PathOf(spec), folder / "second.pkt");

  NavTesting::ScriptCancel();
  EXPECT_FALSE(chooser.AskOpenFile(LFileTypeList()));
  EXPECT_EQ(chooser.GetNumberOfFiles(), 0) << "a cancel forgets the earlier choice";
}

TEST(NavServicesDialogsTest, OneFileHelpersTakeTheTypeAndRefuseOthers) {
  NavFolder folder;
  FSSpec spec{};
  NavTesting::ScriptChoice(folder / "notes.txt");
  // Only 'TEXT' files are offered, and the run is a choose-file dialog.
  ASSERT_TRUE(AskChooseOneFile(FOUR_CHAR_CODE("TEXT"), spec, 0xA4));
  EXPECT_EQ(NavFolder::PathOf(spec), folder / "notes.txt");
  EXPECT_EQ(NavTesting::LastRun().kind, NavTesting::Kind::ChooseFile);
  EXPECT_EQ(NavTesting::LastRun().types, std::vector<OSType>{FOUR_CHAR_CODE("TEXT")});

  NavTesting::ScriptChoice(folder / "capture.pkt");  // not listed for 'TEXT'
  EXPECT_FALSE(AskOpenOneFile(FOUR_CHAR_CODE("TEXT"), spec));
  NavTesting::ScriptChoice(folder / "capture.pkt");
  EXPECT_TRUE(AskOpenOneFile(0, spec)) << "type 0 lists every file";
}

TEST(NavServicesDialogsTest, ChooseFolderGivesTheFolderAndItsDirectoryID) {
  NavFolder folder;
  folder.Write("sub/inside.txt", "x");
  NavTesting::ScriptChoice(folder / "sub");
  FSSpec spec{};
  SInt32 dirID = 0;
  // dirID is the chosen folder's own directory ID, so a name looked up with it lands inside the
  // folder.
  ASSERT_TRUE(AskChooseFolder(spec, dirID));
  EXPECT_EQ(NavFolder::PathOf(spec), folder / "sub");
  FSSpec inside{};
  ASSERT_EQ(FSMakeFSSpec(spec.vRefNum, dirID, reinterpret_cast<const unsigned char*>("\x0Ainside.txt"), &inside),
            noErr);
  EXPECT_EQ(NavFolder::PathOf(inside), folder / "sub/inside.txt");

  NavTesting::ScriptChoice(folder / "notes.txt");  // a file is no folder
  EXPECT_FALSE(AskChooseFolder(spec, dirID));
}

TEST(NavServicesDialogsTest, QuestionsAnswerWithTheUsersAction) {
  NavFolder folder;
  const unsigned char name[] = "\x05Trace";
  const struct {
    NavUserAction action;
    SInt16 answer;
  } cases[] = {{kNavUserActionSaveChanges, answer_Save},
               {kNavUserActionDontSaveChanges, answer_DontSave},
               {kNavUserActionCancel, answer_Cancel}};
  // Each scripted Navigation action maps to one answer constant.
  for (const auto& c : cases) {
    NavTesting::ScriptAction(c.action);
    EXPECT_EQ(AskSaveChanges(name, nullptr, true), c.answer);
  }
  // The question text includes the document name passed in.
  EXPECT_NE(NavTesting::LastRun().question.find("Trace"), std::string::npos);
  NavTesting::ScriptAction(kNavUserActionDiscardChanges);
  // Discard confirms the revert and cancel declines it.
  EXPECT_TRUE(AskConfirmRevert(name));
  NavTesting::ScriptAction(kNavUserActionCancel);
  EXPECT_FALSE(AskConfirmRevert(name));
}

TEST(FileDesignatorExTest, ProposesTheNameStartsInTheDefaultLocationAndReportsReplacing) {
  NavFolder folder;
  // With an empty start folder, the folder the run opens in can only come from SetDefaultLocation.
  NavTesting::SetStartFolder("");
  CFileDesignatorEx designator;
  designator.SetFileType(FOUR_CHAR_CODE("TEXT"));
  FSSpec location{};
  Boolean isDirectory = false;
  ASSERT_EQ(FSPathMakeFSSpec(reinterpret_cast<const UInt8*>((folder / "sub").c_str()), &location, &isDirectory),
            noErr);
  designator.SetDefaultLocation(location, false);
  // A Pascal string of length 15.
  const unsigned char proposed[] = "\x0FSkelvar Support";
  NavTesting::ScriptChoice(folder / "notes.txt");
  ASSERT_TRUE(designator.AskDesignateFile(proposed));
  EXPECT_EQ(NavTesting::LastRun().folder, folder / "sub");
  EXPECT_EQ(NavTesting::LastRun().saveFileName, "Skelvar Support");
  // notes.txt already exists, so choosing it is a replacement.
  EXPECT_TRUE(designator.IsReplacing());
  FSSpec chosen{};
  designator.GetFileSpec(chosen);
  EXPECT_EQ(NavFolder::PathOf(chosen), folder / "notes.txt");

  NavTesting::ScriptCancel();
  EXPECT_FALSE(designator.AskDesignateFile(proposed)) << "a cancel is no error";
}

TEST(FileDesignatorExTest, KindPickedInOneDialogSeedsTheNext) {
  NavFolder folder;
  // s_PopupItemSelected is static and shared by every designator, so it is cleared before and
  // after this test to keep other tests independent.
  CFileDesignatorEx::s_PopupItemSelected = NavMenuItemSpec{};
  // A zeroed handle of two menu item specs, so the first keeps type 0.
  auto kinds = reinterpret_cast<NavMenuItemSpecArrayHandle>(NewHandleClear(2 * sizeof(NavMenuItemSpec)));
  // Each name is a Pascal string copied with its length byte, 5 bytes in all.
  std::memcpy((*kinds)[0].menuItemName, "\x04Text", 5);
  std::memcpy((*kinds)[1].menuItemName, "\x04HTML", 5);
  (*kinds)[1].menuType = FOUR_CHAR_CODE("HTML");
  const unsigned char proposed[] = "\x06report";

  CFileDesignatorEx first;
  first.GetDialogOptions()->popupExtension = kinds;
  // The second argument picks kind index 1, HTML, in the popup.
  NavTesting::ScriptChoice({folder / "report.htm"}, 1);
  ASSERT_TRUE(first.AskDesignateFile(proposed));
  EXPECT_EQ(NavTesting::LastRun().kinds, (std::vector<std::string>{"Text", "HTML"}));
  // The first dialog opens on index 0 because nothing has been picked yet.
  EXPECT_EQ(NavTesting::LastRun().kindIndex, 0);
  EXPECT_EQ(CFileDesignatorEx::s_PopupItemSelected.menuType, FOUR_CHAR_CODE("HTML"));

  CFileDesignatorEx second;
  second.GetDialogOptions()->popupExtension = kinds;
  NavTesting::ScriptCancel();
  EXPECT_FALSE(second.AskDesignateFile(proposed));
  // The second dialog opens on HTML, index 1, seeded from the static before it is cancelled.
  EXPECT_EQ(NavTesting::LastRun().kindIndex, 1);
  DisposeHandle(reinterpret_cast<Handle>(kinds));
  CFileDesignatorEx::s_PopupItemSelected = NavMenuItemSpec{};
}

}  // namespace
