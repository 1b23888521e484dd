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
  if (mStats != nullptr && this->IsVisible() && RecordedBytes() != mLastTotal) {
    AddUpdateAndSort();
  }
}

template <class TTable>
void CStatListView<TTable>::ShowSelf() {
  AddUpdateAndSort();
  TTable::ShowSelf();
}

template <class TTable>
void CStatListView<TTable>::AddMissingRows() {
  for (; mRowsAdded < RecordCount(); ++mRowsAdded) {
    AddRecordRow(mRowsAdded);
  }
}

template <class TTable>
void CStatListView<TTable>::EmptyRows() {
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
  mRowsAdded = 0;
  mNameCache.Clear();
}

template <class TTable>
void CStatListView<TTable>::ListenToMessage(MessageT inMessage, void*) {
  if (inMessage == msg_StatsReset) {
    RemoveAllRows();
    mLastTotal = 0;
    AddMissingRows();
  } else if (inMessage == msg_NamesUpdated) {
    mNameCache.NamesChanged();
    this->Refresh();
  }
}

template <class TTable>
bool CStatListView<TTable>::ApplySortBy(UInt8 inColumnID, UInt16 inSortOrder) {
  if (!SetSortKeys(inColumnID, UInt8(inSortOrder & 0xFF))) {
    return false;
  }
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
  return {CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid};
}

// ---------------------------------------------------------------------------
// Commands

template <class TTable>
void CStatListView<TTable>::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                              UInt16& outMark, Str255 outName) {
  const SStatListCommandSet& offered = mCommands;
  const bool anySelected = this->GetSelectedCellCount() > 0;
  switch (inCommand) {
    case cmd_Print:
      outEnabled = this->GetCount() > 0;
      return;
    case cmd_MakeFilter:
      if (!offered.makeFilter) break;
      outEnabled = anySelected;
      return;
    case cmd_ResolveNames:
      if (!offered.resolveNames) break;
      outEnabled = anySelected;
      return;
    case cmd_AddName:
      if (!offered.addName) break;
      outEnabled = anySelected && mNameTable != nullptr && StatListHooks::Hooks().addName != nullptr;
      return;
    case cmd_ProtocolInfo:
      if (!offered.protocolInfo) break;
      outEnabled = anySelected && StatListHooks::Hooks().protocolInfo != nullptr;
      return;
    case cmd_Details:
      if (offered.detailsText == 0) break;
      outEnabled = anySelected;
      SetItemText(outName, 2001, offered.detailsText);
      return;
    case cmd_SelectRelated:
      if (!offered.selectRelated) break;
      outEnabled = anySelected && CanSelectRelated(*this);
      return;
    case cmd_SaveStatistics:
      if (offered.saveText == 0) break;
      outEnabled = true;
      SetItemText(outName, 1103, offered.saveText);
      return;
    case cmd_ShowNames:
      if (!offered.showNames) break;
      outEnabled = true;
      outUsesMark = true;
      outMark = mShowNames ? kCheckMark : 0;
      return;
    case cmd_NameDisplay:
    case cmd_ProtocolColumn:
      if (!(inCommand == cmd_NameDisplay ? offered.nameDisplay : offered.protocolColumn)) break;
      outEnabled = true;
      return;
    default:
      break;
  }
  TTable::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

template <class TTable>
Boolean CStatListView<TTable>::ObeyCommand(CommandT inCommand, void* ioParam) {
  const SStatListCommandSet& offered = mCommands;
  switch (inCommand) {
    case cmd_Print:
      this->DoPrint();
      return true;
    case cmd_ShowNames:
      if (!offered.showNames) break;
      mShowNames = !mShowNames;
      this->Refresh();
      return true;
    case cmd_Details:
      if (offered.detailsText == 0) break;
      this->BroadcastMessage(this->GetDoubleClickMessage(), nullptr);
      return true;
    case cmd_SaveStatistics:
      if (offered.saveText == 0) break;
      ShowSaveUnavailable();
      return true;
    case cmd_MakeFilter:
      if (!offered.makeFilter) break;
      if (ConfirmMakeFilters(this->GetSelectedCellCount())) {
        DoMakeFilter();
      }
      return true;
    case cmd_SelectRelated:
      if (!offered.selectRelated) break;
      DoSelectRelated();
      return true;
    case cmd_AddName:
      if (!offered.addName) break;
      OfferNames();
      return true;
    case cmd_ResolveNames:
      if (!offered.resolveNames) break;
      ResolveSelectedNames();
      return true;
    case cmd_ProtocolInfo:
      if (!offered.protocolInfo) break;
      ShowProtocolInfo();
      return true;
    default:
      break;
  }
  return TTable::ObeyCommand(inCommand, ioParam);
}

template <class TTable>
void CStatListView<TTable>::DoMakeFilter() {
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
      if (parties[p] == CEntityTable::kIndex_Invalid || !offered.insert(parties[p]).second) continue;
      const CStatNameCache::Entry& entry = mNameCache.Get(parties[p]);
      // A Tierkey protocol's name is its own.
      if (!entry.readable || (p == 2 && entry.spec.fType == kMediaSpecType_Tierkey)) continue;
      offers.emplace_back(entry.spec, mCommands.nameTitles[p]);
    }
  });
  for (const auto& [spec, title] : offers) addName(*mNameTable, spec, title);
}

template <class TTable>
void CStatListView<TTable>::ResolveSelectedNames() {
  std::vector<UInt32> nodes;
  ForEachSelectedRow([&](SInt32 inRow) {
    const Parties parties = PartiesOfRow(inRow);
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
    const UInt32 protocol = PartiesOfRow(inRow)[2];
    if (protocol == CEntityTable::kIndex_Invalid) return;
    const CStatNameCache::Entry& entry = mNameCache.Get(protocol);
    if (entry.readable && entry.spec.fType == kMediaSpecType_Tierkey) {
      ids.push_back(CEntityTable::GetTierkeyID(entry.spec));
    }
  });
  if (auto info = StatListHooks::Hooks().protocolInfo) info(long(ids.size()), ids.data());
}

template class CStatListView<CTreeTable>;
template class CStatListView<CTableView>;

// ---------------------------------------------------------------------------
// Lists of a collector's records

template <class TTable, class TStats>
CStatRecordsList<TTable, TStats>::~CStatRecordsList() = default;

template <class TTable, class TStats>
void CStatRecordsList<TTable, TStats>::SetContext(TStats* inStats, CNameTable* inNames) {
  mRecords = inStats;
  this->AttachStats(inStats, inStats != nullptr ? &inStats->GetEntityTable() : nullptr, inNames);
}

template <class TTable, class TStats>
UInt32 CStatRecordsList<TTable, TStats>::RecordCount() const {
  return mRecords != nullptr ? mRecords->GetCount() : 0;
}

template <class TTable, class TStats>
UInt64 CStatRecordsList<TTable, TStats>::RecordedBytes() const {
  return mRecords != nullptr ? mRecords->GetTotalBytes() : 0;
}

template class CStatRecordsList<CTreeTable, CNodeStats>;
template class CStatRecordsList<CTreeTable, CProtocolStats>;
template class CStatRecordsList<CTableView, CConversationStats>;
