// Fixture of the table, tree and checkbox list tests: the tables demonstration window
// (resources/TablesDemo.skr) in a running event loop, a table and a tree each under
// its own column header, and clicks, drags and keys that travel through the event
// queue into the panes' tracking.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/hitoolbox/HIToolbox.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/host/HostWindow.h"
#include "platform/powerplant/LComparator.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LPane.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/resources/Resources.h"
#include "tests/support/CompiledResources.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CTableHeader.h"
#include "ui/CTableView.h"
#include "ui/CTreeListView.h"
#include "ui/CTreeTable.h"
#include "ui/CheckboxListView.h"
#include "ui/UToolkitTablesRegistry.h"

namespace tabletest {

using uitest::RowItem;

// A row object with an owned string, and a column that records what it draws.
struct NameRow : IRow {
  // Every column of the row answers with the same owned string; colour and number are fixed.
  std::string name;
  std::string GetString(UInt32) const override { return name; }
  RGBColor GetColor(UInt32) const override { return RGBColor{0, 0, 0}; }
  UInt64 GetUInt64(UInt32) const override { return 0; }
};
// DrawCell is const, so the record of drawn rows is mutable; each call appends column 0's string
// of the row drawn.
struct RecordingColumn : CColumn {
  mutable std::vector<std::string> drawn;
  void DrawCell(CTableView&, const IRow& inRow, const Rect&, bool) const override {
    drawn.push_back(inRow.GetString(0));
  }
};

// A table that remembers how it was asked to sort; on demand it makes row objects and
// maps column 2 to a recording column.
class TestTable : public CTableView {
 public:
  // The class ID is registered in SetUp; the window resource builds its panes by class ID.
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("tTbl");
  explicit TestTable(LStream* inStream) : CTableView(inStream) {}

  // Each header-driven sort is logged as {column ID, order}; the base is never called, so the rows
  // are not reordered.
  std::vector<std::pair<UInt8, UInt16>> sorts;
  void SetSortBy(UInt8 inColumnID, UInt16 inOrder) override { sorts.emplace_back(inColumnID, inOrder); }

  // While off, CreateRow returns null and GetColumn defers to the base, so the recording column is
  // never reached.
  bool rowObjects = false;
  RecordingColumn column;
  int renderers = 0;
  std::unique_ptr<IRow> CreateRow(long inRow) override {
    if (!rowObjects) return nullptr;
    auto row = std::make_unique<NameRow>();
    // The name carries the row number passed in, e.g. row 2 becomes "row 2".
    row->name = "row " + std::to_string(inRow);
    return row;
  }
  // Only column 2's property ID is redirected, and only while row objects are on.
  IColumn* GetColumn(UInt32 inPropertyID) override {
    return rowObjects && inPropertyID == ColumnToPropertyID(2) ? &column : CTableView::GetColumn(inPropertyID);
  }
  // Counts how often a renderer is requested, then returns the base's renderer unchanged.
  ITableRenderer* CreateTableRenderer() override {
    ++renderers;
    return CTableView::CreateTableRenderer();
  }

  using CTableView::GetLocalCellRect;
  using CTableView::GetSelect;
};

// A tree item with a name.
class NamedItem : public CTreeListItem {
 public:
  explicit NamedItem(std::string inName, UInt16 inFlags = 0) : CTreeListItem(inFlags), name(std::move(inName)) {}
  std::string name;
};

// Orders tree items by name.
class NameComparator : public LComparator {
 public:
  // The sorter passes pointers to the stored item pointers, hence the double dereference. The
  // result is -1, 1, or 0 for equal names, and every call is counted.
  SInt32 Compare(const void* inOne, const void* inTwo, UInt32, UInt32) const override {
    const auto* a = *static_cast<NamedItem* const*>(inOne);
    const auto* b = *static_cast<NamedItem* const*>(inTwo);
    ++calls;
    return a->name < b->name ? -1 : (b->name < a->name ? 1 : 0);
  }
  mutable int calls = 0;
};

// A tree list that draws its rows as a subclass does: triangle, then the name indented.
class TestTree : public CTreeListView {
 public:
  // Sharing the base class's ID means registering this type makes the window's tree panes come out
  // as TestTree.
  static constexpr ClassIDT class_ID = CTreeListView::class_ID;
  explicit TestTree(LStream* inStream) : CTreeListView(inStream) {}

  // Draws in a fixed order: highlight, then the triangle 12 pixels in. It stops after the triangle
  // when the row has no item or there are no columns. Otherwise the name follows at the item's
  // indent past the triangle's left, clipped at the first column's right edge.
  void DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                    const std::vector<CTableHeader::ColumnInfo>& inColumns, ITableRenderer*) override {
    HighlightRow(inSelected != 0, inRowRect);
    Rect triangleRect = inRowRect;
    triangleRect.left = SInt16(triangleRect.left + 12);
    DrawTriangle(inRow, triangleRect);
    auto* item = static_cast<NamedItem*>(GetItem(inRow));
    if (item == nullptr || inColumns.empty()) return;
    Rect text = triangleRect;
    text.left = SInt16(triangleRect.left + CalcIndent(*item));
    text.right = SInt16(inRowRect.left + inColumns[0].mWidth);
    TextBox(item->name, RGBColor{0, 0, 0}, text, 0, nullptr);
  }

  // A row without an item reads as "-".
  std::string NameAt(long inRow) const {
    auto* item = static_cast<NamedItem*>(GetItem(inRow));
    return item != nullptr ? item->name : "-";
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // Rows are 1-based, from 1 through GetCount inclusive.
    for (SInt32 row = 1; row <= GetCount(); ++row) names.push_back(NameAt(row));
    return names;
  }
  using CTreeListView::GetLocalCellRect;
  using CTreeListView::GetSelect;
};

// A table with two boxes per row whose states live in a set of {row, box}.
class TestChecks : public CCheckboxTableView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("tChk");
  // The base is told each row has two boxes; box numbers here are 0 and 1.
  explicit TestChecks(LStream* inStream) : CCheckboxTableView(inStream, 2) {}

  // A box is checked exactly when its {row, box} pair is in the set, so repeated checks or
  // unchecks change nothing.
  std::set<std::pair<long, int>> checked;
  bool IsCheckboxChecked(long inRow, int inBox) const override { return checked.count({inRow, inBox}) != 0; }
  void SetCheckboxChecked(bool inChecked, long inRow, int inBox) override {
    inChecked ? (void)checked.insert({inRow, inBox}) : (void)checked.erase({inRow, inBox});
  }
  // The label depends only on the row, e.g. "Action 3"; the column is ignored.
  std::string GetTableCellString(long inRow, UInt8) const override { return "Action " + std::to_string(inRow); }
};

// A tree table with three described columns: name, a centred count and a right-aligned size.
class TestTreeTable : public CTreeTable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("tTrT");
  // The vector is a function-local static, so the pointer handed to the base in the constructor
  // stays valid and every call returns the same object.
  static const std::vector<ColumnInfo>& Columns() {
    static const std::vector<ColumnInfo> columns = {
        {ColumnDefaultInfo(0, 60, 400, 200, 0, 0x70000), "Name"},
        {ColumnDefaultInfo(1, 40, 100, 80, 0, 0x70000), "Count"},
        {ColumnDefaultInfo(-1, 40, 200, 120, 0, 0x60000), "Size"},
    };
    return columns;
  }
  explicit TestTreeTable(LStream* inStream) : CTreeTable(inStream, &Columns()) {}

  void DrawTableRow(long inRow, const Rect& inRowRect, UInt8 inSelected,
                    const std::vector<CTableHeader::ColumnInfo>& inColumns, ITableRenderer* inRenderer) override {
    // The base draws the row's cells first; the triangle is then drawn over them 12 pixels in.
    CTreeTable::DrawTableRow(inRow, inRowRect, inSelected, inColumns, inRenderer);
    Rect triangleRect = inRowRect;
    triangleRect.left = SInt16(triangleRect.left + 12);
    DrawTriangle(inRow, triangleRect);
  }
  std::string GetTableCellString(long inRow, UInt8 inColumnID) const override {
    auto* item = static_cast<NamedItem*>(GetItem(inRow));
    if (item == nullptr) return "";
    switch (inColumnID) {
      // Column 1 gets one space per 4 indent pixels before the name, and column 2 the name's
      // length. Any other column reads row × 1500, e.g. row 2 gives "3000 bytes".
      case 1: return std::string(size_t(CalcIndent(*item) / 4), ' ') + item->name;
      case 2: return std::to_string(item->name.size());
      default: return std::to_string(inRow * 1500) + " bytes";
    }
  }
};

// Logs every message it hears; only a toggle's parameter is read, as the row, and any other
// message records 0.
class Recorder : public LListener {
 public:
  std::vector<std::pair<MessageT, long>> heard;  // long: the row of a toggle
  void ListenToMessage(MessageT inMessage, void* ioParam) override {
    heard.emplace_back(inMessage, inMessage == FOUR_CHAR_CODE("Togl") ? *static_cast<long*>(ioParam) : 0);
  }
};

class TableTest : public ::testing::Test {
 protected:
  // Registration order matters: everything is unregistered, then the base pane classes go in, then
  // the toolkit's tables, and the test classes last. That last step lets TestTree take over the
  // tree's ID. Each pane is looked up by ID with dynamic_cast, so a wrong type yields null and
  // fails the assertion.
  void SetUp() override {
    ResourcesTesting::Reset();
    ASSERT_TRUE(testresources::CompileAndOpen("tables", {"resources/TablesDemo.skr", "resources/Tables.skr", "resources/Strings.skr"}, "", dir, resFile));
    URegistrar::UnregisterAll();
    URegistrar::RegisterType<LPane>();
    URegistrar::RegisterType<LView>();
    URegistrar::RegisterType<LWindow>();
    UToolkitTablesRegistry::RegisterClasses();
    URegistrar::RegisterType<TestTable>();
    URegistrar::RegisterType<TestTree>();  // replaces the plain tree list
    URegistrar::RegisterType<TestChecks>();
    URegistrar::RegisterType<TestTreeTable>();

    app = std::make_unique<LApplication>();
    window = LWindow::CreateWindow(9400, app.get());
    ASSERT_NE(window, nullptr);
    tableHeader = dynamic_cast<CTableHeader*>(window->FindPaneByID(1));
    table = dynamic_cast<TestTable*>(window->FindPaneByID(2));
    treeHeader = dynamic_cast<CTableHeader*>(window->FindPaneByID(3));
    tree = dynamic_cast<TestTree*>(window->FindPaneByID(4));
    checklist = dynamic_cast<CCheckboxListView*>(window->FindPaneByID(5));
    checks = dynamic_cast<TestChecks*>(window->FindPaneByID(6));
    treeTableHeader = dynamic_cast<CTableHeader*>(window->FindPaneByID(7));
    treeTable = dynamic_cast<TestTreeTable*>(window->FindPaneByID(8));
    ASSERT_TRUE(tableHeader && table && treeHeader && tree && checklist && checks && treeTableHeader && treeTable);

    // The header is attached before any column is inserted; the column list is read back from the
    // table's header.
    table->SetTableHeader(tableHeader);
    table->InsertColumn(1, -1);    // "No.", 100 wide
    table->InsertColumn(2, 90);    // "Source"
    table->InsertColumn(16, -1);   // "Protocol"
    // Twenty rows are appended at the end; the tests rely on 20 rows of 18 pixels, a 360-pixel
    // image.
    for (int i = 1; i <= 20; ++i) {
      const std::vector<UInt8> item = RowItem("Row " + std::to_string(i));
      table->InsertRows(1, CListView::kLastRow, item.data(), UInt32(item.size()), false);
    }
    tree->SetTableHeader(treeHeader);
    tree->InsertColumn(2, "Name", 250);
    tree->SetComparator(new NameComparator, true);
    BuildTree();
    // Both checkbox lists get the same six rows.
    for (int i = 1; i <= 6; ++i) {
      const std::vector<UInt8> item = RowItem("Filter " + std::to_string(i));
      checklist->InsertRows(1, CListView::kLastRow, item.data(), UInt32(item.size()), false);
      checks->InsertRows(1, CListView::kLastRow, item.data(), UInt32(item.size()), false);
    }
    // Only the plain checkbox list is heard by the recorder.
    checklist->AddListener(&recorder);
    // Tests start only once the window is active and fully drawn.
    ASSERT_TRUE(RunUntil([&] { return window->IsActive() && !QDWindowNeedsUpdate(window->GetMacWindow()); }));
  }

  // zeta (a, b (b1, b2), c), alpha (x), mid — top level unsorted.
  void BuildTree() {
    // Items with children carry kHasChildren. b's children are added out of order (b2 before b1)
    // to give the comparator something to sort.
    auto* zeta = new NamedItem("zeta", CTreeListItem::kHasChildren);
    auto* a = new NamedItem("a");
    auto* b = new NamedItem("b", CTreeListItem::kHasChildren);
    zeta->AddChild(a);
    zeta->AddChild(b);
    zeta->AddChild(new NamedItem("c"));
    b->AddChild(new NamedItem("b2"));
    b->AddChild(new NamedItem("b1"));
    zeta->AddSibling(new NamedItem("alpha", CTreeListItem::kHasChildren));
    // GetSibling here is alpha, the sibling just added to zeta.
    zeta->GetSibling()->AddChild(new NamedItem("x"));
    zeta->AddSibling(new NamedItem("mid"));
    tree->SetRootItem(zeta);
    tree->BuildVisibleList(1);
  }

  // Windows close before the application is destroyed; the compiled resources in dir are forgotten
  // last.
  void TearDown() override {
    uitest::CloseAllWindows();
    app.reset();
    uitest::ForgetInterface(dir);
  }

  bool RunUntil(const std::function<bool()>& inDone) { return uitest::RunUntil(*app, inDone); }
  // Runs until no update is pending and the queue is empty, then takes three more event turns.
  void Settle() {
    RunUntil([&] { return !QDWindowNeedsUpdate(window->GetMacWindow()) && !EventAvail(everyEvent, nullptr); });
    for (int i = 0; i < 3; ++i) app->ProcessNextEvent();
  }

  // A row's local rectangle (the list's own hook, reached through a using-declaration).
  struct CellAccess : CListView {
    using CListView::GetLocalCellRect;
  };
  // CellAccess only names the protected member; the pointer to member is applied to any CListView.
  // On failure the test is marked failed with the row, and a zero rectangle is returned.
  static Rect CellRect(const CListView& inList, SInt32 inRow) {
    Rect rect{};
    EXPECT_TRUE((inList.*(&CellAccess::GetLocalCellRect))(inRow, rect)) << "row " << inRow;
    return rect;
  }
  // The port point of a row of a list at a local horizontal position.
  Point RowPoint(CListView& inList, SInt32 inRow, SInt16 inH) {
    // The vertical middle of the row is combined with a local horizontal position, then converted
    // to port coordinates after focusing the list.
    const Rect rect = CellRect(inList, inRow);
    Point p{SInt16((rect.top + rect.bottom) / 2), inH};
    inList.FocusDraw();
    inList.LocalToPortPoint(p);
    return p;
  }
  // The port point in a header at a horizontal offset from the header's left.
  Point HeaderPoint(CTableHeader& inHeader, int inX) {
    // Subtracting the header's image left makes inX an image offset that follows scrolling. E.g.
    // with image left 30, offset 105 lands at frame.left + 75.
    Rect frame{};
    inHeader.CalcPortFrameRect(frame);
    return Point{SInt16((frame.top + frame.bottom) / 2), SInt16(frame.left - inHeader.GetImageLeft() + inX)};
  }

  void Click(Point inPort, EventModifiers inModifiers = 0) {
    HIToolboxTesting::PostClick(window->GetMacWindow(), inPort, inModifiers);
    Settle();
  }
  // Down, a move with the button held, and up are all queued before any is processed.
  void Drag(Point inFrom, Point inTo, EventModifiers inModifiers = 0) {
    HIToolboxTesting::PostMouseDown(window->GetMacWindow(), inFrom, inModifiers);
    HIToolboxTesting::PostMouseMove(window->GetMacWindow(), inTo, true, inModifiers);
    HIToolboxTesting::PostMouseUp(window->GetMacWindow(), inTo, inModifiers);
    Settle();
  }
  // A drag whose release comes only after the pane's tracking has seen the move (a
  // release already waiting would end the tracking first).
  void DragSlowly(Point inFrom, Point inTo) {
    // The release data lives on this frame until RunUntil returns. The one-shot timer fires after
    // 0.1 s, posts the mouse-up and sets done; the timer is removed afterwards.
    struct Release {
      WindowRef window;
      Point where;
      bool done = false;
    } release{window->GetMacWindow(), inTo};
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(
        GetMainEventLoop(), 0.1, 0,
        [](EventLoopTimerRef, void* inData) {
          auto* r = static_cast<Release*>(inData);
          HIToolboxTesting::PostMouseUp(r->window, r->where);
          r->done = true;
        },
        &release, &timer);
    HIToolboxTesting::PostMouseDown(window->GetMacWindow(), inFrom);
    HIToolboxTesting::PostMouseMove(window->GetMacWindow(), inTo, true);
    RunUntil([&] { return release.done; });
    RemoveEventLoopTimer(timer);
    Settle();
  }
  // Arrow keys by character code (left, right, up, down).
  void Key(UInt8 inChar, EventModifiers inModifiers = 0) {
    // 0x1C maps to 0x7B, 0x1D to 0x7C and 0x1E to 0x7E; any other character gets 0x7D.
    const UInt8 keyCode = inChar == 0x1C ? 0x7B : inChar == 0x1D ? 0x7C : inChar == 0x1E ? 0x7E : 0x7D;
    HIToolboxTesting::PostKeyCode(window->GetMacWindow(), keyCode, inChar, inModifiers);
    Settle();
  }

  static std::vector<SInt32> Selected(const CListView& inList) { return uitest::SelectedRows(inList); }
  static std::vector<UInt32> Order(const CTableView& inTable) {
    std::vector<UInt32> ids;
    // Each column is identified by its property ID's low byte, e.g. 'wide' becomes 'e'.
    for (const auto& c : inTable.CreateColumnInfoVector()) ids.push_back(c.mPropertyID & 0xFF);
    return ids;
  }
  static UInt16 Width(const CTableView& inTable, UInt8 inColumnID) {
    for (const auto& c : inTable.CreateColumnInfoVector()) {
      if (c.mPropertyID == CTableView::ColumnToPropertyID(inColumnID)) return c.mWidth;
    }
    // A column the table lacks has width 0.
    return 0;
  }

  // The top byte of the raster pixel is masked off before comparing with white.
  UInt32 Pixel(int h, int v) { return window->GetMacWindow()->HostWindow().Raster().PixelAt(h, v) & 0xFFFFFF; }
  // Pixels of a port rectangle that are not white.
  int Ink(const Rect& r) {
    int n = 0;
    for (int v = r.top; v < r.bottom; ++v) {
      for (int h = r.left; h < r.right; ++h) n += Pixel(h, v) != 0xFFFFFF;
    }
    return n;
  }

  // Filled by CompileAndOpen in SetUp and passed to ForgetInterface in TearDown.
  std::string dir;
  ResFileRefNum resFile = -1;
  std::unique_ptr<LApplication> app;
  LWindow* window = nullptr;
  CTableHeader* tableHeader = nullptr;
  TestTable* table = nullptr;
  CTableHeader* treeHeader = nullptr;
  TestTree* tree = nullptr;
  CCheckboxListView* checklist = nullptr;
  TestChecks* checks = nullptr;
  CTableHeader* treeTableHeader = nullptr;
  TestTreeTable* treeTable = nullptr;
  Recorder recorder;
};

}  // namespace tabletest
