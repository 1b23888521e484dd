/*
 * Implements statistics list views over a tree table or a plain table. AttachStats binds a
 * collector, its entity table and a name table, then adds rows for records not yet shown and
 * starts periodic refreshing. Rows are appended in record order, tracked by mRowsAdded, and a
 * reset message empties them. Commands are gated by Offers against the view's command set;
 * selected rows supply parties for naming, resolving, filters and protocol info. CStatRecordsList
 * supplies record counts and byte totals from the collector.
 */
#include "statviews/CStatListView.h"

#include <algorithm>
#include <set>
#include <type_traits>
#include <utility>

#include "names/CNameTable.h"
#include "platform/powerplant/LPeriodical.h"
#include "stats/CConversationStats.h"
#include "stats/CEntityTable.h"
#include "stats/CNodeStats.h"
#include "stats/CProtocolStats.h"
#include "stats/CStatContext.h"
#include "statviews/StatListHooks.h"
#include "ui/CTreeListItem.h"

using namespace StatListCommands;

template <class TTable>
CStatListView<TTable>::~CStatListView() = default;

template <class TTable>
void CStatListView<TTable>::AttachStats(CStats* inStats, CEntityTable* inEntities, CNameTable* inNames) {
  // Re-attaching first clears the previous collector's rows, so rows of two collectors never mix.
  if (mStats != nullptr) {
    RemoveAllRows();
  }
  mStats = inStats;
  mEntityTable = inEntities;
  mNameTable = inNames;
  mNameCache.Bind(mEntityTable, mNameTable);
  // Names learned later show at once.
  if (mNameTable != nullptr) {
    mNameTable->AddListener(this);
  }
  InstallComparator();
  AddMissingRows();
  StartRefreshing();
}

template <class TTable>
void CStatListView<TTable>::RefreshIfChanged() {
  // Hidden lists skip updates; a list updates only when the recorded byte total differs from
  // mLastTotal.
  if (mStats != nullptr && this->IsVisible() && RecordedBytes() != mLastTotal) {
    AddUpdateAndSort();
  }
}

template <class TTable>
void CStatListView<TTable>::ShowSelf() {
  // Brings a hidden list up to date before it is drawn.
  AddUpdateAndSort();
  TTable::ShowSelf();
}

template <class TTable>
void CStatListView<TTable>::AddMissingRows() {
  // A row names at least one entity.
  if (RecordCount() > mRowsAdded) mNameCache.Reserve(RecordCount() - mRowsAdded);
  // Only records past mRowsAdded are added. For example, with 5 rows shown and 8 records, rows for
  // records 5, 6 and 7 are added.
  for (; mRowsAdded < RecordCount(); ++mRowsAdded) {
    AddRecordRow(mRowsAdded);
  }
}

template <class TTable>
void CStatListView<TTable>::EmptyRows() {
  // A tree's root is detached and the visible list rebuilt before the items are deleted, so the
  // table never points at freed items. A plain table removes all rows from row 1.
  if constexpr (std::is_base_of_v<CTreeTable, TTable>) {
    CTreeListItem* root = this->mRootItem;
    this->mRootItem = nullptr;
    this->BuildVisibleList(1);
    CTreeListItem::DeleteGeneration(root);
  } else {
    this->RemoveRows(this->GetCount(), 1, true);
  }
}

template <class TTable>
void CStatListView<TTable>::RemoveAllRows() {
  EmptyRows();
  // The counter returns to 0 so the next AddMissingRows starts again at record 0.
  mRowsAdded = 0;
  mNameCache.Clear();
}

template <class TTable>
void CStatListView<TTable>::ListenToMessage(MessageT inMessage, void*) {
  if (inMessage == msg_StatsReset) {
    // After a reset, mLastTotal is 0, so the first new traffic triggers an update.
    RemoveAllRows();
    mLastTotal = 0;
    RowsReset();
  } else if (inMessage == msg_NamesUpdated) {
    mNameCache.NamesChanged();
    this->Refresh();
  }
}

template <class TTable>
bool CStatListView<TTable>::ApplySortBy(UInt8 inColumnID, UInt16 inSortOrder) {
  // Only the low byte of the order is used; if the keys are refused, nothing changes.
  if (!SetSortKeys(inColumnID, UInt8(inSortOrder & 0xFF))) {
    return false;
  }
  // Ranks are prepared before the old order is invalidated and the rows are sorted.
  PrepareSortRanks();
  this->InvalidateSort();
  this->Sort();
  this->Refresh();
  return true;
}

template <class TTable>
void CStatListView<TTable>::SetSortBy(UInt8 inColumnID, UInt16 inSortOrder) {
  ApplySortBy(inColumnID, inSortOrder);
}

template <class TTable>
typename CStatListView<TTable>::Parties CStatListView<TTable>::PartiesOfRow(long) const {
  // By default a row names no parties, so naming, resolving and protocol info find nothing.
  return {CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid};
}

// ---------------------------------------------------------------------------
// Commands

template <class TTable>
bool CStatListView<TTable>::Offers(CommandT inCommand) const {
  // Print is always offered; details and save are offered only when their text index is nonzero.
  const SStatListCommandSet& offered = mCommands;
  switch (inCommand) {
    case cmd_Print: return true;
    case cmd_MakeFilter: return offered.makeFilter;
    case cmd_ResolveNames: return offered.resolveNames;
    case cmd_AddName: return offered.addName;
    case cmd_ProtocolInfo: return offered.protocolInfo;
    case cmd_Details: return offered.detailsText != 0;
    case cmd_SelectRelated: return offered.selectRelated;
    case cmd_SaveStatistics: return offered.saveText != 0;
    case cmd_ShowNames: return offered.showNames;
    case cmd_NameDisplay: return offered.nameDisplay;
    case cmd_ProtocolColumn: return offered.protocolColumn;
    default: return false;
  }
}

template <class TTable>
void CStatListView<TTable>::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                              UInt16& outMark, Str255 outName) {
  // Commands not offered are left to the table.
  if (!Offers(inCommand)) {
    TTable::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
    return;
  }
  const bool anySelected = this->GetSelectedCellCount() > 0;
  const SStatListHooks& hooks = StatListHooks::Hooks();
  switch (inCommand) {
    case cmd_Print: outEnabled = this->GetCount() > 0; break;
    case cmd_MakeFilter:
    case cmd_ResolveNames: outEnabled = anySelected; break;
    // Add-name needs a selection, a name table and the hook.
    case cmd_AddName: outEnabled = anySelected && mNameTable != nullptr && hooks.addName != nullptr; break;
    case cmd_ProtocolInfo: outEnabled = anySelected && hooks.protocolInfo != nullptr; break;
    case cmd_Details:
      outEnabled = anySelected;
      // The menu item takes item detailsText of string list 2001 when that item is not empty.
      SetItemText(outName, 2001, mCommands.detailsText);
      break;
    case cmd_SelectRelated: outEnabled = anySelected && CanSelectRelated(*this); break;
    case cmd_SaveStatistics:
      outEnabled = true;
      SetItemText(outName, 1103, mCommands.saveText);
      break;
    case cmd_ShowNames:
      outEnabled = true;
      outUsesMark = true;
      outMark = mShowNames ? kCheckMark : 0;
      break;
    default: outEnabled = true; break;
  }
}

template <class TTable>
Boolean CStatListView<TTable>::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (!Offers(inCommand)) {
    return TTable::ObeyCommand(inCommand, ioParam);
  }
  switch (inCommand) {
    case cmd_Print: this->DoPrint(); return true;
    case cmd_ShowNames:
      mShowNames = !mShowNames;
      this->Refresh();
      return true;
    // Details reuses the double-click broadcast, so listeners open the same windows as for a
    // double-click.
    case cmd_Details: this->BroadcastMessage(this->GetDoubleClickMessage(), nullptr); return true;
    case cmd_SaveStatistics: ShowSaveUnavailable(); return true;
    case cmd_MakeFilter:
      if (ConfirmMakeFilters(this->GetSelectedCellCount())) {
        DoMakeFilter();
      }
      return true;
    case cmd_SelectRelated: DoSelectRelated(); return true;
    case cmd_AddName: OfferNames(); return true;
    case cmd_ResolveNames: ResolveSelectedNames(); return true;
    case cmd_ProtocolInfo: ShowProtocolInfo(); return true;
    // The name display and the protocol column are the table's own.
    default: return TTable::ObeyCommand(inCommand, ioParam);
  }
}

template <class TTable>
void CStatListView<TTable>::DoMakeFilter() {
  // Periodic refresh is paused while the filter dialogs run, and resumed only if it was running
  // before.
  auto* refresher = dynamic_cast<LPeriodical*>(this);
  const bool wasIdling = refresher != nullptr && refresher->IsIdling();
  if (refresher != nullptr) refresher->StopIdling();
  std::vector<SFilterParties> all;
  ForEachSelectedRow([&](SInt32 inRow) {
    SFilterParties one;
    if (FilterOfRow(inRow, one)) all.push_back(one);
  });
  MakeFilters(all);
  if (wasIdling) refresher->StartIdling();
}

template <class TTable>
void CStatListView<TTable>::DoSelectRelated() {
  std::vector<CFilterNode*> nodes;
  ForEachSelectedRow([&](SInt32 inRow) {
    if (CFilterNode* node = RelatedNodeOfRow(inRow)) nodes.push_back(node);
  });
  SelectRelated(*this, nodes);
}

template <class TTable>
void CStatListView<TTable>::OfferNames() {
  auto addName = StatListHooks::Hooks().addName;
  if (addName == nullptr || mNameTable == nullptr) return;
  // Collected first: the dialogs run the event loop, which may re-sort the rows.
  std::set<UInt32> offered;
  std::vector<std::pair<CMediaSpec, SInt16>> offers;
  ForEachSelectedRow([&](SInt32 inRow) {
    const Parties parties = PartiesOfRow(inRow);
    for (std::size_t p = 0; p < parties.size(); ++p) {
      // The set skips an entity already offered from any row. Party index 2 is the protocol.
      if (parties[p] == CEntityTable::kIndex_Invalid || !offered.insert(parties[p]).second) continue;
      const CStatNameCache::Entry& entry = mNameCache.Get(parties[p]);
      // A Tierkey protocol's name is its own.
      if (!entry.readable || (p == 2 && entry.spec.fType == kMediaSpecType_Tierkey)) continue;
      // The dialog title is chosen by the party's position.
      offers.emplace_back(entry.spec, mCommands.nameTitles[p]);
    }
  });
  // Dialogs run only after all parties are collected.
  for (const auto& [spec, title] : offers) addName(*mNameTable, spec, title);
}

template <class TTable>
void CStatListView<TTable>::ResolveSelectedNames() {
  std::vector<UInt32> nodes;
  ForEachSelectedRow([&](SInt32 inRow) {
    const Parties parties = PartiesOfRow(inRow);
    // Only parties 0 and 1, the addresses, are resolved; duplicates are dropped.
    for (std::size_t p = 0; p < 2; ++p) {
      if (parties[p] != CEntityTable::kIndex_Invalid && std::find(nodes.begin(), nodes.end(), parties[p]) == nodes.end()) {
        nodes.push_back(parties[p]);
      }
    }
  });
  for (UInt32 entity : nodes) {
    const CStatNameCache::Entry& entry = mNameCache.Get(entity);
    // Hardware addresses have no name service to ask.
    if (!entry.readable || mNameTable == nullptr || entry.spec.fType == kMediaSpecType_EthernetAddr ||
        entry.spec.fType == kMediaSpecType_TokenRingAddr) {
      continue;
    }
    CMediaSpec spec = entry.spec;
    mNameTable->ResolveName(spec);
  }
}

template <class TTable>
void CStatListView<TTable>::ShowProtocolInfo() {
  std::vector<unsigned short> ids;
  ForEachSelectedRow([&](SInt32 inRow) {
    // Party 2 is the protocol; only Tierkey protocols give an ID.
    const UInt32 protocol = PartiesOfRow(inRow)[2];
    if (protocol == CEntityTable::kIndex_Invalid) return;
    const CStatNameCache::Entry& entry = mNameCache.Get(protocol);
    if (entry.readable && entry.spec.fType == kMediaSpecType_Tierkey) {
      ids.push_back(CEntityTable::GetTierkeyID(entry.spec));
    }
  });
  // The hook is called whenever it is set, even with no IDs.
  if (auto info = StatListHooks::Hooks().protocolInfo) info(long(ids.size()), ids.data());
}

// Explicit instantiations for the two table kinds.
template class CStatListView<CTreeTable>;
template class CStatListView<CTableView>;

// ---------------------------------------------------------------------------
// Lists of a collector's records

template <class TTable, class TStats>
CStatRecordsList<TTable, TStats>::~CStatRecordsList() = default;

template <class TTable, class TStats>
void CStatRecordsList<TTable, TStats>::SetContext(TStats* inStats, CNameTable* inNames) {
  // The entity table is taken from the collector; a null collector attaches null tables.
  this->AttachStats(inStats, inStats != nullptr ? &inStats->GetEntityTable() : nullptr, inNames);
}

template <class TTable, class TStats>
UInt32 CStatRecordsList<TTable, TStats>::RecordCount() const {
  // Without a collector, the list has zero records and zero bytes.
  return Records() != nullptr ? Records()->GetCount() : 0;
}

template <class TTable, class TStats>
UInt64 CStatRecordsList<TTable, TStats>::RecordedBytes() const {
  return Records() != nullptr ? Records()->GetTotalBytes() : 0;
}

// One instantiation per collector and table pairing used.
template class CStatRecordsList<CTreeTable, CNodeStats>;
template class CStatRecordsList<CTreeTable, CProtocolStats>;
template class CStatRecordsList<CTableView, CConversationStats>;
