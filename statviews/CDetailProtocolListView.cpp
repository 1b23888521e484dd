/*
 * Shows the protocols of the window's traffic as a tree. Each entry is a CProtocolEntry placed
 * under the entry of its parent tier key when that parent resolves in the entity table. Storage
 * cells hold pointers to entries. AddCount finds or creates the entry through FindEntity and
 * mEntries, and adds to its counts and to the list total. The comparator sorts by name rank or by
 * bytes or packets. Drawing and cell text are left to the shared protocol renderer, fed with the
 * name cache and the total.
 */
#include "statviews/CDetailProtocolListView.h"

#include <stdexcept>
#include <vector>

#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "names/CNameTable.h"
#include "packets/Tkyr.h"
#include "stats/CEntityTable.h"
#include "statviews/CStatListCommands.h"

using namespace StatListCommands;

namespace {
const SStatListCommandSet kDetailProtocolListCommands = [] {
  SStatListCommandSet offered;
  // Only the protocol information command is offered.
  offered.protocolInfo = true;
  return offered;
}();
}  // namespace

SInt32 CDetailProtocolStatsComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const {
  // Cells hold entry pointers, so each item is dereferenced twice to reach the entry.
  return CompareEntries(**static_cast<CProtocolEntry* const*>(inItemOne),
                        **static_cast<CProtocolEntry* const*>(inItemTwo), mCompareBy);
}

bool CDetailProtocolStatsComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32, UInt32) const {
  // Equality is object identity: two distinct entries with the same protocol still differ.
  return *static_cast<CProtocolEntry* const*>(inItemOne) == *static_cast<CProtocolEntry* const*>(inItemTwo);
}

SInt32 CDetailProtocolStatsComparator::CompareEntries(const CProtocolEntry& inA, const CProtocolEntry& inB,
                                                      UInt8 inColumn) const {
  if (&inA == &inB) {
    return 0;
  }
  SInt32 result = 0;
  // With mOrder 2 the larger rank or value comes first, and any other order negates the result to
  // make it ascending. An unknown column signals and stays 0, so the entries compare equal.
  if (inColumn == 1) {
    const UInt32 rankA = mNames.Rank(inA.mProtocol);
    const UInt32 rankB = mNames.Rank(inB.mProtocol);
    result = rankB < rankA ? -1 : (rankB > rankA ? 1 : 0);
  } else if (inColumn >= 2 && inColumn <= 4) {
    UInt64 bytesA = 0, packetsA = 0, bytesB = 0, packetsB = 0;
    inA.GetValues(bytesA, packetsA, true);
    inB.GetValues(bytesB, packetsB, true);
    // Column 4 sorts by packets; columns 2 and 3 both sort by bytes.
    const UInt64 a = inColumn == 4 ? packetsA : bytesA;
    const UInt64 b = inColumn == 4 ? packetsB : bytesB;
    result = b < a ? -1 : (b > a ? 1 : 0);
    if (result == 0) {
      // Turned once more below: equal figures always end in descending name order.
      result = CompareEntries(inA, inB, 1);
    }
  } else {
    SignalText_("CDetailProtocolStatsComparator::Compare - invalid compare by type");
  }
  return mOrder == 2 ? result : -result;
}

void CDetailProtocolListView::TableRenderer::StartRow(long inRow, const Rect&) {
  CProtocolEntry* entry = nullptr;
  // A cell that cannot be read or holds a null entry throws, as does a missing entity table.
  if (!mList.GetCellData(SInt32(inRow), &entry) || entry == nullptr) {
    throw std::runtime_error("failed to get statistics");
  }
  ThrowIfNull_(mList.mEntityTable);
  // The list total is passed so that each row's share is taken of all counted traffic.
  SetEntry(*entry, mList.mNameCache, mList.mTotalBytes);
}

CDetailProtocolListView::CDetailProtocolListView(LStream* inStream)
    : CStatListView(kDetailProtocolListCommands, CStatNameCache::ENameOrder::kBytes, inStream,
                    &CProtocolStatTableRenderer::GetColumnInfoVector()) {}

CDetailProtocolListView::~CDetailProtocolListView() = default;

void CDetailProtocolListView::SetContext(CEntityTable* inEntities, CNameTable* inNames) {
  AttachStats(nullptr, inEntities, inNames);
}

void CDetailProtocolListView::InstallComparator() {
  mComparator = new CDetailProtocolStatsComparator(mNameCache);
  SetComparator(mComparator, true);
}

void CDetailProtocolListView::AddCount(UInt32 inEntity, UInt64 inBytes, UInt64 inPackets) {
  // FindEntity creates entries on demand. When the entity does not resolve, no entry is made, but
  // the bytes still reach the total: 100 such bytes raise the total by 100 with no row to show
  // them.
  if (CProtocolEntry* entry = FindEntity(inEntity)) {
    entry->mBytes += inBytes;
    entry->mPackets += inPackets;
  }
  mTotalBytes += inBytes;
}

void CDetailProtocolListView::Reset() {
  // Rows are emptied only when a tree exists. The map is always cleared, so later lookups build
  // new entries.
  if (mRootItem != nullptr) {
    EmptyRows();
  }
  mEntries.clear();
  mTotalBytes = 0;
}

void CDetailProtocolListView::RemoveAllRows() {
  CStatListView::RemoveAllRows();
  // The map is cleared along with the rows so FindEntity cannot hand back an entry of a removed
  // row.
  mEntries.clear();
}

CProtocolEntry* CDetailProtocolListView::FindEntity(UInt32 inEntity) {
  // Every entry is made by AddItem, which keeps it in the map.
  if (const auto found = mEntries.find(inEntity); found != mEntries.end()) {
    return found->second;
  }
  return AddItem(inEntity);
}

CProtocolEntry* CDetailProtocolListView::RecursiveSearch(UInt32 inEntity, CProtocolEntry* inItem) {
  // Searches depth first, testing each node before its children and then moving on to its
  // siblings; the first match wins.
  for (CTreeListItem* each = inItem; each != nullptr; each = each->GetSibling()) {
    auto* entry = static_cast<CProtocolEntry*>(each);
    if (entry->mProtocol == inEntity) {
      return entry;
    }
    if (CProtocolEntry* found = RecursiveSearch(inEntity, static_cast<CProtocolEntry*>(entry->GetChild()))) {
      return found;
    }
  }
  return nullptr;
}

CProtocolEntry* CDetailProtocolListView::AddItem(UInt32 inEntity) {
  CMediaSpec spec;
  // An entity that does not resolve to a spec gets no entry.
  if (mEntityTable == nullptr || mEntityTable->IndexToEntity(inEntity, spec) != CEntityTable::err_None) {
    return nullptr;
  }
  auto* entry = new CProtocolEntry(inEntity);
  // The entry is registered before its parent is looked up. Parent lookups can recurse through
  // FindEntity into AddItem up the chain, and if the chain leads back here the registered entry is
  // returned, which the check against entry below catches.
  mEntries[inEntity] = entry;
  // Filling the name cache now gives the comparator a rank for this protocol.
  mNameCache.Get(inEntity);
  UInt16 parentID = 0;
  // Only tier keys with a nonzero parent ID are nested. The parent spec is this spec with its tier
  // key ID swapped for the parent's.
  if (spec.fType == kMediaSpecType_Tierkey && UTierkeyUtils::GetParentID(CEntityTable::GetTierkeyID(spec), parentID) &&
      parentID != 0) {
    CMediaSpec parentSpec = spec;
    CEntityTable::SetTierkeyID(parentSpec, parentID);
    UInt32 parentEntity = CEntityTable::kIndex_Invalid;
    CProtocolEntry* parent = nullptr;
    if (mEntityTable->EntityToIndex(parentSpec, parentEntity, false) == CEntityTable::err_None) {
      parent = FindEntity(parentEntity);
    }
    if (parent != nullptr && parent != entry) {
      // The first child marks the parent as having children and expanded. Later children leave its
      // expansion state as it is.
      if (!parent->TestFlag(CTreeListItem::kHasChildren)) {
        parent->SetFlag(CTreeListItem::kHasChildren | CTreeListItem::kExpanded);
      }
      parent->AddChild(entry);
      return entry;
    }
    // The parent is not in the table: the protocol stands at the top, so its traffic
    // still shows.
  }
  // Top-level entries become the root or its siblings, in the order they are first seen.
  if (mRootItem == nullptr) {
    mRootItem = entry;
  } else {
    mRootItem->AddSibling(entry);
  }
  return entry;
}

bool CDetailProtocolListView::SetSortKeys(UInt8 inColumnID, UInt8 inOrder) {
  // Unlike a list that reports failure, a missing comparator here throws.
  ThrowIfNull_(mComparator);
  mComparator->SetCompareBy(inColumnID);
  mComparator->SetSortOrder(inOrder);
  return true;
}

CTableView::ITableRenderer* CDetailProtocolListView::CreateTableRenderer() { return new TableRenderer(*this); }

void CDetailProtocolListView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  CTreeTable::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  // The protocol column is refitted only when the width changes.
  if (inWidthDelta != 0) CProtocolStatTableRenderer::FitProtocolColumn(*this);
}

std::string CDetailProtocolListView::GetTableCellString(long inRow, UInt8 inColumnID) const {
  CProtocolEntry* entry = EntryAt(inRow);
  return entry != nullptr ? CProtocolStatTableRenderer::CellString(*entry, inColumnID, mNameCache, mTotalBytes, false)
                          : "";
}

CDetailProtocolListView::Parties CDetailProtocolListView::PartiesOfRow(long inRow) const {
  const CProtocolEntry* entry = EntryAt(inRow);
  // The protocol fills the third party slot; a row without an entry gives all slots as invalid.
  return {CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid,
          entry != nullptr ? entry->mProtocol : CEntityTable::kIndex_Invalid};
}
