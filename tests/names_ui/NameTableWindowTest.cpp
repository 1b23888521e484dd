// The name table window driven as a user drives it: names added, edited, grouped by
// dragging, deleted, exported and imported through its buttons and dialogs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "names/ui/UNameDialogs.h"
#include "platform/hitoolbox/Drag.h"
#include "tests/names_ui/NameWindowsTestSupport.h"
#include "tests/support/AsAnotherUser.h"
#include "tests/support/KillDuringSave.h"
#include "tests/support/NamesAsShown.h"

namespace namewin {
namespace {

// Pane IDs of the buttons the tests click. Edit, delete and the tab control use CNameTableWindow's
// own constants instead.
constexpr PaneIDT kAddButton = 53003;
constexpr PaneIDT kAddGroupButton = 53005;
constexpr PaneIDT kImportButton = 53007;
constexpr PaneIDT kExportButton = 53008;

// The entry dialog filled with an IP address and a name, then OK.
SStep TypeEntry(const std::string& inValue, const std::string& inName) {
  // The step is the dialog id, a filler run on the open dialog, and the item that closes it (1 for
  // OK, 2 for cancel in these tests). The lambda captures by value so the strings outlive the
  // caller's arguments. Pane 3 gets item 8, the same type item the IP cases of the refusal test
  // use.
  return {UNameDialogs::kEntryDialog,
          [=](LWindow& w) {
            w.SetValueForPaneID(3, 8);
            SetText(w, 4, inValue);
            SetText(w, 5, inName);
          },
          1};
}

// Adds nothing to NameWindowTest. That base gives the tests table, dir, OpenWindow and IndexOf.
class NameTableWindowTest : public NameWindowTest {};

// Editing an entry's address must move the entry, not copy it. The old key goes, the new key holds
// the old name, and the list still has one row.
TEST_F(NameTableWindowTest, AddThenEditTheAddressLeavesOneEntry) {
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  CNameTableList* list = window->GetList(1);
  ASSERT_NE(list, nullptr);

  DialogScript add({TypeEntry("10.0.0.1", "alpha")});
  ClickThrough(*window, kAddButton, add);
  // IndexOf gives 0 for an address that is not in the table, so a nonzero index means the add went
  // through.
  ASSERT_NE(IndexOf(IPSpec(10, 0, 0, 1)), 0);
  EXPECT_EQ(Names(*list), std::vector<std::string>{"alpha"});

  // Rows count from 1. The edit step sets only pane 4, yet the name is still alpha afterwards, so
  // the dialog opens already holding the entry's fields.
  list->SelectCell(1);
  EXPECT_TRUE(window->FindPaneByID(CNameTableWindow::kEditButton)->IsEnabled());
  DialogScript edit({{UNameDialogs::kEntryDialog, [](LWindow& w) { SetText(w, 4, "10.0.0.2"); }, 1}});
  ClickThrough(*window, CNameTableWindow::kEditButton, edit);

  EXPECT_EQ(IndexOf(IPSpec(10, 0, 0, 1)), 0) << "the old address is gone";
  const SInt32 index = IndexOf(IPSpec(10, 0, 0, 2));
  ASSERT_NE(index, 0);
  SNameTableEntry entry;
  ASSERT_TRUE(table->GetAddressSubTable()->IndexToEntry(index, entry));
  EXPECT_STREQ(entry.fName, "alpha");
  EXPECT_EQ(Names(*list), std::vector<std::string>{"alpha"}) << "one row, not two";
}

// Each case fills in one bad input and presses OK. The dialog must raise exactly one alert with
// the text item in refusal, then stay open with the typed value. The script's second step reads
// that value and cancels with item 2.
TEST_F(NameTableWindowTest, EntryDialogRefusesBadValuesAndKeepsItsFields) {
  struct Case {
    const char* label;
    SInt16 typeItem;
    const char* value;
    const char* name;
    short refusal;  // item of the alert texts
  } cases[] = {
      {"short IP", 8, "10.0.0", "a", 8},
      {"IP with a letter", 8, "10.0.x.1", "a", 8},
      {"IP byte too big", 8, "10.0.0.256", "a", 8},
      {"Ethernet too short", 5, "00:0a:95", "a", 8},
      {"port out of range", 12, "70000", "a", 8},
      {"IPv6 garbage", 10, "fe80:::zz", "a", 8},
      {"no name", 8, "10.0.0.9", "", 9},
      {"all-wild LSAP", 2, "*", "a", 44},
  };
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  for (const Case& c : cases) {
    // Made fresh for each case, so Shown() holds only that case's alerts.
    StAlertScript alerts;
    std::string keptValue;
    // The second step matches the same dialog id again, so it runs only if the dialog is still up
    // after OK. If the dialog closed, keptValue stays empty and the check below fails.
    DialogScript script({{UNameDialogs::kEntryDialog,
                          [&](LWindow& w) {
                            w.SetValueForPaneID(3, c.typeItem);
                            SetText(w, 4, c.value);
                            SetText(w, 5, c.name);
                          },
                          1},
                         {UNameDialogs::kEntryDialog, [&](LWindow& w) { keptValue = UKitchenSink::GetDescriptorForPaneID(w, 4); }, 2}});
    ClickThrough(*window, kAddButton, script);
    ASSERT_EQ(alerts.Shown().size(), 1u) << c.label;
    EXPECT_EQ(alerts.Shown()[0].message, AlertText(c.refusal)) << c.label;
    EXPECT_EQ(keptValue, c.value) << c.label << ": the dialog stayed open with the text";
  }
  // Whatever each dialog said, no case may have added an entry.
  EXPECT_EQ(table->GetCount(), 0u);
}

// A 100-character name comes back as its first 63 characters. That is the most the stored name
// holds before its terminator.
TEST_F(NameTableWindowTest, LongNamesAreCutTo63Characters) {
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  DialogScript add({TypeEntry("192.168.1.1", std::string(100, 'n'))});
  ClickThrough(*window, kAddButton, add);
  SNameTableEntry entry;
  ASSERT_TRUE(table->GetAddressSubTable()->IndexToEntry(IndexOf(IPSpec(192, 168, 1, 1)), entry));
  EXPECT_EQ(std::string(entry.fName), std::string(63, 'n'));
}

// OK with the field left untouched (null filler) must raise one alert and keep the dialog open for
// the second step. That step types "Servers" and presses OK. A later add cancelled with item 2
// must leave that one group alone.
TEST_F(NameTableWindowTest, EmptyGroupNameIsRefusedAndCancelAddsNoGroup) {
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  {
    StAlertScript alerts;
    DialogScript script({{UNameDialogs::kGroupDialog, nullptr, 1},
                         {UNameDialogs::kGroupDialog, [](LWindow& w) { SetText(w, 3, "Servers"); }, 1}});
    ClickThrough(*window, kAddGroupButton, script);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].message, AlertText(66));
  }
  DialogScript cancel({{UNameDialogs::kGroupDialog, [](LWindow& w) { SetText(w, 3, "Other"); }, 2}});
  ClickThrough(*window, kAddGroupButton, cancel);
  ASSERT_EQ(table->GetAddressSubTable()->CountGroups(), 1u);
  char name[kNameFieldSize];
  table->GetAddressSubTable()->GetNthGroupName(1, name);
  EXPECT_STREQ(name, "Servers");
  EXPECT_EQ(Names(*window->GetList(1)), std::vector<std::string>{"Servers"});
}

// One scripted event for the drag: the window, a point in port coordinates, and whether it is the
// release rather than a move.
struct DragStep {
  WindowRef window;
  Point local;
  bool up;
};

// DragTesting calls this with a step number and the refCon given to SetStepHook. That refCon must
// be the steps vector, kept alive until the hook is cleared. Step numbers past the end post
// nothing, so extra calls are harmless.
void PostDragStep(int step, void* refCon) {
  auto& steps = *static_cast<std::vector<DragStep>*>(refCon);
  if (size_t(step) >= steps.size()) return;
  const DragStep& s = steps[size_t(step)];
  if (s.up) {
    HIToolboxTesting::PostMouseUp(s.window, s.local);
  } else {
    HIToolboxTesting::PostMouseMove(s.window, s.local, true);
  }
}

// The middle of a row's name column, in port coordinates.
Point RowPoint(CNameTableList& inList, long inRow, SInt16 inDepth) {
  // Row r (counting from 1) starts r-1 row heights below the frame's top, and half a height more
  // reaches its middle. For example, row 3 with 16-point rows and top 100 gives 100+32+8 = 140.
  // Across, the point is 60 in from the left plus 12 per depth, so depth 1 is 72 in.
  Rect frame;
  inList.CalcPortFrameRect(frame);
  return Point{SInt16(frame.top + (inRow - 1) * inList.GetRowHeight() + inList.GetRowHeight() / 2),
               SInt16(frame.left + 60 + inDepth * 12)};
}

TEST_F(NameTableWindowTest, DraggingAnEntryOntoAGroupMovesItThereAndDeleteRemovesIt) {
  table->GetAddressSubTable()->AddGroup("Servers");
  SNameTableEntry alpha = MakeEntry(IPSpec(10, 0, 0, 1), "alpha");
  SNameTableEntry beta = MakeEntry(IPSpec(10, 0, 0, 2), "beta");
  ASSERT_TRUE(table->AddEntry(alpha, false, true, false, true));
  ASSERT_TRUE(table->AddEntry(beta, false, true, false, true));
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  CNameTableList& list = *window->GetList(1);
  // Before any drag, the group row comes first and both entries sit outside it.
  ASSERT_EQ(Names(list), (std::vector<std::string>{"Servers", "alpha", "beta"}));

  // Press on beta, move, and drop on the group row.
  WindowRef mac = window->GetMacWindow();
  const Point start = RowPoint(list, 3, 1);
  const Point group = RowPoint(list, 1, 1);
  // The press and the 6-point move below start the drag. The hook then feeds these four steps in
  // order: back to 4 points above the press, 3 points below the group row's middle, the middle
  // itself, and the release there.
  std::vector<DragStep> steps{{mac, Point{SInt16(start.v - 4), start.h}, false},
                              {mac, Point{SInt16(group.v + 3), group.h}, false},
                              {mac, group, false},
                              {mac, group, true}};
  DragTesting::SetStepHook(&PostDragStep, &steps);
  HIToolboxTesting::PostMouseDown(mac, start);
  HIToolboxTesting::PostMouseMove(mac, Point{SInt16(start.v - 6), start.h}, true);
  // Spins the event loop until beta is in group 1, the only group, Servers. The check is repeated
  // after the wait, so the test fails here if the loop ended without the move.
  RunUntil([&] {
    SNameTableEntry entry;
    return table->GetAddressSubTable()->IndexToEntry(IndexOf(IPSpec(10, 0, 0, 2)), entry) && entry.fGroup == 1;
  });
  // Unhooks before steps goes out of scope, so later events are not fed from a dead vector.
  DragTesting::SetStepHook(nullptr, nullptr);
  SNameTableEntry moved;
  ASSERT_TRUE(table->GetAddressSubTable()->IndexToEntry(IndexOf(IPSpec(10, 0, 0, 2)), moved));
  EXPECT_EQ(moved.fGroup, 1) << "beta went into the group";

  // Expanded, the group shows beta beneath it.
  list.UnselectAllCells();
  list.ExpandOrCollapse(1);
  // Expanded, beta sits under Servers at depth 2 and alpha, still ungrouped, is row 3.
  ASSERT_EQ(Names(list), (std::vector<std::string>{"Servers", "beta", "alpha"}));
  EXPECT_EQ(list.GetNameItem(2)->GetDepth(), 2);

  // Delete removes the selected row of the front tab only.
  list.SelectCell(3);
  Click(*window, CNameTableWindow::kDeleteButton);
  RunUntil([&] { return IndexOf(IPSpec(10, 0, 0, 1)) == 0; });
  EXPECT_EQ(IndexOf(IPSpec(10, 0, 0, 1)), 0);
  EXPECT_NE(IndexOf(IPSpec(10, 0, 0, 2)), 0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Servers"})) << "the rebuilt tree starts collapsed";
}

// Edit and delete follow the selection in the current tab's list only. Tab 2 makes the protocol
// sub-table current, and nothing is selected there, so both buttons disable again.
TEST_F(NameTableWindowTest, ButtonsFollowTheSelectionOfTheFrontTab) {
  SNameTableEntry alpha = MakeEntry(IPSpec(10, 0, 0, 1), "alpha");
  ASSERT_TRUE(table->AddEntry(alpha, false, true, false, true));
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  LPane* edit = window->FindPaneByID(CNameTableWindow::kEditButton);
  LPane* remove = window->FindPaneByID(CNameTableWindow::kDeleteButton);
  EXPECT_FALSE(edit->IsEnabled());
  EXPECT_FALSE(remove->IsEnabled());
  window->GetList(1)->SelectCell(1);
  EXPECT_TRUE(edit->IsEnabled());
  EXPECT_TRUE(remove->IsEnabled());
  window->SetValueForPaneID(CNameTableWindow::kTabControl, 2);
  EXPECT_EQ(window->GetCurrentSubTable(), table->GetProtocolSubTable());
  EXPECT_FALSE(edit->IsEnabled()) << "the protocol list has no selection";
  EXPECT_FALSE(remove->IsEnabled());
}

TEST_F(NameTableWindowTest, ExportedNamesComeBackByImport) {
  table->GetAddressSubTable()->AddGroup("Lab");
  // The third argument puts alpha in group 1, Lab. Beta stays ungrouped.
  SNameTableEntry alpha = MakeEntry(IPSpec(10, 0, 0, 1), "alpha", 1);
  SNameTableEntry beta = MakeEntry(IPSpec(10, 0, 0, 2), "beta");
  ASSERT_TRUE(table->AddEntry(alpha, false, true, false, true));
  ASSERT_TRUE(table->AddEntry(beta, false, true, false, true));
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);

  const std::string file = dir + "/exported.nam";
  // Sets the path the next file chooser returns, so the export writes there without user input.
  NavTesting::ScriptChoice(file);
  Click(*window, kExportButton);
  RunUntil([&] { return std::filesystem::exists(file); });
  ASSERT_TRUE(std::filesystem::exists(file));

  // Clearing the table empties the window's list too, so the import starts from nothing.
  table->ClearAll();
  ASSERT_EQ(table->GetCount(), 0u);
  EXPECT_TRUE(Names(*window->GetList(1)).empty());

  // The import asks merge or replace first. The alert script is given that message, so the
  // question is answered without a user.
  StAlertScript alerts({INameTableUI::kMergeMessage});
  NavTesting::ScriptChoice(file);
  Click(*window, kImportButton);
  RunUntil([&] { return IndexOf(IPSpec(10, 0, 0, 2)) != 0; });
  ASSERT_NE(IndexOf(IPSpec(10, 0, 0, 1)), 0);
  ASSERT_NE(IndexOf(IPSpec(10, 0, 0, 2)), 0);
  SNameTableEntry entry;
  ASSERT_TRUE(table->GetAddressSubTable()->IndexToEntry(IndexOf(IPSpec(10, 0, 0, 1)), entry));
  EXPECT_STREQ(entry.fName, "alpha");
  CNameTableList& list = *window->GetList(1);
  // Expanding shows alpha under Lab. That proves the group survived the round trip, not just the
  // names.
  list.ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Lab", "alpha", "beta"}));
}

// An export into a folder the user may not write names the file and says why.
TEST_F(NameTableWindowTest, AnExportThatFailsNamesTheFileAndWhy) {
  SNameTableEntry alpha = MakeEntry(IPSpec(10, 0, 0, 1), "alpha");
  ASSERT_TRUE(table->AddEntry(alpha, false, true, false, true));
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  const std::string locked = dir + "/locked";
  std::filesystem::create_directories(locked);
  // With mode 0555, the folder can be listed and entered but not written to by an ordinary user.
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);  // the other user reaches the folder through it
  // Failure bits: 1 no alert or more than one, 2 another text.
  ASSERT_TRUE(testsupport::AnotherUserReaches({locked}));
  // Results come back as the lambda's int instead of as assertions inside it. They are checked by
  // the EXPECT_EQ below.
  const int failed = testsupport::AsAnotherUser([&] {
    StAlertScript alerts;
    NavTesting::ScriptChoice(locked + "/names.nam");
    // Drives the export through the list's command instead of the button.
    window->GetList(1)->ObeyCommand(CNameTableList::cmd_ExportNames, nullptr);
    // The chooser may be a sheet, answered from the event loop.
    RunUntil([&] { return !alerts.Shown().empty(); });
    if (alerts.Shown().size() != 1) return 1;
    if (alerts.Shown()[0].message != "The file \xD2names.nam\xD3 could not be saved (permission denied).") {
      std::fprintf(stderr, "alert: %s\n", alerts.Shown()[0].message.c_str());
      return 2;
    }
    return 0;
  });
  EXPECT_EQ(failed, 0);
  // The failed save left no file at all in the folder, whole or partial.
  EXPECT_TRUE(std::filesystem::is_empty(locked));
  ::chmod(locked.c_str(), 0755);
}

// A save to a file the chooser cannot give (a name too long for its deep folder) names it in an
// alert and writes nothing; the window stays.
TEST_F(NameTableWindowTest, ANameSaveToAFileThatCannotBeHadNamesItAndSaysWhy) {
  SNameTableEntry alpha = MakeEntry(IPSpec(10, 0, 0, 1), "alpha");
  ASSERT_TRUE(table->AddEntry(alpha, false, true, false, true));
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  // The helper gives a folder plus paths in it that the chooser cannot hand over. Each path has a
  // label (what) and the form its name takes in the alert (shown). Each one must get one alert
  // that names the file and says it could not be saved. The folder must stay empty and the window
  // must stay open.
  const SUnusableSaveNames unusable = UnusableSaveNames(dir, ".nam");
  const std::string& folder = unusable.folder;
  for (const SUnusableSaveNames::SName& c : unusable.names) {
    // Tags any failure inside this loop with the case's label.
    SCOPED_TRACE(c.what);
    StAlertScript alerts;
    NavTesting::ScriptChoice(c.path);
    window->GetList(1)->ObeyCommand(CNameTableList::cmd_ExportNames, nullptr);
    RunUntil([&] { return !alerts.Shown().empty(); });
    ASSERT_EQ(alerts.Shown().size(), 1u);
    const std::string& text = alerts.Shown()[0].message;
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
    EXPECT_NE(text.find("could not be saved"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(window->IsVisible());
  }
}

// Saving names over a file, killed at many moments: the file is the old list or the
// new one, whole, never cut short.
TEST_F(NameTableWindowTest, ANameSaveKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
  const std::string file = dir + "/names.nam";
  FSSpec spec{};
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(file.c_str()), &spec, nullptr);
  const auto contents = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The five-entry table makes the small old file. The 6000 entries added to table below push the
  // new file past 200000 bytes, so a save lasts long enough to be killed partway.
  CNameTable few(nullptr);
  for (UInt8 i = 1; i <= 5; ++i) {
    SNameTableEntry entry = MakeEntry(IPSpec(10, 0, 0, i), ("few " + std::to_string(i)).c_str());
    ASSERT_TRUE(few.AddEntry(entry, false, true, false, true));
  }
  for (int i = 0; i < 6000; ++i) {
    SNameTableEntry entry =
        MakeEntry(IPSpec(10, UInt8(i >> 16), UInt8(i >> 8), UInt8(i)), ("host-" + std::to_string(i)).c_str());
    ASSERT_TRUE(table->AddEntry(entry, false, true, false, true));
  }
  ASSERT_TRUE(CNameTableList::WriteNameTableFile(few, spec));
  // These are the bytes of a complete save of each table, the only two results a killed save may
  // leave.
  const std::string older = contents();
  ASSERT_TRUE(CNameTableList::WriteNameTableFile(*table, spec));
  const std::string newer = contents();
  ASSERT_GT(newer.size(), 200000u);
  // Killed at moments spread over the save, and with its writing cut at a byte (the names
  // are put together in memory first, which takes most of a save's time).
  const auto save = [&] { CNameTableList::WriteNameTableFile(*table, spec); };
  // Eight kill moments up to 60000 microseconds. Before each one the file is reset to the old
  // list, so the only acceptable outcomes are the old bytes or the new.
  for (const killtest::Micros moment : killtest::Moments(8, killtest::Micros(60000))) {
    ASSERT_TRUE(CNameTableList::WriteNameTableFile(few, spec));
    killtest::KillWhileSaving(save, moment);
    const std::string left = contents();
    ASSERT_TRUE(left == older || left == newer) << moment.count() << " us: " << left.size() << " bytes";
  }
  // Writing fails from byte 600, or from the last byte, so the save never completes. The file must
  // then still be exactly the old list.
  for (const long long cut : {600LL, (long long)newer.size() - 1}) {
    ASSERT_TRUE(CNameTableList::WriteNameTableFile(few, spec));
    killtest::CutWritesAt(save, cut);
    const std::string left = contents();
    EXPECT_TRUE(left == older) << "cut at byte " << cut << ": " << left.size() << " bytes";
  }
  // After all the failures a full save still works. The folder must hold no leftover file whose
  // name starts with ".~".
  ASSERT_TRUE(CNameTableList::WriteNameTableFile(few, spec));
  EXPECT_EQ(contents(), older);
  for (const auto& item : std::filesystem::directory_iterator(dir)) {
    EXPECT_NE(item.path().filename().string().rfind(".~", 0), 0u) << "left behind: " << item.path();
  }
}

// Saving names over a private file keeps it private.
TEST_F(NameTableWindowTest, SavingNamesOverAFileKeepsItsMode) {
  const std::string file = dir + "/private.nam";
  FSSpec spec{};
  SNameTableEntry entry = MakeEntry(IPSpec(10, 0, 0, 1), "alpha");
  ASSERT_TRUE(table->AddEntry(entry, false, true, false, true));
  // Before each save the file is rewritten as the 3 bytes "old" in the given mode. A size above 3
  // shows the save replaced it, and the mode must come back unchanged.
  for (const auto mode : {std::filesystem::perms(0600), std::filesystem::perms(0640), std::filesystem::perms(0644)}) {
    std::ofstream(file) << "old";
    std::filesystem::permissions(file, mode);
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(file.c_str()), &spec, nullptr);
    ASSERT_TRUE(CNameTableList::WriteNameTableFile(*table, spec));
    EXPECT_GT(std::filesystem::file_size(file), 3u) << "saved";
    EXPECT_EQ(std::filesystem::status(file).permissions(), mode);
  }
}

TEST_F(NameTableWindowTest, ImportAsksMergeCancelOrReplaceReturnMergesAndTheCountsAreShown) {
  SNameTableEntry kept = MakeEntry(IPSpec(10, 0, 0, 5), "kept");
  ASSERT_TRUE(table->AddEntry(kept, false, true, false, true));
  CNameTableWindow* window = OpenWindow();
  ASSERT_NE(window, nullptr);
  const std::string file = dir + "/lab.nam";
  // Three lines: one whose name field is empty, one whole entry, and one with no tabs. That gives
  // one name read and added, and two lines skipped.
  std::ofstream(file) << "\tIP\t10.0.0.8\nnew\tIP\t10.0.0.9\nno tabs here\n";

  std::vector<std::string> buttons;
  std::string summary;
  auto text = [](LWindow& w, PaneIDT id) { return UKitchenSink::GetDescriptorForPaneID(w, id); };
  // The import alert's items 1, 2 and 4 are read in order, then Return is posted. That posted key
  // is what closes the alert, hence item 0. Dialog 10000 shows the summary, read from pane 3 and
  // closed with item 1.
  DialogScript script({
      {INameTableUI::kImportAlert,
       [&](LWindow& w) {
         for (PaneIDT id : {1, 2, 4}) buttons.push_back(text(w, id));
         HIToolboxTesting::PostKeyCode(w.GetMacWindow(), 0x24, 0x0D);  // Return
       },
       0},
      {10000, [&](LWindow& w) { summary = text(w, 3); }, 1},
  });
  NavTesting::ScriptChoice(file);
  ClickThrough(*window, kImportButton, script);
  EXPECT_EQ(buttons, (std::vector<std::string>{"Merge", "Cancel", "Replace"})) << "the default first";
  // Return chose merge, so the entry already in the table stays alongside the new one.
  EXPECT_NE(IndexOf(IPSpec(10, 0, 0, 5)), 0) << "Return merges: the names already there stay";
  EXPECT_NE(IndexOf(IPSpec(10, 0, 0, 9)), 0);
  EXPECT_EQ(IndexOf(IPSpec(10, 0, 0, 8)), 0) << "no entry without a name";
  EXPECT_EQ(summary,
            "1 name was read from the file \xD2lab.nam\xD3: 1 added, 0 duplicates ignored. 2 lines were skipped: 1 "
            "without a name, 1 that could not be read.");

  // An empty file: no question, a message that says so.
  const std::string empty = dir + "/empty.nam";
  // Creates a file of zero bytes.
  std::ofstream(empty).flush();
  std::string message;
  DialogScript refused({{10000, [&](LWindow& w) { message = text(w, 3); }, 1}});
  NavTesting::ScriptChoice(empty);
  // No question is asked, only the message dialog. The existing entry survives, so an empty file
  // replaces nothing.
  ClickThrough(*window, kImportButton, refused);
  EXPECT_EQ(message, "The file \xD2" "empty.nam\xD3 is empty or could not be read. No names were read.");
  EXPECT_NE(IndexOf(IPSpec(10, 0, 0, 5)), 0);
}

}  // namespace
}  // namespace namewin
