// Checkbox lists: boxes toggled by clicks that track like a push button, the box
// geometry, check marks drawn on their rows, the check commands reached by keys and
// the commander chain, and the checked rows following row insertions and removals.
#include <gtest/gtest.h>

#include "platform/ppgui/LCommander.h"
#include "tests/ui/TableViewTestSupport.h"

namespace tabletest {
namespace {

using Rows = std::vector<long>;
using Heard = std::vector<std::pair<MessageT, long>>;

// Collects, in ascending order, the rows whose box in column 0 is checked; an empty list gives an
// empty result.
Rows Checked(const CCheckboxListView& inList) {
  Rows rows;
  for (SInt32 row = 1; row <= inList.GetCount(); ++row) {
    if (inList.IsCheckboxChecked(row, 0)) rows.push_back(row);
  }
  return rows;
}

// Each box that changes is heard as this message paired with its row.
constexpr MessageT kToggle = FOUR_CHAR_CODE("Togl");

TEST_F(TableTest, AClickOnABoxTogglesItWithoutSelectingTheRow) {
  // RowPoint's third argument is the horizontal offset: 15 falls inside the first box (5 to 24, as
  // the next test pins down) and 120 lies beside it.
  Click(RowPoint(*checklist, 3, 15));
  EXPECT_EQ(Checked(*checklist), Rows{3});
  EXPECT_EQ(recorder.heard, (Heard{{kToggle, 3}}));
  EXPECT_TRUE(Selected(*checklist).empty());
  Click(RowPoint(*checklist, 3, 15));
  EXPECT_TRUE(Checked(*checklist).empty());
  EXPECT_EQ(recorder.heard.size(), 2u);

  // Pressed in the box, let go outside: nothing changes.
  recorder.heard.clear();
  // The press lands in row 2's box and the release at 120, so the box tracks like a push button:
  // it is not toggled and nothing is heard.
  DragSlowly(RowPoint(*checklist, 2, 15), RowPoint(*checklist, 2, 120));
  EXPECT_TRUE(Checked(*checklist).empty());
  EXPECT_TRUE(recorder.heard.empty());

  // Beside the box the click selects the row.
  Click(RowPoint(*checklist, 5, 120));
  EXPECT_EQ(Selected(*checklist), std::vector<SInt32>{5});
  EXPECT_TRUE(Checked(*checklist).empty());
}

// Box 0 covers h 5 to 24 and box 1 covers 25 to 44, so 4 and 45 miss. Vertically, dv of -9 and +9
// from the row's middle still hit, while +10 falls outside the row.
TEST_F(TableTest, BoxesAre20PixelsWideAtA20PixelPitchFrom5Pixels) {
  struct Case {
    SInt16 h;
    SInt16 dv;  // from the row's middle
    int box;    // -1: no box
  } cases[] = {{4, 0, -1}, {5, 0, 0}, {24, 0, 0}, {25, 0, 1}, {44, 0, 1}, {45, 0, -1}, {15, -9, 0}, {35, 9, 1}, {15, 10, -1}};  // a row spans (top, bottom]
  for (const Case& c : cases) {
    checks->checked.clear();
    // Clearing row 2's selection each round keeps a row selected by an earlier case from hiding a
    // selection made by this one.
    checks->UnselectCell(2);  // a single-selection list
    Point p = RowPoint(*checks, 2, c.h);
    p.v = SInt16(p.v + c.dv);
    Click(p);
    if (c.box < 0) {
      EXPECT_TRUE(checks->checked.empty()) << c.h << "," << c.dv;
    } else {
      EXPECT_EQ(checks->checked, (std::set<std::pair<long, int>>{{2, c.box}})) << c.h << "," << c.dv;
      EXPECT_TRUE(Selected(*checks).empty());
    }
  }
  // For box 1 the horizontal span is 5 + 20 = 25 to 45, whatever the cell's own left of 300;
  // vertically the box is 20 high, ending at the cell's bottom of 50, so its top is 30.
  const Rect r = CCheckboxTableView::CalcCellCheckboxRect(Rect{31, 300, 50, 400}, 1);
  EXPECT_EQ(r, (Rect{30, 25, 50, 45})) << "measured from the view's left, not the cell's";
}

TEST_F(TableTest, CheckMarksAreDrawnOnTheirOwnRows) {
  checklist->SetCheckboxChecked(true, 2, 0);
  checklist->SetCheckboxChecked(true, 5, 0);
  Settle();
  // Counts ink in a small area around the box's centre; a check mark has to add more than 4 pixels
  // beyond what unchecked row 1 shows.
  auto boxInk = [&](SInt32 row) {
    const Point p = RowPoint(*checklist, row, 15);
    return Ink(Rect{SInt16(p.v - 5), SInt16(p.h - 4), SInt16(p.v + 5), SInt16(p.h + 4)});
  };
  const int unchecked = boxInk(1);
  for (SInt32 row = 1; row <= 6; ++row) {
    if (row == 2 || row == 5) {
      EXPECT_GT(boxInk(row), unchecked + 4) << "row " << row << " shows a mark";
    } else {
      EXPECT_EQ(boxInk(row), unchecked) << "row " << row;
    }
  }
  // The mark moves with its row when a row is inserted above it.
  const std::vector<UInt8> item = RowItem("New");
  // The second argument is the row the new rows take, so "New" becomes row 1 and the marks on rows
  // 2 and 5 move to rows 3 and 6.
  checklist->InsertRows(1, 1, item.data(), 32, true);
  Settle();
  EXPECT_GT(boxInk(3), unchecked + 4);
  EXPECT_EQ(boxInk(2), unchecked);
  EXPECT_EQ(checklist->GetTableCellString(1, 7), "New") << "every column shows the row's text";
}

TEST_F(TableTest, KeysSelectRowsAndTheCheckCommandsActOnThem) {
  Click(RowPoint(*checklist, 1, 120));  // the list becomes the target
  Key(0x1F, shiftKey);                   // down, extending: rows 1 and 2
  ASSERT_EQ(Selected(*checklist), (std::vector<SInt32>{1, 2}));
  auto enabled = [&](CommandT inCommand) {
    Boolean on = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name = {0};
    LCommander::GetTarget()->ProcessCommandStatus(inCommand, on, usesMark, mark, name);
    return bool(on);
  };
  ASSERT_EQ(LCommander::GetTarget(), checklist);
  // Rows 1 and 2 are selected and none is checked, so Check is enabled and Uncheck All is not.
  EXPECT_TRUE(enabled(CCheckboxListView::cmd_Check));
  EXPECT_FALSE(enabled(CCheckboxListView::cmd_UncheckAll));
  // Checks each selected row, broadcasting once per row in row order.
  LCommander::GetTarget()->ProcessCommand(CCheckboxListView::cmd_Check, nullptr);
  EXPECT_EQ(Checked(*checklist), (Rows{1, 2}));
  EXPECT_EQ(recorder.heard, (Heard{{kToggle, 1}, {kToggle, 2}}));

  recorder.heard.clear();
  checklist->ProcessCommand(CCheckboxListView::cmd_Check, nullptr);
  EXPECT_TRUE(recorder.heard.empty()) << "checking a checked row tells nobody";
  // Only rows 3 to 6 change, so exactly four toggles are heard: a box that is already checked is
  // not told again.
  checklist->ProcessCommand(CCheckboxListView::cmd_CheckAll, nullptr);
  EXPECT_EQ(Checked(*checklist), (Rows{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(recorder.heard.size(), 4u);
  EXPECT_FALSE(enabled(CCheckboxListView::cmd_CheckAll));
  Key(0x1F);  // down: row 3 alone
  checklist->ProcessCommand(CCheckboxListView::cmd_Uncheck, nullptr);
  EXPECT_EQ(Checked(*checklist), (Rows{1, 2, 4, 5, 6}));
  checklist->ProcessCommand(CCheckboxListView::cmd_UncheckAll, nullptr);
  EXPECT_EQ(checklist->GetCheckedCellCount(), 0);
  EXPECT_FALSE(enabled(CCheckboxListView::cmd_UncheckAll));

  checklist->UnselectAllCells();
  EXPECT_FALSE(enabled(CCheckboxListView::cmd_Check));
  EXPECT_FALSE(enabled(CCheckboxListView::cmd_Uncheck));
  // Removes six rows starting at row 1, which empties the list.
  checklist->RemoveRows(6, 1, false);
  EXPECT_FALSE(enabled(CCheckboxListView::cmd_CheckAll)) << "an empty list has every row checked";
}

TEST_F(TableTest, CheckedRowsFollowInsertionsAndRemovals) {
  const std::vector<UInt8> item = RowItem("New");
  struct Case {
    const char* what;
    Rows before;
    std::function<void(CCheckboxListView&)> change;
    Rows after;
  } cases[] = {
      {"insert 2 after row 3", {2, 4, 6},
       [&](CCheckboxListView& l) { l.InsertRows(2, 4, item.data(), 32, false); }, {2, 6, 8}},
      {"insert at a checked row", {3},
       [&](CCheckboxListView& l) { l.InsertRows(1, 3, item.data(), 32, false); }, {4}},
      {"append", {6}, [&](CCheckboxListView& l) { l.InsertRows(1, CListView::kLastRow, item.data(), 32, false); },
       {6}},
      {"insert before the first", {1}, [&](CCheckboxListView& l) { l.InsertRows(3, 0, item.data(), 32, false); },
       {4}},
      {"remove 2 from row 4", {2, 4, 5, 6},
       [&](CCheckboxListView& l) { l.RemoveRows(2, 4, false); }, {2, 4}},
      {"remove past the end", {1, 6}, [&](CCheckboxListView& l) { l.RemoveRows(10, 5, false); }, {1}},
      {"remove from a row beyond the list", {2}, [&](CCheckboxListView& l) { l.RemoveRows(1, 9, false); }, {2}},
  };
  for (const Case& c : cases) {
    // Empties the list, then refills it with six distinct "Filter n" rows, so each case starts
    // from six unchecked rows whose texts tell them apart.
    checklist->RemoveRows(checklist->GetCount(), 1, false);
    for (int i = 1; i <= 6; ++i) {
      const std::vector<UInt8> row = RowItem("Filter " + std::to_string(i));
      checklist->InsertRows(1, CListView::kLastRow, row.data(), 32, false);
    }
    ASSERT_EQ(checklist->GetCheckedCellCount(), 0) << c.what;
    // Case numbers, traced: inserting 2 at row 4 shifts 4 and 6 to 6 and 8; removing 2 from row 4
    // drops rows 4 and 5 and turns 6 into 4; a count past the end is clipped; a start beyond the
    // list removes nothing.
    for (long row : c.before) checklist->SetCheckboxChecked(true, row, 0);
    // The mark belongs to the row's item: remember which items are checked.
    std::vector<std::string> items;
    for (long row : c.before) items.push_back(checklist->GetTableCellString(row, 0));
    c.change(*checklist);
    EXPECT_EQ(Checked(*checklist), c.after) << c.what;
    std::vector<std::string> now;
    for (long row : Checked(*checklist)) now.push_back(checklist->GetTableCellString(row, 0));
    for (const std::string& text : now) {
      EXPECT_NE(std::find(items.begin(), items.end(), text), items.end()) << c.what << ": " << text;
    }
  }
}

TEST_F(TableTest, InAKeptSortedListTheMarkStaysWithItsItem) {
  checklist->RemoveRows(checklist->GetCount(), 1, false);
  checklist->SetComparator(nullptr, false);  // byte order of the Pascal strings
  checklist->SetKeepSorted(true);
  for (const char* name : {"b", "d", "f"}) checklist->InsertRows(1, CListView::kLastRow, RowItem(name).data(), 32, false);
  checklist->SetCheckboxChecked(true, 2, 0);  // "d"
  // Under byte order "c" sorts between "b" and "d", so it lands at row 2 and pushes the checked
  // "d" to row 3.
  checklist->InsertRows(1, CListView::kLastRow, RowItem("c").data(), 32, false);  // lands at row 2
  EXPECT_EQ(checklist->GetTableCellString(2, 0), "c");
  EXPECT_EQ(Checked(*checklist), Rows{3});
  EXPECT_EQ(checklist->GetTableCellString(3, 0), "d");
}

// Sorting moves rows, not marks: every checked item stays checked, nothing else gets a
// mark, and no box changed, so nobody is told (a listener would add a filter twice).
TEST_F(TableTest, SortingCarriesTheMarksWithTheirItemsSilently) {
  checklist->RemoveRows(checklist->GetCount(), 1, false);
  checklist->SetComparator(nullptr, false);  // byte order of the Pascal strings
  for (const char* name : {"f", "b", "e", "b", "a"}) {
    checklist->InsertRows(1, CListView::kLastRow, RowItem(name).data(), 32, false);
  }
  // Row 4 is the second "b"; after sorting, the test only requires that one "b" is checked, not
  // which of the two.
  for (long row : {1, 4}) checklist->SetCheckboxChecked(true, row, 0);  // "f" and one "b"
  recorder.heard.clear();
  checklist->InvalidateSort();
  // InvalidateSort comes before Sort, so the rows are actually re-sorted.
  checklist->Sort();
  std::vector<std::string> order;
  for (SInt32 row = 1; row <= checklist->GetCount(); ++row) order.push_back(checklist->GetTableCellString(row, 0));
  ASSERT_EQ(order, (std::vector<std::string>{"a", "b", "b", "e", "f"}));
  const Rows checked = Checked(*checklist);
  ASSERT_EQ(checked.size(), 2u);
  EXPECT_EQ(checklist->GetTableCellString(checked[0], 0), "b");
  EXPECT_EQ(checked[1], 5) << "\"f\" moved to the end with its mark";
  EXPECT_TRUE(recorder.heard.empty());
  // Unchecking after the sort is heard again, which shows the silence came from sorting and not
  // from a muted list.
  checklist->SetCheckboxChecked(false, 5, 0);
  EXPECT_EQ(recorder.heard, (Heard{{kToggle, 5}})) << "the marks are the list's own again";
}

// A disabled list dims its boxes (a checked one too) and its text; enabling redraws it.
TEST_F(TableTest, ADisabledListDrawsItsCheckedRowsDimmed) {
  checklist->SetCheckboxChecked(true, 2, 0);
  Settle();
  // Samples a block 17 pixels high and 70 wide starting just left of the box, so it takes in the
  // box and the start of the row's text.
  auto rowPixels = [&](SInt32 row) {
    const Point p = RowPoint(*checklist, row, 15);
    std::vector<UInt32> pixels;
    for (int v = p.v - 8; v <= p.v + 8; ++v) {
      for (int h = p.h - 10; h < p.h + 60; ++h) pixels.push_back(Pixel(h, v));
    }
    return pixels;
  };
  const std::vector<UInt32> enabledChecked = rowPixels(2), enabledUnchecked = rowPixels(1);
  checklist->Disable();
  Settle();
  EXPECT_NE(rowPixels(2), enabledChecked) << "the checked row is drawn disabled";
  EXPECT_NE(rowPixels(1), enabledUnchecked) << "so is an unchecked one";
  checklist->Enable();
  Settle();
  // Comparing the checked row again after Enable shows it is redrawn exactly as it first looked.
  EXPECT_EQ(rowPixels(2), enabledChecked);
}

}  // namespace
}  // namespace tabletest
