/*
 * Keeps one row per protocol record as a tree that follows the Tierkey parent chain, then
 * refreshes, sorts and renders those rows. AddUpdateAndSort drives each refresh: it adds rows for
 * new records through AddRecordRow, copies counts in with Update, re-ranks names and sorts through
 * CComparator. mItemsByIndex maps record indexes to rows so a child finds its parent's row, and it
 * must be cleared whenever the base class drops the rows. The TableRenderer, the cell strings and
 * the HTML rows all read the counts that Update last copied in. CProtocolStatView binds the list
 * to a context's protocol statistics and shows a count beside it.
 */
#include "statviews/CProtocolStatList.h"

#include <set>

#include "filters/CProtocolFilterNode.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "names/CNameTable.h"
#include "packets/Tkyr.h"
#include "stats/CEntityTable.h"
#include "stats/CProtocolStats.h"
#include "stats/CStatContext.h"
#include "statviews/CStatListCommands.h"

using namespace StatListCommands;

namespace {
log4cpp::Category& ProtocolStatListLog() { return log4cpp::Category::getInstance("CProtocolStatList"); }

// The command set the list offers is built once, at static initialisation.
const SStatListCommandSet kProtocolListCommands = [] {
  SStatListCommandSet offered;
  offered.makeFilter = offered.selectRelated = offered.addName = offered.protocolInfo = true;
  offered.detailsText = 44;
  offered.saveText = 7;
  offered.nameTitles = {0, 0, 7};
  return offered;
}();
}  // namespace

CProtocolStatItem::~CProtocolStatItem() = default;

// Counts this row, if it has both bytes and packets, plus every descendant the same way. For
// example, a parent with no traffic of its own and two active children gives 2.
UInt32 CProtocolStatItem::GetProtocolCount() const {
  UInt32 count = (mBytes != 0 && mPackets != 0) ? 1 : 0;
  for (CTreeListItem* child = GetChild(); child != nullptr; child = child->GetSibling()) {
    count += static_cast<const CProtocolStatItem*>(child)->GetProtocolCount();
  }
  return count;
}

// ---------------------------------------------------------------------------
// Comparator

SInt32 CProtocolStatList::CComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32,
                                               UInt32) const {
  // The comparator receives pointers to the stored item pointers, so each one is dereferenced
  // twice.
  return CompareItems(**static_cast<CProtocolStatItem* const*>(inItemOne),
                      **static_cast<CProtocolStatItem* const*>(inItemTwo), mColumn);
}

bool CProtocolStatList::CComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32,
                                               UInt32) const {
  // Two rows are equal only if they share a record index, even when every figure matches.
  return (*static_cast<CProtocolStatItem* const*>(inItemOne))->GetStatIndex() ==
         (*static_cast<CProtocolStatItem* const*>(inItemTwo))->GetStatIndex();
}

// A column outside the known ones is logged and compares as a tie. Any tie on a figure column then
// falls back to the protocol name's rank.
SInt32 CProtocolStatList::CComparator::CompareItems(const CProtocolStatItem& inA, const CProtocolStatItem& inB,
                                                    UInt8 inColumn) const {
  if (&inA == &inB) {
    return 0;
  }
  SInt32 result = 0;
  if (inColumn == CProtocolStatTableRenderer::item_Protocol) {
    const UInt32 rankA = mList.mNameCache.Rank(inA.GetProtocolEntity());
    const UInt32 rankB = mList.mNameCache.Rank(inB.GetProtocolEntity());
    result = rankA < rankB ? -1 : (rankA > rankB ? 1 : 0);
  } else if (inColumn >= CProtocolStatTableRenderer::item_Util && inColumn <= CProtocolStatTableRenderer::item_Packets) {
    UInt64 bytesA = 0, packetsA = 0, bytesB = 0, packetsB = 0;
    // Passing true sums the whole subtree whether or not it is expanded, so a branch sorts by its
    // full traffic.
    inA.GetValues(bytesA, packetsA, true);
    inB.GetValues(bytesB, packetsB, true);
    // The percentage column sorts by bytes, just as the bytes column does.
    const UInt64 a = inColumn == CProtocolStatTableRenderer::item_Packets ? packetsA : bytesA;
    const UInt64 b = inColumn == CProtocolStatTableRenderer::item_Packets ? packetsB : bytesB;
    result = a < b ? -1 : (a > b ? 1 : 0);
  } else {
    ProtocolStatListLog().error(" unknown type=" + std::to_string(inColumn));
  }
  if (result == 0 && inColumn != CProtocolStatTableRenderer::item_Protocol) {
    result = CompareItems(inA, inB, CProtocolStatTableRenderer::item_Protocol);
  }
  // Order 2 reverses the result.
  if (mOrder == 2) {
    result = -result;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Rendering

void CProtocolStatList::TableRenderer::StartRow(long inRow, const Rect&) {
  CProtocolStatItem* item = nullptr;
  // A row with no item behind it is an error, not a blank row.
  if (!mList.GetCellData(SInt32(inRow), &item) || item == nullptr) {
    throw std::runtime_error("failed to get statistics");
  }
  CProtocolStats* stats = mList.Records();
  SProtocolStatEntry* entry = stats != nullptr ? stats->IndexToStats(item->GetStatIndex()) : nullptr;
  ThrowIfNull_(entry);
  ThrowIfNull_(mList.mEntityTable);
  // Copies the row's counts (its subtree's counts if it is collapsed), name, colour and the last
  // total for the DrawCell calls that follow.
  SetEntry(*item, mList.mNameCache, mList.mLastTotal);
}

// ---------------------------------------------------------------------------
// The list

CProtocolStatList::CProtocolStatList(LStream* inStream)
    : CStatRecordsList(kProtocolListCommands, CStatNameCache::ENameOrder::kBytes, inStream,
                       &CProtocolStatTableRenderer::GetColumnInfoVector()),
      CRegularPeriodical(300) {}

// Stops the idle calls before the list is torn down.
CProtocolStatList::~CProtocolStatList() { StopIdling(); }

void CProtocolStatList::InstallComparator() {
  // The list keeps its own pointer so that SetSortKeys can change the column and order later.
  mComparator = new CComparator(*this);
  SetComparator(mComparator, true);
}

void CProtocolStatList::StartRefreshing() {
  // Resets the period so counting starts fresh, then starts receiving idle time.
  ResetPeriod();
  StartIdling();
}

void CProtocolStatList::AddUpdateAndSort() {
  if (Records() == nullptr) {
    return;
  }
  // Taken before any rows are added, so that it records whether the record count moved since the
  // last refresh.
  const bool changed = Records()->GetCount() != mRowsAdded;
  // Fewer records than rows means the statistics were reset. For example, 10 rows against 7
  // records: every row is dropped and the 7 are rebuilt.
  if (Records()->GetCount() < mRowsAdded) {
    RemoveAllRows();
  }
  AddMissingRows();
  Update(static_cast<CProtocolStatItem*>(mRootItem));
  // The total used for the percentage column.
  mLastTotal = Records()->GetTotalBytes();
  if (changed) {
    BuildVisibleList(1);
  }
  // Ranks must be ready before Sort, because the protocol comparison and every tie-break read
  // them.
  mNameCache.PrepareRanks();
  // Forces a re-sort even when the sort column is unchanged, since the counts have moved.
  InvalidateSort();
  Sort();
  Refresh();
  // After the rows are rebuilt, so that the view counts the rows now shown.
  BroadcastMessage(msg_ItemsAdded, nullptr);
}

void CProtocolStatList::AddRecordRow(UInt32 inIndex) {
  SProtocolStatEntry* entry = Records()->IndexToStats(inIndex);
  // A record index with no entry gets no row.
  if (entry == nullptr) {
    SignalText_("!(theStatEntry != 0)");
    return;
  }
  CMediaSpec spec;
  // A protocol whose entity can't be resolved gets no row.
  if (mEntityTable->IndexToEntity(entry->fProtocol, spec) != CEntityTable::err_None) {
    return;
  }
  auto* item = new CProtocolStatItem(inIndex, entry->fProtocol);
  // Loads the protocol's name into the cache ahead of drawing and ranking.
  mNameCache.Get(entry->fProtocol);
  CProtocolStatItem* parent = nullptr;
  UInt16 parentID = 0;
  // Only Tierkey protocols with a nonzero parent id look for a parent row.
  if (spec.fType == kMediaSpecType_Tierkey && UTierkeyUtils::GetParentID(CEntityTable::GetTierkeyID(spec), parentID) &&
      parentID != 0) {
    CMediaSpec parentSpec = spec;
    CEntityTable::SetTierkeyID(parentSpec, parentID);
    UInt32 parentEntity = CEntityTable::kIndex_Invalid;
    UInt32 parentIndex = CEntityTable::kIndex_Invalid;
    if (mEntityTable->EntityToIndex(parentSpec, parentEntity, false) == CEntityTable::err_None) {
      parentIndex = Records()->EntityToIndex(parentEntity);
    }
    if (parentIndex == CEntityTable::kIndex_Invalid) {
      SignalText_("!(parentIndex != CSegmentedArray::kIndex_Invalid)");
    } else {
      // The parent is found only if its row was added earlier. If not, this row becomes top-level.
      parent = FindItem(parentIndex, nullptr);
    }
  }
  if (mItemsByIndex.size() <= inIndex) {
    mItemsByIndex.resize(std::size_t(inIndex) + 1, nullptr);
  }
  mItemsByIndex[inIndex] = item;
  if (parent != nullptr) {
    // The first child marks the parent as having children and starts it expanded.
    if (parent->GetChild() == nullptr) {
      parent->SetFlag(CTreeListItem::kHasChildren | CTreeListItem::kExpanded);
    }
    parent->AddChild(item);
    return;
  }
  // A root of the hierarchy, another kind of protocol, or a protocol whose parent has no
  // row: a top-level row, so that no protocol's traffic goes missing from the list.
  if (mRootItem == nullptr) {
    mRootItem = item;
  } else {
    mRootItem->AddSibling(item);
  }
}

CProtocolStatItem* CProtocolStatList::FindItem(UInt32 inIndex, CProtocolStatItem* inStart) {
  // With no start, the lookup is a direct index into mItemsByIndex. With a start, it is a
  // depth-first search through that row's siblings and their children.
  if (inStart == nullptr) {
    return inIndex < mItemsByIndex.size() ? mItemsByIndex[inIndex] : nullptr;
  }
  for (CTreeListItem* each = inStart != nullptr ? inStart : mRootItem; each != nullptr; each = each->GetSibling()) {
    auto* item = static_cast<CProtocolStatItem*>(each);
    if (item->GetStatIndex() == inIndex) {
      return item;
    }
    if (item->GetChild() != nullptr) {
      if (CProtocolStatItem* found = FindItem(inIndex, static_cast<CProtocolStatItem*>(item->GetChild()))) {
        return found;
      }
    }
  }
  return nullptr;
}

void CProtocolStatList::RemoveAllRows() {
  CStatListView::RemoveAllRows();
  // Clears the index along with the rows, so FindItem never returns a row that has been freed.
  mItemsByIndex.clear();
}

void CProtocolStatList::Update(CProtocolStatItem* inFirst) {
  for (CTreeListItem* each = inFirst; each != nullptr; each = each->GetSibling()) {
    auto* item = static_cast<CProtocolStatItem*>(each);
    // A row whose record is gone keeps the counts it had.
    if (SProtocolStatEntry* entry = Records()->IndexToStats(item->GetStatIndex())) {
      item->mBytes = entry->fBytes;
      item->mPackets = entry->fPackets;
    }
    if (item->GetChild() != nullptr) {
      Update(static_cast<CProtocolStatItem*>(item->GetChild()));
    }
  }
}

bool CProtocolStatList::SetSortKeys(UInt8 inColumnID, UInt8 inOrder) {
  ThrowIfNull_(mComparator);
  mComparator->SetCompareBy(inColumnID);
  mComparator->SetSortOrder(inOrder);
  // Setting the keys always succeeds once a comparator is installed.
  return true;
}

CTableView::ITableRenderer* CProtocolStatList::CreateTableRenderer() { return new TableRenderer(*this); }

std::string CProtocolStatList::GetTableCellString(long inRow, UInt8 inColumnID) const {
  CProtocolStatItem* item = ItemAt(inRow);
  // Passing true includes the percentage text in the cell.
  return item != nullptr ? CProtocolStatTableRenderer::CellString(*item, inColumnID, mNameCache, mLastTotal, true) : "";
}

void CProtocolStatList::GetHtmlRows(std::vector<SHtmlProtocolRow>& outRows) const {
  outRows.clear();
  // Rows are numbered from 1.
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    const CProtocolStatItem* item = ItemAt(row);
    if (item == nullptr) continue;
    UInt64 bytes = 0;
    UInt64 packets = 0;
    // Passing false gives a collapsed row its subtree's counts and an expanded row only its own,
    // matching the screen.
    item->GetValues(bytes, packets, false);
    outRows.push_back(SHtmlProtocolRow{item->GetStatIndex(), UInt16(item->GetDepth()), bytes, packets});
  }
}

// ---------------------------------------------------------------------------
// Commands

CProtocolStatList::Parties CProtocolStatList::PartiesOfRow(long inRow) const {
  const CProtocolStatItem* item = ItemAt(inRow);
  // Only the protocol slot is filled. The two address slots are invalid.
  return {CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid,
          item != nullptr ? item->GetProtocolEntity() : CEntityTable::kIndex_Invalid};
}

bool CProtocolStatList::FilterOfRow(long inRow, SFilterParties& outParties) const {
  const CProtocolStatItem* item = ItemAt(inRow);
  if (item == nullptr) return false;
  const CStatNameCache::Entry& entry = mNameCache.Get(item->GetProtocolEntity());
  // Only a readable cached name carries a spec that can build a filter.
  if (!entry.readable) return false;
  outParties.protocol = entry.spec;
  return true;
}

void CProtocolStatList::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  CTreeTable::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  // Only a width change refits the protocol column.
  if (inWidthDelta != 0) CProtocolStatTableRenderer::FitProtocolColumn(*this);
}

CFilterNode* CProtocolStatList::RelatedNodeOfRow(long inRow) const {
  const CProtocolStatItem* item = ItemAt(inRow);
  if (item == nullptr) return nullptr;
  const CStatNameCache::Entry& entry = mNameCache.Get(item->GetProtocolEntity());
  if (!entry.readable) return nullptr;
  // A new filter node is made on each call, holding the protocol's spec.
  auto* node = new CProtocolFilterNode;
  node->SetData(entry.spec);
  return node;
}

// ---------------------------------------------------------------------------
// The view

CProtocolStatView::CProtocolStatView(LStream* inStream)
    : CStatListPanel(inStream, {kListPane, kHeaderPane, kIntervalPane, kPausePane, 1403}) {}

CProtocolStatView::~CProtocolStatView() = default;

void CProtocolStatView::FinishList() {
  CProtocolStatTableRenderer::FitProtocolColumn(*mList);
}

void CProtocolStatView::BindList(CStatContext& inContext, CNameTable* inNames) {
  mList->SetContext(inContext.GetProtocolStats(), inNames);
}

void CProtocolStatView::ContextChanged() {
  if (mContext != nullptr) {
    CEntityTable* entities = mContext->GetEntityTable();
    // Counts every protocol entity the context knows across these five kinds, whether or not it
    // has a row.
    SetValueForPaneID(kCountPane, SInt32(entities->GetCount(kMediaSpecType_EthernetProto) +
                                         entities->GetCount(kMediaSpecType_LSAP) +
                                         entities->GetCount(kMediaSpecType_SNAP) +
                                         entities->GetCount(kMediaSpecType_MACCtl) +
                                         entities->GetCount(kMediaSpecType_Tierkey)));
  }
}

void CProtocolStatView::RowsAdded() {
  if (mList != nullptr) {
    // After rows are added, the count becomes the number of rows shown.
    SetValueForPaneID(kCountPane, SInt32(mList->GetProtocolCount()));
  }
}

UInt32 CProtocolStatView::DetailsEntityOfRow(long inRow) const {
  const CProtocolStatItem* item = mList->ItemAt(inRow);
  // The details entity is invalid when the row is missing or its record is gone.
  const bool counted = item != nullptr && mList->GetProtocolStats()->IndexToStats(item->GetStatIndex()) != nullptr;
  return counted ? item->GetProtocolEntity() : CEntityTable::kIndex_Invalid;
}
