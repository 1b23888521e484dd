/*
 * Shows a tree of CTreeListItem objects as table rows, each row holding an item pointer; the tree
 * hangs from mRootItem, which the view deletes. A rebuild reads the selected rows' items
 * (ChosenItems), walks the tree once to gather visible items and mark kSelected (MarkAndCollect,
 * or MarkAndCollectInOrder from a depth-first array), then resizes and refills the rows and
 * reselects them (SetVisibleRows). Commands, arrow keys and triangle clicks change kExpanded flags
 * and then rebuild. In a sorted tree, single items are inserted or unlinked with row inserts and
 * removals located by binary search over the rows. When the rows do not match the tree, this falls
 * back to a scan or a full rebuild.
 */
#include "ui/CTreeListView.h"

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include "foundation/LargeBufferAllocator.h"
#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/UDebugging.h"
#include "ui/CTreeListArray.h"
#include "ui/UDisclosureTriangle.h"

namespace {
log4cpp::Category* gTreeListViewLog = &log4cpp::Category::getInstance("CTreeListView");

constexpr UInt8 kLeftArrowKey = 0x1C;
constexpr UInt8 kRightArrowKey = 0x1D;
}  // namespace

CTreeListView::CTreeListView(LStream* inStream) : CTableView(inStream) { InitTreeListView(); }

CTreeListView::~CTreeListView() {
  // Deletes the whole top-level chain and everything below it.
  CTreeListItem::DeleteGeneration(mRootItem);
  mRootItem = nullptr;
}

void CTreeListView::InitTreeListView() {
  mIndentStep = 6;
  mRootItem = nullptr;
  // The nothrow form lets a failed allocation be reported through ThrowNull.
  auto* storage = new (std::nothrow) CTreeListArray(this);
  if (storage == nullptr) ULog4Cpp::ThrowNull("theStorage", __func__, "CTreeListView", __LINE__);
  SetListStorage(storage, true);
}

// Null when GetCellData finds no data for the row.
CTreeListItem* CTreeListView::GetItem(long inRow) const {
  CTreeListItem* item = nullptr;
  if (!GetCellData(SInt32(inRow), &item)) return nullptr;
  return item;
}

// ---------------------------------------------------------------------------
// Commands

void CTreeListView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                      UInt16& outMark, Str255 outName) {
  if (inCommand == cmd_CollapseAll || inCommand == cmd_ExpandAll) {
    outEnabled = GetCount() >= 1;
    return;
  }
  CTableView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

Boolean CTreeListView::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (inCommand == cmd_CollapseAll || inCommand == cmd_ExpandAll) {
    const bool expand = inCommand == cmd_ExpandAll;
    // Only items that already have rows are visited; their descendants are reached through
    // ExpandSubItems or CollapseSubItems. The row item's own flag is changed whether or not it has
    // kHasChildren, while the descendants are changed only when they have it.
    for (SInt32 row = 1; row <= GetCount(); ++row) {
      CTreeListItem* item = GetItem(row);
      if (item == nullptr) continue;
      if (expand) {
        item->SetFlag(CTreeListItem::kExpanded);
        ExpandSubItems(item->GetChild());
      } else {
        item->ClearFlag(CTreeListItem::kExpanded);
        CollapseSubItems(item->GetChild());
      }
    }
    // One rebuild after all the flags are set.
    BuildVisibleList(1);
    return true;
  }
  return CTableView::ObeyCommand(inCommand, ioParam);
}

// ---------------------------------------------------------------------------
// Sorting

void CTreeListView::Sort() {
  CListView::Sort();
  BuildVisibleList(1);
}

void CTreeListView::SortShallow(long inRow) {
  auto* storage = dynamic_cast<CTreeListArray*>(GetListStorage());
  if (storage == nullptr) {
    SignalText_("CTreeListView::SortShallow - no cell storage!");
  } else {
    // The row is clamped to the current row count.
    storage->SortShallow(std::min<long>(inRow, GetCount()));
    BuildVisibleList(1);
  }
  Refresh();
}

void CTreeListView::SortDeep(long inRow) {
  auto* storage = dynamic_cast<CTreeListArray*>(GetListStorage());
  if (storage == nullptr) {
    SignalText_("CTreeListView::SortDeep - no cell storage!");
  } else {
    storage->SortDeep(std::min<long>(inRow, GetCount()));
    BuildVisibleList(1);
  }
  Refresh();
}

// ---------------------------------------------------------------------------
// The visible rows

void CTreeListView::ClearSelectedItemBit(CTreeListItem* inFirst) {
  for (CTreeListItem* item = inFirst; item != nullptr; item = item->GetSibling()) {
    item->ClearFlag(CTreeListItem::kSelected);
    ClearSelectedItemBit(item->GetChild());
  }
}

void CTreeListView::CopySelectionStateToList() {
  SInt32 row = 0;
  // Each selected row's item gets kSelected and the row loses its selection.
  for (bool more = GetFirstSelectedCell(row); more; more = GetNextSelectedCell(row)) {
    CTreeListItem* item = GetItem(row);
    if (item != nullptr) item->SetFlag(CTreeListItem::kSelected);
    SetSelect(row, false);
  }
}

// Descendants count only through expanded items. Example: A expanded with children B and C, B
// collapsed with three children: CountVisibleItems(A) is 3.
long CTreeListView::CountVisibleItems(CTreeListItem* inFirst) {
  long count = 0;
  for (CTreeListItem* item = inFirst; item != nullptr; item = item->GetSibling()) {
    ++count;
    if (item->TestFlag(CTreeListItem::kExpanded)) count += CountVisibleItems(item->GetChild());
  }
  return count;
}

// Writes rows from *ioRow onward, advancing it, and reselects the rows whose items carry
// kSelected. SetVisibleRows uses it when the storage cannot take the rows all at once.
void CTreeListView::SetItemsInList(CTreeListItem* inFirst, long* ioRow) {
  for (CTreeListItem* item = inFirst; item != nullptr; item = item->GetSibling()) {
    SetCellData(SInt32(*ioRow), &item, sizeof item, false);
    if (item->TestFlag(CTreeListItem::kSelected)) SetSelect(SInt32(*ioRow), true);
    ++*ioRow;
    if (item->TestFlag(CTreeListItem::kExpanded)) SetItemsInList(item->GetChild(), ioRow);
  }
}

namespace {

// One walk over the chain from inFirst and everything below it: the selected bit is set
// on the chosen items (sorted) and cleared on all others, and the visible items are
// gathered in row order with the rows (1-based) of the chosen ones.
void MarkAndCollect(CTreeListItem* inFirst, bool inVisible, const std::vector<CTreeListItem*>& inChosen,
                    LargeVector<CTreeListItem*>& ioRows, std::vector<SInt32>& ioSelectedRows) {
  for (CTreeListItem* item = inFirst; item != nullptr; item = item->GetSibling()) {
    // binary_search needs inChosen sorted with std::less<>, which ChosenItems ensures.
    const bool chosen = !inChosen.empty() && std::binary_search(inChosen.begin(), inChosen.end(), item, std::less<>());
    if (chosen) {
      item->SetFlag(CTreeListItem::kSelected);
    } else {
      item->ClearFlag(CTreeListItem::kSelected);
    }
    // Hidden items are still visited so that an old kSelected bit below a collapsed item is
    // cleared. Their row is ioRows.size() after the push, which counts from 1.
    if (inVisible) {
      ioRows.push_back(item);
      if (chosen) ioSelectedRows.push_back(SInt32(ioRows.size()));
    }
    if (item->GetChild() != nullptr) {
      // Visibility passes down only through expanded items.
      MarkAndCollect(item->GetChild(), inVisible && item->TestFlag(CTreeListItem::kExpanded), inChosen, ioRows,
                     ioSelectedRows);
    }
  }
}

// The same from every item in depth-first order, without a walk along the links.
void MarkAndCollectInOrder(std::span<CTreeListItem* const> inDepthFirst, const std::vector<CTreeListItem*>& inChosen,
                           LargeVector<CTreeListItem*>& ioRows, std::vector<SInt32>& ioSelectedRows) {
  // Items deeper than `hidden` lie under a collapsed or hidden item.
  constexpr int kNone = 0x7FFFFFFF;
  // Holds the depth of the collapsed item whose descendants are being skipped. Example: depths A1
  // (collapsed, with children), B2, C2, D1: B and C are skipped, and D (1 <= 1) ends the range.
  int hidden = kNone;
  for (CTreeListItem* item : inDepthFirst) {
    const int depth = item->GetDepth();
    if (depth <= hidden) hidden = kNone;
    const bool chosen = !inChosen.empty() && std::binary_search(inChosen.begin(), inChosen.end(), item, std::less<>());
    if (chosen) {
      item->SetFlag(CTreeListItem::kSelected);
    } else {
      item->ClearFlag(CTreeListItem::kSelected);
    }
    // Flags are still set on hidden items; only their rows are skipped.
    if (hidden != kNone) continue;
    ioRows.push_back(item);
    if (chosen) ioSelectedRows.push_back(SInt32(ioRows.size()));
    // Inside a hidden range the loop continues before this line, so a nested collapsed item never
    // narrows the range.
    if (item->GetChild() != nullptr && !item->TestFlag(CTreeListItem::kExpanded)) hidden = depth;
  }
}

}  // namespace

void CTreeListView::BuildVisibleList(short inRow) { BuildRows(inRow, nullptr); }

void CTreeListView::BuildVisibleListFromOrder(std::span<CTreeListItem* const> inDepthFirst, short inRow) {
  BuildRows(inRow, &inDepthFirst);
}

void CTreeListView::BuildRows(short inRow, const std::span<CTreeListItem* const>* inDepthFirst) {
  if (mRootItem == nullptr) {
    // With no tree, every row is removed.
    RemoveRows(GetCount(), 1, true);
    return;
  }
  // The items of the selected rows carry the selection through the rebuild. The tree is
  // gone through once, and the rows are written in one go rather than row by row.
  const std::vector<CTreeListItem*> chosen = ChosenItems();
  LargeVector<CTreeListItem*> rows;
  std::vector<SInt32> selected;
  if (inDepthFirst != nullptr) {
    rows.reserve(inDepthFirst->size());
    MarkAndCollectInOrder(*inDepthFirst, chosen, rows, selected);
  } else {
    rows.reserve(size_t(std::max<SInt32>(GetCount(), 0)));
    MarkAndCollect(mRootItem, true, chosen, rows, selected);
  }
  SetVisibleRows(rows, selected, inRow);
}

std::vector<CTreeListItem*> CTreeListView::ChosenItems() {
  std::vector<CTreeListItem*> chosen;
  SInt32 selectedRow = 0;
  for (bool more = GetFirstSelectedCell(selectedRow); more; more = GetNextSelectedCell(selectedRow)) {
    // Rows without an item are skipped.
    if (CTreeListItem* item = GetItem(selectedRow)) chosen.push_back(item);
  }
  // Sorted so that MarkAndCollect can binary-search it.
  std::sort(chosen.begin(), chosen.end(), std::less<>());
  CopySelectionStateToList();
  return chosen;
}

void CTreeListView::SetVisibleRows(std::span<CTreeListItem* const> inRows, const std::vector<SInt32>& inSelected,
                                   short inRow) {
  const long visible = long(inRows.size());
  // The row count is first matched at inRow, then every row is overwritten. Example: 10 rows and 7
  // visible remove 3 rows at inRow.
  if (GetCount() > visible) {
    RemoveRows(SInt32(GetCount() - visible), inRow, true);
  } else if (GetCount() < visible) {
    CTreeListItem* none = nullptr;
    // The new rows hold null pointers until they are filled below.
    InsertRows(SInt32(visible - GetCount()), inRow, &none, sizeof none, true);
  }
  // The whole array is written at once and the selection restored by row number.
  if (auto* storage = dynamic_cast<CTreeListArray*>(GetListStorage()); storage != nullptr && !inRows.empty()) {
    storage->AssignRows(inRows);
    for (SInt32 row : inSelected) SetSelect(row, true);
  } else if (visible != 0) {
    // Otherwise each row is written by a walk from the root, which reselects rows from the
    // kSelected bits set by the collect step.
    long row = 1;
    SetItemsInList(mRootItem, &row);
  }
  Refresh();
}

void CTreeListView::ExpandSubItems(CTreeListItem* inFirst) {
  for (CTreeListItem* item = inFirst; item != nullptr; item = item->GetSibling()) {
    // Only items with kHasChildren change, but the walk always descends.
    if (item->TestFlag(CTreeListItem::kHasChildren)) item->SetFlag(CTreeListItem::kExpanded);
    ExpandSubItems(item->GetChild());
  }
}

void CTreeListView::CollapseSubItems(CTreeListItem* inFirst) {
  for (CTreeListItem* item = inFirst; item != nullptr; item = item->GetSibling()) {
    if (item->TestFlag(CTreeListItem::kHasChildren)) item->ClearFlag(CTreeListItem::kExpanded);
    CollapseSubItems(item->GetChild());
  }
}

void CTreeListView::ExpandOrCollapse(long inRow) {
  CTreeListItem* item = GetItem(inRow);
  // Items without kHasChildren never toggle.
  if (item == nullptr || !item->TestFlag(CTreeListItem::kHasChildren)) return;
  item->InvertFlag(CTreeListItem::kExpanded);
  // Redraws the row so its triangle shows the new state.
  RefreshCell(SInt32(inRow));
  // Rows change only when there are children. The row is clamped because BuildVisibleList takes a
  // short: row 40000 becomes 32767.
  if (item->GetChild() != nullptr) BuildVisibleList(short(std::min<long>(inRow, 0x7FFF)));
}

// ---------------------------------------------------------------------------
// Single items in a sorted tree

namespace {

// The member of inParent's chain (null: the top chain) that the item is or lies under;
// null when the item is outside inParent's subtree.
CTreeListItem* MemberOf(CTreeListItem* inItem, const CTreeListItem* inParent) {
  // Climbs until the item's parent is inParent. Example: C under B under top-level A, with
  // inParent null, gives A; a null item gives null.
  for (; inItem != nullptr; inItem = inItem->GetParent()) {
    if (inItem->GetParent() == inParent) return inItem;
  }
  return nullptr;
}

}  // namespace

bool CTreeListView::IsItemShown(const CTreeListItem* inItem) const {
  if (inItem == nullptr) return false;
  // A top-level item has no parent and always shows.
  for (const CTreeListItem* parent = inItem->GetParent(); parent != nullptr; parent = parent->GetParent()) {
    if (!parent->TestFlag(CTreeListItem::kExpanded)) return false;
  }
  return true;
}

long CTreeListView::VisibleRowOf(const CTreeListItem* inItem) const {
  if (!IsItemShown(inItem)) return 0;
  auto* storage = dynamic_cast<CTreeListArray*>(GetListStorage());
  if (storage != nullptr && storage->IsSorted() && storage->HasComparator()) {
    // The rows of a chain's subtree follow its parent's row in the chain's order, each
    // row standing for the member it is or lies under; rows past the subtree stand for
    // nothing, which sorts after every member.
    const CTreeListItem* parent = inItem->GetParent();
    // The chain's rows start right after the parent's row, found by recursing up the ancestors.
    const long first = parent == nullptr ? 1 : VisibleRowOf(parent) + 1;
    // A parent with no row gives first == 1; the search is skipped and the rows are scanned.
    if (first > 1 || parent == nullptr) {
      auto* item = const_cast<CTreeListItem*>(inItem);
      long lo = first;
      long hi = long(GetCount()) + 1;
      while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        CTreeListItem* member = MemberOf(GetItem(mid), parent);
        // Finds the first row whose member is the item or sorts after it. Example: parent at row
        // 4, members X (rows 5–7, expanded), Y (8), Z (9): rows 5–7 move lo past them, and row 8
        // ends the search for Y.
        if (member == nullptr || member == item || storage->Greater(member, item)) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      // The result is used only after checking it really holds the item.
      if (lo <= GetCount() && GetItem(lo) == inItem) return lo;
    }
  }
  // Not sorted, or the rows are not in the order the comparator gives.
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    if (GetItem(row) == inItem) return row;
  }
  return 0;
}

bool CTreeListView::InsertItemSorted(CTreeListItem* inItem, CTreeListItem* inParent) {
  auto* storage = dynamic_cast<CTreeListArray*>(GetListStorage());
  if (inItem == nullptr || storage == nullptr || !storage->IsSorted() || !storage->HasComparator()) return false;
  // The chain shows when it is the top level, or when its parent is expanded and itself shows.
  const bool shows = inParent == nullptr || (inParent->TestFlag(CTreeListItem::kExpanded) && IsItemShown(inParent));
  const long parentRow = shows && inParent != nullptr ? VisibleRowOf(inParent) : 0;
  CTreeListItem* next = nullptr;  // the member the item goes before, null: at the end
  CTreeListItem* last = nullptr;  // the chain's last member, when the item goes at the end
  long row = 0;                   // the item's row when its chain shows
  // Rows are searched only when the chain shows and its parent's row is known.
  if (shows && (inParent == nullptr || parentRow != 0)) {
    // The first row whose member sorts after the item, by binary search.
    long lo = parentRow + 1;
    long hi = long(GetCount()) + 1;
    while (lo < hi) {
      const long mid = lo + (hi - lo) / 2;
      CTreeListItem* member = MemberOf(GetItem(mid), inParent);
      if (member == nullptr || storage->Greater(member, inItem)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    row = lo;
    next = row <= GetCount() ? MemberOf(GetItem(row), inParent) : nullptr;
    // With nothing after it, the item follows the member owning the row just before.
    if (next == nullptr && row > parentRow + 1) last = MemberOf(GetItem(row - 1), inParent);
    CTreeListItem* head = inParent != nullptr ? inParent->GetChild() : mRootItem;
    // If the found last member still has a next item, or no member was found while the chain is
    // not empty, the rows and the chain disagree.
    if (next == nullptr && (last != nullptr ? last->GetSibling() != nullptr : head != nullptr)) {
      row = 0;  // the rows do not show the chain as it is: placed by walking it
    }
  }
  if (row == 0) {
    last = nullptr;
    CTreeListItem* member = inParent != nullptr ? inParent->GetChild() : mRootItem;
    for (; member != nullptr && !storage->Greater(member, inItem); member = member->GetSibling()) last = member;
    next = member;
  }
  // Taking last from next keeps the two links consistent on both paths.
  if (next != nullptr) last = next->GetPrevSibling();
  // Linked between last and next.
  inItem->SetParent(inParent);
  // Depth comes from a neighbour, else one below the parent, or 1 at the top level.
  if (CTreeListItem* sibling = next != nullptr ? next : last) {
    inItem->SetDepth(sibling->GetDepth());
  } else {
    inItem->SetDepth(inParent != nullptr ? SInt16(inParent->GetDepth() + 1) : SInt16(1));
  }
  inItem->SetPrevSibling(last);
  // Set before last->SetSibling, so that call sees whether the item ends the chain and passes the
  // last-item hint on.
  inItem->SetSibling(next);
  if (next != nullptr) next->SetPrevSibling(inItem);
  if (last != nullptr) {
    last->SetSibling(inItem);
  } else if (inParent != nullptr) {
    inParent->SetChild(inItem);
  } else {
    mRootItem = inItem;
  }
  if (row != 0) {
    LargeVector<CTreeListItem*> rows{inItem};
    if (inItem->TestFlag(CTreeListItem::kExpanded)) {
      std::vector<CTreeListItem*> none;
      std::vector<SInt32> unused;
      // With nothing chosen, the walk also clears kSelected on every item below.
      MarkAndCollect(inItem->GetChild(), true, none, rows, unused);
    }
    // A single selection is a row number that the inserted rows move on.
    const SInt32 single = mMultipleSelection ? 0 : mSelectedRow;
    CTreeListItem* empty = nullptr;
    // Null rows are inserted first and then filled.
    InsertRows(SInt32(rows.size()), SInt32(row), &empty, sizeof empty, true);
    for (size_t i = 0; i < rows.size(); ++i) SetCellData(SInt32(row + long(i)), &rows[i], sizeof rows[i], false);
    // Example: selected row 5, insertion at row 3 of 2 rows: the selection becomes row 7.
    if (single >= row) mSelectedRow = SInt32(single + SInt32(rows.size()));
  } else if (shows) {
    // When the chain does not show, no rows change.
    BuildVisibleList(1);  // the parent's row was not found: the rows are rebuilt
  }
  // The item was placed in order, so the tree is marked sorted again.
  storage->MarkSorted();
  return true;
}

void CTreeListView::UnlinkItem(CTreeListItem* inItem) {
  if (inItem == nullptr) return;
  auto* storage = dynamic_cast<CTreeListArray*>(GetListStorage());
  // Read before the rows and links change; the sorted mark is set again at the end only if it was
  // set here.
  const bool sorted = storage != nullptr && storage->IsSorted();
  if (const long row = VisibleRowOf(inItem); row != 0) {
    // The item's row plus its visible descendants' rows.
    const long count = 1 + (inItem->TestFlag(CTreeListItem::kExpanded) ? CountVisibleItems(inItem->GetChild()) : 0);
    const SInt32 single = mMultipleSelection ? 0 : mSelectedRow;
    RemoveRows(SInt32(count), SInt32(row), true);
    // Later rows move up by count, and a selection inside the removed block becomes 0. Example: 3
    // rows removed at row 4: row 8 becomes 5, and row 5 becomes 0.
    if (single >= row) mSelectedRow = single >= row + count ? SInt32(single - count) : 0;
  }
  CTreeListItem* previous = inItem->GetPrevSibling();
  CTreeListItem* next = inItem->GetSibling();
  // The next item takes the item's place after its predecessor, as its parent's first child, or as
  // the root.
  if (previous != nullptr) {
    previous->SetSibling(next);
  } else if (inItem->GetParent() != nullptr) {
    inItem->GetParent()->SetChild(next);
  } else if (mRootItem == inItem) {
    mRootItem = next;
  }
  if (next != nullptr) next->SetPrevSibling(previous);
  // The item's own links are cleared last; its children stay attached to it.
  inItem->SetPrevSibling(nullptr);
  inItem->SetSibling(nullptr);
  inItem->SetParent(nullptr);
  if (sorted) storage->MarkSorted();
}

// ---------------------------------------------------------------------------
// Triangles

SInt16 CTreeListView::CalcIndent(const CTreeListItem& inItem) const {
  // Example: depth 1 gives 30; depth 3 with step 6 gives 42.
  return SInt16((inItem.GetDepth() - 1) * mIndentStep + 30);
}

Rect CTreeListView::CalcTriangleRect(const Rect& inRect, SInt16 inIndent) const {
  const SInt16 v = SInt16((inRect.top + inRect.bottom) / 2);
  const SInt16 h = SInt16(inRect.left + inIndent);
  // Rect fields are top, left, bottom, right. Example: row 0–16, left 12, indent 30: v 8, h 42
  // gives {2, 22, 14, 38}.
  return Rect{SInt16(v - 6), SInt16(h - 20), SInt16(v + 6), SInt16(h - 4)};
}

void CTreeListView::DrawTriangle(const Rect& inRect, CTreeListItem& inItem) const {
  if (!inItem.TestFlag(CTreeListItem::kHasChildren)) return;
  UDisclosureTriangle::Draw(CalcTriangleRect(inRect, CalcIndent(inItem)),
                            inItem.TestFlag(CTreeListItem::kExpanded), false, false, false);
}

void CTreeListView::DrawTriangle(long inRow, const Rect& inRect) {
  if (CTreeListItem* item = GetItem(inRow)) DrawTriangle(inRect, *item);
}

// ---------------------------------------------------------------------------
// Clicks and keys

bool CTreeListView::ClickCell(SInt32 inRow, const SMouseDownEvent& inMouseDown) {
  gTreeListViewLog->debug("CTreeListView::ClickCell");
  // Read before tracking, which is given the row's selection state.
  const bool selected = GetSelect(inRow);
  FocusDraw();
  Rect rect;
  if (!GetLocalCellRect(inRow, rect)) return false;
  // Shifts the left edge by 12, as the DrawTriangle(long, Rect) callers do, so the hit area
  // matches the drawn triangle.
  rect.left = SInt16(rect.left + 12);
  CTreeListItem* item = GetItem(inRow);
  // A row without an item uses indent 0.
  const Rect triangle = CalcTriangleRect(rect, item != nullptr ? CalcIndent(*item) : SInt16(0));
  const Point where = inMouseDown.whereLocal;
  gTreeListViewLog->debug("in triangle=%d left=%d right=%d h=%d", int(PtInRect(where, &triangle)), int(triangle.left),
              int(triangle.right), int(where.h));
  // False when the click misses the triangle.
  if (!PtInRect(where, &triangle)) return false;
  // A click on the triangle area of a row without children is consumed with no change.
  if (item == nullptr || !item->TestFlag(CTreeListItem::kHasChildren)) return true;
  unsigned short releaseModifiers = 0;
  // Nothing changes when tracking returns false.
  if (!UDisclosureTriangle::TrackClick(triangle, where, item->TestFlag(CTreeListItem::kExpanded), releaseModifiers,
                                       selected)) {
    return true;
  }
  // With option held at press or release, the descendants are first put in the same state the item
  // is about to take; ExpandOrCollapse then toggles the item itself.
  if (((inMouseDown.macEvent.modifiers | releaseModifiers) & optionKey) != 0) {
    if (item->TestFlag(CTreeListItem::kExpanded)) {
      CollapseSubItems(item->GetChild());
    } else {
      ExpandSubItems(item->GetChild());
    }
  }
  ExpandOrCollapse(inRow);
  return true;
}

bool CTreeListView::DoNavigationKey(const EventRecord& inKeyEvent) {
  // The character code is read from the event message through charCodeMask.
  const UInt8 character = UInt8(inKeyEvent.message & charCodeMask);
  if (character == kLeftArrowKey || character == kRightArrowKey) {
    const bool expand = character == kRightArrowKey;
    const bool option = (inKeyEvent.modifiers & optionKey) != 0;
    bool handled = false;
    // Rows below an expanded or collapsed row move, and their selection with them, so
    // the next selected row is still found after the current one.
    SInt32 row = 0;
    for (bool more = GetFirstSelectedCell(row); more; more = GetNextSelectedCell(row)) {
      CTreeListItem* item = GetItem(row);
      if (item == nullptr || !item->TestFlag(CTreeListItem::kHasChildren)) continue;
      handled = true;
      // A row already in the wanted state still counts as handled but does not change.
      if (item->TestFlag(CTreeListItem::kExpanded) == expand) continue;
      if (option) expand ? ExpandSubItems(item->GetChild()) : CollapseSubItems(item->GetChild());
      ExpandOrCollapse(row);
    }
    // Only when no selected row has children does the base class get the key.
    if (handled) return true;
  }
  return CTableView::DoNavigationKey(inKeyEvent);
}
