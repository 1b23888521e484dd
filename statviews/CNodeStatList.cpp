/*
 * Shows per-node traffic as a tree table. Hardware-only records are top-level rows, and records
 * with a logical entity hang under the row of their physical record. AddUpdateAndSort drives each
 * refresh: it notes the selection when the record count changed, adds missing rows, copies current
 * figures into every row, and invalidates the sort only when rows, figures or name ranks changed.
 * It then sorts, reselects pending rows and redraws. Every row sits both in the tree and in
 * mItemsByIndex by record index. Update, FindItem and Sort all read mItemsByIndex.
 */
#include "statviews/CNodeStatList.h"

#include <algorithm>
#include <vector>

#include "filters/CAddressFilterNode.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "names/CNameTable.h"
#include "platform/ppgui/LPopupButton.h"
#include "platform/ppgui/LWindow.h"
#include "stats/CEntityTable.h"
#include "stats/CNodeStats.h"
#include "stats/CStatContext.h"
#include "statviews/CStatListCommands.h"
#include "ui/CTreeListArray.h"
#include "ui/TItemPool.h"
#include "ui/UKitchenSink.h"

using namespace StatListCommands;

namespace {
log4cpp::Category& NodeStatListLog() { return log4cpp::Category::getInstance("CNodeStatList"); }

// Built once by an immediately invoked lambda. It turns on the filter, select-related and naming
// commands; the numbers are passed as they stand.
const SStatListCommandSet kNodeListCommands = [] {
  SStatListCommandSet offered;
  offered.makeFilter = offered.selectRelated = offered.addName = offered.resolveNames = true;
  offered.showNames = offered.nameDisplay = true;
  offered.detailsText = 43;
  offered.saveText = 6;
  offered.nameTitles = {6, 0, 0};
  return offered;
}();

// Unpacks a four-character message code, high byte first, into a terminated string for the debug
// log.
std::string MessageText(MessageT inMessage) {
  const char code[5] = {char(inMessage >> 24), char(inMessage >> 16), char(inMessage >> 8), char(inMessage), 0};
  return code;
}
}  // namespace

CDualStatItem::~CDualStatItem() = default;

// Both new and delete for row items go through TPooledItem<CDualStatItem>, so items made here must
// be deleted through this class.
void* CDualStatItem::operator new(std::size_t inSize) { return TPooledItem<CDualStatItem>::New(inSize); }

void CDualStatItem::operator delete(void* inItem, std::size_t inSize) noexcept {
  TPooledItem<CDualStatItem>::Delete(inItem, inSize);
}

// ---------------------------------------------------------------------------
// Comparator

SInt32 CNodeStatList::CComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const {
  // The table stores item pointers, so each argument points at a CDualStatItem pointer.
  const auto* a = *static_cast<CDualStatItem* const*>(inItemOne);
  const auto* b = *static_cast<CDualStatItem* const*>(inItemTwo);
  return CompareItems(*a, *b, mColumn);
}

bool CNodeStatList::CComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const {
  const auto* a = *static_cast<CDualStatItem* const*>(inItemOne);
  const auto* b = *static_cast<CDualStatItem* const*>(inItemTwo);
  // Equality means the same stat record, not equal figures, so two rows with the same counts still
  // differ.
  return a->GetStatIndex() == b->GetStatIndex();
}

SInt32 CNodeStatList::CComparator::CompareItems(const CDualStatItem& inA, const CDualStatItem& inB,
                                                UInt8 inColumn) const {
  // An item always compares equal to itself, which skips the name and count lookups.
  if (&inA == &inB) {
    return 0;
  }
  SInt32 result = 0;
  if (inColumn == item_Node) {
    // b's name against a's: the raw order runs from Z to A.
    const UInt32 rankA = mList.mNameCache.Rank(inA.GetNodeEntity());
    const UInt32 rankB = mList.mNameCache.Rank(inB.GetNodeEntity());
    result = rankB < rankA ? -1 : (rankB > rankA ? 1 : 0);
  } else if (inColumn >= item_Util && inColumn <= item_Packets) {
    const SCounts a = mList.CountsOf(inA, true);
    const SCounts b = mList.CountsOf(inB, true);
    const bool packets = inColumn == item_Packets;
    const UInt64 valueA = CalculateValue(packets ? a.packetsSent : a.bytesSent,
                                         packets ? a.packetsReceived : a.bytesReceived, mSentReceived);
    const UInt64 valueB = CalculateValue(packets ? b.packetsSent : b.bytesSent,
                                         packets ? b.packetsReceived : b.bytesReceived, mSentReceived);
    result = valueA < valueB ? 1 : (valueA > valueB ? -1 : 0);
    if (result == 0) {
      result = CompareItems(inA, inB, item_Node);
    }
  }
  // Order 1 flips every result, including the node-name fallback.
  if (mOrder == 1) {
    result = -result;
  }
  return result;
}

// Uses only the row's own figures. Sort adds the children to their parent itself when SumsChildren
// is set.
UInt64 CNodeStatList::CComparator::OwnValue(const CDualStatItem& inItem) const {
  const bool packets = mColumn == item_Packets;
  return CalculateValue(packets ? inItem.mPacketsSent : inItem.mBytesSent,
                        packets ? inItem.mPacketsReceived : inItem.mBytesReceived, mSentReceived);
}

void CNodeStatList::CComparator::Key(UInt64 inValue, UInt32 inRank, UInt64& outKey, UInt32& outTie) const {
  // Order 1 is increasing, any other decreasing; equal figures go by name from Z to A
  // either way.
  const bool increasing = mOrder == 1;
  if (mColumn == item_Node) {
    // Complementing reverses the order. Ranks 3 and 5 become ~3 > ~5, so rank 5 sorts first.
    outKey = increasing ? inRank : ~UInt64(inRank);
    outTie = 0;
  } else {
    outKey = increasing ? inValue : ~inValue;
    // With equal values, ranks 2 and 7 give ties ~2 > ~7, so rank 7 comes first.
    outTie = ~inRank;
  }
}

// ---------------------------------------------------------------------------
// Rendering

void CNodeStatList::TableRenderer::StartRow(long inRow, const Rect&) {
  // Fetches once per row everything DrawCell needs for each column. It throws if the item, the
  // records, the entry or the entity table is missing.
  CDualStatItem* item = nullptr;
  if (!mList.GetCellData(SInt32(inRow), &item)) {
    throw std::runtime_error("failed to get statistics");
  }
  ThrowIfNull_(item);
  CNodeStats* stats = mList.Records();
  ThrowIfNull_(stats);
  SNodeStatEntry* entry = stats->IndexToStats(item->GetStatIndex());
  ThrowIfNull_(entry);
  ThrowIfNull_(mList.mEntityTable);
  mStatItem = item;
  // A collapsed row shows its children's figures summed in. An expanded row shows only its own,
  // because its children appear as rows of their own.
  mCounts = mList.CountsOf(*item, !item->TestFlag(CTreeListItem::kExpanded));
  UInt32 color = 0;
  mName = mList.NameOf(*item, &color);
  ColorRefToRGB(color, &mColor);
}

void CNodeStatList::TableRenderer::DrawCell(CTableView&, long inRow, UInt8 inColumnID, const Rect& inCellRect,
                                            bool) {
  switch (inColumnID) {
    case item_Node: {
      ThrowIfNull_(mStatItem);
      Rect text = inCellRect;
      // The text is indented by the row's depth. It sits in a 15-pixel box starting 7 pixels above
      // the cell's middle.
      text.left = SInt16(text.left + mList.CalcIndent(*mStatItem));
      const SInt16 middle = SInt16((inCellRect.top + inCellRect.bottom) / 2);
      text.top = SInt16(middle - 7);
      text.bottom = SInt16(text.top + 15);
      mList.TextBox(mName, mColor, text, 0, nullptr);
      mList.DrawTriangle(inRow, inCellRect);
      break;
    }
    case item_Util:
      // Sent and received bytes are drawn as shares of mLastTotal, the records' total bytes at the
      // last refresh.
      UKitchenSink::DrawStackedPercentages(inCellRect, nullptr, mColor, mCounts.bytesSent, mCounts.bytesReceived,
                                           mList.mLastTotal, mList.IsPrinting());
      break;
    case item_Bytes:
    case item_Packets: {
      Rect upper;
      Rect lower;
      // Sent goes in the upper half and received in the lower half.
      UKitchenSink::DivideRect(inCellRect, upper, lower);
      const bool bytes = inColumnID == item_Bytes;
      mList.TextBox(std::to_string(bytes ? mCounts.bytesSent : mCounts.packetsSent), mColor, upper, -1, nullptr);
      mList.TextBox(std::to_string(bytes ? mCounts.bytesReceived : mCounts.packetsReceived), mColor, lower, -1,
                    nullptr);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// The list

CNodeStatList::CNodeStatList(LStream* inStream)
    : CStatRecordsList(kNodeListCommands, CStatNameCache::ENameOrder::kCaseInsensitive, inStream,
                       &GetColumnInfoVector()),
      CRegularPeriodical(300),
      CSentReceivedSortable(*this, GetColumnIDSet()) {}

// Idling is stopped before the members are destroyed.
CNodeStatList::~CNodeStatList() {
  StopIdling();
}

const std::vector<CTreeTable::ColumnInfo>& CNodeStatList::GetColumnInfoVector() {
  using Info = CTableView::ColumnDefaultInfo;
  // Built once in a function-local static and shared by every list. The Info numbers are passed as
  // they stand.
  static const std::vector<CTreeTable::ColumnInfo> columns = {
      {Info(0, 60, 32767, 260, 18, 0x50000), "Node"},
      {Info(1, 60, 32767, 140, 0, 0x70000), "Percentage"},
      {Info(0, 60, 32767, 104, 0, 0x70000), "Bytes"},
      {Info(0, 60, 32767, 80, 0, 0x70000), "Packets"},
  };
  return columns;
}

const std::set<UInt8>& CNodeStatList::GetColumnIDSet() {
  // These columns sort by the sent/received choice; the node column is not among them.
  static const std::set<UInt8> ids = {item_Util, item_Bytes, item_Packets};
  return ids;
}

void CNodeStatList::InstallComparator() {
  // mComparator keeps a pointer to the comparator handed to SetComparator, so Sort and SetSortKeys
  // can reach its keys.
  mComparator = new CComparator(*this);
  SetComparator(mComparator, true);
}

void CNodeStatList::AddUpdateAndSort() {
  if (Records() == nullptr) {
    return;
  }
  // A changed record count means rows may be added. The selection is noted first so AddRecordRow
  // can carry it over to the new rows.
  const bool changed = Records()->GetCount() != mRowsAdded;
  if (changed) {
    NoteSelection();
  }
  AddMissingRows();
  Update();
  // Read after Update, so percentages use the same refresh as the row figures.
  mLastTotal = Records()->GetTotalBytes();
  if (changed) {
    BroadcastMessage(msg_ItemsAdded, nullptr);
  }
  // Ranks are brought up to date before Sort reads them and before the generation is compared with
  // mSortedGeneration.
  mNameCache.PrepareRanks();
  // Rows already in the order of unchanged figures and names stay as they are.
  if (changed || mFiguresChanged || mNameCache.GetGeneration() != mSortedGeneration) {
    InvalidateSort();
  }
  // Cleared before sorting, so the next Update starts collecting changes afresh.
  mFiguresChanged = false;
  Sort();
  // Runs after Sort, because it finds pending items by their new row positions.
  SelectPending();
  Refresh();
}

void CNodeStatList::AddRecordRow(UInt32 inIndex) {
  SNodeStatEntry* entry = Records()->IndexToStats(inIndex);
  if (entry == nullptr) {
    SignalText_("!(theStatEntry != 0)");
    return;
  }
  // A record without a logical entity is hardware-only and becomes a top-level row for its
  // physical entity. Any other record is named by its logical entity.
  const bool hardwareOnly = entry->fLogical == CEntityTable::kIndex_Invalid;
  auto* item = new CDualStatItem(inIndex, hardwareOnly ? entry->fPhysical : entry->fLogical);
  // A new row comes with its figures: a sort before the next refresh orders it by them.
  item->mPacketsSent = entry->fPacketsSent;
  item->mPacketsReceived = entry->fPacketsReceived;
  item->mBytesSent = entry->fBytesSent;
  item->mBytesReceived = entry->fBytesReceived;
  mNameCache.Get(item->GetNodeEntity());
  // Makes the next Sort rebuild the visible rows even when the storage reports sorted.
  mRowsStale = true;
  if (mItemsByIndex.size() <= inIndex) {
    // Records are added in runs: room for the whole run at once.
    if (mItemsByIndex.capacity() <= inIndex) mItemsByIndex.reserve(std::max<std::size_t>(inIndex + 1, RecordCount()));
    // Slots of indices without a row stay nullptr. Update and FindItem skip them, and Sort groups
    // them apart.
    mItemsByIndex.resize(std::size_t(inIndex) + 1, nullptr);
  }
  if (hardwareOnly) {
    // When every row was selected at the last refresh, new top-level rows join the selection.
    if (mAllSelected) {
      item->SetFlag(CTreeListItem::kSelected);
      mPendingSelected.insert(item);
      mSelectedItems.insert(item);
    }
    // The first top-level row made is the root, and later ones become its siblings.
    if (mRootItem == nullptr) {
      mRootItem = item;
    } else {
      mRootItem->AddSibling(item);
    }
    mItemsByIndex[inIndex] = item;
    return;
  }
  const UInt32 parentIndex = Records()->EntitiesToIndex(entry->fPhysical, CEntityTable::kIndex_Invalid);
  // A physical record is expected to come before its logical ones, so the parent row already
  // exists.
  SoftAssert_(parentIndex <= inIndex);
  CDualStatItem* parent = parentIndex == CEntityTable::kIndex_Invalid ? nullptr : FindItem(parentIndex);
  // A record whose parent has no row gets none itself: the item is deleted and its slot stays
  // nullptr.
  if (parent == nullptr) {
    delete item;
    return;
  }
  const auto isSelected = [this](CTreeListItem* inItem) {
    return inItem != nullptr && mSelectedItems.count(inItem) != 0;
  };
  bool selected = false;
  // The first child marks its parent as having children and expanded, and follows the parent's
  // selection.
  if (parent->GetChild() == nullptr) {
    parent->SetFlag(CTreeListItem::kHasChildren | CTreeListItem::kExpanded);
    selected = isSelected(parent);
  } else {
    // A parent that is the last of its level has no next sibling: the child stays unselected.
    selected = isSelected(parent) && isSelected(parent->GetSibling());
  }
  if (selected) {
    item->SetFlag(CTreeListItem::kSelected);
    mPendingSelected.insert(item);
    mSelectedItems.insert(item);
  }
  parent->AddChild(item);
  mItemsByIndex[inIndex] = item;
}

CDualStatItem* CNodeStatList::FindItem(UInt32 inIndex) {
  // Null records or an unknown index logs a message and gives nullptr.
  SNodeStatEntry* entry = Records() != nullptr ? Records()->IndexToStats(inIndex) : nullptr;
  if (entry == nullptr) {
    SignalText_("!(theStatEntry != 0)");
    return nullptr;
  }
  // Every row is kept by its record index as well: no search through the tree.
  return inIndex < mItemsByIndex.size() ? mItemsByIndex[inIndex] : nullptr;
}

void CNodeStatList::Update() {
  // In record order: the rows lie in memory in the order they were made.
  for (CDualStatItem* item : mItemsByIndex) {
    if (item == nullptr) continue;
    if (SNodeStatEntry* entry = Records()->IndexToStats(item->GetStatIndex())) {
      // mFiguresChanged accumulates over rows and refreshes until AddUpdateAndSort clears it. Any
      // differing counter sets it.
      mFiguresChanged = mFiguresChanged || item->mPacketsSent != entry->fPacketsSent ||
                        item->mPacketsReceived != entry->fPacketsReceived ||
                        item->mBytesSent != entry->fBytesSent || item->mBytesReceived != entry->fBytesReceived;
      item->mPacketsSent = entry->fPacketsSent;
      item->mPacketsReceived = entry->fPacketsReceived;
      item->mBytesSent = entry->fBytesSent;
      item->mBytesReceived = entry->fBytesReceived;
    }
  }
}

// Besides the base rows, this clears all selection records and the index table. mRowsStale forces
// the next Sort to rebuild.
void CNodeStatList::RemoveAllRows() {
  CStatListView::RemoveAllRows();
  mPendingSelected.clear();
  mSelectedItems.clear();
  mItemsByIndex.clear();
  mAllSelected = false;
  mRowsStale = true;
}

void CNodeStatList::NoteSelection() {
  mSelectedItems.clear();
  SInt32 row = 0;
  // Walks the selected 1-based rows and collects their items.
  for (bool more = GetFirstSelectedCell(row); more; more = GetNextSelectedCell(row)) {
    mSelectedItems.insert(GetItem(row));
  }
  // All selected needs at least one row with every row selected, so an empty list never counts as
  // all selected.
  mAllSelected = GetCount() > 0 && SInt32(mSelectedItems.size()) == GetCount();
}

void CNodeStatList::SelectPending() {
  if (mPendingSelected.empty()) {
    return;
  }
  // One pass over all rows matches each pending item to its row; then the pending set is emptied.
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    if (mPendingSelected.count(GetItem(row)) != 0) {
      SelectCell(row);
    }
  }
  mPendingSelected.clear();
}

void CNodeStatList::ListenToMessage(MessageT inMessage, void* ioParam) {
  NodeStatListLog().debug("ListenToMessage() inMessage=" + MessageText(inMessage));
  CStatListView::ListenToMessage(inMessage, ioParam);
}

void CNodeStatList::Sort() {
  auto* storage = dynamic_cast<CTreeListArray*>(GetListStorage());
  // Rows of a tree sorted and unchanged since they were built stand as they are.
  const bool rowsCurrent = storage != nullptr && storage->IsSorted() && !mRowsStale;
  // An unsorted storage means a full re-sort. The generation recorded here lets AddUpdateAndSort
  // tell whether names changed since.
  if (storage != nullptr && !storage->IsSorted()) {
    mNameCache.PrepareRanks();
    mSortedGeneration = mNameCache.GetGeneration();
  }
  // Without a comparator, tree storage, a root row or keys, the base tree sort is used.
  if (mComparator == nullptr || storage == nullptr || mRootItem == nullptr || !mComparator->HasKeys()) {
    CTreeTable::Sort();
    mRowsStale = false;
    return;
  }
  if (rowsCurrent) {
    return;
  }
  if (!storage->IsSorted()) {
    // One key per row, made in record order (the order the rows and their names lie in
    // memory), each chain's rows grouped by their parent's place; sorted once, the rows
    // are taken depth first from the groups, and the tree is relinked and the visible
    // rows are built from that order, without a walk along the links.
    const std::size_t rows = mItemsByIndex.size();
    // Room for a few more rows: new rows at a refresh do not move the buffers to fresh pages.
    if (mKeyed.capacity() < rows) mKeyed.reserve(rows + rows / 2);
    if (mDepthFirst.capacity() < rows) mDepthFirst.reserve(rows + rows / 2);
    if (mGroupStart.capacity() < rows + 2) mGroupStart.reserve(rows + rows / 2 + 2);
    mKeyed.clear();
    // noRow is one past the largest group, so empty slots group together after all real rows. For
    // example, 4 slots give groups 0 (top level) to 4 (children of record 3), and noRow is 5.
    const UInt32 noRow = UInt32(rows) + 1;
    for (CDualStatItem* item : mItemsByIndex) {
      if (item == nullptr) {
        mKeyed.push_back(SKeyed{noRow, 0, 0, nullptr});
        continue;
      }
      // The group is the parent's record index plus 1, or 0 at the top level. The tie starts as
      // the name rank.
      const auto* parent = static_cast<const CDualStatItem*>(item->GetParent());
      // For now the key is the row's own figure.
      mKeyed.push_back(SKeyed{parent != nullptr ? parent->GetStatIndex() + 1 : 0,
                              mNameCache.Rank(item->GetNodeEntity()), mComparator->OwnValue(*item), item});
    }
    // Before sorting, an entry's position in mKeyed is its record index, so group minus 1 finds
    // the parent's entry, and the child's figure is added to it.
    if (mComparator->SumsChildren()) {
      for (const SKeyed& keyed : mKeyed) {
        if (keyed.group != 0 && keyed.group != noRow) mKeyed[keyed.group - 1].key += keyed.key;
      }
    }
    // Key turns each value and rank into the final key and tie for the current column and order.
    for (SKeyed& keyed : mKeyed) mComparator->Key(keyed.key, keyed.tie, keyed.key, keyed.tie);
    // (group, key, tie) as one 128-bit number: a comparison without branches.
    const auto wide = [](const SKeyed& k) {
      // For example, group 2, key 0x100000005 and tie 9 give a high word of (2 << 32) | 1 and a
      // low word of (5 << 32) | 9.
      return (static_cast<unsigned __int128>((UInt64(k.group) << 32) | (k.key >> 32)) << 64) |
             ((k.key << 32) | k.tie);
    };
    std::sort(mKeyed.begin(), mKeyed.end(), [&wide](const SKeyed& a, const SKeyed& b) { return wide(a) < wide(b); });
    constexpr UInt32 kNone = ~0u;
    // mGroupStart[g] is where group g begins among the sorted keys, or kNone for a parent without
    // children. It has noRow + 1 entries, so the empty-slot group fits.
    mGroupStart.assign(std::size_t(noRow) + 1, kNone);
    for (std::size_t i = 0; i < mKeyed.size(); ++i) {
      if (i == 0 || mKeyed[i].group != mKeyed[i - 1].group) mGroupStart[mKeyed[i].group] = UInt32(i);
    }
    mDepthFirst.clear();
    mDescent.clear();
    // A stack of (next place, group) pairs walks the groups depth first, starting from the top
    // level.
    if (mGroupStart[0] != kNone) mDescent.emplace_back(mGroupStart[0], 0);
    while (!mDescent.empty()) {
      auto [place, group] = mDescent.back();
      // Passing the end of a group pops back to the parent's group, which resumes where it left
      // off.
      if (place == mKeyed.size() || mKeyed[place].group != group) {
        mDescent.pop_back();
        continue;
      }
      // The place is advanced before descending, so the parent's group resumes at the next
      // sibling.
      mDescent.back().first = place + 1;
      CDualStatItem* item = mKeyed[place].item;
      mDepthFirst.push_back(item);
      // A row's children form the group numbered by its record index plus 1.
      const UInt32 children = item->GetStatIndex() + 1;
      if (mGroupStart[children] != kNone) mDescent.emplace_back(mGroupStart[children], children);
    }
    // The storage is relinked in this order and the visible rows are built from it. The 1 is
    // passed as it stands.
    storage->ApplyDepthFirstOrder(mDepthFirst);
    BuildVisibleListFromOrder(mDepthFirst, 1);
  } else {
    // Storage that is still sorted but has stale rows only rebuilds its visible list.
    BuildVisibleList(1);
  }
  // The rows are a copy of the sorted tree: rows inserted or removed leave it sorted.
  storage->MarkSorted();
  mRowsStale = false;
}

void CNodeStatList::SetSortBy(UInt8 inColumnID, UInt16 inSortOrder) {
  UpdateSortMenu();
  ApplySortBy(inColumnID, inSortOrder);
}

bool CNodeStatList::SetSortKeys(UInt8 inColumnID, UInt8 inOrder) {
  // Returns false when no comparator has been installed.
  if (mComparator == nullptr) return false;
  mComparator->SetCompareBy(inColumnID, GetSortSentReceived(), inOrder);
  return true;
}

void CNodeStatList::UpdateComparator() {
  if (mComparator != nullptr) {
    // A new sent/received choice forces a full re-sort at once.
    mComparator->SetSentReceived(GetSortSentReceived());
    InvalidateSort();
    Sort();
  }
}

// Each call returns a new renderer bound to this list.
CTableView::ITableRenderer* CNodeStatList::CreateTableRenderer() { return new TableRenderer(*this); }

CNodeStatList::SCounts CNodeStatList::CountsOf(const CDualStatItem& inItem, bool inWithChildren) const {
  // Starts from the row's own figures; with inWithChildren and the children flag, it adds the
  // direct children's own figures. For example, 100 bytes sent plus children with 20 and 30 gives
  // 150.
  SCounts counts{inItem.mBytesSent, inItem.mBytesReceived, inItem.mPacketsSent, inItem.mPacketsReceived};
  if (inWithChildren && inItem.TestFlag(CTreeListItem::kHasChildren)) {
    for (CTreeListItem* each = inItem.GetChild(); each != nullptr; each = each->GetSibling()) {
      const auto* child = static_cast<const CDualStatItem*>(each);
      counts.bytesSent += child->mBytesSent;
      counts.bytesReceived += child->mBytesReceived;
      counts.packetsSent += child->mPacketsSent;
      counts.packetsReceived += child->mPacketsReceived;
    }
  }
  return counts;
}

std::string CNodeStatList::NameOf(const CDualStatItem& inItem, UInt32* outColor) {
  const CStatNameCache::Entry& entry = mNameCache.Get(inItem.GetNodeEntity());
  // With names shown, this returns the cached name and colour. Otherwise the colour is 0 and the
  // text is the spec with its prefix, or the cached name when the spec isn't readable or there is
  // no name table.
  if (mShowNames) {
    if (outColor != nullptr) *outColor = entry.color;
    return entry.name;
  }
  if (outColor != nullptr) *outColor = 0;
  if (!entry.readable || mNameTable == nullptr) {
    return entry.name;
  }
  // The buffer is zero-filled, so it is an empty string if nothing is written.
  char text[CNameTable::kNameBufferSize] = {};
  mNameTable->SpecToStringWithPrefix(entry.spec, text);
  return text;
}

std::string CNodeStatList::GetTableCellString(long inRow, UInt8 inColumnID) const {
  // NameOf is non-const, so this const method casts const away to call it.
  auto* self = const_cast<CNodeStatList*>(this);
  CDualStatItem* item = ItemAt(inRow);
  if (item == nullptr) {
    return "";
  }
  // Uses the same rule as drawing: collapsed rows include their children.
  const SCounts counts = CountsOf(*item, !item->TestFlag(CTreeListItem::kExpanded));
  switch (inColumnID) {
    case item_Node:
      return self->NameOf(*item, nullptr);
    case item_Util: {
      const auto percent = [this](UInt64 value) {
        // The percentage of mLastTotal is truncated: 25 of 200 bytes gives 12. A zero total gives
        // 0.
        return mLastTotal == 0 ? 0ull : (unsigned long long)(100.0 * double(value) / double(mLastTotal));
      };
      return std::to_string(percent(counts.bytesSent)) + "% " + std::to_string(percent(counts.bytesReceived)) + "%";
    }
    case item_Bytes:
      return std::to_string(counts.bytesSent) + " " + std::to_string(counts.bytesReceived);
    case item_Packets:
      return std::to_string(counts.packetsSent) + " " + std::to_string(counts.packetsReceived);
    default:
      return "";
  }
}

void CNodeStatList::GetHtmlRows(std::vector<SHtmlNodeRow>& outRows) const {
  outRows.clear();
  // Covers each visible row in order, with its depth and the same counts the table shows.
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    const CDualStatItem* item = ItemAt(row);
    if (item == nullptr) continue;
    const SCounts counts = CountsOf(*item, !item->TestFlag(CTreeListItem::kExpanded));
    outRows.push_back(SHtmlNodeRow{item->GetStatIndex(), UInt16(item->GetDepth()), counts.packetsSent,
                                   counts.packetsReceived, counts.bytesSent, counts.bytesReceived});
  }
}

// ---------------------------------------------------------------------------
// Commands

CNodeStatList::Parties CNodeStatList::PartiesOfRow(long inRow) const {
  const CDualStatItem* item = ItemAt(inRow);
  // Only the node entity is filled in; the other two parties are invalid.
  return {item != nullptr ? item->GetNodeEntity() : CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid,
          CEntityTable::kIndex_Invalid};
}

bool CNodeStatList::FilterOfRow(long inRow, SFilterParties& outParties) const {
  const CDualStatItem* item = ItemAt(inRow);
  if (item == nullptr) return false;
  const CStatNameCache::Entry& entry = mNameCache.Get(item->GetNodeEntity());
  // A row whose node has no readable spec makes no filter.
  if (!entry.readable) return false;
  outParties.address1 = entry.spec;
  outParties.bothWays = true;
  return true;
}

CFilterNode* CNodeStatList::RelatedNodeOfRow(long inRow) const {
  const CDualStatItem* item = ItemAt(inRow);
  if (item == nullptr) return nullptr;
  const CStatNameCache::Entry& entry = mNameCache.Get(item->GetNodeEntity());
  if (!entry.readable) return nullptr;
  // Any address on the other side.
  CMediaSpec any = entry.spec;
  any.fMask = 0;
  // Each call allocates a new CAddressFilterNode and returns it.
  auto* node = new CAddressFilterNode;
  node->SetData(entry.spec, any, true, true);
  return node;
}

void CNodeStatList::ResolveSelectedNames() {
  ForEachSelectedRow([this](SInt32 inRow) {
    CDualStatItem* item = ItemAt(inRow);
    SNodeStatEntry* entry = item != nullptr ? Records()->IndexToStats(item->GetStatIndex()) : nullptr;
    // A row is resolved only when it has a logical entity and both entities turn into specs.
    if (entry == nullptr || entry->fLogical == CEntityTable::kIndex_Invalid || mNameTable == nullptr) return;
    CMediaSpec network;
    CMediaSpec hardware;
    if (mEntityTable->IndexToEntity(entry->fLogical, network) == CEntityTable::err_None &&
        mEntityTable->IndexToEntity(entry->fPhysical, hardware) == CEntityTable::err_None) {
      mNameTable->ResolveName(network, hardware);
    }
  });
}

// ---------------------------------------------------------------------------
// The view

CNodeStatView::CNodeStatView(LStream* inStream)
    : CStatListPanel(inStream, {kListPane, kHeaderPane, kIntervalPane, kPausePane, 1402}) {}

CNodeStatView::~CNodeStatView() = default;

void CNodeStatView::FinishList() {
  // When no sort popup is found, dynamic_cast gives nullptr and that is what gets passed.
  mList->SetSortMenu(dynamic_cast<LPopupButton*>(FindPaneByID(kSortPopupPane)));
  // A different double-click message is only logged.
  if (mList->GetDoubleClickMessage() != msg_Details) {
    SignalText_("!(mStatsView->GetDoubleClickMessage() == msg_Details)");
  }
}

void CNodeStatView::BindList(CStatContext& inContext, CNameTable* inNames) {
  // Binds the list to the context's node statistics and the given name table.
  mList->SetContext(inContext.GetNodeStats(), inNames);
}

void CNodeStatView::SetCounts() {
  if (mContext == nullptr) {
    return;
  }
  CEntityTable* entities = mContext->GetEntityTable();
  // The hardware count is the Ethernet entities. The network count sums the AppleTalk, IP, DECnet
  // and IPv6 entities.
  SetValueForPaneID(kHardwareCountPane, SInt32(entities->GetCount(kMediaSpecType_EthernetAddr)));
  SetValueForPaneID(kNetworkCountPane, SInt32(entities->GetCount(kMediaSpecType_AppleTalkAddr) +
                                              entities->GetCount(kMediaSpecType_IPAddr) +
                                              entities->GetCount(kMediaSpecType_DECnetAddr) +
                                              entities->GetCount(kMediaSpecType_IPv6Addr)));
}

UInt32 CNodeStatView::DetailsEntityOfRow(long inRow) const {
  const CDualStatItem* item = mList->ItemAt(inRow);
  // A row counts only while its record still exists in the node statistics; otherwise the result
  // is kIndex_Invalid.
  const bool counted = item != nullptr && mList->GetNodeStats()->IndexToStats(item->GetStatIndex()) != nullptr;
  return counted ? item->GetNodeEntity() : CEntityTable::kIndex_Invalid;
}
