// The summary views: one column per snapshot with a filler while there is only the
// current one, the column selection and the delete button, deleting one or all saved
// snapshots, cell texts by display kind, and the label tree that follows the store at
// idle time and starts again after a statistics reset; every row and column in reach at
// the window's smallest size.
#include "statviews/CSummaryView.h"

#include <initializer_list>
#include <string>

#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LScrollBar.h"
#include "platform/ppgui/LScrollerView.h"
#include "stats/CSummaryStats.h"
#include "tests/statviews/StatGraphsTestSupport.h"

namespace statgraphs {
namespace {

// Entry types that join a 64-bit size to a kind; Value passes only their low eight bits to the
// formatter, since UInt8(inType) drops the rest.
constexpr UInt32 kPacketsType = kSummarySize_UInt64 | kSummaryType_Packets;
constexpr UInt32 kBytesType = kSummarySize_UInt64 | kSummaryType_Bytes;

// Starts with two labels in the group "Totals" and one ungrouped label, all set before the window
// opens, so the first idle turns already find them in the store.
class SummaryViewTest : public StatGraphsTest {
 protected:
  // The context is set before the table and tree are fetched, and Turns runs the event loop so the
  // idle-time update has filled the tree before any test reads rows.
  void SetUp() override {
    StatGraphsTest::SetUp();
    stats = context->GetSummaryStats();
    Set("Packets", "Totals", kPacketsType, 5);
    Set("Bytes", "Totals", kBytesType, 700);
    Set("Ungrouped", nullptr, kPacketsType, 1);
    ASSERT_NE(Open(6500), nullptr);
    view = Pane<CSummaryView>(500);
    ASSERT_NE(view, nullptr);
    view->SetContext(context.get(), nullptr);
    table = view->GetTable();
    tree = view->GetTree();
    ASSERT_TRUE(table != nullptr && tree != nullptr);
    Turns();
  }
  // ModifyEntry reads the value through its address; a null group makes a top-level label, as
  // "Ungrouped" shows in the tree test.
  void Set(const char* inLabel, const char* inGroup, UInt32 inType, UInt64 inValue) {
    stats->ModifyEntry(inLabel, inGroup, inType, &inValue);
  }
  // The row of a name in the tree, 0 when absent.
  long Row(const std::string& inName) {
    // Rows are numbered from 1, and the scan returns the first match, so a repeated name always
    // finds its top row.
    for (long row = 1; row <= tree->GetCount(); ++row) {
      if (tree->RowName(row) == inName) return row;
    }
    return 0;
  }
  std::string Cell(const std::string& inName, UInt8 inColumn) { return table->GetTableCellString(Row(inName), inColumn); }
  // The text a cell should hold, made by the same formatter the table uses; snapshot 0 is the
  // current one. The result is a Pascal string whose length byte is zeroed first, so an untouched
  // buffer reads as empty.
  std::string Value(UInt64 inValue, UInt32 inType, UInt8 inDisplay, UInt32 inSnapshot) {
    SSummaryValue value{};
    value.fUInt64 = inValue;
    CSummarySnapshot* snapshot = nullptr;
    stats->GetNthSnapshot(inSnapshot, snapshot);
    Str255 text;
    text[0] = 0;
    CSummarySnapshot::SummaryValueToString(value, UInt8(inType), inDisplay, text, snapshot);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  // Pane 503 is the delete button, which is enabled only while a saved snapshot's column is
  // selected.
  bool DeleteEnabled() { return Pane<LControl>(503)->IsEnabled(); }
  CSummaryStats* stats = nullptr;
  CSummaryView* view = nullptr;
  CSummaryListView* table = nullptr;
  CSummaryTreeView* tree = nullptr;
};

// Column 1 is the current snapshot, and 255 is the filler while it is alone. Each save adds a
// column, and column n shows snapshot n-1. With 6 and then 9 saved and 12 current, the columns
// read 12, 9 and 6, and column 4 has no snapshot.
TEST_F(SummaryViewTest, ColumnsFollowTheSnapshotsNewestFirst) {
  EXPECT_EQ(table->ColumnIDs(), (std::vector<UInt8>{1, 255})) << "the current snapshot and the filler";
  Set("Packets", "Totals", kPacketsType, 6);
  stats->TakeSnapshot();
  EXPECT_EQ(table->ColumnIDs(), (std::vector<UInt8>{1, 2}));
  Set("Packets", "Totals", kPacketsType, 9);
  stats->TakeSnapshot();
  Set("Packets", "Totals", kPacketsType, 12);
  EXPECT_EQ(table->ColumnIDs(), (std::vector<UInt8>{1, 2, 3}));
  EXPECT_EQ(Cell("Packets", 1), Value(12, kPacketsType, 1, 0));
  EXPECT_EQ(Cell("Packets", 2), Value(9, kPacketsType, 1, 1)) << "column 2 holds the newest saved snapshot";
  EXPECT_EQ(Cell("Packets", 3), Value(6, kPacketsType, 1, 2));
  EXPECT_EQ(Cell("Packets", 4), "") << "no such snapshot";
  EXPECT_EQ(Cell("Totals", 1), "") << "a group row shows nothing";
  EXPECT_EQ(Cell("Packets", 255), "");
}

TEST_F(SummaryViewTest, ALabelASnapshotLacksShowsADash) {
  stats->TakeSnapshot();
  Set("Later", "Totals", kPacketsType, 3);
  Turns();
  ASSERT_NE(Row("Later"), 0) << "the new label appears at the next idle moment";
  EXPECT_EQ(Cell("Later", 1), Value(3, kPacketsType, 1, 0));
  EXPECT_EQ(Cell("Later", 2), "-");
}

// Two saves give three snapshots. msg_Delete removes the selected column 2's snapshot, leaving
// two, clearing the selection (0) and disabling the button.
TEST_F(SummaryViewTest, SelectingAndDeletingSnapshotColumns) {
  for (int i = 0; i < 2; ++i) stats->TakeSnapshot();
  EXPECT_FALSE(DeleteEnabled());
  table->SelectColumnID(1);
  EXPECT_FALSE(DeleteEnabled()) << "the current snapshot cannot be deleted";
  table->SelectColumnID(2);
  EXPECT_TRUE(DeleteEnabled());
  SInt32 value = 1;
  view->ListenToMessage(CSummaryView::msg_Delete, &value);
  EXPECT_EQ(stats->CountSnapshots(), 2u);
  EXPECT_EQ(table->GetSelectedColumnID(), 0);
  EXPECT_FALSE(DeleteEnabled());
  EXPECT_EQ(table->ColumnIDs(), (std::vector<UInt8>{1, 2}));

  // Back to three columns: removing snapshot 1 (column 2) shifts the selected column 3 down to 2.
  stats->TakeSnapshot();
  table->SelectColumnID(3);
  stats->DeleteSnapshot(1);  // column 2, left of the selection
  EXPECT_EQ(table->GetSelectedColumnID(), 2) << "the selection moves with its snapshot";
  EXPECT_TRUE(DeleteEnabled());
}

// Three saves plus the current snapshot make four columns; deleting all leaves only the current
// one, so the filler returns.
TEST_F(SummaryViewTest, DeletingAllSnapshotsBringsBackTheFiller) {
  for (int i = 0; i < 3; ++i) stats->TakeSnapshot();
  EXPECT_EQ(table->ColumnIDs().size(), 4u);
  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 name;
  tree->FindCommandStatus(CSummaryListView::cmd_DeleteSnapshot, enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled) << "no column selected";
  tree->ObeyCommand(CSummaryListView::cmd_DeleteAllSnapshots, nullptr);
  EXPECT_EQ(stats->CountSnapshots(), 1u);
  EXPECT_EQ(table->ColumnIDs(), (std::vector<UInt8>{1, 255}));
}

// Pane 501 broadcasts "VwBy" with the chosen kind; the packet label is then formatted in the bytes
// kind as well, and its text differs from the packets kind.
TEST_F(SummaryViewTest, TheDisplayKindChangesHowCountsRead) {
  SInt32 bytes = kSummaryDisplay_Bytes;
  Pane<LControl>(501)->BroadcastMessage(FOUR_CHAR_CODE("VwBy"), &bytes);
  EXPECT_EQ(table->GetDisplayKind(), kSummaryDisplay_Bytes);
  EXPECT_EQ(Cell("Bytes", 1), Value(700, kBytesType, kSummaryDisplay_Bytes, 0));
  EXPECT_EQ(Cell("Packets", 1), Value(5, kPacketsType, kSummaryDisplay_Bytes, 0));
  EXPECT_NE(Cell("Packets", 1), Value(5, kPacketsType, kSummaryDisplay_Packets, 0));
}

// The tree lists the group row, then its labels, then the ungrouped label, so its count is labels
// plus groups. A group added later goes at the end, expanded, with its label right after it.
TEST_F(SummaryViewTest, TheTreeHoldsGroupsExpandedAndRefillsAfterAReset) {
  // Top level in order of appearance: the group with its labels, then the ungrouped label.
  const long totals = Row("Totals");
  ASSERT_NE(totals, 0);
  EXPECT_EQ(Row("Packets"), totals + 1);
  EXPECT_EQ(Row("Bytes"), totals + 2);
  EXPECT_EQ(Row("Ungrouped"), totals + 3);
  EXPECT_EQ(tree->GetCount(), long(stats->CountLabels() + stats->CountGroups()));
  EXPECT_EQ(table->GetCount(), tree->GetCount()) << "the table's rows follow the tree's";
  Set("Errors", "Faults", kPacketsType, 2);
  Turns();
  EXPECT_EQ(tree->RowName(tree->GetCount() - 1), "Faults") << "a new group, expanded";
  EXPECT_EQ(tree->RowName(tree->GetCount()), "Errors");
  // After the reset and one idle pass the tree is rebuilt; "Errors" is still found, so the store
  // kept its labels.
  context->Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  Turns();
  EXPECT_EQ(tree->GetCount(), long(stats->CountLabels() + stats->CountGroups()));
  EXPECT_NE(Row("Errors"), 0);
  EXPECT_EQ(table->GetCount(), tree->GetCount());
}

// At the window's smallest size more rows and snapshot columns than the table shows stay
// in reach: the wheel over the table or over the tree brings the last row into sight in
// both, side by side, and the table's bars reach its last row and its last column.
TEST_F(SummaryViewTest, AtItsSmallestEveryRowAndColumnIsInReach) {
  // Thirty more labels and four saves give more rows and columns than the smallest window shows.
  for (int i = 0; i < 30; ++i) Set(("Label " + std::to_string(i)).c_str(), "More", kPacketsType, UInt64(i));
  for (int i = 0; i < 4; ++i) stats->TakeSnapshot();
  Turns();
  Rect limits;
  // GetMinMaxSize puts the smallest width and height in left and top, and the resize uses them.
  window->GetMinMaxSize(limits);
  window->ResizeWindowTo(limits.left, limits.top);
  Turns();
  // Whether the scroll position plus the frame reaches the image's end: vertically for rows,
  // otherwise horizontally.
  auto shown = [](LView& inView, bool inRows) {
    SDimension32 image;
    inView.GetImageSize(image);
    SDimension16 frame;
    inView.GetFrameSize(frame);
    SPoint32 at;
    inView.GetScrollPosition(at);
    return inRows ? at.v + frame.height >= image.height : at.h + frame.width >= image.width;
  };
  auto top = [](LView& inView) {
    SPoint32 at;
    inView.GetScrollPosition(at);
    return at.v;
  };
  ASSERT_FALSE(shown(*table, true)) << "the rows run past the table";
  ASSERT_FALSE(shown(*table, false)) << "the columns run past the table";
  for (LView* over : std::initializer_list<LView*>{table, tree}) {
    SCOPED_TRACE(over == table ? "over the table" : "over the tree");
    // Scrolling the table back to the top must move the tree with it, which is checked before any
    // wheel notch.
    table->ScrollImageTo(0, 0, false);
    ASSERT_EQ(top(*tree), 0);
    Rect frame;
    over->CalcPortFrameRect(frame);
    // Point holds v then h, so this is the pane's centre in port coordinates.
    const Point middle{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)};
    // One notch downward per pass, at most 100. If WheelScroll does not handle the notch the loop
    // stops, and the expectations below then fail instead of the loop spinning.
    for (int notch = 0; notch < 100 && !shown(*table, true); ++notch) {
      if (!window->WheelScroll(middle, -1, false)) break;
    }
    EXPECT_TRUE(shown(*table, true));
    EXPECT_TRUE(shown(*tree, true));
    EXPECT_EQ(top(*tree), top(*table)) << "rows side by side";
  }
  table->ScrollImageTo(0, 0, false);
  // The table's superview is the scroller that owns both bars. Each bar must be visible and
  // enabled, and dragging its thumb to the maximum must show the last row or the last column.
  auto* scroller = dynamic_cast<LScrollerView*>(table->GetSuperView());
  ASSERT_NE(scroller, nullptr);
  for (LScrollBar* bar : {scroller->GetVScrollbar(), scroller->GetHScrollbar()}) {
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible() && bar->IsEnabled());
    scroller->ThumbScroll(bar, bar->GetMaxValue());
  }
  EXPECT_TRUE(shown(*table, true));
  EXPECT_TRUE(shown(*table, false));
  EXPECT_EQ(top(*tree), top(*table));
}

}  // namespace
}  // namespace statgraphs
