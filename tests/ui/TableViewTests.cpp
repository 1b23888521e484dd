// The table view under its column header: columns from the header in display order,
// resizing, moving and sorting by the header's buttons through the event loop, the
// header following horizontal scrolling, cell drawing by column objects, renderers or
// text, and hit testing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/powerplant/LException.h"
#include "tests/ui/TableViewTestSupport.h"
#include "ui/CColumnString.h"

namespace tabletest {
namespace {

using Ids = std::vector<UInt32>;

// Columns keep insertion order. Columns 1 and 16 were given -1 and take 100, so the image is 100 +
// 90 + 100 = 290 wide and 20 × 18 tall.
TEST_F(TableTest, ColumnsComeFromTheHeaderWithTheirDefaults) {
  EXPECT_EQ(Order(*table), (Ids{1, 2, 16}));
  EXPECT_EQ(Width(*table, 1), 100) << "-1 takes the default width";
  EXPECT_EQ(Width(*table, 2), 90);
  SDimension32 image;
  table->GetImageSize(image);
  EXPECT_EQ(image.width, 290) << "the image is as wide as the columns";
  EXPECT_EQ(image.height, 20 * 18);

  // The limits reach the browser pinned: a minimum below 10 becomes 10, "no limit" 32767.
  CColumnString wide(FOUR_CHAR_CODE("wide"), "Wide", 0, 2, 0xFFFF, 60, 0, 0x60000, false);
  // The string column's limits are exercised through the header's browser control, by its
  // four-character name.
  table->InsertColumn(&wide);
  ControlRef browser = tableHeader->GetMacControl();
  UInt16 width = 0;
  SetDataBrowserTableViewNamedColumnWidth(browser, FOUR_CHAR_CODE("wide"), 1);
  GetDataBrowserTableViewNamedColumnWidth(browser, FOUR_CHAR_CODE("wide"), &width);
  EXPECT_EQ(width, 10);
  SetDataBrowserTableViewNamedColumnWidth(browser, FOUR_CHAR_CODE("wide"), 40000);
  GetDataBrowserTableViewNamedColumnWidth(browser, FOUR_CHAR_CODE("wide"), &width);
  EXPECT_EQ(width, 32767);
  EXPECT_EQ(table->GetColumn(FOUR_CHAR_CODE("wide")), &wide);
  EXPECT_EQ(table->GetColumn(FOUR_CHAR_CODE("none")), nullptr);
  // A null column is rejected with an exception.
  EXPECT_THROW(table->InsertColumn(static_cast<IColumn*>(nullptr)), LException);

  // After removing column 2, the remaining columns stay in order with 'wide' last.
  table->RemoveColumn(2);
  EXPECT_EQ(Order(*table), (Ids{1, 16, 'e'})) << "'wide' is known by its low byte";
}

TEST_F(TableTest, DraggingAHeaderEdgeResizesTheColumnAndTheTableFollows) {
  // Dragging from x 100, column 1's right edge, to 140 widens it by 40, so the image becomes 330.
  // Points are {v, h}: h 139 falls in column 1 and h 141 in column 2.
  Drag(HeaderPoint(*tableHeader, 100), HeaderPoint(*tableHeader, 140));
  EXPECT_EQ(Width(*table, 1), 140);
  SDimension32 image;
  table->GetImageSize(image);
  EXPECT_EQ(image.width, 140 + 90 + 100) << "the header's 'Thed' relayouts the table";
  // A point of the table now finds the column where the header shows it.
  EXPECT_EQ(table->FindCellHitBy(Point{5, 139}).second, 1);
  EXPECT_EQ(table->FindCellHitBy(Point{5, 141}).second, 2);
  EXPECT_TRUE(table->sorts.empty()) << "resizing does not sort";
}

TEST_F(TableTest, DraggingAHeaderButtonMovesTheColumnAndTheCellsWithIt) {
  // Dragging from column 1's middle into column 2's span, 100 to 190, swaps them. Column 2 then
  // covers 0–90 and column 1 covers 90–190.
  Drag(HeaderPoint(*tableHeader, 50), HeaderPoint(*tableHeader, 100 + 60));
  EXPECT_EQ(Order(*table), (Ids{2, 1, 16}));
  EXPECT_EQ(table->FindCellHitBy(Point{5, 10}).second, 2);
  EXPECT_EQ(table->FindCellHitBy(Point{5, 95}).second, 1);

  // The cells are drawn in display order, each inset by 12 pixels.
  struct Renderer : CTableView::ITableRenderer {
    std::vector<std::pair<UInt8, Rect>>* cells;
    void DrawCell(CTableView&, long inRow, UInt8 inColumnID, const Rect& inCellRect, bool) override {
      if (inRow == 1) cells->emplace_back(inColumnID, inCellRect);
    }
  };
  std::vector<std::pair<UInt8, Rect>> cells;
  Renderer renderer;
  renderer.cells = &cells;
  table->FocusDraw();
  const Rect row = CellRect(*table, 1);
  table->DrawTableRow(1, row, false, table->CreateColumnInfoVector(), &renderer);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].first, 2);
  EXPECT_EQ(cells[0].second.left, row.left + 12);
  // E.g. column 2 is 90 wide, so its cell runs from left + 12 to left + 78.
  EXPECT_EQ(cells[0].second.right, row.left + 90 - 12);
  EXPECT_EQ(cells[1].first, 1);
  EXPECT_EQ(cells[1].second.left, row.left + 90 + 12);
  EXPECT_EQ(cells[2].second.right, row.left + 290 - 12);
}

TEST_F(TableTest, HeaderClicksSortTheTableByColumnAndOrder) {
  // Two clicks at 50 land on column 1 and one at 150 on column 2. The log shows order 1, then 2 on
  // the repeat, then 2 kept for the new column.
  Click(HeaderPoint(*tableHeader, 50));
  Click(HeaderPoint(*tableHeader, 50));
  Click(HeaderPoint(*tableHeader, 150));
  EXPECT_EQ(table->sorts, (std::vector<std::pair<UInt8, UInt16>>{{1, 1}, {1, 2}, {2, 2}}))
      << "one sort per click, the second click reverses, a new column keeps the order";
  EXPECT_EQ(table->GetSortByColumnID(), 2);

  // Showing the sort column from the program tells nobody.
  tableHeader->SetSortOrder(CTableView::ColumnToPropertyID(16), 1);
  table->sorts.clear();
  Click(HeaderPoint(*tableHeader, 240));
  EXPECT_EQ(table->sorts, (std::vector<std::pair<UInt8, UInt16>>{{16, 2}}));
}

TEST_F(TableTest, TheHeaderFollowsHorizontalScrolling) {
  Rect frame;
  tableHeader->CalcPortFrameRect(frame);
  Rect bounds;
  GetControlBounds(tableHeader->GetMacControl(), &bounds);
  EXPECT_EQ(bounds.left, frame.left);
  // The control reaches 5000 pixels past the frame's right edge.
  EXPECT_EQ(bounds.right, frame.right + 5000) << "several columns reach past the frame";

  // Scrolling the table 30 to the right moves the header's image left to 30 and its control 30
  // pixels left.
  table->ScrollPinnedImageBy(30, 0, true);
  Settle();
  EXPECT_EQ(tableHeader->GetImageLeft(), 30);
  GetControlBounds(tableHeader->GetMacControl(), &bounds);
  EXPECT_EQ(bounds.left, frame.left - 30);
  // A click on the header lands on the column shown there.
  Click(Point{SInt16((frame.top + frame.bottom) / 2), SInt16(frame.left + 75)});  // x 105: column 2
  ASSERT_EQ(table->sorts.size(), 1u);
  EXPECT_EQ(table->sorts[0].first, 2);

  // One column: the control ends at the frame's right edge plus the scroll offset.
  table->RemoveColumn(2);
  table->RemoveColumn(16);
  GetControlBounds(tableHeader->GetMacControl(), &bounds);
  EXPECT_EQ(bounds.right, frame.right + 30);
}

TEST_F(TableTest, TheHeaderDrawsOnlyInsideItsFrame) {
  // The header's control reaches past its frame; the gap to the next header stays clean
  // whatever makes the header draw.
  Rect frame;
  tableHeader->CalcPortFrameRect(frame);
  // An 8-pixel strip starting one pixel right of the header's frame.
  const Rect gap{frame.top, SInt16(frame.right + 1), frame.bottom, SInt16(frame.right + 9)};
  // Repaints the strip white and asserts it is blank, so each later check sees only what that step
  // drew.
  auto blankGap = [&] {
    window->FocusDraw();
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&white);
    PaintRect(&gap);
    ForeColor(blackColor);
    ASSERT_EQ(Ink(gap), 0);
  };
  blankGap();
  tableHeader->FocusDraw();
  tableHeader->Draw(nullptr);
  EXPECT_EQ(Ink(gap), 0) << "drawn";
  blankGap();
  tableHeader->Deactivate();
  EXPECT_EQ(Ink(gap), 0) << "deactivated";
  blankGap();
  tableHeader->Activate();
  EXPECT_EQ(Ink(gap), 0) << "activated";
  blankGap();
  Click(HeaderPoint(*tableHeader, 50));
  EXPECT_EQ(Ink(gap), 0) << "clicked";
}

TEST_F(TableTest, RowsAreDrawnInTheTablesFontWhateverThePortHeld) {
  table->FocusDraw();
  // The port's text size is set to 9, then 36, before each draw; the draw leaves the port at 12
  // both times.
  for (SInt16 size : {9, 36}) {
    TextSize(size);
    table->Draw(nullptr);
    EXPECT_EQ(GetPortTextSize(GetWindowPort(window->GetMacWindow())), 12) << "port size before: " << size;
  }
}

TEST_F(TableTest, HitTestingByColumnEdges) {
  struct Case {
    SInt16 h;
    long column;
  } cases[] = {{0, 1}, {100, 1}, {101, 2}, {190, 2}, {191, 16}, {249, 16}};
  for (const Case& c : cases) {
    // v 23 (18 + 5) lies in row 2, since rows are 18 high. Column edges are inclusive on the
    // right: 100 is column 1, 101 column 2, 190 column 2 and 191 column 16.
    const auto [row, column] = table->FindCellHitBy(Point{SInt16(18 + 5), c.h});
    EXPECT_EQ(row, 2) << c.h;
    EXPECT_EQ(column, c.column) << c.h;
  }
  EXPECT_EQ(table->FindCellHitBy(Point{5, 290}).second, 16);
  // 290 is the last pixel of column 16; 291 is past every column and gives 0.
  EXPECT_EQ(table->FindCellHitBy(Point{5, 291}).second, 0) << "beyond the last column";
  table->SetTableHeader(nullptr);
  EXPECT_EQ(table->FindCellHitBy(Point{5, 10}).second, 0) << "no header, no columns";
}

TEST_F(TableTest, CellsAreDrawnByTheirColumnObjectsElseAsText) {
  table->rowObjects = true;
  table->renderers = 0;
  table->RemoveRows(17, 4, false);  // three rows
  table->FocusDraw();
  table->Draw(nullptr);
  EXPECT_EQ(table->column.drawn, (std::vector<std::string>{"row 1", "row 2", "row 3"}))
      << "column 2 has an object; columns 1 and 16 fall back to text";
  // One full Draw asks CreateTableRenderer once.
  EXPECT_EQ(table->renderers, 1) << "one renderer per drawing pass";
  // Column 1 shows its text: "1 1" in row 1.
  const Rect row = CellRect(*table, 1);
  // An 18 × 70 area is checked from the first cell's inset start.
  Point topLeft{row.top, SInt16(row.left + 12)};
  table->LocalToPortPoint(topLeft);
  EXPECT_GT(Ink(Rect{topLeft.v, topLeft.h, SInt16(topLeft.v + 18), SInt16(topLeft.h + 70)}), 5);

  table->column.drawn.clear();
  table->rowObjects = false;
  table->Draw(nullptr);
  EXPECT_TRUE(table->column.drawn.empty()) << "without row objects the column is not asked";

  table->SetTableHeader(nullptr);
  table->FocusDraw();
  // Drawing a row with no header and an empty column list throws.
  EXPECT_THROW(table->DrawTableRow(1, row, 0, {}, nullptr), LException) << "no header: no rows drawn";
}

TEST_F(TableTest, SortingFromTheHeaderNeedsAHeaderAndASecondHeaderReplacesTheFirst) {
  // The tree's header has only column 2, inserted in SetUp, so the table now lists just that
  // column.
  table->SetTableHeader(treeHeader);
  EXPECT_EQ(Order(*table), (Ids{2})) << "the tree's header";
  table->sorts.clear();
  Click(HeaderPoint(*tableHeader, 50));
  EXPECT_TRUE(table->sorts.empty()) << "the first header is no longer heard";
  table->SetTableHeader(nullptr);
  // With no header, SortChanged throws and the sort column reads 0.
  EXPECT_THROW(table->SortChanged(), LException);
  EXPECT_EQ(table->GetSortByColumnID(), 0);
}

TEST_F(TableTest, TheWindowShowsHeadersRowsTrianglesAndBoxes) {
  // A tree table with expanded items, an expanded tree, a selected row and a checked box in each
  // checkbox list. Together they give every kind of content something to draw before the ink
  // checks.
  treeTable->SetTableHeader(treeTableHeader);
  auto* root = new NamedItem("network", CTreeListItem::kHasChildren | CTreeListItem::kExpanded);
  auto* ip = new NamedItem("ip", CTreeListItem::kHasChildren | CTreeListItem::kExpanded);
  root->AddChild(ip);
  ip->AddChild(new NamedItem("tcp"));
  ip->AddChild(new NamedItem("udp"));
  root->AddSibling(new NamedItem("arp"));
  treeTable->SetRootItem(root);
  treeTable->BuildVisibleList(1);
  tree->ObeyCommand(CTreeListView::cmd_ExpandAll, nullptr);
  table->SelectCell(2);
  checklist->SetCheckboxChecked(true, 2, 0);
  checks->SetCheckboxChecked(true, 3, 1);
  window->Refresh();
  Settle();
  // A PNG of the window is written only when the environment variable names a path.
  if (const char* path = std::getenv("SKELVAR_TABLES_PNG")) {
    window->GetMacWindow()->HostWindow().Raster().SavePng(path);
  }
  // Titles in the headers, text in the rows, a triangle in the tree's first row.
  for (CTableHeader* header : {tableHeader, treeHeader, treeTableHeader}) {
    Rect frame;
    header->CalcPortFrameRect(frame);
    EXPECT_GT(Ink(frame), 20);
  }
  // A 12 × 10 area around local x 24 of the tree's first row is where its triangle is checked for
  // ink.
  const Point first = RowPoint(*tree, 1, 24);
  EXPECT_GT(Ink(Rect{SInt16(first.v - 5), SInt16(first.h - 6), SInt16(first.v + 5), SInt16(first.h + 6)}), 5);
  const Point text = RowPoint(*table, 5, 12);
  EXPECT_GT(Ink(Rect{SInt16(text.v - 6), text.h, SInt16(text.v + 6), SInt16(text.h + 60)}), 5);
}

}  // namespace
}  // namespace tabletest
