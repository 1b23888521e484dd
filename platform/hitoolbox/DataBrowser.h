// Data Browser, list view: a control with a row of column header buttons over rows of
// items. The browser keeps item IDs only; the text of a cell comes from the item-data
// callback, asked for the item and the column's property ID whenever the cell is drawn
// or sorted. Changes the user makes (selection, sorting, moving and resizing columns)
// are reported through the item-notification callback.
//
// Mouse: a click on a header button sorts by its column (a second click reverses the
// order) when the column is sortable; dragging within 3 pixels of a header button's
// right edge resizes the column (between its minimum and maximum width); dragging a
// movable column's button moves the column to where it is let go. A click on a row
// selects it (Shift extends, Command toggles, unless only one item may be selected); a
// second click on the same row within the double-click time reports a double click.
// Keys (when the list has the keyboard focus): the up and down arrows, Home and End move
// the selection (Shift extends it); the view scrolls to keep it in sight.
#pragma once

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/Controls.h"
#include "platform/toolbox/MacMemory.h"

using DataBrowserViewStyle = OSType;
using DataBrowserItemID = UInt32;
using DataBrowserPropertyID = UInt32;
using DataBrowserPropertyType = OSType;
using DataBrowserPropertyFlags = UInt32;
using DataBrowserTableViewColumnID = DataBrowserPropertyID;
using DataBrowserTableViewColumnIndex = UInt32;
using DataBrowserSortOrder = UInt16;
using DataBrowserItemNotification = UInt32;
using DataBrowserItemState = UInt32;
using DataBrowserSetOption = UInt32;
using DataBrowserSelectionFlags = UInt32;

enum : DataBrowserViewStyle { kDataBrowserListView = FOUR_CHAR_CODE("lstv") };
constexpr OSType kControlKindDataBrowser = FOUR_CHAR_CODE("datb");

enum : DataBrowserItemID { kDataBrowserNoItem = 0 };

// Pixels between a list view column's edges and its text, in header buttons and cells.
constexpr SInt16 kDataBrowserColumnTextInset = 4;

// Properties every item answers through the item-data callback (a Boolean each;
// unanswered: true).
enum : DataBrowserPropertyID {
  kDataBrowserItemNoProperty = 0,
  kDataBrowserItemIsActiveProperty = 1,
  kDataBrowserItemIsSelectableProperty = 2,
};

enum : DataBrowserPropertyType {
  kDataBrowserTextType = FOUR_CHAR_CODE("text"),
  kDataBrowserCustomType = FOUR_CHAR_CODE("????"),
};

enum : DataBrowserPropertyFlags {
  kDataBrowserDefaultPropertyFlags = 0,
  kDataBrowserListViewSelectionColumn = 1u << 16,
  kDataBrowserListViewMovableColumn = 1u << 17,
  kDataBrowserListViewSortableColumn = 1u << 18,
  kDataBrowserListViewDefaultColumnFlags = kDataBrowserListViewMovableColumn | kDataBrowserListViewSortableColumn,
};

enum : DataBrowserSortOrder {
  kDataBrowserOrderUndefined = 0,
  kDataBrowserOrderIncreasing = 1,
  kDataBrowserOrderDecreasing = 2,
};

enum : DataBrowserItemNotification {
  kDataBrowserItemAdded = 1,
  kDataBrowserItemRemoved = 2,
  kDataBrowserItemSelected = 5,
  kDataBrowserItemDeselected = 6,
  kDataBrowserItemDoubleClicked = 7,
  kDataBrowserContainerSorting = 11,
  kDataBrowserContainerSorted = 12,
  kDataBrowserUserStateChanged = 13,  // the user moved, resized or sorted by a column
  kDataBrowserSelectionSetChanged = 14,
};

enum : DataBrowserItemState {
  kDataBrowserItemAnyState = 0xFFFFFFFFu,
  kDataBrowserItemNoState = 0,
  kDataBrowserItemIsSelected = 1u << 0,
};

enum : DataBrowserSetOption {
  kDataBrowserItemsAdd = 0,
  kDataBrowserItemsAssign = 1,
  kDataBrowserItemsToggle = 2,
  kDataBrowserItemsRemove = 3,
};

enum : DataBrowserSelectionFlags {
  kDataBrowserSelectOnlyOne = 1u << 0,
  kDataBrowserNeverEmptySelectionSet = 1u << 6,
};

constexpr DataBrowserTableViewColumnIndex kDataBrowserListViewAppendColumn = 0xFFFFFFFFu;

enum : OSStatus {
  errDataBrowserNotConfigured = -4970,
  errDataBrowserItemNotFound = -4971,
  errDataBrowserItemNotAdded = -4975,
  errDataBrowserPropertyNotFound = -4978,
  errDataBrowserInvalidPropertyPart = -4973,
  errDataBrowserInvalidPropertyData = -4976,
  errDataBrowserPropertyNotSupported = -4979,
};

// Control data: whether the browser draws its frame (Boolean, one byte; default true).
enum : ResType { kControlDataBrowserIncludesFrameAndFocusTag = FOUR_CHAR_CODE("brdr") };

// Parts: the rows and the header buttons.
enum : ControlPartCode { kControlDataBrowserPart = 24, kControlDataBrowserHeaderPart = 25 };

// ---- Callbacks ----

struct OpaqueDataBrowserItemDataRef;
using DataBrowserItemDataRef = OpaqueDataBrowserItemDataRef*;

// setValue is true when the browser hands a value over (never for text columns here);
// a callback that does not know the property answers errDataBrowserPropertyNotSupported.
using DataBrowserItemDataProcPtr = OSStatus (*)(ControlRef browser, DataBrowserItemID item,
                                                DataBrowserPropertyID property, DataBrowserItemDataRef itemData,
                                                Boolean setValue);
using DataBrowserItemDataUPP = DataBrowserItemDataProcPtr;
// True when itemOne sorts before itemTwo by the property.
using DataBrowserItemCompareProcPtr = Boolean (*)(ControlRef browser, DataBrowserItemID itemOne,
                                                  DataBrowserItemID itemTwo, DataBrowserPropertyID sortProperty);
using DataBrowserItemCompareUPP = DataBrowserItemCompareProcPtr;
using DataBrowserItemNotificationProcPtr = void (*)(ControlRef browser, DataBrowserItemID item,
                                                    DataBrowserItemNotification message);
using DataBrowserItemNotificationUPP = DataBrowserItemNotificationProcPtr;

inline DataBrowserItemDataUPP NewDataBrowserItemDataUPP(DataBrowserItemDataProcPtr p) { return p; }
inline DataBrowserItemCompareUPP NewDataBrowserItemCompareUPP(DataBrowserItemCompareProcPtr p) { return p; }
inline DataBrowserItemNotificationUPP NewDataBrowserItemNotificationUPP(DataBrowserItemNotificationProcPtr p) {
  return p;
}
inline void DisposeDataBrowserItemDataUPP(DataBrowserItemDataUPP) {}
inline void DisposeDataBrowserItemCompareUPP(DataBrowserItemCompareUPP) {}
inline void DisposeDataBrowserItemNotificationUPP(DataBrowserItemNotificationUPP) {}

constexpr UInt32 kDataBrowserLatestCallbacks = 0;

struct DataBrowserCallbacks {
  UInt32 version;  // kDataBrowserLatestCallbacks
  union {
    struct {
      DataBrowserItemDataUPP itemDataCallback;
      DataBrowserItemCompareUPP itemCompareCallback;
      DataBrowserItemNotificationUPP itemNotificationCallback;
    } v1;
  } u;
};

// Sets the version and clears every callback (the browser's defaults).
OSStatus InitDataBrowserCallbacks(DataBrowserCallbacks* callbacks);

// Within the item-data callback: the property asked for, and the value handed back.
OSStatus GetDataBrowserItemDataProperty(DataBrowserItemDataRef itemData, DataBrowserPropertyID* outProperty);
// The text is copied.
OSStatus SetDataBrowserItemDataText(DataBrowserItemDataRef itemData, CFStringRef text);
OSStatus SetDataBrowserItemDataBooleanValue(DataBrowserItemDataRef itemData, Boolean value);
OSStatus SetDataBrowserItemDataValue(DataBrowserItemDataRef itemData, SInt32 value);

// ---- Columns ----

struct DataBrowserPropertyDesc {
  DataBrowserPropertyID propertyID;
  DataBrowserPropertyType propertyType;  // kDataBrowserTextType
  DataBrowserPropertyFlags propertyFlags;
};

struct DataBrowserListViewHeaderDesc {
  UInt32 version;  // 0
  UInt16 minimumWidth;
  UInt16 maximumWidth;
  SInt16 titleOffset;
  CFStringRef titleString;  // copied; may be null
  DataBrowserSortOrder initialOrder;  // the order a first click on the column sorts in
  ControlFontStyleRec btnFontStyle;   // kControlUseJustMask: the column's justification
  ControlButtonContentInfo btnContentInfo;  // ignored
};

struct DataBrowserListViewColumnDesc {
  DataBrowserPropertyDesc propertyDesc;
  DataBrowserListViewHeaderDesc headerBtnDesc;
};

// ---- Creation ----

// Only kDataBrowserListView (paramErr for another style). The browser has a frame,
// a header and a vertical scroll bar, and lets several items be selected.
OSStatus CreateDataBrowserControl(WindowRef window, const Rect* boundsRect, DataBrowserViewStyle style,
                                  ControlRef* outControl);

// Each call below answers errUnknownControl for a control that is not a Data Browser.

OSStatus SetDataBrowserCallbacks(ControlRef browser, const DataBrowserCallbacks* callbacks);
OSStatus GetDataBrowserCallbacks(ControlRef browser, DataBrowserCallbacks* callbacks);

// The column goes to the display position (kDataBrowserListViewAppendColumn: after the
// last); its width starts at its minimum width. A property ID already in use, or a
// minimum above the maximum, answers paramErr.
OSStatus AddDataBrowserListViewColumn(ControlRef browser, DataBrowserListViewColumnDesc* columnDesc,
                                      DataBrowserTableViewColumnIndex position);
OSStatus RemoveDataBrowserTableViewColumn(ControlRef browser, DataBrowserTableViewColumnID column);
OSStatus GetDataBrowserTableViewColumnCount(ControlRef browser, UInt32* numColumns);
// The property of the column at a display position (0-based).
OSStatus GetDataBrowserTableViewColumnProperty(ControlRef browser, DataBrowserTableViewColumnIndex column,
                                               DataBrowserTableViewColumnID* property);
OSStatus GetDataBrowserTableViewColumnPosition(ControlRef browser, DataBrowserTableViewColumnID column,
                                               DataBrowserTableViewColumnIndex* position);
OSStatus SetDataBrowserTableViewColumnPosition(ControlRef browser, DataBrowserTableViewColumnID column,
                                               DataBrowserTableViewColumnIndex position);
// The width is kept between the column's minimum and maximum.
OSStatus SetDataBrowserTableViewNamedColumnWidth(ControlRef browser, DataBrowserTableViewColumnID column,
                                                 UInt16 width);
OSStatus GetDataBrowserTableViewNamedColumnWidth(ControlRef browser, DataBrowserTableViewColumnID column,
                                                 UInt16* width);
OSStatus SetDataBrowserListViewHeaderBtnHeight(ControlRef browser, UInt16 height);
OSStatus GetDataBrowserListViewHeaderBtnHeight(ControlRef browser, UInt16* height);
OSStatus SetDataBrowserTableViewRowHeight(ControlRef browser, UInt16 height);
OSStatus GetDataBrowserTableViewRowHeight(ControlRef browser, UInt16* height);

// ---- Sorting ----

// The rows follow the sort property and order: by the compare callback when there is
// one, else by the cells' texts (case-insensitive), else by item ID.
OSStatus SetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder order);
OSStatus GetDataBrowserSortOrder(ControlRef browser, DataBrowserSortOrder* order);
OSStatus SetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID property);
OSStatus GetDataBrowserSortProperty(ControlRef browser, DataBrowserPropertyID* property);
// Sorts the rows again (after the callback's answers changed).
OSStatus SortDataBrowserContainer(ControlRef browser, DataBrowserItemID container, Boolean sortChildren);

OSStatus SetDataBrowserHasScrollBars(ControlRef browser, Boolean horiz, Boolean vert);
OSStatus GetDataBrowserHasScrollBars(ControlRef browser, Boolean* horiz, Boolean* vert);

// ---- Items (list view: the container is always kDataBrowserNoItem) ----

// Items already present and kDataBrowserNoItem answer errDataBrowserItemNotAdded (the
// others are still added). preSortProperty is ignored: the rows are sorted as they come.
OSStatus AddDataBrowserItems(ControlRef browser, DataBrowserItemID container, UInt32 numItems,
                             const DataBrowserItemID* items, DataBrowserPropertyID preSortProperty);
// numItems 0 removes every item.
OSStatus RemoveDataBrowserItems(ControlRef browser, DataBrowserItemID container, UInt32 numItems,
                                const DataBrowserItemID* items, DataBrowserPropertyID preSortProperty);
// Items in the state (kDataBrowserItemAnyState, or kDataBrowserItemIsSelected).
OSStatus GetDataBrowserItemCount(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                                 DataBrowserItemState state, UInt32* numItems);
// The handle is resized to hold the item IDs in display order.
OSStatus GetDataBrowserItems(ControlRef browser, DataBrowserItemID container, Boolean recurse,
                             DataBrowserItemState state, Handle items);
// Notifies kDataBrowserItemSelected / Deselected for each item that changes and then
// kDataBrowserSelectionSetChanged. Items that are not selectable stay unselected.
OSStatus SetDataBrowserSelectedItems(ControlRef browser, UInt32 numItems, const DataBrowserItemID* items,
                                     DataBrowserSetOption operation);
Boolean IsDataBrowserItemSelected(ControlRef browser, DataBrowserItemID item);
OSStatus SetDataBrowserSelectionFlags(ControlRef browser, DataBrowserSelectionFlags selectionFlags);
OSStatus GetDataBrowserSelectionFlags(ControlRef browser, DataBrowserSelectionFlags* selectionFlags);
// Redraws the items (their callback answers changed).
OSStatus UpdateDataBrowserItems(ControlRef browser, DataBrowserItemID container, UInt32 numItems,
                                const DataBrowserItemID* items, DataBrowserPropertyID preSortProperty,
                                DataBrowserPropertyID propertyID);
// Scrolls the rows so that the item is in sight.
OSStatus RevealDataBrowserItem(ControlRef browser, DataBrowserItemID item, DataBrowserPropertyID propertyID,
                               Boolean centerInView);
// The item's row in display order (0-based).
OSStatus GetDataBrowserTableViewItemRow(ControlRef browser, DataBrowserItemID item, UInt32* row);
// How far the rows are scrolled, in pixels (left is always 0).
OSStatus GetDataBrowserScrollPosition(ControlRef browser, UInt32* top, UInt32* left);
