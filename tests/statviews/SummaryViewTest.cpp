// The summary views: one column per snapshot with a filler while there is only the
// current one, the column selection and the delete button, deleting one or all saved
// snapshots, cell texts by display kind, and the label tree that follows the store at
// idle time and starts again after a statistics reset.
#include "statviews/CSummaryView.h"

#include "platform/ppgui/LControl.h"
#include "stats/CSummaryStats.h"
#include "tests/statviews/StatGraphsTestSupport.h"

namespace statgraphs {
namespace {

constexpr UInt32 kPacketsType = kSummarySize_UInt64 | kSummaryType_Packets;
constexpr UInt32 kBytesType = kSummarySize_UInt64 | kSummaryType_Bytes;

class SummaryViewTest : public StatGraphsTest {
 protected:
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
  void Set(const char* inLabel, const char* inGroup, UInt32 inType, UInt64 inValue) {
    stats->ModifyEntry(inLabel, inGroup, inType, &inValue);
  }
  // The row of a name in the tree, 0 when absent.
  long Row(const std::string& inName) {
    for (long row = 1; row <= tree->GetCount(); ++row) {
      if (tree->RowName(row) == inName) return row;
    }
    return 0;
  }
  std::string Cell(const std::string& inName, UInt8 inColumn) { return table->GetTableCellString(Row(inName), inColumn); }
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
  bool DeleteEnabled() { return Pane<LControl>(503)->IsEnabled(); }
  CSummaryStats* stats = nullptr;
  CSummaryView* view = nullptr;
  CSummaryListView* table = nullptr;
  CSummaryTreeView* tree = nullptr;
};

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

  stats->TakeSnapshot();
  table->SelectColumnID(3);
  stats->DeleteSnapshot(1);  // column 2, left of the selection
  EXPECT_EQ(table->GetSelectedColumnID(), 2) << "the selection moves with its snapshot";
  EXPECT_TRUE(DeleteEnabled());
}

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

TEST_F(SummaryViewTest, TheDisplayKindChangesHowCountsRead) {
  SInt32 bytes = kSummaryDisplay_Bytes;
  Pane<LControl>(501)->BroadcastMessage(FOUR_CHAR_CODE("VwBy"), &bytes);
  EXPECT_EQ(table->GetDisplayKind(), kSummaryDisplay_Bytes);
  EXPECT_EQ(Cell("Bytes", 1), Value(700, kBytesType, kSummaryDisplay_Bytes, 0));
  EXPECT_EQ(Cell("Packets", 1), Value(5, kPacketsType, kSummaryDisplay_Bytes, 0));
  EXPECT_NE(Cell("Packets", 1), Value(5, kPacketsType, kSummaryDisplay_Packets, 0));
}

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
  context->Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  Turns();
  EXPECT_EQ(tree->GetCount(), long(stats->CountLabels() + stats->CountGroups()));
  EXPECT_NE(Row("Errors"), 0);
  EXPECT_EQ(table->GetCount(), tree->GetCount());
}

}  // namespace
}  // namespace statgraphs
