// The list view: rows and storage, geometry, selection and its commands, clicks and
// drags through the event loop, keys, sorting with a time budget, drawing, scrolling
// by the scroller and printing pages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/hitoolbox/Controls.h"
#include "platform/powerplant/LComparator.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/toolbox/Timing.h"
#include "tests/ui/ListViewTestSupport.h"
#include "ui/CTimeBoxed.h"
#include "ui/UAlertUtilsTesting.h"

namespace listtest {
namespace {

using Rows = std::vector<SInt32>;

// Reads a row's item into a 32-byte buffer and builds the text from the length in item[0] and the
// bytes after it. A row that GetCellData cannot fetch reads as "?", so a bad row index fails the
// comparison instead of reading garbage.
std::string ItemText(const CListView& inList, SInt32 inRow) {
  UInt8 item[32] = {};
  if (!inList.GetCellData(inRow, item)) return "?";
  return std::string(reinterpret_cast<const char*>(item + 1), item[0]);
}

// ---- Layout and storage ----

TEST_F(ListViewTest, TheLayoutBuildsListsWithTheirStreamSettings) {
  // The first list allows multiple selection and the second does not. Each has the same class ID
  // as CListView, so the layout builds TestList for both. The 100 rows from SetUp at 16 pixels
  // each give the image height of 1600.
  EXPECT_TRUE(list->IsMultipleSelection());
  EXPECT_FALSE(single->IsMultipleSelection());
  EXPECT_EQ(list->GetRowHeight(), 16);
  EXPECT_EQ(list->GetDoubleClickMessage(), MessageT(FOUR_CHAR_CODE("DblC")));
  EXPECT_EQ(list->GetCount(), 100);
  EXPECT_EQ(list->GetModelKind(), DescType(FOUR_CHAR_CODE("ctbl")));
  ASSERT_NE(list->GetListStorage(), nullptr);
  SDimension32 image;
  list->GetImageSize(image);
  EXPECT_EQ(image.height, 1600) << "rows times row height";
  EXPECT_EQ(scroller->GetScrollingView(), list);
  EXPECT_EQ(ItemText(*list, 42), "Row 42");
}

TEST_F(ListViewTest, InsertedRowsComeInUnselectedAndTheSelectionFollowsItsItems) {
  list->SelectCell(5);
  list->SelectCell(6);
  const std::vector<UInt8> item = RowItem("New");
  // The arguments are a count then a row: two "New" items go in at row 5. The old rows 5 and 6
  // become 7 and 8, and the selection moves with them.
  list->InsertRows(2, 5, item.data(), UInt32(item.size()), true);
  EXPECT_EQ(list->GetCount(), 102);
  EXPECT_EQ(Selected(*list), (Rows{7, 8}));
  EXPECT_EQ(ItemText(*list, 5), "New");
  EXPECT_EQ(ItemText(*list, 7), "Row 5");

  list->RemoveRows(3, 4, true);  // rows 4 to 6 go; "Row 5" (7) moves to 4
  // Three rows were removed and the count is 99. The selected "Row 5" and "Row 6" moved from 7 and
  // 8 down to 4 and 5.
  EXPECT_EQ(Selected(*list), (Rows{4, 5}));
  EXPECT_EQ(ItemText(*list, 4), "Row 5");

  // A count of 1000 starting at row 90 is clipped to rows 90 to 99. That removes 10 of the 99 rows
  // and leaves 89.
  list->RemoveRows(1000, 90, false);  // only up to the last row
  EXPECT_EQ(list->GetCount(), 89);
  list->RemoveRows(-1, 1, false);
  list->RemoveRows(1, 500, false);
  EXPECT_EQ(list->GetCount(), 89) << "a negative count or a start past the end changes nothing";
  SDimension32 image;
  list->GetImageSize(image);
  // The image height follows the row count: 89 rows times 16 is 1424.
  EXPECT_EQ(image.height, 89 * 16);
}

TEST_F(ListViewTest, OperationsWithoutStorageFailSoftly) {
  LArray* storage = new LArray(32);
  // With the storage detached, each call below returns an empty result: false with the size set to
  // 0, a null pointer, index 0, or nothing done. None of them touches the list.
  list->SetListStorage(nullptr, false);
  EXPECT_EQ(list->GetListStorage(), nullptr);
  UInt8 buffer[32];
  UInt32 size = 32;
  EXPECT_FALSE(list->GetCellData(1, buffer, size));
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(list->GetCellDataPtr(1), nullptr);
  EXPECT_FALSE(list->IsSorted());
  EXPECT_EQ(list->FetchIndexOf(buffer, 32), 0);
  list->Sort();
  list->SetCellData(1, buffer, 32, true);

  // A new storage brings its rows, none selected.
  const std::vector<UInt8> item = RowItem("x");
  // Puts three copies of the item at index 1. The list then takes its count of 3 from the storage
  // it is given.
  storage->InsertItemsAt(3, 1, item.data(), 32);
  list->SetListStorage(storage, true);
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_TRUE(Selected(*list).empty());
  list->SelectAllCells();
  EXPECT_EQ(Selected(*list), (Rows{1, 2, 3}));
}

// ---- Geometry ----

TEST_F(ListViewTest, RowsAreFoundByImagePoint) {
  struct Case {
    SInt32 v;
    SInt32 row;
  };
  // Each case maps a vertical image coordinate to the expected row, with rows 1-based and 16 high.
  // Here v from 0 to 16 lands on row 1 and 17 on row 2. 1600 is still row 100, while 1601 and
  // negative values give 0, meaning no row.
  for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{16, 1}, Case{17, 2}, Case{1600, 100}, Case{1601, 0},
                        Case{-15, 0}, Case{-40, 0}}) {
    EXPECT_EQ(list->GetCellHitBy(SPoint32{5, c.v}), c.row) << "v = " << c.v;
  }
}

TEST_F(ListViewTest, ScrollingARowIntoTheFrameMovesByTheLeastNeeded) {
  // The frame is 200 pixels, or 12.5 rows. Row 20 ends at 320, so the least scroll that shows it
  // puts the top at 320 - 200 = 120. Row 15 spans 224 to 240, which is inside 120 to 320, so
  // nothing moves.
  list->ScrollCellIntoFrame(20);  // rows 1..12.5 show: row 20 ends at 320
  EXPECT_EQ(ScrollTop(*list), 320 - 200);
  list->ScrollCellIntoFrame(15);  // already showing
  EXPECT_EQ(ScrollTop(*list), 120);
  // Row 3 starts at 32, above the current top of 120, so the top moves up to exactly 32. kLastRow
  // then scrolls to the bottom of the image: 1600 - 200.
  list->ScrollCellIntoFrame(3);
  EXPECT_EQ(ScrollTop(*list), 32);
  list->ScrollCellIntoFrame(CListView::kLastRow);
  EXPECT_EQ(ScrollTop(*list), 1600 - 200);
  list->ScrollCellIntoFrame(0);
  EXPECT_EQ(ScrollTop(*list), 1400) << "no row: nothing";
}

// ---- Selection ----

TEST_F(ListViewTest, SingleSelectionKeepsOneRowAndIgnoresRangeOperations) {
  // The single list holds 10 rows, so kLastRow selects row 10 and GetValue reports it. Selecting
  // row 3 then replaces row 10 rather than adding to it.
  single->SelectCell(CListView::kLastRow);
  EXPECT_EQ(single->GetValue(), 10);
  single->SelectCell(3);
  EXPECT_EQ(Selected(*single), (Rows{3}));
  // These range and all-rows operations leave a single-selection list unchanged; the check after
  // them expects only row 3.
  single->SelectAllCells();
  single->SelectCellRange(1, 5);
  single->UnselectAllCells();
  single->UnselectCellRange(1, 10);
  single->InvertSelection();
  EXPECT_EQ(Selected(*single), (Rows{3}));
  SInt32 row = 3;
  EXPECT_TRUE(single->GetNextUnselectedCell(row));
  EXPECT_EQ(row, 4);
  // Going back from row 4, row 3 is selected, so the previous unselected row is 2.
  row = 4;
  EXPECT_TRUE(single->GetPrevUnselectedCell(row));
  EXPECT_EQ(row, 2) << "skips the selected row";
  Boolean enabled = true, usesMark = false;
  UInt16 mark = 0;
  Str255 name;
  for (CommandT command : {cmd_SelectAll, CListView::cmd_SelectNone, CListView::cmd_InvertSelection}) {
    single->FindCommandStatus(command, enabled, usesMark, mark, name);
    EXPECT_FALSE(enabled) << command;
  }
  single->UnselectCell(3);
  EXPECT_EQ(single->GetSelectedCellCount(), 0);
}

TEST_F(ListViewTest, SelectionCommandsFollowTheSelection) {
  // Reports whether FindCommandStatus enables a command for the multiple list at its current
  // selection.
  auto enabled = [&](CommandT inCommand) {
    Boolean on = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name;
    list->FindCommandStatus(inCommand, on, usesMark, mark, name);
    return bool(on);
  };
  // Nothing is selected yet, so Select None is off while Select All and Invert are on.
  EXPECT_TRUE(enabled(cmd_SelectAll));
  EXPECT_FALSE(enabled(CListView::cmd_SelectNone));
  EXPECT_TRUE(enabled(CListView::cmd_InvertSelection));

  // Row 0 is not a row, so rows 1 to 3 end up selected. Inverting that gives 100 - 3 = 97 rows,
  // starting at row 4.
  list->SelectCellRange(0, 3);
  EXPECT_TRUE(list->ObeyCommand(CListView::cmd_InvertSelection, nullptr));
  EXPECT_EQ(list->GetSelectedCellCount(), 97);
  EXPECT_FALSE(list->CellIsSelected(2));
  EXPECT_TRUE(list->CellIsSelected(4));
  EXPECT_TRUE(list->ObeyCommand(cmd_SelectAll, nullptr));
  EXPECT_FALSE(enabled(cmd_SelectAll));
  EXPECT_TRUE(enabled(CListView::cmd_SelectNone));
  EXPECT_TRUE(list->ObeyCommand(CListView::cmd_SelectNone, nullptr));
  EXPECT_EQ(list->GetSelectedCellCount(), 0);
  // The tab message is reported as handled.
  EXPECT_TRUE(list->ObeyCommand(msg_TabSelect, nullptr)) << "an enabled list takes the tab";
}

TEST_F(ListViewTest, SelectionIterationWalksSelectedAndUnselectedRows) {
  // The selection is rows 3, 4, 5 and 9. The walks below step over these, so the next unselected
  // row after 2 is 6, and nothing selected comes before 3.
  list->SelectCellRange(3, 5);
  list->SelectCell(9);
  SInt32 row = 0;
  EXPECT_TRUE(list->GetFirstSelectedCell(row));
  EXPECT_EQ(row, 3);
  EXPECT_TRUE(list->GetLastSelectedCell(row));
  EXPECT_EQ(row, 9);
  row = 5;
  EXPECT_TRUE(list->GetNextSelectedCell(row));
  EXPECT_EQ(row, 9);
  EXPECT_FALSE(list->GetNextSelectedCell(row));
  row = 3;
  EXPECT_FALSE(list->GetPrevSelectedCell(row));
  row = 2;
  EXPECT_TRUE(list->GetNextUnselectedCell(row));
  EXPECT_EQ(row, 6);
  EXPECT_TRUE(list->GetFirstUnselectedCell(row));
  EXPECT_EQ(row, 1);
  EXPECT_TRUE(list->GetLastUnselectedCell(row));
  EXPECT_EQ(row, 100);
  // Once row 100 is selected, the last unselected row moves back to 99.
  list->SelectCell(100);
  EXPECT_TRUE(list->GetLastUnselectedCell(row));
  EXPECT_EQ(row, 99);
}

// ---- Mouse ----

TEST_F(ListViewTest, ClicksSelectAndModifiersExtendTheSelection) {
  // Each Click posts a down and up through the event queue and lets the loop settle. This covers
  // the list's own mouse tracking as well as the targeting.
  Click(*list, RowPoint(*list, 3));
  EXPECT_EQ(LCommander::GetTarget(), list) << "a click makes the list the target";
  EXPECT_EQ(Selected(*list), (Rows{3}));
  // Shift extends from the anchor at row 3 to the clicked row. Shift at row 2 then gives 2 to 3,
  // not 2 to 6.
  Click(*list, RowPoint(*list, 6), shiftKey);
  EXPECT_EQ(Selected(*list), (Rows{3, 4, 5, 6}));
  Click(*list, RowPoint(*list, 2), shiftKey);  // the anchor stays at the first selected row
  EXPECT_EQ(Selected(*list), (Rows{2, 3}));
  // Command toggles a single row and leaves the others as they are. A plain click at the end
  // replaces the whole selection.
  Click(*list, RowPoint(*list, 8), cmdKey);
  EXPECT_EQ(Selected(*list), (Rows{2, 3, 8}));
  Click(*list, RowPoint(*list, 3), cmdKey);
  EXPECT_EQ(Selected(*list), (Rows{2, 8}));
  Click(*list, RowPoint(*list, 5));
  EXPECT_EQ(Selected(*list), (Rows{5}));

  // Below the last row of a single-selection list: nothing changes.
  single->RemoveRows(7, 4, false);
  Click(*single, RowPoint(*single, 2));
  Rect frame;
  single->CalcPortFrameRect(frame);
  const SInt32 before = single->GetValue();
  HIToolboxTesting::PostClick(window->GetMacWindow(), Point{SInt16(frame.bottom - 2), SInt16(frame.left + 10)});
  Settle();
  EXPECT_EQ(before, 2);
  EXPECT_EQ(single->GetValue(), before);
}

TEST_F(ListViewTest, AClickBelowTheRowsClearsAMultipleSelection) {
  // The arguments are a count then a row: 95 rows go from row 6, leaving rows 1 to 5.
  list->RemoveRows(95, 6, false);  // five rows: empty space below them
  list->SelectCellRange(1, 3);
  Rect frame;
  list->CalcPortFrameRect(frame);
  // The click is 10 pixels above the frame bottom, below the fifth row, so it clears the selection
  // of rows 1 to 3.
  HIToolboxTesting::PostClick(window->GetMacWindow(), Point{SInt16(frame.bottom - 10), SInt16(frame.left + 10)});
  Settle();
  EXPECT_TRUE(Selected(*list).empty());
}

TEST_F(ListViewTest, ADoubleClickOnTheSelectedRowBroadcastsOnce) {
  Recorder recorder;
  list->AddListener(&recorder);
  // Both clicks hit the same point and fall within the double-click test, so the second counts as
  // a double click. The list broadcasts its DblC message with the click as the parameter.
  const Point p = RowPoint(*list, 4);
  Click(*list, p);
  Click(*list, p);
  ASSERT_EQ(recorder.heard.size(), 1u);
  EXPECT_EQ(recorder.heard[0].first, MessageT(FOUR_CHAR_CODE("DblC")));
  EXPECT_NE(recorder.heard[0].second, nullptr) << "the copy of the click";
  Click(*list, p);
  EXPECT_EQ(recorder.heard.size(), 1u) << "a third click counts as a first one";

  // With shift the second click extends the selection instead.
  Click(*list, RowPoint(*list, 7));
  // The first click selects row 7. The shift click on the same row counts as an extension and not
  // as a double click, so no second broadcast is heard.
  Click(*list, RowPoint(*list, 7), shiftKey);
  EXPECT_EQ(recorder.heard.size(), 1u);
  list->RemoveListener(&recorder);
}

TEST_F(ListViewTest, CommandDragSelectsOrUnselectsFromItsAnchor) {
  // Drag scripts each tracking step to post the next point, and the last point is repeated as the
  // release. Starting on unselected row 3, the command drag selects up to 6 and keeps that when it
  // moves back to 4.
  Drag(*list, {RowPoint(*list, 3), RowPoint(*list, 6), RowPoint(*list, 4)}, cmdKey);
  EXPECT_EQ(Selected(*list), (Rows{3, 4, 5, 6})) << "moving back leaves what the drag gave";

  list->SelectCellRange(3, 8);
  // Rows 3 to 8 are selected and the drag starts on selected row 4. The command drag therefore
  // unselects 4 to 6 and leaves 3, 7 and 8.
  Drag(*list, {RowPoint(*list, 4), RowPoint(*list, 6)}, cmdKey);
  EXPECT_EQ(Selected(*list), (Rows{3, 7, 8})) << "started on a selected row: unselects";
}

TEST_F(ListViewTest, ShiftDragKeepsTheAnchorAndPlainDragMovesTheRow) {
  list->SelectCell(5);
  // The shift drag keeps the earlier row 5 as its anchor and selects from there to the pointer's
  // row. Ending on row 3 leaves rows 3 to 5.
  Drag(*list, {RowPoint(*list, 7), RowPoint(*list, 2), RowPoint(*list, 3)}, shiftKey);
  EXPECT_EQ(Selected(*list), (Rows{3, 4, 5}));
  Drag(*list, {RowPoint(*list, 1), RowPoint(*list, 9)});
  EXPECT_EQ(Selected(*list), (Rows{9}));
}

TEST_F(ListViewTest, DraggingBelowTheFrameScrollsOneRowPerStep) {
  Rect frame;
  list->CalcPortFrameRect(frame);
  // The two points below the frame differ by 4 pixels, so each step is a real move. Each tracking
  // step outside the frame scrolls one row.
  const Point below{SInt16(frame.bottom + 20), SInt16(frame.left + 30)};
  const Point below2{SInt16(frame.bottom + 24), SInt16(frame.left + 30)};
  Drag(*list, {RowPoint(*list, 2), below, below2, below});
  EXPECT_EQ(ScrollTop(*list), 3 * 16) << "three steps outside the frame";
  const Point above{SInt16(frame.top - 20), SInt16(frame.left + 30)};
  const Point above2{SInt16(frame.top - 24), SInt16(frame.left + 30)};
  // Starting from a top of 48, five steps above the frame would scroll five rows up. The scroll
  // stops at 0 after three.
  Drag(*list, {RowPoint(*list, 5), above, above2, above, above2, above});
  EXPECT_EQ(ScrollTop(*list), 0) << "stops at the top of the image";
}

TEST_F(ListViewTest, AContextualClickSelectsTheRowUnderIt) {
  list->SelectCellRange(2, 4);
  EventRecord event{};
  const Point p = RowPoint(*list, 3);
  // PreCMSelect takes the event's point in global coordinates, so the port point is converted
  // first.
  event.where = p;
  window->PortToGlobalPoint(event.where);
  list->PreCMSelect(event);
  EXPECT_EQ(Selected(*list), (Rows{2, 3, 4})) << "a selected row keeps the selection";
  event.where = RowPoint(*list, 8);
  window->PortToGlobalPoint(event.where);
  list->PreCMSelect(event);
  EXPECT_EQ(Selected(*list), (Rows{8}));
}

// ---- Keys ----

TEST_F(ListViewTest, NavigationKeysMoveTheSelection) {
  // Each case sets the selection in before, sends one key char with its modifiers, and expects
  // after. The key values are the chars named in each case's description.
  struct Case {
    const char* what;
    Rows before;
    UInt8 key;
    EventModifiers modifiers;
    Rows after;
  };
  const std::vector<Case> cases = {
      {"up, nothing selected", {}, 0x1E, 0, {100}},
      {"down, nothing selected", {}, 0x1F, 0, {1}},
      {"up on row 1", {1}, 0x1E, 0, {1}},
      {"down on the last row", {100}, 0x1F, 0, {100}},
      {"down", {4}, 0x1F, 0, {5}},
      {"up from a block", {4, 5, 6}, 0x1E, 0, {3}},
      {"down from a block", {4, 5, 6}, 0x1F, 0, {7}},
      {"shift-down adds", {4, 5}, 0x1F, shiftKey, {4, 5, 6}},
      {"command-up adds", {4, 9}, 0x1E, cmdKey, {3, 4, 9}},
      {"command-shift-up to the top", {4}, 0x1E, cmdKey | shiftKey, {1, 2, 3, 4}},
      {"command-shift-down to the end", {97}, 0x1F, cmdKey | shiftKey, {97, 98, 99, 100}},
      {"home", {7, 8}, 0x01, 0, {1}},
      {"end", {7}, 0x04, 0, {100}},
      {"page down keeps the selection", {7}, 0x0C, 0, {7}},
  };
  for (const Case& c : cases) {
    // Each case starts from a cleared selection, so no case depends on the one before it.
    list->UnselectAllCells();
    for (SInt32 row : c.before) list->SelectCell(row);
    EventRecord key{};
    key.what = keyDown;
    key.message = c.key;
    key.modifiers = c.modifiers;
    EXPECT_TRUE(list->HandleKeyPress(key)) << c.what;
    EXPECT_EQ(Selected(*list), c.after) << c.what;
  }
  EventRecord left{};
  left.what = keyDown;
  left.message = 0x1C;
  // Left arrow goes straight to DoNavigationKey, which reports it as not handled.
  EXPECT_FALSE(list->DoNavigationKey(left)) << "left arrow is not the list's";
}

TEST_F(ListViewTest, KeysThroughTheEventLoopScrollAndSelect) {
  Click(*list, RowPoint(*list, 2));
  // PostKeyCode takes a virtual key code and a char code. The click first makes the list the
  // target, so these keys reach it.
  HIToolboxTesting::PostKeyCode(window->GetMacWindow(), 0x79, 0x0C);  // page down
  Settle();
  // Paging moves by the whole rows in the frame: 200 / 16 gives 12 rows, or 192 pixels.
  EXPECT_EQ(ScrollTop(*list), 12 * 16) << "a frame of 200 pixels pages by 12 rows";
  HIToolboxTesting::PostKeyCode(window->GetMacWindow(), 0x77, 0x04);  // end
  Settle();
  EXPECT_EQ(Selected(*list), (Rows{100}));
  // End selects row 100 and scrolls it in, so the top is 1600 - 200 = 1400. Page up then goes back
  // 192 pixels to 1208.
  EXPECT_EQ(ScrollTop(*list), 1400);
  HIToolboxTesting::PostKeyCode(window->GetMacWindow(), 0x74, 0x0B);  // page up
  Settle();
  EXPECT_EQ(ScrollTop(*list), 1400 - 12 * 16);

  Recorder recorder;
  list->AddListener(&recorder);
  // Return broadcasts the double-click message with a null parameter, since no click event is
  // behind it.
  HIToolboxTesting::PostKeyCode(window->GetMacWindow(), 0x24, 0x0D);  // return
  Settle();
  ASSERT_EQ(recorder.heard.size(), 1u);
  EXPECT_EQ(recorder.heard[0].second, nullptr);
  HIToolboxTesting::PostKey(window->GetMacWindow(), 'q');
  Settle();
  EXPECT_EQ(Selected(*list), (Rows{100})) << "typing selects nothing";

  // Not the target: Return is not the list's.
  LCommander::SwitchTarget(window);
  EventRecord ret{};
  ret.what = keyDown;
  ret.message = 0x0D;
  list->HandleKeyPress(ret);
  EXPECT_EQ(recorder.heard.size(), 1u);
  list->RemoveListener(&recorder);
}

TEST_F(ListViewTest, TheFocusBoxShowsWhileTheListIsTheTarget) {
  auto* box = dynamic_cast<LFocusBox*>(window->FindPaneByID(12));
  ASSERT_NE(box, nullptr);
  // The box is shown when the list becomes the target and hidden when it stops being the target.
  list->SetFocusBox(box);
  LCommander::SwitchTarget(list);
  EXPECT_TRUE(box->IsVisible());
  LCommander::SwitchTarget(window);
  EXPECT_FALSE(box->IsVisible());
}

// ---- Sorting ----

// Orders rows by their text in reverse, checking a time budget at every comparison.
class SlowComparator : public LComparator, public CTimeBoxed {
 public:
  // Compare is const, so the counter is mutable.
  mutable int compared = 0;
  SInt32 Compare(const void* inOne, const void* inTwo, UInt32, UInt32) const override {
    // CheckClock runs first, so a comparison past the deadline throws before it is counted.
    CheckClock();
    ++compared;
    // The comparison is reversed over the full 32 bytes, starting with the length byte. "Row 100"
    // has a larger length byte than "Row 99", so it sorts first.
    return -std::memcmp(inOne, inTwo, 32);
  }
  // Clone copies the comparator, with its count and deadline.
  std::unique_ptr<LComparator> Clone() const override { return std::make_unique<SlowComparator>(*this); }
};

TEST_F(ListViewTest, SortingUsesTheComparatorWithinItsTimeBudget) {
  auto* comparator = new SlowComparator;
  list->SetComparator(comparator, true);
  {
    // The StClock guard sets a budget of 600 for the sort and clears the deadline when the block
    // ends. The check on GetDeadline depends on that.
    CTimeBoxed::StClock clock(comparator, 600);
    list->Sort();
  }
  EXPECT_GT(comparator->compared, 0);
  EXPECT_TRUE(list->IsSorted());
  EXPECT_EQ(ItemText(*list, 1), "Row 100") << "the longest texts first";
  EXPECT_EQ(ItemText(*list, 2), "Row 99");
  EXPECT_EQ(comparator->GetDeadline(), 0u) << "the guard stopped the clock";

  // A deadline already past: the sort is cut short and the list no longer kept sorted.
  list->SetKeepSorted(true);
  list->InvalidateSort();
  // The deadline is set to now, and the loop waits for the tick to change so the deadline has
  // strictly passed. A deadline equal to now does not throw.
  comparator->StartClock(0);
  const UInt32 start = TickCount();
  while (TickCount() == start) {
  }
  // The comparator throws inside Sort. The list ends unsorted and stops keeping itself sorted, and
  // the next lines check both.
  list->Sort();
  EXPECT_FALSE(list->IsSorted());
  EXPECT_FALSE(list->IsKeptSorted());
  comparator->StopClock();
}

TEST(TimeBoxedTest, TheClockThrowsOnlyPastItsDeadline) {
  CTimeBoxed boxed;
  EXPECT_NO_THROW(boxed.CheckClock()) << "no deadline";
  // A deadline of 0 here means now. Only after the tick changes does CheckClock throw XTimesUp.
  boxed.StartClock(0);
  EXPECT_NO_THROW(boxed.CheckClock()) << "a deadline equal to now has not passed";
  const UInt32 start = TickCount();
  while (TickCount() == start) {
  }
  try {
    boxed.CheckClock();
    FAIL() << "past the deadline";
  } catch (const CTimeBoxed::XTimesUp& e) {
    EXPECT_STREQ(e.what(), "CTimeBoxed time expired");
  }
  // A copy carries the same deadline. A StClock with a null object does nothing, and StopClock
  // stops the throwing.
  CTimeBoxed copy(boxed);
  EXPECT_EQ(copy.GetDeadline(), boxed.GetDeadline());
  { CTimeBoxed::StClock nothing(nullptr, 10); }
  boxed.StopClock();
  EXPECT_NO_THROW(boxed.CheckClock());
}

// ---- Scroller ----

TEST_F(ListViewTest, TheScrollerStepsByWholeRows) {
  LScrollBar* bar = scroller->GetVScrollbar();
  ASSERT_NE(bar, nullptr);
  // The down button scrolls one whole row, 16 pixels, and the bar's value counts rows.
  scroller->VertScroll(kControlDownButtonPart);
  EXPECT_EQ(ScrollTop(*list), 16);
  EXPECT_EQ(bar->GetValue(), 1);
  // A page is the frame's 12.5 rows less one, counted in whole rows: 11 rows, or 176 pixels.
  scroller->VertScroll(kControlPageDownPart);
  EXPECT_EQ(ScrollTop(*list), 16 + 11 * 16) << "a frame of 12.5 rows less one row";
  scroller->VertScroll(kControlPageUpPart);
  scroller->VertScroll(kControlUpButtonPart);
  EXPECT_EQ(ScrollTop(*list), 0);
  scroller->VertScroll(kControlUpButtonPart);
  EXPECT_EQ(ScrollTop(*list), 0) << "pinned at the top";
  // A thumb value of 10 rows puts the top at 10 × 16 = 160.
  scroller->ThumbScroll(bar, 10);
  EXPECT_EQ(ScrollTop(*list), 160);
}

// ---- Drawing ----

constexpr UInt32 kWhite = 0xFFFFFF;

class ListDrawingTest : public ListViewTest {
 protected:
  // The port rectangle of a showing row.
  Rect PortRow(TestList& inList, SInt32 inRow) {
    // Converts the row's local corners to port coordinates. The right edge is clipped to the
    // frame, because the row rectangle can extend beyond it.
    Rect r;
    EXPECT_TRUE(inList.GetLocalCellRect(inRow, r));
    inList.FocusDraw();
    Point tl{r.top, r.left}, br{r.bottom, r.right};
    inList.LocalToPortPoint(tl);
    inList.LocalToPortPoint(br);
    Rect frame;
    inList.CalcPortFrameRect(frame);
    return Rect{tl.v, tl.h, br.v, std::min(br.h, frame.right)};
  }
  // Pixels dark enough to be text.
  int Dark(const Rect& r) {
    // Counts pixels whose low colour byte is under 0x60.
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) n += (Pixel(h, v) & 0xFF) < 0x60;
    return n;
  }
  int Count(const Rect& r, UInt32 color) {
    // Counts pixels that exactly match the given 24-bit colour.
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v)
      for (int h = r.left; h < r.right; ++h) n += Pixel(h, v) == color;
    return n;
  }
};

TEST_F(ListDrawingTest, RowsShowTheirTextAndTheSelection) {
  window->Refresh();
  Settle();
  // The pixel 3 to the left of the row's right edge lies past the text, so it shows only
  // background or highlight.
  const Rect row1 = PortRow(*list, 1);
  EXPECT_GT(Dark(row1), 20) << "the row's text";
  EXPECT_EQ(Pixel(row1.right - 3, row1.top + 4), kWhite) << "right of the text";

  list->SelectCell(2);
  Settle();
  const Rect row2 = PortRow(*list, 2);
  // Selecting a row repaints it at once. The later full refresh must give the same highlight
  // colour.
  const UInt32 highlight = Pixel(row2.right - 3, row2.top + 4);
  EXPECT_NE(highlight, kWhite) << "the selection is highlighted at once";
  EXPECT_GT(Dark(row2), 20) << "the text stays readable";
  window->Refresh();
  Settle();
  EXPECT_EQ(Pixel(row2.right - 3, row2.top + 4), highlight) << "drawn the same by an update";

  // Inactive: an update still draws the selection, drawing the row at once does not,
  // and a row selected meanwhile gets the highlight too.
  list->Deactivate();
  Settle();
  EXPECT_EQ(Pixel(row2.right - 3, row2.top + 4), highlight);
  list->FocusDraw();
  list->DrawCellImmediate(2);
  EXPECT_EQ(Pixel(row2.right - 3, row2.top + 4), kWhite);
  list->Activate();
  Settle();
  EXPECT_EQ(Pixel(row2.right - 3, row2.top + 4), highlight);

  list->UnselectCell(2);
  Settle();
  EXPECT_EQ(Pixel(row2.right - 3, row2.top + 4), kWhite);
}

TEST_F(ListDrawingTest, AnEmptyListDrawsOnlyItsBackground) {
  // Removes all 100 rows from row 1.
  list->RemoveRows(100, 1, true);
  window->Refresh();
  Settle();
  Rect frame;
  list->CalcPortFrameRect(frame);
  EXPECT_EQ(Dark(frame), 0);
}

TEST_F(ListDrawingTest, ScrolledPixelsMatchARedraw) {
  // Scrolling by a page and a row shifts pixels already drawn. The loop then checks them against a
  // full redraw of the frame.
  list->SelectCell(14);
  Settle();
  scroller->VertScroll(kControlPageDownPart);
  scroller->VertScroll(kControlDownButtonPart);
  Settle();
  Rect frame;
  list->CalcPortFrameRect(frame);
  std::vector<UInt32> scrolled;
  for (int v = frame.top; v < frame.bottom; ++v)
    for (int h = frame.left; h < frame.right; ++h) scrolled.push_back(Pixel(h, v));
  window->Refresh();
  Settle();
  std::vector<UInt32> redrawn;
  for (int v = frame.top; v < frame.bottom; ++v)
    for (int h = frame.left; h < frame.right; ++h) redrawn.push_back(Pixel(h, v));
  int differ = 0;
  for (size_t i = 0; i < scrolled.size(); ++i) {
    // Only the first five differing pixels are reported, though every difference is counted. The
    // flat index is turned back into frame x and y using the frame width.
    if (scrolled[i] != redrawn[i] && differ++ < 5) {
      const int w = frame.right - frame.left;
      ADD_FAILURE() << "pixel " << int(i) % w << "," << int(i) / w << ": " << std::hex << scrolled[i] << " vs "
                    << redrawn[i];
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(Dark(PortRow(*list, 13)), 20) << "rows come into view with their text";
  // Saves the window raster as a PNG only when the SKELVAR_LIST_PNG environment variable names a
  // file.
  if (const char* png = std::getenv("SKELVAR_LIST_PNG")) {
    window->GetMacWindow()->HostWindow().Raster().SavePng(png);
  }
}

TEST_F(ListDrawingTest, ItemsLongerThanAStringAreDrawnSafely) {
  // Items of 1000 bytes whose length byte claims more than is there.
  LArray* storage = new LArray(1000);
  // Each 1000-byte item says in its length byte that it holds 255 characters. There are three such
  // rows, and the first must still draw more than 50 dark pixels.
  std::vector<UInt8> item(1000, 'W');
  item[0] = 255;
  storage->InsertItemsAt(3, 1, item.data(), 1000);
  list->SetListStorage(storage, true);
  window->Refresh();
  Settle();
  EXPECT_GT(Dark(PortRow(*list, 1)), 50);
}

// ---- Printing ----

TEST_F(ListViewTest, PagesHoldOneRowLessThanTheFrame) {
  UInt32 across = 0, down = 0;
  // A page holds one row less than the frame's 12 whole rows, so 11 rows. 100 rows then need 10
  // pages.
  list->CountPanels(across, down);
  EXPECT_EQ(down, 10u) << "100 rows at 11 a page";
  EXPECT_EQ(across, 1u);
  // Removes 89 rows from row 12, which leaves 11 rows and fits on one page.
  list->RemoveRows(89, 12, false);
  list->CountPanels(across, down);
  EXPECT_EQ(down, 1u);
  list->RemoveRows(11, 1, false);
  list->CountPanels(across, down);
  EXPECT_EQ(down, 1u) << "an empty list is one page";
}

TEST_F(ListViewTest, PrintingShowsThatItIsNotAvailable) {
  // StAlertScript records each alert shown while it lives. DoPrint shows one alert and leaves the
  // rows alone.
  StAlertScript script;
  list->DoPrint();
  ASSERT_EQ(script.Shown().size(), 1u);
  EXPECT_EQ(script.Shown()[0].alertID, 10000);
  EXPECT_EQ(script.Shown()[0].message, "Printing is not available.");
  EXPECT_EQ(list->GetCount(), 100);
}

}  // namespace
}  // namespace listtest
