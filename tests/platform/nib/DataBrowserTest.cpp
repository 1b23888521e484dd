// The Data Browser list of the demo NIB window: rows drawn from the item-data callback,
// selection by clicks and keys, notifications, and sorting, resizing and moving columns
// by clicks and drags on the header, all sent through the event queue.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "tests/platform/nib/NibTestSupport.h"

namespace nibtest {
namespace {

// One row's cell texts, looked up by item ID in the item-data callback for the 'name' and 'size'
// properties.
struct Row {
  const char* name;
  const char* size;
};
// Items 1 to 4 in insertion order. By name without case: Alpha(2), bravo(4), charlie(3), delta(1).
// By size compared as text: "12"(4), "300"(3), "40"(1), "7"(2), which is not numeric order.
const std::map<DataBrowserItemID, Row> kRows = {
    {1, {"delta", "40"}}, {2, {"Alpha", "7"}}, {3, {"charlie", "300"}}, {4, {"bravo", "12"}}};

// Every get request the browser makes, as (item, property) in call order. A request is logged
// before the item lookup, so requests for unknown items are logged too.
std::vector<std::pair<DataBrowserItemID, DataBrowserPropertyID>> gAsked;
// Every notification in arrival order; tests compare whole sequences, so order matters.
std::vector<std::pair<DataBrowserItemID, DataBrowserItemNotification>> gHeard;
// The item reported as not selectable. Item IDs here start at 1, so 0 matches no row.
DataBrowserItemID gUnselectable = 0;

OSStatus ItemData(ControlRef, DataBrowserItemID item, DataBrowserPropertyID property, DataBrowserItemDataRef data,
                  Boolean setValue) {
  // Set requests are refused and not logged, so gAsked holds only reads.
  if (setValue) return errDataBrowserPropertyNotSupported;
  gAsked.emplace_back(item, property);
  const auto it = kRows.find(item);
  // Items outside kRows, such as the IDs 5 to 30 added in the scrolling test, get no data at all.
  if (it == kRows.end()) return errDataBrowserItemNotFound;
  switch (property) {
    // Each item is selectable unless it equals gUnselectable, which tests change between clicks.
    case kDataBrowserItemIsSelectableProperty: return SetDataBrowserItemDataBooleanValue(data, item != gUnselectable);
    case 'name': return SetDataBrowserItemDataText(data, CFStr(it->second.name));
    case 'size': return SetDataBrowserItemDataText(data, CFStr(it->second.size));
    default: return errDataBrowserPropertyNotSupported;
  }
}

// Records every notification without filtering, so tests can check exact sequences as well as look
// for one message.
void Notification(ControlRef, DataBrowserItemID item, DataBrowserItemNotification message) {
  gHeard.emplace_back(item, message);
}

// Each test gets a shown demo window with list 9 holding items 1 to 4 and both callbacks
// installed. It also caches the geometry that the point helpers need.
class DataBrowserTest : public NibTest {
 protected:
  void SetUp() override {
    NibTest::SetUp();
    // The logs are globals shared by all tests, so each test starts them empty.
    gAsked.clear();
    gHeard.clear();
    gUnselectable = 0;
    window = MakeNibWindow("demo");
    list = Control(window, 'demo', 9);
    ASSERT_NE(list, nullptr);
    DataBrowserCallbacks callbacks;
    InitDataBrowserCallbacks(&callbacks);
    callbacks.u.v1.itemDataCallback = NewDataBrowserItemDataUPP(ItemData);
    callbacks.u.v1.itemNotificationCallback = NewDataBrowserItemNotificationUPP(Notification);
    // The callbacks go in before the items are added, so the browser can ask for data as soon as
    // rows exist.
    ASSERT_EQ(SetDataBrowserCallbacks(list, &callbacks), noErr);
    const DataBrowserItemID ids[] = {1, 2, 3, 4};
    // Items are added at the root (kDataBrowserNoItem), in the order 1, 2, 3, 4; until a sort,
    // display order is this order.
    ASSERT_EQ(AddDataBrowserItems(list, kDataBrowserNoItem, 4, ids, kDataBrowserItemNoProperty), noErr);
    Rect r;
    GetControlBounds(list, &r);
    inner = r;
    // AHeaderOnlyBrowserServesAsTableHeader moves this back out by one after turning the frame
    // off.
    InsetRect(&inner, 1, 1);  // the frame
    UInt16 header = 0, row = 0;
    GetDataBrowserListViewHeaderBtnHeight(list, &header);
    GetDataBrowserTableViewRowHeight(list, &row);
    headerHeight = header;
    rowHeight = row;
    // Drops whatever notifications setup caused, so each test hears only its own.
    gHeard.clear();
  }

  // The middle of a row (display order, 0-based) and of the header over a column's x.
  Point RowPoint(int row) const {
    // For example, row 2 is at inner.top + header + 2·rowHeight + rowHeight/2. The x of 60 px lies
    // inside the first column, which is 200 px wide in the demo NIB.
    return Point{SInt16(inner.top + headerHeight + row * rowHeight + rowHeight / 2), SInt16(inner.left + 60)};
  }
  // x counts from the list's inner left edge, so HeaderPoint(Width('name')) is the right edge of
  // the first column while it is first.
  Point HeaderPoint(int x) const { return Point{SInt16(inner.top + headerHeight / 2), SInt16(inner.left + x)}; }

  // The browser fills the handle with item IDs in display order. The count is the handle size
  // divided by the ID size.
  std::vector<DataBrowserItemID> Items(DataBrowserItemState state) const {
    Handle h = NewHandle(0);
    EXPECT_EQ(GetDataBrowserItems(list, kDataBrowserNoItem, false, state, h), noErr);
    const auto* ids = reinterpret_cast<const DataBrowserItemID*>(*h);
    std::vector<DataBrowserItemID> out(ids, ids + GetHandleSize(h) / Size(sizeof(DataBrowserItemID)));
    DisposeHandle(h);
    return out;
  }
  std::vector<DataBrowserItemID> Selected() const { return Items(kDataBrowserItemIsSelected); }
  // Matches the message only; the item is ignored.
  bool Heard(DataBrowserItemNotification message) const {
    for (const auto& [item, m] : gHeard) {
      if (m == message) return true;
    }
    return false;
  }
  // Entry i is the property of the column at display position i.
  std::vector<DataBrowserTableViewColumnID> ColumnOrder() const {
    UInt32 n = 0;
    GetDataBrowserTableViewColumnCount(list, &n);
    std::vector<DataBrowserTableViewColumnID> out(n);
    for (UInt32 i = 0; i < n; ++i) GetDataBrowserTableViewColumnProperty(list, i, &out[i]);
    return out;
  }
  // Gives 0 when the property has no column, because w is preset.
  UInt16 Width(DataBrowserPropertyID property) const {
    UInt16 w = 0;
    GetDataBrowserTableViewNamedColumnWidth(list, property, &w);
    return w;
  }

  WindowRef window = nullptr;
  ControlRef list = nullptr;
  // The control's bounds less the frame; every test point is measured from its top and left.
  Rect inner{};
  int headerHeight = 0;
  int rowHeight = 0;
};

TEST_F(DataBrowserTest, RowsComeFromTheItemDataCallback) {
  // Drops the requests made during setup, so only those from drawing count.
  gAsked.clear();
  Draw1Control(list);
  // Each of the four items must be asked for both properties at least once.
  for (DataBrowserItemID item : {1u, 2u, 3u, 4u}) {
    for (DataBrowserPropertyID property : {FOUR_CHAR_CODE("name"), FOUR_CHAR_CODE("size")}) {
      EXPECT_NE(std::find(gAsked.begin(), gAsked.end(), std::make_pair(item, property)), gAsked.end())
          << item << " " << property;
    }
  }
  // The cells' text shows: the rows hold ink, the empty area below does not.
  const UInt32 background = Pixel(window, inner.left + 150, inner.bottom - 3);
  // A strip 12 px tall around the middle of row 0, from 2 to 60 px in, where the first cell's text
  // is drawn.
  const Rect firstRow{SInt16(RowPoint(0).v - 6), SInt16(inner.left + 2), SInt16(RowPoint(0).v + 6),
                      SInt16(inner.left + 60)};
  // More than five pixels differing from the empty area means text was drawn.
  EXPECT_GT(CountNot(window, firstRow, background), 5);

  UInt32 count = 0;
  GetDataBrowserItemCount(list, kDataBrowserNoItem, false, kDataBrowserItemAnyState, &count);
  EXPECT_EQ(count, 4u);
  const DataBrowserItemID again[] = {2, 0};
  // Item 2 is already present and 0 is kDataBrowserNoItem, so the call fails with
  // errDataBrowserItemNotAdded.
  EXPECT_EQ(AddDataBrowserItems(list, kDataBrowserNoItem, 2, again, 0), errDataBrowserItemNotAdded);
  const DataBrowserItemID gone[] = {3};
  ASSERT_EQ(RemoveDataBrowserItems(list, kDataBrowserNoItem, 1, gone, 0), noErr);
  // Removal keeps the order of the items that remain.
  EXPECT_EQ(Items(kDataBrowserItemAnyState), (std::vector<DataBrowserItemID>{1, 2, 4}));
  // The removal is the last thing heard, for item 3.
  EXPECT_EQ(gHeard.back(), std::make_pair(DataBrowserItemID(3), DataBrowserItemNotification(kDataBrowserItemRemoved)));
}

TEST_F(DataBrowserTest, ClicksSelectRowsAndReportIt) {
  // Row 1 holds item 2, since nothing is sorted yet.
  Click(window, RowPoint(1));
  EXPECT_EQ(Selected(), std::vector<DataBrowserItemID>{2});
  // The item's own notification comes first, then one set-changed notification carrying item 0.
  EXPECT_EQ(gHeard, (std::vector<std::pair<DataBrowserItemID, DataBrowserItemNotification>>{
                        {2, kDataBrowserItemSelected}, {0, kDataBrowserSelectionSetChanged}}));
  // Shift extends from item 2 through row 3 (item 4), which takes in item 3.
  Click(window, RowPoint(3), shiftKey);
  EXPECT_EQ(Selected(), (std::vector<DataBrowserItemID>{2, 3, 4}));
  // Command toggles row 2 (item 3) out of the selection, leaving the others.
  Click(window, RowPoint(2), cmdKey);
  EXPECT_EQ(Selected(), (std::vector<DataBrowserItemID>{2, 4}));
  gHeard.clear();
  // A plain click replaces the selection, so the earlier items are deselected.
  Click(window, RowPoint(0));
  EXPECT_EQ(Selected(), std::vector<DataBrowserItemID>{1});
  EXPECT_TRUE(Heard(kDataBrowserItemDeselected));
  // A second click on the row is a double click.
  Click(window, RowPoint(0));
  // The double click is reported for item 1 and is the last notification.
  EXPECT_EQ(gHeard.back(),
            std::make_pair(DataBrowserItemID(1), DataBrowserItemNotification(kDataBrowserItemDoubleClicked)));
  // Below the last row: nothing selected.
  Click(window, Point{SInt16(inner.bottom - 4), SInt16(inner.left + 60)});
  EXPECT_TRUE(Selected().empty());

  // One item at most; unselectable rows stay unselected.
  SetDataBrowserSelectionFlags(list, kDataBrowserSelectOnlyOne);
  gUnselectable = 3;
  // Item 2 is selected first; the shift-click then selects only item 4, because at most one item
  // may be selected.
  Click(window, RowPoint(1));
  Click(window, RowPoint(3), shiftKey);
  EXPECT_EQ(Selected(), std::vector<DataBrowserItemID>{4});
  // Row 2 is item 3, which is now unselectable, so the click leaves item 4 selected.
  Click(window, RowPoint(2));
  EXPECT_EQ(Selected(), std::vector<DataBrowserItemID>{4});
  const DataBrowserItemID both[] = {1, 2};
  // Assigning two items under the one-item rule leaves one selected; the test does not say which.
  SetDataBrowserSelectedItems(list, 2, both, kDataBrowserItemsAssign);
  EXPECT_EQ(Selected().size(), 1u);
}

TEST_F(DataBrowserTest, ArrowKeysMoveTheSelection) {
  Click(window, RowPoint(0));  // gives the list the focus too
  ControlRef focus = nullptr;
  GetKeyboardFocus(window, &focus);
  ASSERT_EQ(focus, list);
  // Item 3 cannot be selected, so arrow moves must step over row 2.
  gUnselectable = 3;
  struct Step {
    UInt8 keyCode, charCode;
    EventModifiers modifiers;
    std::vector<DataBrowserItemID> selected;
  } steps[] = {
      {0x7D, 0x1F, 0, {2}},                // down
      {0x7D, 0x1F, 0, {4}},                // down, over the unselectable row
      {0x7D, 0x1F, 0, {4}},                // at the end
      {0x7E, 0x1E, shiftKey, {2, 4}},      // shift-up extends (over row 3)
      {0x73, 0x01, 0, {1}},                // home
  };
  // Steps run in order, each from the selection the previous step left, starting with item 1.
  for (const Step& s : steps) {
    HIToolboxTesting::PostKeyCode(window, s.keyCode, s.charCode, s.modifiers);
    // The posted key is handled only once the loop runs.
    Drain();
    EXPECT_EQ(Selected(), s.selected) << int(s.charCode);
  }
}

TEST_F(DataBrowserTest, TheRowsScrollToKeepTheSelectionInSight) {
  std::vector<DataBrowserItemID> more;
  // 26 more items make 30 rows, more than the body shows. The callback has no data for them, but
  // they still take rows.
  for (DataBrowserItemID id = 5; id <= 30; ++id) more.push_back(id);
  ASSERT_EQ(AddDataBrowserItems(list, kDataBrowserNoItem, UInt32(more.size()), more.data(), 0), noErr);
  Click(window, RowPoint(0));
  HIToolboxTesting::PostKeyCode(window, 0x77, 0x04);  // end
  Drain();
  EXPECT_EQ(Selected(), std::vector<DataBrowserItemID>{30});
  UInt32 top = 0;
  GetDataBrowserScrollPosition(list, &top, nullptr);
  // The height below the header where rows are shown.
  const int body = inner.bottom - inner.top - headerHeight;
  // Scrolled so that the last row's bottom meets the body's bottom. With rows of 18 px and a body
  // of 300 px, this is 30·18 − 300 = 240.
  EXPECT_EQ(int(top), 30 * rowHeight - body) << "the last row at the bottom";
  // A click lands on the row shown there, not on the row of that place unscrolled.
  Click(window, Point{SInt16(inner.bottom - rowHeight / 2), SInt16(inner.left + 60)});
  EXPECT_EQ(Selected(), std::vector<DataBrowserItemID>{30});
  // Item 2 is row 1. After revealing it and clicking the top row, the offset is one row height.
  ASSERT_EQ(RevealDataBrowserItem(list, 2, 0, false), noErr);
  Click(window, RowPoint(0));
  EXPECT_EQ(Selected(), std::vector<DataBrowserItemID>{2});
  GetDataBrowserScrollPosition(list, &top, nullptr);
  EXPECT_EQ(top, UInt32(rowHeight));
}

TEST_F(DataBrowserTest, HeaderClicksSortAndReverse) {
  // x 50 falls in the 'name' column; a first click sorts increasing.
  Click(window, HeaderPoint(50));  // 'name'
  DataBrowserPropertyID property = 0;
  DataBrowserSortOrder order = 0;
  GetDataBrowserSortProperty(list, &property);
  GetDataBrowserSortOrder(list, &order);
  EXPECT_EQ(property, FOUR_CHAR_CODE("name"));
  EXPECT_EQ(order, kDataBrowserOrderIncreasing);
  // Alpha, bravo, charlie, delta.
  EXPECT_EQ(Items(kDataBrowserItemAnyState), (std::vector<DataBrowserItemID>{2, 4, 3, 1})) << "case-insensitive";
  EXPECT_TRUE(Heard(kDataBrowserContainerSorted));
  EXPECT_TRUE(Heard(kDataBrowserUserStateChanged));

  Click(window, HeaderPoint(50));
  GetDataBrowserSortOrder(list, &order);
  EXPECT_EQ(order, kDataBrowserOrderDecreasing);
  // A second click on the same header reverses the order.
  EXPECT_EQ(Items(kDataBrowserItemAnyState), (std::vector<DataBrowserItemID>{1, 3, 4, 2}));
  // Rows follow the order: the first row is now item 1.
  Click(window, RowPoint(0));
  EXPECT_EQ(Selected(), std::vector<DataBrowserItemID>{1});

  // Sorting by the program: by the cells' texts.
  SetDataBrowserSortProperty(list, 'size');
  SetDataBrowserSortOrder(list, kDataBrowserOrderIncreasing);
  EXPECT_EQ(Items(kDataBrowserItemAnyState), (std::vector<DataBrowserItemID>{4, 3, 1, 2})) << "by text";
}

TEST_F(DataBrowserTest, DraggingAHeaderEdgeResizesWithinTheLimits) {
  struct Case {
    int dx;
    UInt16 width;
  } cases[] = {{30, 230}, {-200, 40}, {300, 300}};
  for (const Case& c : cases) {
    // While 'name' is the first column, its width is also the x of its right edge.
    const int start = Width('name');  // the right edge of 'name'
    gHeard.clear();
    Drag(window, HeaderPoint(start), HeaderPoint(start + c.dx));
    EXPECT_EQ(Width('name'), c.width) << c.dx;
    EXPECT_TRUE(Heard(kDataBrowserUserStateChanged)) << c.dx;
  }
  DataBrowserPropertyID property = 0;
  GetDataBrowserSortProperty(list, &property);
  // No sort was ever set, so the property is still 0.
  EXPECT_EQ(property, 0u) << "resizing does not sort";
}

TEST_F(DataBrowserTest, DraggingAHeaderMovesAMovableColumn) {
  // The x of the middle of 'size', which follows 'name'.
  const int sizeMiddle = Width('name') + Width('size') / 2;
  Drag(window, HeaderPoint(50), HeaderPoint(sizeMiddle));
  EXPECT_EQ(ColumnOrder(), (std::vector<DataBrowserTableViewColumnID>{'size', 'name'}));
  EXPECT_TRUE(Heard(kDataBrowserUserStateChanged));
  DataBrowserPropertyID property = 0;
  GetDataBrowserSortProperty(list, &property);
  EXPECT_EQ(property, 0u) << "a drag is not a click";

  // A column without the movable flag stays where it is.
  DataBrowserListViewColumnDesc desc{};
  // Sortable but without the movable flag, and held at 50 px by equal minimum and maximum widths.
  desc.propertyDesc = {'fix ', kDataBrowserTextType, kDataBrowserListViewSortableColumn};
  desc.headerBtnDesc.minimumWidth = 50;
  desc.headerBtnDesc.maximumWidth = 50;
  // Position 0 puts 'fix ' first, which shifts the other columns right by its width.
  ASSERT_EQ(AddDataBrowserListViewColumn(list, &desc, 0), noErr);
  EXPECT_EQ(AddDataBrowserListViewColumn(list, &desc, 0), paramErr) << "a property is one column";
  gHeard.clear();
  // x 25 lies inside the 50 px 'fix ' column; the drag neither moves it nor reports a user state
  // change.
  Drag(window, HeaderPoint(25), HeaderPoint(200));
  EXPECT_EQ(ColumnOrder(), (std::vector<DataBrowserTableViewColumnID>{'fix ', 'size', 'name'}));
  EXPECT_FALSE(Heard(kDataBrowserUserStateChanged));
  ASSERT_EQ(RemoveDataBrowserTableViewColumn(list, 'fix '), noErr);
  // Once removed, the property is unknown to the browser.
  EXPECT_EQ(RemoveDataBrowserTableViewColumn(list, 'fix '), errDataBrowserPropertyNotFound);
}

TEST_F(DataBrowserTest, AHeaderOnlyBrowserServesAsTableHeader) {
  // As a table's header: no rows, no scroll bars, no frame; the notifications still come.
  RemoveDataBrowserItems(list, kDataBrowserNoItem, 0, nullptr, 0);
  SetDataBrowserHasScrollBars(list, false, false);
  const Boolean frame = false;
  // Without the frame there is no 1 px inset, so inner moves back out. Only left and top change,
  // because the point helpers use nothing else.
  ASSERT_EQ(SetControlData(list, kControlEntireControl, kControlDataBrowserIncludesFrameAndFocusTag, 1, &frame), noErr);
  Boolean read = true;
  GetControlData(list, kControlEntireControl, kControlDataBrowserIncludesFrameAndFocusTag, 1, &read, nullptr);
  EXPECT_FALSE(read);
  inner.left = SInt16(inner.left - 1);
  inner.top = SInt16(inner.top - 1);
  gHeard.clear();
  // 20 px past the right edge of 'name' falls in 'size'.
  Click(window, HeaderPoint(Width('name') + 20));
  DataBrowserPropertyID property = 0;
  GetDataBrowserSortProperty(list, &property);
  EXPECT_EQ(property, FOUR_CHAR_CODE("size"));
  EXPECT_TRUE(Heard(kDataBrowserUserStateChanged));
  // Control 11 is the push button OK; the sort call refuses any control that is not a browser.
  EXPECT_EQ(SetDataBrowserSortOrder(ControlRef(Control(window, 'demo', 11)), 1), errUnknownControl)
      << "a push button is no browser";
}

}  // namespace
}  // namespace nibtest
