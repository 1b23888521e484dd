#include "statviews/CProtocolStatList.h"

#include <set>

#include "filters/CProtocolFilterNode.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "names/CNameTable.h"
#include "packets/Tkyr.h"
#include "platform/powerplant/UReanimator.h"
#include "stats/CEntityTable.h"
#include "stats/CProtocolStats.h"
#include "stats/CStatContext.h"
#include "app/IQuibSetup.h"
#include "statviews/CIntervalMenuListener.h"
#include "statviews/CNodeStatList.h"
#include "statviews/CStatDetailsView.h"
#include "statviews/CStatListCommands.h"
#include "statviews/StatListHooks.h"
#include "ui/CTableHeader.h"

using namespace StatListCommands;

namespace {
log4cpp::Category& ProtocolStatListLog() { return log4cpp::Category::getInstance("CProtocolStatList"); }
}  // namespace

CProtocolStatItem::~CProtocolStatItem() = default;

void CProtocolStatItem::GetValues(UInt64& outBytes, UInt64& outPackets, bool inAll) const {
  outBytes = mBytes;
  outPackets = mPackets;
  if (TestFlag(kHasChildren) && (inAll || !TestFlag(kExpanded))) {
    for (CTreeListItem* child = GetChild(); child != nullptr; child = child->GetSibling()) {
      UInt64 bytes = 0;
      UInt64 packets = 0;
      static_cast<const CProtocolStatItem*>(child)->GetValues(bytes, packets, true);
      outBytes += bytes;
      outPackets += packets;
    }
  }
}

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
  return CompareItems(**static_cast<CProtocolStatItem* const*>(inItemOne),
                      **static_cast<CProtocolStatItem* const*>(inItemTwo), mColumn);
}

bool CProtocolStatList::CComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32,
                                               UInt32) const {
  return (*static_cast<CProtocolStatItem* const*>(inItemOne))->GetStatIndex() ==
         (*static_cast<CProtocolStatItem* const*>(inItemTwo))->GetStatIndex();
}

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
    inA.GetValues(bytesA, packetsA, true);
    inB.GetValues(bytesB, packetsB, true);
    const UInt64 a = inColumn == CProtocolStatTableRenderer::item_Packets ? packetsA : bytesA;
    const UInt64 b = inColumn == CProtocolStatTableRenderer::item_Packets ? packetsB : bytesB;
    result = a < b ? -1 : (a > b ? 1 : 0);
  } else {
    ProtocolStatListLog().error(" unknown type=" + std::to_string(inColumn));
  }
  if (result == 0 && inColumn != CProtocolStatTableRenderer::item_Protocol) {
    result = CompareItems(inA, inB, CProtocolStatTableRenderer::item_Protocol);
  }
  if (mOrder == 2) {
    result = -result;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Rendering

void CProtocolStatList::TableRenderer::StartRow(long inRow, const Rect&) {
  CProtocolStatItem* item = nullptr;
  if (!mList.GetCellData(SInt32(inRow), &item) || item == nullptr) {
    throw std::runtime_error("failed to get statistics");
  }
  SProtocolStatEntry* entry = mList.mProtocolStats != nullptr ? mList.mProtocolStats->IndexToStats(item->GetStatIndex())
                                                              : nullptr;
  ThrowIfNull_(entry);
  ThrowIfNull_(mList.mEntityTable);
  item->GetValues(mBytes, mPackets, false);
  UInt32 color = 0;
  mName = mList.DisplayName(item->GetProtocolEntity(), &color);
  ColorRefToRGB(color, &mColor);
  mTreeListItem = item;
  mTotal = mList.mLastTotal;
}

// ---------------------------------------------------------------------------
// The list

CProtocolStatList::CProtocolStatList(LStream* inStream)
    : CTreeTable(inStream, &CProtocolStatTableRenderer::GetColumnInfoVector()), CRegularPeriodical(300) {}

CProtocolStatList::~CProtocolStatList() { StopIdling(); }

void CProtocolStatList::SetContext(CProtocolStats* inStats, CNameTable* inNames) {
  if (mProtocolStats != nullptr) {
    ClearTree();
  }
  mProtocolStats = inStats;
  mEntityTable = inStats != nullptr ? &inStats->GetEntityTable() : nullptr;
  mNameTable = inNames;
  mNameCache.Bind(mEntityTable, mNameTable);
  // Names learned later show at once.
  if (mNameTable != nullptr) {
    mNameTable->AddListener(this);
  }
  mComparator = new CComparator(*this);
  SetComparator(mComparator, true);
  if (mProtocolStats != nullptr) {
    for (; mRowsAdded < mProtocolStats->GetCount(); ++mRowsAdded) {
      AddItem(mRowsAdded);
    }
  }
  ResetPeriod();
  StartIdling();
}

void CProtocolStatList::RegularPeriod() {
  if (mProtocolStats != nullptr && IsVisible() && mProtocolStats->GetTotalBytes() != mLastTotal) {
    AddUpdateAndSort();
  }
}

void CProtocolStatList::ShowSelf() {
  AddUpdateAndSort();
  CTreeTable::ShowSelf();
}

void CProtocolStatList::AddUpdateAndSort() {
  if (mProtocolStats == nullptr) {
    return;
  }
  const bool changed = mProtocolStats->GetCount() != mRowsAdded;
  if (mProtocolStats->GetCount() < mRowsAdded) {
    ClearTree();
  }
  for (; mRowsAdded < mProtocolStats->GetCount(); ++mRowsAdded) {
    AddItem(mRowsAdded);
  }
  Update(static_cast<CProtocolStatItem*>(mRootItem));
  mLastTotal = mProtocolStats->GetTotalBytes();
  if (changed) {
    BuildVisibleList(1);
  }
  mNameCache.PrepareRanks();
  InvalidateSort();
  Sort();
  Refresh();
  // After the rows are rebuilt, so that the view counts the rows now shown.
  BroadcastMessage(msg_ItemsAdded, nullptr);
}

void CProtocolStatList::AddItem(UInt32 inIndex) {
  SProtocolStatEntry* entry = mProtocolStats->IndexToStats(inIndex);
  if (entry == nullptr) {
    SignalText_("!(theStatEntry != 0)");
    return;
  }
  CMediaSpec spec;
  if (mEntityTable->IndexToEntity(entry->fProtocol, spec) != CEntityTable::err_None) {
    return;
  }
  auto* item = new CProtocolStatItem(inIndex, entry->fProtocol);
  mNameCache.Get(entry->fProtocol);
  CProtocolStatItem* parent = nullptr;
  UInt16 parentID = 0;
  if (spec.fType == kMediaSpecType_Tierkey && UTierkeyUtils::GetParentID(CEntityTable::GetTierkeyID(spec), parentID) &&
      parentID != 0) {
    CMediaSpec parentSpec = spec;
    CEntityTable::SetTierkeyID(parentSpec, parentID);
    UInt32 parentEntity = CEntityTable::kIndex_Invalid;
    UInt32 parentIndex = CEntityTable::kIndex_Invalid;
    if (mEntityTable->EntityToIndex(parentSpec, parentEntity, false) == CEntityTable::err_None) {
      parentIndex = mProtocolStats->EntityToIndex(parentEntity);
    }
    if (parentIndex == CEntityTable::kIndex_Invalid) {
      SignalText_("!(parentIndex != CSegmentedArray::kIndex_Invalid)");
    } else {
      parent = FindItem(parentIndex, nullptr);
    }
  }
  if (parent != nullptr) {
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

void CProtocolStatList::Update(CProtocolStatItem* inFirst) {
  for (CTreeListItem* each = inFirst; each != nullptr; each = each->GetSibling()) {
    auto* item = static_cast<CProtocolStatItem*>(each);
    if (SProtocolStatEntry* entry = mProtocolStats->IndexToStats(item->GetStatIndex())) {
      item->mBytes = entry->fBytes;
      item->mPackets = entry->fPackets;
    }
    if (item->GetChild() != nullptr) {
      Update(static_cast<CProtocolStatItem*>(item->GetChild()));
    }
  }
}

void CProtocolStatList::ClearTree() {
  CTreeListItem* root = mRootItem;
  mRootItem = nullptr;
  BuildVisibleList(1);
  CTreeListItem::DeleteGeneration(root);
  mRowsAdded = 0;
  mNameCache.Clear();
}

void CProtocolStatList::ListenToMessage(MessageT inMessage, void*) {
  if (inMessage == msg_StatsReset) {
    ClearTree();
    mLastTotal = 0;
  } else if (inMessage == msg_NamesUpdated) {
    mNameCache.NamesChanged();
    Refresh();
  }
}

void CProtocolStatList::SetSortBy(UInt8 inColumnID, UInt16 inSortOrder) {
  ThrowIfNull_(mComparator);
  mComparator->SetCompareBy(inColumnID);
  mComparator->SetSortOrder(UInt8(inSortOrder & 0xFF));
  mNameCache.PrepareRanks();
  InvalidateSort();
  Sort();
  Refresh();
}

CTableView::ITableRenderer* CProtocolStatList::CreateTableRenderer() { return new TableRenderer(*this); }

std::string CProtocolStatList::DisplayName(UInt32 inEntity, UInt32* outColor) {
  const CStatNameCache::Entry& entry = mNameCache.Get(inEntity);
  if (entry.readable && entry.spec.fType == kMediaSpecType_Tierkey) {
    const UInt16 id = CEntityTable::GetTierkeyID(entry.spec);
    char name[256] = {};
    UTierkeyUtils::GetHierarchicalName(id, name);
    if (outColor != nullptr) *outColor = UTierkeyUtils::GetColor(id);
    return name;
  }
  if (outColor != nullptr) *outColor = entry.color;
  return entry.name;
}

std::string CProtocolStatList::GetTableCellString(long inRow, UInt8 inColumnID) const {
  CProtocolStatItem* item = ItemAt(inRow);
  if (item == nullptr) {
    return "";
  }
  UInt64 bytes = 0;
  UInt64 packets = 0;
  item->GetValues(bytes, packets, false);
  switch (inColumnID) {
    case CProtocolStatTableRenderer::item_Protocol:
      return const_cast<CProtocolStatList*>(this)->DisplayName(item->GetProtocolEntity(), nullptr);
    case CProtocolStatTableRenderer::item_Util:
      return std::to_string(mLastTotal == 0 ? 0ull : (unsigned long long)(100.0 * double(bytes) / double(mLastTotal))) +
             "%";
    case CProtocolStatTableRenderer::item_Bytes:
      return std::to_string(bytes);
    case CProtocolStatTableRenderer::item_Packets:
      return std::to_string(packets);
    default:
      return "";
  }
}

void CProtocolStatList::GetHtmlRows(std::vector<SHtmlProtocolRow>& outRows) const {
  outRows.clear();
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    const CProtocolStatItem* item = ItemAt(row);
    if (item == nullptr) continue;
    UInt64 bytes = 0;
    UInt64 packets = 0;
    item->GetValues(bytes, packets, false);
    outRows.push_back(SHtmlProtocolRow{item->GetStatIndex(), UInt16(item->GetDepth()), bytes, packets});
  }
}

// ---------------------------------------------------------------------------
// Commands

void CProtocolStatList::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                          UInt16& outMark, Str255 outName) {
  const bool anySelected = GetSelectedCellCount() > 0;
  switch (inCommand) {
    case cmd_Print:
      outEnabled = GetCount() > 0;
      break;
    case cmd_MakeFilter:
      outEnabled = anySelected;
      break;
    case cmd_AddName:
      outEnabled = anySelected && mNameTable != nullptr && StatListHooks::Hooks().addName != nullptr;
      break;
    case cmd_ProtocolInfo:
      outEnabled = anySelected && StatListHooks::Hooks().protocolInfo != nullptr;
      break;
    case cmd_Details:
      outEnabled = anySelected;
      SetItemText(outName, 2001, 44);
      break;
    case cmd_SelectRelated:
      outEnabled = anySelected && CanSelectRelated(*this);
      break;
    case cmd_SaveStatistics:
      outEnabled = true;
      SetItemText(outName, 1103, 7);
      break;
    default:
      CTreeTable::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
      break;
  }
}

Boolean CProtocolStatList::ObeyCommand(CommandT inCommand, void* ioParam) {
  switch (inCommand) {
    case cmd_Print:
      DoPrint();
      return true;
    case cmd_Details:
      BroadcastMessage(GetDoubleClickMessage(), nullptr);
      return true;
    case cmd_SaveStatistics:
      ShowSaveUnavailable();
      return true;
    case cmd_MakeFilter:
      if (ConfirmMakeFilters(GetSelectedCellCount())) {
        DoMakeFilter();
      }
      return true;
    case cmd_SelectRelated:
      DoSelectRelated();
      return true;
    case cmd_AddName: {
      auto addName = StatListHooks::Hooks().addName;
      if (addName == nullptr || mNameTable == nullptr) return true;
      // Collected first: the dialogs run the event loop, which may re-sort the rows.
      std::set<UInt32> offered;
      std::vector<CMediaSpec> specs;
      SInt32 row = 0;
      for (bool more = GetFirstSelectedCell(row); more; more = GetNextSelectedCell(row)) {
        CProtocolStatItem* item = ItemAt(row);
        if (item == nullptr || !offered.insert(item->GetProtocolEntity()).second) continue;
        const CStatNameCache::Entry& entry = mNameCache.Get(item->GetProtocolEntity());
        if (entry.readable && entry.spec.fType != kMediaSpecType_Tierkey) specs.push_back(entry.spec);
      }
      for (const CMediaSpec& spec : specs) addName(*mNameTable, spec, 7);
      return true;
    }
    case cmd_ProtocolInfo: {
      std::vector<unsigned short> ids;
      SInt32 row = 0;
      for (bool more = GetFirstSelectedCell(row); more; more = GetNextSelectedCell(row)) {
        CProtocolStatItem* item = ItemAt(row);
        if (item == nullptr) continue;
        const CStatNameCache::Entry& entry = mNameCache.Get(item->GetProtocolEntity());
        if (entry.readable && entry.spec.fType == kMediaSpecType_Tierkey) {
          ids.push_back(CEntityTable::GetTierkeyID(entry.spec));
        }
      }
      if (auto info = StatListHooks::Hooks().protocolInfo) {
        info(long(ids.size()), ids.data());
      }
      return true;
    }
    default:
      return CTreeTable::ObeyCommand(inCommand, ioParam);
  }
}

void CProtocolStatList::DoMakeFilter() {
  const bool wasIdling = IsIdling();
  StopIdling();
  std::vector<SFilterParties> parties;
  SInt32 row = 0;
  for (bool more = GetFirstSelectedCell(row); more; more = GetNextSelectedCell(row)) {
    CProtocolStatItem* item = ItemAt(row);
    if (item == nullptr) continue;
    const CStatNameCache::Entry& entry = mNameCache.Get(item->GetProtocolEntity());
    if (!entry.readable) continue;
    SFilterParties one;
    one.protocol = entry.spec;
    parties.push_back(one);
  }
  MakeFilters(parties);
  if (wasIdling) StartIdling();
}

void CProtocolStatList::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  CTreeTable::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  if (inWidthDelta != 0) CProtocolStatTableRenderer::FitProtocolColumn(*this);
}

void CProtocolStatList::DoSelectRelated() {
  std::vector<CFilterNode*> nodes;
  SInt32 row = 0;
  for (bool more = GetFirstSelectedCell(row); more; more = GetNextSelectedCell(row)) {
    CProtocolStatItem* item = ItemAt(row);
    if (item == nullptr) continue;
    const CStatNameCache::Entry& entry = mNameCache.Get(item->GetProtocolEntity());
    if (!entry.readable) continue;
    auto* node = new CProtocolFilterNode;
    node->SetData(entry.spec);
    nodes.push_back(node);
  }
  SelectRelated(*this, nodes);
}

// ---------------------------------------------------------------------------
// The view

CProtocolStatView::CProtocolStatView(LStream* inStream) : LView(inStream) {}

CProtocolStatView::~CProtocolStatView() = default;

void CProtocolStatView::FinishCreateSelf() {
  LView::FinishCreateSelf();
  auto* tableHeader = dynamic_cast<CTableHeader*>(FindPaneByID(kHeaderPane));
  ThrowIfNull_(tableHeader);
  mStatsView = dynamic_cast<CProtocolStatList*>(FindPaneByID(kListPane));
  ThrowIfNull_(mStatsView);
  SetLatentSub(mStatsView);
  mStatsView->SetTableHeader(tableHeader);
  CProtocolStatTableRenderer::FitProtocolColumn(*mStatsView);
  tableHeader->SetSortOrder(CTableView::ColumnToPropertyID(1), 1);
  mIntervalListener = std::make_unique<CIntervalMenuListener>(*this, kIntervalPane, kPausePane, kListPane);
  UReanimator::LinkListenerToBroadcasters(this, this, 1403);
  mStatsView->AddListener(this);
}

void CProtocolStatView::SetContext(CStatContext* inContext, IQuibSetup* inSetup) {
  mSetup = inSetup;
  mContext = inContext;
  if (mStatsView != nullptr && inContext != nullptr) {
    mStatsView->SetContext(inContext->GetProtocolStats(), inSetup != nullptr ? inSetup->GetNameTable() : nullptr);
    mStatsView->AddListener(this);
    inContext->AddListener(mStatsView);
  }
  if (inContext != nullptr) {
    CEntityTable* entities = inContext->GetEntityTable();
    SetValueForPaneID(kCountPane, SInt32(entities->GetCount(kMediaSpecType_EthernetProto) +
                                         entities->GetCount(kMediaSpecType_LSAP) +
                                         entities->GetCount(kMediaSpecType_SNAP) +
                                         entities->GetCount(kMediaSpecType_MACCtl) +
                                         entities->GetCount(kMediaSpecType_Tierkey)));
  }
}

void CProtocolStatView::ListenToMessage(MessageT inMessage, void*) {
  if (inMessage == msg_ItemsAdded && mStatsView != nullptr) {
    SetValueForPaneID(kCountPane, SInt32(mStatsView->GetProtocolCount()));
  } else if (inMessage == msg_Details) {
    ShowProtocolDetails();
  }
}

void CProtocolStatView::ShowProtocolDetails() {
  if (mStatsView == nullptr || mContext == nullptr) {
    return;
  }
  SInt32 row = 0;
  for (bool more = mStatsView->GetFirstSelectedCell(row); more; more = mStatsView->GetNextSelectedCell(row)) {
    CProtocolStatItem* item = mStatsView->ItemAt(row);
    if (item == nullptr || mStatsView->GetProtocolStats()->IndexToStats(item->GetStatIndex()) == nullptr ||
        item->GetProtocolEntity() == CEntityTable::kIndex_Invalid) {
      continue;
    }
    CStatDetailsView::OpenWindow(this, mSetup, mContext, item->GetProtocolEntity(), CEntityTable::kIndex_Invalid,
                                 CEntityTable::kIndex_Invalid);
  }
}
