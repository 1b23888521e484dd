/*
 * Shows one sub-table of the name table as a tree: group rows at the top level, and entry rows
 * either under their group or at the top level. RebuildTree makes every row from the sub-table.
 * mGroupRows maps each 1-based group number to its row, and mEntryRows maps each entry index to
 * its row. Broadcasts from the table and sub-table arrive in ListenToMessage, which adds, moves or
 * removes single rows through PlaceItem and UnlinkItem, or falls back to Sort. Sort hands the
 * comparator's SortedItems to the CTreeListArray storage. TableRenderer draws the rows, and
 * DropArea takes drags of entry rows within the window and moves them into a group. No rows exist
 * until SetContext supplies both tables.
 */
#include "names/ui/CNameTableList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "names/CNameTable.h"
#include "names/UNameClock.h"
#include "names/ui/CNameListComparator.h"
#include "names/ui/CNameListItem.h"
#include "names/ui/UNameDialogs.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LDragAndDrop.h"
#include "platform/ppgui/LDragTask.h"
#include "platform/ppgui/UKeyFilters.h"
#include "platform/quickdraw/Icons.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/resources/Resources.h"
#include "ui/CTreeListArray.h"
#include "ui/UAlertUtils.h"

namespace {

log4cpp::Category& sLog = log4cpp::Category::getInstance("CNameTableList");

// String-list resource IDs, and the item numbers read from them, for the column titles, alerts and
// notices.
constexpr ResIDT kColumnTitles = 2002;
constexpr SInt16 kMessageStrings = 2000;
constexpr SInt16 kCaptionStrings = 2001;
constexpr SInt16 kNoticeStrings = 130;
constexpr SInt16 kReplaceEntryItem = 7;
constexpr SInt16 kClearAllItem = 45;
constexpr SInt16 kNotAvailableItem = 2;
// Pixels of indent for each tree depth. GetCellHitByDrag divides by the same step to turn a
// horizontal position back into a depth.
constexpr SInt16 kIndentStep = 12;

// Icon resource IDs: IconFor picks one of the first three for an entry, and group rows draw the
// fourth.
enum : SInt16 { kHardwareIcon = 6001, kProtocolIcon = 6002, kEntryIcon = 6003, kGroupIcon = 6004 };

// Takes the length byte as the count, so the text needs no NUL and is at most 255 bytes long.
std::string IndString(SInt16 inList, SInt16 inItem) {
  Str255 text;
  GetIndString(text, inList, inItem);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The hardware icon applies only to address-class specs of the Ethernet or token-ring type. Any
// other protocol-class spec gets the protocol icon, and everything else gets the plain entry icon.
SInt16 IconFor(const SNameTableEntry& inEntry) {
  if (inEntry.fSpec.fClass == kMediaSpecClass_Address &&
      (inEntry.fSpec.fType == kMediaSpecType_EthernetAddr || inEntry.fSpec.fType == kMediaSpecType_TokenRingAddr)) {
    return kHardwareIcon;
  }
  return inEntry.fSpec.fClass == kMediaSpecClass_Protocol ? kProtocolIcon : kEntryIcon;
}

// Entries the list never shows: removed ones and those derived from a wildcard.
bool IsHidden(const SNameTableEntry& inEntry) { return (inEntry.fFlags & (kNameFlag_Removed | kNameFlag_Derived)) != 0; }

}  // namespace

// ---- drawing ----

class CNameTableList::TableRenderer : public CTableView::ITableRenderer {
 public:
  // StartRow fills the per-row fields that DrawCell then draws. A row's cells are therefore only
  // right after StartRow has run for that same row.
  explicit TableRenderer(CNameTableList& inList) : mList(inList) {}

  // A null item throws before any field is touched. An entry that cannot be read throws
  // std::runtime_error, so a row never draws with half-filled fields.
  void StartRow(long inRow, const Rect&) override {
    mItem = mList.GetNameItem(inRow);
    if (mItem == nullptr) {
      ULog4Cpp::ThrowNull("pItem", __func__, "CNameTableList", __LINE__);
    }
    // Reset first, so a group row does not show the type, value or colour left over from the entry
    // drawn before it.
    mName.clear();
    mType.clear();
    mValue.clear();
    mColor = RGBColor{0, 0, 0};
    if (mItem->IsGroup()) {
      char name[kNameFieldSize];
      mList.mSubTable->GetNthGroupName(UInt32(mItem->GetIndex()), name);
      mName = name;
      mIcon = kGroupIcon;
      return;
    }
    SNameTableEntry entry;
    if (!mList.mSubTable->IndexToEntry(mItem->GetIndex(), entry)) {
      throw std::runtime_error("could not get list item");
    }
    // strnlen bounds the copy to the field, so a name that fills all kNameFieldSize bytes without
    // a NUL is still read correctly.
    mName.assign(entry.fName, strnlen(entry.fName, kNameFieldSize));
    Str255 type;
    mList.mNameTable->SpecToTypeString(entry.fSpec, type);
    mType.assign(reinterpret_cast<const char*>(type + 1), type[0]);
    char value[CNameTable::kNameBufferSize];
    mList.mNameTable->SpecToString(entry.fSpec, value);
    mValue = value;
    // The entry's own colour is used for every text cell of the row. Group rows keep the black set
    // above.
    ColorRefToRGB(entry.fColor, &mColor);
    mIcon = IconFor(entry);
  }

  // Column ID 1 is the name, 2 the type and 3 the value, which are the same numbers the comparator
  // uses for its sort keys. Any other ID draws nothing. Type and value text is inset 2 pixels at
  // the top and bottom.
  void DrawCell(CTableView&, long inRow, UInt8 inColumnID, const Rect& inCellRect, bool inSelected) override {
    Rect text = inCellRect;
    text.top = SInt16(text.top + 2);
    text.bottom = SInt16(text.bottom - 2);
    switch (inColumnID) {
      case 1:
        DrawNameCell(inRow, inCellRect, inSelected);
        break;
      case 2:
        mList.TextBox(mType, mColor, text, 0, nullptr);
        break;
      case 3:
        mList.TextBox(mValue, mColor, text, 0, nullptr);
        break;
      default:
        break;
    }
  }

 private:
  // The icon is 16 by 16 pixels, starts after the depth indent and is centred vertically. The text
  // begins 5 pixels past the icon. For example, a cell at left 0 with indent 24 puts the icon at
  // 24 to 40 and the text from 45. The text is skipped when the cell leaves it no width.
  void DrawNameCell(long inRow, const Rect& inCellRect, bool) {
    const SInt16 indent = mList.CalcIndent(*mItem);
    Rect icon;
    icon.left = SInt16(inCellRect.left + indent);
    icon.right = SInt16(icon.left + 16);
    icon.top = SInt16((inCellRect.top + inCellRect.bottom) / 2 - 8);
    icon.bottom = SInt16(icon.top + 16);
    Rect text = inCellRect;
    text.left = SInt16(icon.right + 5);
    text.top = SInt16(text.top + 2);
    text.bottom = SInt16(text.bottom - 1);
    if (text.left < text.right) {
      mList.TextBox(mName, mColor, text, 0, nullptr);
    }
    mList.DrawTriangle(inCellRect, *mItem);
    (void)inRow;
    PlotIconID(&icon, kAlignNone, kTransformNone, mIcon);
  }

  CNameTableList& mList;
  RGBColor mColor{0, 0, 0};
  // Set by StartRow for the row being drawn and never freed here.
  CNameListItem* mItem = nullptr;
  SInt16 mIcon = 0;
  std::string mName;
  std::string mType;
  std::string mValue;
};

// ---- drops ----

// The list's drop area, made once the list is in its window.
class CNameTableList::DropArea : public LDragAndDrop {
 public:
  DropArea(WindowRef inWindow, CNameTableList& inList) : LDragAndDrop(inWindow, &inList), mList(inList) {}

  // Only points inside the visible list's frame count. A point within 14 pixels of the bottom or
  // top edge scrolls the image 14 pixels that way on each call, so hovering near an edge keeps
  // scrolling.
  Boolean PointInDropArea(Point inGlobalPt) override {
    if (!mList.IsVisible()) {
      return false;
    }
    Point port = inGlobalPt;
    mList.GlobalToPortPoint(port);
    Rect frame;
    if (!mList.CalcPortFrameRect(frame) || !PtInRect(port, &frame)) {
      return false;
    }
    constexpr SInt16 kEdge = 14;
    if (port.v > frame.bottom - kEdge) {
      mList.ScrollPinnedImageBy(0, kEdge, true);
    } else if (port.v < frame.top + kEdge) {
      mList.ScrollPinnedImageBy(0, -kEdge, true);
    }
    return true;
  }

  // Accepts only drags that started in this window and that carry kDragFlavor holding a pointer to
  // the dragged items. Every item must be an entry not already under the target. With a top-level
  // target, targetItem is null, so top-level entries dropped at the top level are refused. A
  // refusal also clears the shown target.
  Boolean ItemIsAcceptable(DragReference inDragRef, ItemReference inItemRef) override {
    DragAttributes attributes = 0;
    GetDragAttributes(inDragRef, &attributes);
    FlavorFlags flags = 0;
    std::vector<CNameListItem*>* items = nullptr;
    if ((attributes & kDragInsideSenderWindow) == 0 ||
        GetFlavorFlags(inDragRef, inItemRef, kDragFlavor, &flags) != noErr || !ReadItems(inDragRef, inItemRef, items)) {
      ClearTarget();
      return false;
    }
    // DropTargetGroupRow turns the row under the mouse into its group's row, or 0 for the top
    // level.
    const long target = mList.DropTargetGroupRow(mList.GetCellHitByDrag(inDragRef));
    CNameListItem* targetItem = target != 0 ? mList.GetNameItem(target) : nullptr;
    for (CNameListItem* item : *items) {
      if (item == nullptr || item->IsGroup() || item->GetParent() == targetItem) {
        ClearTarget();
        return false;
      }
    }
    return true;
  }

  // Selecting the target group's row is the highlight. mDropTargetRow remembers it (0 for none),
  // so the selection changes only when the target row changes.
  void InsideDropArea(DragReference inDragRef) override {
    DragAttributes attributes = 0;
    GetDragAttributes(inDragRef, &attributes);
    if ((attributes & kDragInsideSenderWindow) == 0) {
      return;
    }
    const long target = mList.DropTargetGroupRow(mList.GetCellHitByDrag(inDragRef));
    if (target == mList.mDropTargetRow) {
      return;
    }
    ClearTarget();
    if (target != 0) {
      mList.SelectCell(SInt32(target));
      mList.mDropTargetRow = target;
    }
  }

  // The target group is shown by selecting its row.
  void HiliteDropArea(DragReference) override {}
  void UnhiliteDropArea(DragReference) override {}

  // The flavor data must be exactly one pointer in size, the address of the sender's item vector,
  // or the drop throws. A failed move throws too.
  void ReceiveDragItem(DragReference inDragRef, DragAttributes, ItemReference inItemRef, Rect&) override {
    std::vector<CNameListItem*>* items = nullptr;
    Size size = 0;
    ThrowIfOSErr_(GetFlavorDataSize(inDragRef, inItemRef, kDragFlavor, &size));
    if (size != Size(sizeof items)) {
      Throw_(FOUR_CHAR_CODE("asrt"));
    }
    ThrowIfOSErr_(GetFlavorData(inDragRef, inItemRef, kDragFlavor, &items, &size, 0));
    if (items == nullptr) {
      ULog4Cpp::ThrowNull("pSelectedArray", __func__, "CNameTableList", __LINE__);
    }
    const long target = mList.DropTargetGroupRow(mList.GetCellHitByDrag(inDragRef));
    ClearTarget();
    if (!mList.MoveItemsToGroupRow(*items, target)) {
      Throw_(FOUR_CHAR_CODE("asrt"));
    }
  }

 private:
  // True only when the data reads without error, is one pointer in size and is not null.
  static bool ReadItems(DragReference inDragRef, ItemReference inItemRef, std::vector<CNameListItem*>*& outItems) {
    Size size = sizeof outItems;
    return GetFlavorData(inDragRef, inItemRef, kDragFlavor, &outItems, &size, 0) == noErr &&
           size == Size(sizeof outItems) && outItems != nullptr;
  }
  // Unselects the row shown as the target and forgets it. Does nothing when no target is shown.
  void ClearTarget() {
    if (mList.mDropTargetRow != 0) {
      mList.UnselectCell(SInt32(mList.mDropTargetRow));
      mList.mDropTargetRow = 0;
    }
  }

  CNameTableList& mList;
};

// ---- construction ----

const std::vector<CTreeTable::ColumnInfo>* CNameTableList::ColumnsFor(UInt32 inClass) {
  // Accepts spec classes 1 to 3 and answers null for any other. Each class's three columns are
  // built on first use into a static vector, so the pointer returned stays valid for the program's
  // life.
  struct Widths {
    UInt16 name, type, value;
    SInt16 valueTitle;
  };
  // Indexed by class minus one: the widths of the name, type and value columns, then the string
  // item used as the value column's title.
  static const Widths kWidths[] = {{250, 120, 100, 5}, {250, 100, 180, 4}, {250, 180, 80, 6}};
  static std::vector<ColumnInfo> sColumns[3];
  if (inClass < 1 || inClass > 3) {
    return nullptr;
  }
  std::vector<ColumnInfo>& columns = sColumns[inClass - 1];
  if (columns.empty()) {
    const Widths& w = kWidths[inClass - 1];
    constexpr UInt32 kFlags = 0x50000;
    columns.emplace_back(ColumnDefaultInfo(0, 60, 32767, w.name, 18, kFlags), IndString(kColumnTitles, 1));
    columns.emplace_back(ColumnDefaultInfo(0, 60, 32767, w.type, 0, kFlags), IndString(kColumnTitles, 2));
    columns.emplace_back(ColumnDefaultInfo(0, 60, 32767, w.value, 0, kFlags), IndString(kColumnTitles, w.valueTitle));
  }
  return &columns;
}

// The base is built with the protocol class's columns because the stream's class has not been read
// yet. The class read from the stream then picks the real columns, and a class outside 1 to 3
// throws.
CNameTableList::CNameTableList(LStream* inStream) : CTreeTable(inStream, ColumnsFor(kMediaSpecClass_Protocol)) {
  UInt32 specClass = 0;
  *inStream >> specClass;
  const std::vector<ColumnInfo>* columns = ColumnsFor(specClass);
  if (columns == nullptr) {
    ULog4Cpp::ThrowNull("theColumns", __func__, "CNameTableList", __LINE__);
  }
  mClass = UInt8(specClass);
  SetColumnInfoVector(columns);
  mIndentStep = kIndentStep;
}

// The drop area goes first, since it holds a reference to this list. Clearing mGroupRows only
// drops the pointers.
CNameTableList::~CNameTableList() {
  mDropArea.reset();
  mGroupRows.clear();
}

// A drop area needs the window, so none is made when the list has no window yet.
void CNameTableList::FinishCreateSelf() {
  CTreeTable::FinishCreateSelf();
  if (WindowRef window = GetMacWindow()) {
    mDropArea = std::make_unique<DropArea>(window, *this);
  }
}

// The list listens to the table even when the sub-table is missing, but then signals and builds no
// rows. After RebuildTree, Sort runs only if the build left the tree unordered.
void CNameTableList::SetContext(CNameTable* inTable, CNameSubTable* inSubTable, UInt8 inClass) {
  mNameTable = inTable;
  mSubTable = inSubTable;
  mClass = inClass;
  if (inTable != nullptr) {
    inTable->AddListener(this);
  }
  if (inSubTable == nullptr || inTable == nullptr) {
    SignalText_("!(mSubTable != 0)");
    return;
  }
  inSubTable->AddListener(this);
  mComparator = new CNameListComparator(*inTable, *inSubTable);
  SetComparator(mComparator, true);
  // The tree is built in order.
  RebuildTree(true);
  if (!IsSorted()) {
    Sort();
  }
  Refresh();
}

// ---- the tree ----

CNameListItem* CNameTableList::GetNameItem(long inRow) const { return static_cast<CNameListItem*>(GetItem(inRow)); }

// The first item becomes the root, with its links cleared and depth 1. Later items are added as
// siblings of the root.
void CNameTableList::AppendTopLevel(CTreeListItem* inItem) {
  if (mRootItem == nullptr) {
    inItem->SetParent(nullptr);
    inItem->SetSibling(nullptr);
    inItem->SetPrevSibling(nullptr);
    inItem->SetDepth(1);
    mRootItem = inItem;
  } else {
    mRootItem->AddSibling(inItem);
  }
}

// The visible rows go before the items they point at are freed. Both lookups are emptied so
// neither keeps a freed item.
void CNameTableList::DeleteTree() {
  RemoveRows(GetCount(), 1, false);
  CTreeListItem::DeleteGeneration(mRootItem);
  mRootItem = nullptr;
  mGroupRows.clear();
  mEntryRows.clear();
}

// Slot 0 is unused because entry indexes start at 1. Answers null for indexes out of range and for
// entries that have no row.
CNameListItem* CNameTableList::EntryItem(SInt32 inIndex) const {
  if (inIndex < 1 || size_t(inIndex) >= mEntryRows.size()) {
    return nullptr;
  }
  return mEntryRows[size_t(inIndex)];
}

// Walks the siblings and, recursively, their descendants. A slot is cleared only while it still
// points at that very item, so a slot already holding a newer row is kept.
void CNameTableList::ForgetEntryItems(CTreeListItem* inFirst) {
  for (CTreeListItem* item = inFirst; item != nullptr; item = item->GetSibling()) {
    auto* nameItem = static_cast<CNameListItem*>(item);
    if (!nameItem->IsGroup() && EntryItem(nameItem->GetIndex()) == nameItem) {
      mEntryRows[size_t(nameItem->GetIndex())] = nullptr;
    }
    ForgetEntryItems(item->GetChild());
  }
}

// fGroup counts from 1, so group g is mGroupRows[g - 1]. kNoGroup places the entry at the top
// level. So does an unknown group, which also signals.
CNameListItem* CNameTableList::GroupRowFor(const SNameTableEntry& inEntry) const {
  if (inEntry.fGroup == kNoGroup) {
    return nullptr;
  }
  if (inEntry.fGroup > mGroupRows.size() || mGroupRows[inEntry.fGroup - 1] == nullptr) {
    SignalText_("!(group row exists)");
    return nullptr;
  }
  return mGroupRows[inEntry.fGroup - 1];
}

// Answers true when InsertItemSorted found the item's place. Otherwise the item is appended under
// its parent and the whole tree is re-sorted. False then tells the caller that every row may have
// moved.
bool CNameTableList::PlaceItem(CNameListItem* inItem, CNameListItem* inParent) {
  if (InsertItemSorted(inItem, inParent)) {
    return true;
  }
  if (inParent != nullptr) {
    inParent->AddChild(inItem);
  } else {
    AppendTopLevel(inItem);
  }
  BuildVisibleList(1);
  InvalidateSort();
  Sort();
  return false;
}

// The sorted state is read before the base rebuild and set again on the storage afterwards, so
// rebuilding the rows of an ordered tree leaves it marked sorted.
void CNameTableList::BuildVisibleList(short inRow) {
  const bool sorted = IsSorted();
  CTreeTable::BuildVisibleList(inRow);
  if (sorted) {
    if (auto* storage = dynamic_cast<CTreeListArray*>(GetListStorage())) {
      storage->MarkSorted();
    }
  }
}

namespace {

// Links the items as one chain of siblings under the parent (null: the top level) and
// answers its head; linking in one pass keeps large tables linear.
CTreeListItem* LinkChain(const std::vector<CTreeListItem*>& inItems, CTreeListItem* inParent, SInt16 inDepth) {
  // Each item takes the parent, depth and previous link, and its own next link stays null until
  // the following item sets it. For a, b, c: a's next is b, b's previous is a, c's next is null,
  // and a is returned. An empty list returns null.
  CTreeListItem* previous = nullptr;
  for (CTreeListItem* item : inItems) {
    item->SetParent(inParent);
    item->SetDepth(inDepth);
    item->SetPrevSibling(previous);
    item->SetSibling(nullptr);
    if (previous != nullptr) {
      previous->SetSibling(item);
    }
    previous = item;
  }
  return inItems.empty() ? nullptr : inItems.front();
}

}  // namespace

// With groups, the whole tree is freed and group rows 1 to CountGroups are made afresh. Without
// them, the existing group items, their numbers and mGroupRows survive. A null sub-table signals
// and leaves the tree as it was.
void CNameTableList::RebuildTree(bool inWithGroups) {
  if (mSubTable == nullptr) {
    SignalText_("!(mSubTable != 0)");
    return;
  }
  // The visible rows are dropped before any item they point at is freed.
  RemoveRows(GetCount(), 1, false);
  if (inWithGroups) {
    DeleteTree();
    const UInt32 groups = mSubTable->CountGroups();
    for (UInt32 g = 1; g <= groups; ++g) {
      mGroupRows.push_back(new CNameListItem(CNameListItem::kGroup, SInt32(g), CTreeListItem::kHasChildren));
    }
  } else {
    // Keep the group rows; drop the entry rows at the top level and under each group.
    CTreeListItem* item = mRootItem;
    // The old chain is walked from the saved head, and the root is set again when the tree is
    // relinked below.
    mRootItem = nullptr;
    while (item != nullptr) {
      CTreeListItem* next = item->GetSibling();
      if (static_cast<CNameListItem*>(item)->IsGroup()) {
        CTreeListItem::DeleteGeneration(item->GetChild());
        item->SetChild(nullptr);
      } else {
        // Cut from its neighbours before deletion; the walk already holds the next item in next.
        item->SetPrevSibling(nullptr);
        item->SetSibling(nullptr);
        CTreeListItem::Delete(item);
      }
      item = next;
    }
  }
  // A negative count is taken as zero, so mEntryRows keeps at least its unused slot 0.
  const SInt32 count = std::max<SInt32>(mSubTable->GetCount(), 0);
  mEntryRows.assign(size_t(count) + 1, nullptr);
  // Every item with its parent and depth, groups first, entries by index; then linked
  // chain by chain in one pass, in sorted order when there is a comparator.
  std::vector<CNameListItem*> items(mGroupRows.begin(), mGroupRows.end());
  // Groups are relinked at the top level below, so their parent and depth are set here.
  for (CNameListItem* group : mGroupRows) {
    group->SetParent(nullptr);
    group->SetDepth(1);
  }
  items.reserve(items.size() + size_t(count));
  for (SInt32 index = 1; index <= count; ++index) {
    SNameTableEntry* entry = nullptr;
    // Entries that cannot be read, or are removed or derived, get no row, and their mEntryRows
    // slots stay null.
    if (!mSubTable->IndexToEntryPtr(index, entry) || IsHidden(*entry)) {
      continue;
    }
    auto* row = new CNameListItem(CNameListItem::kEntry, index, 0);
    CNameListItem* group = GroupRowFor(*entry);
    row->SetParent(group);
    row->SetDepth(group != nullptr ? 2 : 1);
    items.push_back(row);
    mEntryRows[size_t(index)] = row;
  }
  auto* storage = dynamic_cast<CTreeListArray*>(GetListStorage());
  if (mComparator != nullptr && storage != nullptr) {
    storage->ApplyOrder(mComparator->SortedItems(items));
  } else {
    std::vector<CTreeListItem*> topLevel;
    std::vector<std::vector<CTreeListItem*>> children(mGroupRows.size());
    for (CNameListItem* item : items) {
      if (item->GetParent() == nullptr) {
        topLevel.push_back(item);
      } else {
        // The parent is a group row whose number counts from 1, so number minus one picks its
        // child list.
        children[size_t(static_cast<CNameListItem*>(item->GetParent())->GetIndex() - 1)].push_back(item);
      }
    }
    mRootItem = LinkChain(topLevel, nullptr, 1);
    for (size_t g = 0; g < mGroupRows.size(); ++g) {
      mGroupRows[g]->SetChild(LinkChain(children[g], mGroupRows[g], 2));
    }
    // Linked by index rather than by the comparator, so the tree is marked unsorted and a later
    // Sort orders it.
    InvalidateSort();
  }
  BuildVisibleList(1);
}

// Derived entries and unreadable indexes get no row. mEntryRows grows when the new index lies past
// its end.
void CNameTableList::ItemAdded(SInt32 inIndex) {
  SNameTableEntry* entry = nullptr;
  if (mSubTable == nullptr || !mSubTable->IndexToEntryPtr(inIndex, entry) ||
      (entry->fFlags & kNameFlag_Derived) != 0) {
    return;
  }
  auto* row = new CNameListItem(CNameListItem::kEntry, inIndex, 0);
  if (size_t(inIndex) >= mEntryRows.size()) {
    mEntryRows.resize(size_t(inIndex) + 1, nullptr);
  }
  mEntryRows[size_t(inIndex)] = row;
  // Put at its place by binary search when the tree is in order: a name learned while
  // the list shows a large table costs no sort, and only the rows from its own on are
  // drawn again (none when it goes below the ones in view).
  if (!PlaceItem(row, GroupRowFor(*entry))) {
    // Only the fallback path of PlaceItem moves other rows, so only then is the whole list
    // redrawn.
    Refresh();
  }
}

// A full re-sort and redraw happens when the entry has no row, the tree is not in order, there is
// no comparator, or the entry cannot be read.
void CNameTableList::EntryChanged(SInt32 inIndex) {
  CNameListItem* item = EntryItem(inIndex);
  SNameTableEntry* entry = nullptr;
  if (item == nullptr || !IsSorted() || mComparator == nullptr || !mSubTable->IndexToEntryPtr(inIndex, entry)) {
    BuildVisibleList(1);
    InvalidateSort();
    Sort();
    Refresh();
    return;
  }
  CNameListItem* group = GroupRowFor(*entry);
  auto* storage = dynamic_cast<CTreeListArray*>(GetListStorage());
  CTreeListItem* previous = item->GetPrevSibling();
  CTreeListItem* next = item->GetSibling();
  // The row stays where it is only if its group is unchanged and the storage's Greater finds
  // neither neighbour out of order with it.
  if (storage != nullptr && item->GetParent() == group && (previous == nullptr || !storage->Greater(previous, item)) &&
      (next == nullptr || !storage->Greater(item, next))) {
    // Still in order: only its own row shows a change.
    if (const long row = VisibleRowOf(item); row != 0) {
      RefreshCell(SInt32(row));
    }
    return;
  }
  // The selection is read before unlinking, because moving the item changes its row number.
  const long oldRow = VisibleRowOf(item);
  const bool selected = oldRow != 0 && GetSelect(SInt32(oldRow));
  UnlinkItem(item);
  PlaceItem(item, group);
  if (selected) {
    if (const long newRow = VisibleRowOf(item); newRow != 0) {
      SetSelect(SInt32(newRow), true);
    }
  }
  Refresh();
}

namespace {

// A depth-first search of the siblings and their descendants for the entry row with this index. It
// takes time linear in the tree and serves when the lookup gives no match.
CNameListItem* FindEntryItem(CTreeListItem* inFirst, SInt32 inIndex) {
  for (CTreeListItem* item = inFirst; item != nullptr; item = item->GetSibling()) {
    auto* nameItem = static_cast<CNameListItem*>(item);
    if (!nameItem->IsGroup() && nameItem->GetIndex() == inIndex) {
      return nameItem;
    }
    if (CNameListItem* found = FindEntryItem(item->GetChild(), inIndex)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

// Any visible row whose item is inItem, or has it as an ancestor, is unselected and its cell data
// set to a null item. The rows then refer to nothing that is about to be freed.
void CNameTableList::ForgetRowsOf(CTreeListItem* inItem) {
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    for (CTreeListItem* item = GetItem(row); item != nullptr; item = item->GetParent()) {
      if (item == inItem) {
        CTreeListItem* none = nullptr;
        SetSelect(row, false);
        SetCellData(row, &none, sizeof none, false);
        break;
      }
    }
  }
}

void CNameTableList::ItemRemoved(SInt32 inIndex) {
  CNameListItem* item = EntryItem(inIndex);
  // The lookup is trusted only when it holds an entry row carrying this very index; otherwise the
  // tree is searched.
  if (item == nullptr || item->IsGroup() || item->GetIndex() != inIndex) {
    item = FindEntryItem(mRootItem, inIndex);
  }
  if (item == nullptr) {
    return;
  }
  // The slot is cleared only if it points at the row being deleted.
  if (EntryItem(inIndex) == item) {
    mEntryRows[size_t(inIndex)] = nullptr;
  }
  UnlinkItem(item);
  CTreeListItem::Delete(item);
  if (!IsSorted()) {
    Sort();
  }
}

// The broadcast's index is not used. The new row is numbered one past the last group row and
// placed at the top level.
void CNameTableList::GroupAdded(SInt32 inIndex) {
  (void)inIndex;
  auto* row = new CNameListItem(CNameListItem::kGroup, SInt32(mGroupRows.size() + 1), CTreeListItem::kHasChildren);
  mGroupRows.push_back(row);
  PlaceItem(row, nullptr);
  Refresh();
}

// Out-of-range numbers are ignored. The removed group and every later one lose one, so with four
// groups, removing group 2 leaves the old groups 3 and 4 as 2 and 3. The removed row's visible
// rows and its children's lookup slots are cleared before it is deleted.
void CNameTableList::GroupRemoved(SInt32 inIndex) {
  if (inIndex < 1 || size_t(inIndex) > mGroupRows.size()) {
    return;
  }
  for (size_t i = size_t(inIndex - 1); i < mGroupRows.size(); ++i) {
    mGroupRows[i]->DecrementIndex();
  }
  CNameListItem* row = mGroupRows[size_t(inIndex - 1)];
  mGroupRows.erase(mGroupRows.begin() + (inIndex - 1));
  // The root moves to the next sibling when the deleted group heads the top level.
  if (row == mRootItem) {
    mRootItem = row->GetSibling();
  }
  ForgetRowsOf(row);
  ForgetEntryItems(row->GetChild());
  CTreeListItem::Delete(row);
  BuildVisibleList(1);
}

// A linear scan of the visible rows. It answers 0 when the group has no visible row, for example
// when it is missing.
long CNameTableList::GroupRow(SInt32 inGroupIndex) const {
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    CNameListItem* item = GetNameItem(row);
    if (item != nullptr && item->IsGroup() && item->GetIndex() == inGroupIndex) {
      return row;
    }
  }
  return 0;
}

// A linear scan like GroupRow. It answers 0 for an entry hidden inside a collapsed group or one
// with no row.
long CNameTableList::EntryRow(SInt32 inEntryIndex) const {
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    CNameListItem* item = GetNameItem(row);
    if (item != nullptr && !item->IsGroup() && item->GetIndex() == inEntryIndex) {
      return row;
    }
  }
  return 0;
}

// ---- sorting and selection ----

void CNameTableList::Sort() {
  sLog.debug("Sort()");
  // Without the comparator or a CTreeListArray storage, the base class sorts.
  auto* storage = dynamic_cast<CTreeListArray*>(GetListStorage());
  if (mComparator == nullptr || storage == nullptr) {
    CTreeTable::Sort();
    return;
  }
  if (!storage->IsSorted()) {
    // Every item of the tree, groups and their members, put in order once and relinked
    // in one pass. The entries' items are handed over by index: their entries are then
    // read in the order they are stored, not scattered as the previous order left them.
    const size_t count = size_t(std::max<SInt32>(mSubTable != nullptr ? mSubTable->GetCount() : 0, 0));
    std::vector<CNameListItem*> byIndex(count + 1, nullptr);
    std::vector<CNameListItem*> items;
    // Holds the heads of chains still to walk, so the tree is walked without recursion.
    std::vector<CTreeListItem*> pending{GetRootItem()};
    while (!pending.empty()) {
      CTreeListItem* item = pending.back();
      pending.pop_back();
      for (; item != nullptr; item = item->GetSibling()) {
        auto* nameItem = static_cast<CNameListItem*>(item);
        const SInt32 index = nameItem->GetIndex();
        // Each entry index takes one slot. Group rows, indexes out of range and a second row with
        // the same index go to items in walk order, ahead of the indexed entries added below.
        if (!nameItem->IsGroup() && index >= 1 && size_t(index) <= count && byIndex[size_t(index)] == nullptr) {
          byIndex[size_t(index)] = nameItem;
        } else {
          items.push_back(nameItem);
        }
        if (item->GetChild() != nullptr) pending.push_back(item->GetChild());
      }
    }
    items.reserve(items.size() + count);
    for (CNameListItem* item : byIndex) {
      if (item != nullptr) items.push_back(item);
    }
    storage->ApplyOrder(mComparator->SortedItems(items));
  }
  // Runs even when no reordering was needed, so the visible rows always match the tree.
  BuildVisibleList(1);
}

// The column ID doubles as the comparator's key: 1 name, 2 type, 3 value. The sort is invalidated
// first so Sort reorders even a tree marked sorted.
void CNameTableList::SetSortBy(UInt8 inColumnID, UInt16 inSortOrder) {
  if (mComparator == nullptr) {
    return;
  }
  mComparator->SetCompareBy(inColumnID);
  mComparator->SetSortOrder(inSortOrder);
  InvalidateSort();
  Sort();
  Refresh();
}

void CNameTableList::SelectionChanged() {
  CTreeTable::SelectionChanged();
  // Listeners hear of every selection change after the base class has handled it, with a null
  // parameter.
  BroadcastMessage(msg_SelectionChanged, nullptr);
}

// No renderer exists until both tables are set, and the caller gets null before then.
CTableView::ITableRenderer* CNameTableList::CreateTableRenderer() {
  if (mSubTable == nullptr || mNameTable == nullptr) {
    return nullptr;
  }
  return new TableRenderer(*this);
}

// Gives the same text the cells draw. Group rows have only a name column. Any missing item, table,
// entry or column gives an empty string.
std::string CNameTableList::GetTableCellString(long inRow, UInt8 inColumnID) const {
  CNameListItem* item = GetNameItem(inRow);
  if (item == nullptr || mSubTable == nullptr || mNameTable == nullptr) {
    return "";
  }
  if (item->IsGroup()) {
    if (inColumnID != 1) {
      return "";
    }
    char name[kNameFieldSize];
    mSubTable->GetNthGroupName(UInt32(item->GetIndex()), name);
    return name;
  }
  SNameTableEntry entry;
  if (!mSubTable->IndexToEntry(item->GetIndex(), entry)) {
    return "";
  }
  switch (inColumnID) {
    case 1:
      return std::string(entry.fName, strnlen(entry.fName, kNameFieldSize));
    case 2: {
      Str255 type;
      mNameTable->SpecToTypeString(entry.fSpec, type);
      return std::string(reinterpret_cast<const char*>(type + 1), type[0]);
    }
    case 3: {
      char value[CNameTable::kNameBufferSize];
      mNameTable->SpecToString(entry.fSpec, value);
      return value;
    }
    default:
      return "";
  }
}

// ---- commands ----

void CNameTableList::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                       UInt16& outMark, Str255 outName) {
  // Print and Remove All need at least one visible row. The add, import, export and save commands
  // need a name table. Edit and Remove need a selection.
  switch (inCommand) {
    case cmd_Print:
    case cmd_RemoveAll:
      outEnabled = GetCount() > 0;
      return;
    case cmd_AddName:
    case cmd_AddGroup:
    case cmd_ImportNames:
    case cmd_ExportNames:
    case cmd_SaveSelection:
      outEnabled = mNameTable != nullptr;
      return;
    case cmd_EditNames:
    case cmd_RemoveNames:
      outEnabled = GetSelectedCellCount() > 0;
      return;
    default:
      CTreeTable::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
}

Boolean CNameTableList::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_RemoveAll: {
      const std::string text = IndString(kCaptionStrings, kClearAllItem);
      Str255 message;
      // The caption is clipped to the 255 bytes a Pascal string can hold.
      message[0] = UInt8(std::min<size_t>(text.size(), 255));
      std::memcpy(message + 1, text.data(), message[0]);
      // ClearAll runs only with a name table and only when the first choice is picked.
      if (mNameTable != nullptr && UAlertUtils::ShowAlert(10001, 0, message, 128, -1) == UAlertUtils::kAlertFirstChoice) {
        mNameTable->ClearAll();
      }
      return true;
    }
    case cmd_AddName:
      if (mNameTable != nullptr) {
        AddNewEntry(*mNameTable);
      }
      return true;
    case cmd_AddGroup: {
      std::string name;
      // A group is added only when the dialog returns true.
      if (mSubTable != nullptr && UNameDialogs::AskGroupName(name, 0, false)) {
        mSubTable->AddGroup(name.c_str());
      }
      return true;
    }
    case cmd_EditNames:
      EditSelection();
      return true;
    case cmd_RemoveNames:
      DoRemoveSelectedItems();
      return true;
    case cmd_ImportNames:
      AskOpenNameTableFile();
      return true;
    case cmd_ExportNames:
      AskSaveNameTableFile();
      return true;
    case cmd_SaveSelection:
      // Shows a notice instead of saving.
      UAlertUtils::Error(IndString(kNoticeStrings, kNotAvailableItem));
      return true;
    default:
      return CTreeTable::ObeyCommand(inCommand, ioParam);
  }
}

Boolean CNameTableList::HandleKeyPress(const EventRecord& inKeyEvent) {
  // The delete key is always consumed here, so the base class never sees it even while deleting is
  // disabled.
  if (UKeyFilters::IsTEDeleteKey(UInt16(inKeyEvent.message & charCodeMask))) {
    if (mDeleteEnabled) {
      ObeyCommand(cmd_RemoveNames, nullptr);
    }
    return true;
  }
  return CTreeTable::HandleKeyPress(inKeyEvent);
}

void CNameTableList::ListenToMessage(MessageT inMessage, void* ioParam) {
  // The broadcast carries the entry or group index as an integer in the pointer.
  const auto index = SInt32(reinterpret_cast<intptr_t>(ioParam));
  switch (inMessage) {
    case msg_NameAdded:
      ItemAdded(index);
      break;
    case msg_NameRemoved:
      ItemRemoved(index);
      break;
    case msg_NameChanged:
      EntryChanged(index);
      break;
    case msg_NameGroupAdded:
      GroupAdded(index);
      break;
    case msg_NameGroupRemoved:
      GroupRemoved(index);
      break;
    case msg_NameIndexesChanged:
      // A change of indexes leaves every stored number stale, so the whole tree, groups included,
      // is rebuilt.
      RebuildTree(true);
      if (!IsSorted()) {
        Sort();
      }
      Refresh();
      break;
    default:
      break;
  }
}

// Starts from a blank entry with no group and stamps both dates after the edit dialog. If AddEntry
// fails and an entry with exactly this spec exists, the user is asked. A second AddEntry, with its
// fourth argument set, runs only on the first choice. A failure with no such entry ends silently.
void CNameTableList::AddNewEntry(CNameTable& inTable) {
  SNameTableEntry entry{};
  entry.fGroup = kNoGroup;
  if (!inTable.DoEditEntry(entry, 0)) {
    return;
  }
  entry.fModDate = entry.fUsedDate = UNameClock::Now();
  if (inTable.AddEntry(entry, false, true, false, true)) {
    return;
  }
  char existing[CNameTable::kNameBufferSize];
  if (!inTable.ExactSpecToName(entry.fSpec, existing)) {
    return;
  }
  const std::string text = IndString(kMessageStrings, kReplaceEntryItem);
  Str255 message;
  message[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(message + 1, text.data(), message[0]);
  if (UAlertUtils::ShowAlert(10001, 0, message, 128, -1) == UAlertUtils::kAlertFirstChoice) {
    // Stamped again so the dates match the second AddEntry rather than the first.
    entry.fModDate = entry.fUsedDate = UNameClock::Now();
    inTable.AddEntry(entry, false, true, true, true);
  }
}

// Works on a copy of the entry. It answers false when the index has no entry, which signals, or
// when the dialog is cancelled; otherwise it answers what StoreEditedEntry answers.
bool CNameTableList::EditEntry(CNameTable& inTable, CNameSubTable& inSubTable, SInt32 inIndex) {
  SNameTableEntry entry;
  if (!inSubTable.IndexToEntry(inIndex, entry)) {
    SignalText_("!(entry exists)");
    return false;
  }
  if (!inTable.DoEditEntry(entry, 0)) {
    return false;
  }
  entry.fModDate = entry.fUsedDate = UNameClock::Now();
  // A changed value replaces the entry rather than leaving the old one behind.
  return inTable.StoreEditedEntry(&inSubTable, inIndex, entry, true, true, true, true);
}

void CNameTableList::EditSelection() {
  if (mNameTable == nullptr || mSubTable == nullptr) {
    return;
  }
  // Collected first: every change re-sorts the rows.
  std::vector<std::pair<UInt8, SInt32>> chosen;
  SInt32 row = 0;
  while (GetNextSelectedCell(row)) {
    if (CNameListItem* item = GetNameItem(row)) {
      chosen.emplace_back(item->GetItemType(), item->GetIndex());
    }
  }
  for (const auto& [type, index] : chosen) {
    // Groups are renamed through the name dialog; entries go through the entry editor.
    if (type == CNameListItem::kGroup) {
      char name[kNameFieldSize];
      mSubTable->GetNthGroupName(UInt32(index), name);
      std::string text = name;
      if (UNameDialogs::AskGroupName(text, 0, false)) {
        mSubTable->RenameGroup(UInt32(index), text.c_str());
      }
    } else {
      EditEntry(*mNameTable, *mSubTable, index);
    }
  }
  // Renamed groups send no broadcast.
  InvalidateSort();
  Sort();
  Refresh();
}

// Does nothing without both tables or a selection.
void CNameTableList::DoRemoveSelectedItems() {
  if (mNameTable == nullptr || mSubTable == nullptr || GetSelectedCellCount() == 0) {
    return;
  }
  std::vector<SInt32> groups;
  std::vector<SInt32> entries;
  SInt32 row = 0;
  while (GetNextSelectedCell(row)) {
    CNameListItem* item = GetNameItem(row);
    if (item == nullptr) {
      continue;
    }
    if (item->IsGroup()) {
      // Insertion at upper_bound keeps the group numbers in ascending order.
      groups.insert(std::upper_bound(groups.begin(), groups.end(), item->GetIndex()), item->GetIndex());
    } else {
      entries.push_back(item->GetIndex());
    }
  }
  // The list ignores its own broadcasts while items go. It is re-sorted once at the end instead of
  // row by row.
  StopListening();
  // Highest group first, because removing a group renumbers every later one.
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
    mSubTable->RemoveGroup(UInt32(*it), true);
  }
  for (SInt32 index : entries) {
    mNameTable->RemoveEntry(index, mSubTable);
  }
  UnselectAllCells();
  StartListening();
  // CompressItems runs only after listening resumes, then Sort reorders the rows.
  mSubTable->CompressItems(true);
  Sort();
}

// ---- dragging ----

long CNameTableList::DropTargetGroupRow(long inRow) const {
  // A group row is its own target, and an entry row targets its group's visible row. A top-level
  // entry or an empty spot gives 0, the top level.
  CNameListItem* item = inRow != 0 ? GetNameItem(inRow) : nullptr;
  if (item == nullptr) {
    return 0;
  }
  if (item->IsGroup()) {
    return inRow;
  }
  auto* parent = static_cast<CNameListItem*>(item->GetParent());
  if (parent == nullptr) {
    return 0;
  }
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    if (GetItem(row) == parent) {
      return row;
    }
  }
  return 0;
}

// Row 0 moves the items to the top level. Any other row must be a group, or the method answers
// false. The group number is narrowed to the UInt8 that fGroup holds.
bool CNameTableList::MoveItemsToGroupRow(const std::vector<CNameListItem*>& inItems, long inTargetRow) {
  CNameListItem* target = inTargetRow != 0 ? GetNameItem(inTargetRow) : nullptr;
  if (inTargetRow != 0 && (target == nullptr || !target->IsGroup())) {
    return false;
  }
  const UInt8 group = target != nullptr ? UInt8(target->GetIndex()) : kNoGroup;
  bool moved = false;
  for (CNameListItem* item : inItems) {
    SNameTableEntry* entry = nullptr;
    // Moving stops at the first item that is not a readable entry, with the earlier items already
    // moved.
    if (item == nullptr || item->IsGroup() || !mSubTable->IndexToEntryPtr(item->GetIndex(), entry)) {
      SignalText_("!(dragged item is an entry)");
      break;
    }
    // Written into the stored entry through its pointer, so the sub-table itself records the new
    // group.
    entry->fGroup = group;
    // A new row in the new place replaces the old one.
    auto* row = new CNameListItem(CNameListItem::kEntry, item->GetIndex(), item->GetFlags());
    // The old item is unhooked from the root or from its parent's first child before it is freed.
    if (item == mRootItem) {
      mRootItem = item->GetSibling();
    }
    CTreeListItem* parent = item->GetParent();
    if (parent != nullptr && parent->GetChild() == item) {
      parent->SetChild(item->GetSibling());
    }
    // Visible rows and the lookup are pointed away from the old item before it is deleted.
    ForgetRowsOf(item);
    if (EntryItem(row->GetIndex()) == item) {
      mEntryRows[size_t(row->GetIndex())] = row;
    }
    CTreeListItem::Delete(item);
    if (target != nullptr) {
      target->AddChild(row);
    } else {
      AppendTopLevel(row);
    }
    moved = true;
  }
  // When anything moved, the whole tree is re-sorted and redrawn.
  if (moved) {
    InvalidateSort();
    BuildVisibleList(1);
    Sort();
    Refresh();
  }
  return true;
}

bool CNameTableList::ClickCell(SInt32 inRow, const SMouseDownEvent& inMouseDown) {
  if (CTreeTable::ClickCell(inRow, inMouseDown)) {
    return true;  // the disclosure triangle
  }
  // Once the mouse moves, the drag takes an unselected clicked row as the only selection; a
  // selected row drags the whole selection.
  if (WaitMouseMoved(inMouseDown.macEvent.where)) {
    if (!CellIsSelected(inRow)) {
      UnselectAllCells();
      SelectCell(inRow);
    }
    DragSelectedItems(inMouseDown);
    return true;
  }
  // A click without movement gets the default handling.
  return DefaultClickCell(inRow, inMouseDown);
}

// Answers an empty region when the item has no visible row. The caller must dispose of the region.
RgnHandle CNameTableList::GetTreeItemRegion(CNameListItem& inItem) {
  RgnHandle region = NewRgn();
  long row = 0;
  for (SInt32 r = 1; r <= GetCount(); ++r) {
    if (GetItem(r) == &inItem) {
      row = r;
      break;
    }
  }
  Rect rect;
  if (row == 0 || !GetLocalCellRect(SInt32(row), rect)) {
    return region;
  }
  const std::vector<CTableHeader::ColumnInfo> columns = GetTableHeader() != nullptr
                                                            ? GetTableHeader()->CreateColumnInfoVector()
                                                            : std::vector<CTableHeader::ColumnInfo>{};
  if (columns.empty()) {
    DisposeRgn(region);
    // The region is disposed before throwing, since no caller receives it.
    throw std::runtime_error("no columns!");
  }
  // The outline starts 12 pixels past the indent and ends 24 pixels short of the first column's
  // remaining width, never past the cell. For example, with indent 12, first column width 250 and
  // cell left 0, it runs from 24 to at most 238.
  rect.left = SInt16(rect.left + 12 + CalcIndent(inItem));
  rect.right = SInt16(std::min<int>(rect.left + columns[0].mWidth - CalcIndent(inItem) - 24, rect.right));
  Point topLeft{rect.top, rect.left};
  Point bottomRight{rect.bottom, rect.right};
  // Converted from local to port to global, because drag outlines are in global coordinates.
  LocalToPortPoint(topLeft);
  LocalToPortPoint(bottomRight);
  PortToGlobalPoint(topLeft);
  PortToGlobalPoint(bottomRight);
  const Rect global{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
  RectRgn(region, &global);
  return region;
}

void CNameTableList::DragSelectedItems(const SMouseDownEvent& inMouseDown) {
  auto items = std::make_unique<std::vector<CNameListItem*>>();
  RgnHandle outline = NewRgn();
  SInt32 row = 0;
  while (GetNextSelectedCell(row)) {
    CNameListItem* item = GetNameItem(row);
    if (item == nullptr) {
      continue;
    }
    items->push_back(item);
    RgnHandle one = GetTreeItemRegion(*item);
    UnionRgn(outline, one, outline);
    DisposeRgn(one);
  }
  // The flavor holds the address of the vector pointer, so only the pointer is copied.
  // flavorSenderOnly keeps the data within this program, where the drop handlers read it back.
  std::vector<CNameListItem*>* data = items.get();
  try {
    LDragTask task(inMouseDown.macEvent, outline, 1, kDragFlavor, &data, sizeof data, flavorSenderOnly);
    task.DoDrag();
  } catch (...) {
    // The outline is disposed on both the throwing and the normal path.
    DisposeRgn(outline);
    throw;
  }
  DisposeRgn(outline);
}

// Answers 0 when no row lies under the mouse.
long CNameTableList::GetCellHitByDrag(DragReference inDragRef) {
  Point mouse{};
  Point pinned{};
  GetDragMouse(inDragRef, &mouse, &pinned);
  // The mouse goes from global to port to local coordinates, then into the image to find the row
  // under it.
  GlobalToPortPoint(mouse);
  PortToLocalPoint(mouse);
  SPoint32 image{};
  LocalToImagePoint(mouse, image);
  const SInt32 row = GetCellHitBy(image);
  CNameListItem* item = row != 0 ? GetNameItem(row) : nullptr;
  if (item == nullptr) {
    return 0;
  }
  // The horizontal position chooses the level: climb to the parent at that depth.
  const SInt16 level = SInt16((mouse.h - 18) / kIndentStep + 1);
  CTreeListItem* at = item;
  while (at->GetParent() != nullptr && at->GetDepth() > std::max<SInt16>(level, 1)) {
    at = at->GetParent();
  }
  // Answers the visible row of the chosen item, or 0 when it has none.
  for (SInt32 r = 1; r <= GetCount(); ++r) {
    if (GetItem(r) == at) {
      return r;
    }
  }
  return 0;
}
