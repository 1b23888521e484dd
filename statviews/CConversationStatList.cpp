/*
 * Shows the conversation statistics as a sortable table. Each row holds a record index with cached
 * byte and packet counts. The parties of each record (source, destination, protocol) are cached in
 * mParties, and their name ranks in mRanks. Update copies changed figures into the rows, notes the
 * changed rows, prepares ranks and sorts. The row storage sorts by precomputed 64-bit keys. While
 * the comparator's keys, direction and ranks generation match the last sort, it merges only the
 * changed rows into the rest. RemoveAllRows resets both the storage's remembered order and the
 * caches.
 */
#include "statviews/CConversationStatList.h"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/IQuibSetup.h"
#include "filters/CAddressFilterNode.h"
#include "filters/CProtocolFilterNode.h"
#include "foundation/QuickSortArray.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "names/CNameTable.h"
#include "names/ui/USpecText.h"
#include "stats/CConversationStats.h"
#include "stats/CEntityTable.h"
#include "stats/CStatContext.h"
#include "stats/CTupleTable.h"
#include "stats/StatClock.h"
#include "statviews/CStatListCommands.h"
#include "ui/CCMAttachment.h"
#include "ui/CTableHeader.h"

using namespace StatListCommands;

namespace {
log4cpp::Category& ConversationStatListLog() { return log4cpp::Category::getInstance("CConversationStatList"); }
constexpr UInt32 kItemSize = sizeof(SConversationStatItem);

const SStatListCommandSet kConversationListCommands = [] {
  SStatListCommandSet offered;
  offered.makeFilter = offered.selectRelated = offered.addName = offered.protocolInfo = offered.resolveNames = true;
  offered.showNames = offered.nameDisplay = offered.protocolColumn = true;
  offered.saveText = 8;
  offered.nameTitles = {8, 9, 7};
  return offered;
}();
}  // namespace

// ---------------------------------------------------------------------------
// Comparator

void CConversationStatList::CComparator::SetSortBy(UInt8 inColumn) {
  // The chosen column moves to the front, and the keys before it shift back one place, so earlier
  // choices become tie-breakers. Example: {1,2,3,4,5} with SetSortBy(4) becomes {4,1,2,3,5}. An
  // unknown column is signalled and leaves the keys unchanged.
  auto found = std::find(mKeys.begin(), mKeys.end(), inColumn);
  if (found == mKeys.end()) {
    SignalText_("CConversationStatList::CComparator::SetCompareBy - new compare by not found");
    return;
  }
  for (auto it = found; it != mKeys.begin(); --it) *it = *(it - 1);
  mKeys.front() = inColumn;
}

SInt32 CConversationStatList::CComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                                                   UInt32 inSizeTwo) const {
  // The sizes are only checked and signalled; the comparison goes ahead regardless.
  if (inSizeOne != inSizeTwo) {
    SignalText_("!(inSizeOne == inSizeTwo)");
  } else if (inSizeOne != kItemSize) {
    SignalText_("!(inSizeOne == sizeof( SConversationStatItem ))");
  }
  return CompareItems(*static_cast<const SConversationStatItem*>(inItemOne),
                      *static_cast<const SConversationStatItem*>(inItemTwo));
}

SInt32 CConversationStatList::CComparator::CompareItems(const SConversationStatItem& inA,
                                                        const SConversationStatItem& inB) const {
  const auto* a = &inA;
  const auto* b = &inB;
  // The same record compares equal before any key is read.
  if (a->fStatIndex == b->fStatIndex) {
    return 0;
  }
  // Records beyond mRanks, which are not yet ranked, take the highest rank on every name key.
  static const std::array<UInt32, 3> kNone{~0u, ~0u, ~0u};
  const auto& ranksA = a->fStatIndex < mList.mRanks.size() ? mList.mRanks[a->fStatIndex] : kNone;
  const auto& ranksB = b->fStatIndex < mList.mRanks.size() ? mList.mRanks[b->fStatIndex] : kNone;
  SInt32 result = 0;
  for (UInt8 key : mKeys) {
    switch (key) {
      case item_Source:
      case item_Destination:
      case item_Protocol: {
        // b's name against a's.
        const UInt32 rankA = ranksA[key - 1];
        const UInt32 rankB = ranksB[key - 1];
        result = rankB < rankA ? -1 : (rankB > rankA ? 1 : 0);
        break;
      }
      case item_Bytes:
        // Before direction is applied, a larger count comes first. Order 1 negates the result on
        // every key, which matches SortKey's complement for other orders.
        result = a->fBytes > b->fBytes ? -1 : (a->fBytes < b->fBytes ? 1 : 0);
        break;
      case item_Packets:
        result = a->fPackets > b->fPackets ? -1 : (a->fPackets < b->fPackets ? 1 : 0);
        break;
      default:
        break;
    }
    if (result != 0) {
      break;
    }
  }
  return mOrder == 1 ? -result : result;
}

// Gives a value whose increasing order follows CompareItems on the key at that position. Example:
// in order 0, rows of 10 and 20 bytes give ~10 > ~20, so the 20-byte row sorts first, as
// CompareItems puts it. An unranked record takes ~0u.
UInt64 CConversationStatList::CComparator::SortKey(const SConversationStatItem& inItem,
                                                  std::size_t inPosition) const {
  UInt64 value = 0;
  switch (mKeys[inPosition]) {
    case item_Source:
    case item_Destination:
    case item_Protocol:
      value = inItem.fStatIndex < mList.mRanks.size() ? mList.mRanks[inItem.fStatIndex][mKeys[inPosition] - 1] : ~0u;
      break;
    case item_Bytes: value = inItem.fBytes; break;
    case item_Packets: value = inItem.fPackets; break;
    default: break;
  }
  // Order 1 is increasing on every key, any other decreasing.
  return mOrder == 1 ? value : ~value;
}

// Rows are equal exactly when they hold the same record; their figures are not compared.
bool CConversationStatList::CComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32 inSizeOne,
                                                   UInt32 inSizeTwo) const {
  if (inSizeOne != inSizeTwo) {
    SignalText_("!(inSizeOne == inSizeTwo)");
  } else if (inSizeOne != kItemSize) {
    SignalText_("!(inSizeOne == sizeof( SConversationStatItem ))");
  }
  return static_cast<const SConversationStatItem*>(inItemOne)->fStatIndex ==
         static_cast<const SConversationStatItem*>(inItemTwo)->fStatIndex;
}

// ---------------------------------------------------------------------------
// The list

namespace {

// The rows' storage: sorted with the comparator's typed order, as the list re-sorts up to
// 100,000 rows at every refresh. Between refreshes most rows keep their figures: while the
// order itself is unchanged (same keys, direction and name ranks), only the rows noted as
// changed are sorted and merged into the others, which are still in order.
class CConversationRowArray : public CQuickSortArray {
 public:
  CConversationRowArray() : CQuickSortArray(0, kItemSize, nullptr, false) {}

  // The row at the position (0-based) has new figures, or is new. Only noted while the
  // rows are in a known order: otherwise the next sort is a whole one anyway.
  void NoteChanged(UInt32 inPosition) {
    // Positions may repeat; MergeChanged counts each one only once.
    if (mOrderKnown) mChanged.push_back(inPosition);
  }
  // The rows' order is no longer the last sort's.
  void ForgetOrder() {
    mOrderKnown = false;
    mChanged.clear();
  }

  void Sort() override {
    // Any other comparator type gets the base sort. The typed order is then forgotten, since it
    // cannot be checked against a later sort.
    const auto* order = dynamic_cast<const CConversationStatList::CComparator*>(mComparator);
    if (order == nullptr) {
      CQuickSortArray::Sort();
      ForgetOrder();
      return;
    }
    if (mIsSorted || mItemCount < 2) {
      return;
    }
    // A change in the key order, the direction or the ranks generation makes the present row order
    // unusable, so no merge is tried.
    const SOrder now{order->GetKeyOrder(), order->GetSortOrder(), order->GetRanksGeneration()};
    const bool merge = mOrderKnown && now == mOrder;
    if (merge && mChanged.empty()) {
      // Same order, no row changed or added: the rows are in order as they stand.
      return;
    }
    // The first keys of every row side by side: the sort then reads neither the ranks
    // nor the key order, which comparing rows would do each time. The buffers stay for
    // the next sort: fresh pages for them at every refresh cost more than the sort.
    const std::size_t count = static_cast<std::size_t>(mItemCount);
    Reserve(mKeyed, count);
    Lock();
    auto* first = reinterpret_cast<SConversationStatItem*>(*mItemsH);
    for (std::size_t i = 0; i < count; ++i) {
      // Only the first three keys are precomputed. Ties on all three fall to CompareItems, which
      // walks every key.
      mKeyed[i].key = {order->SortKey(first[i], 0), order->SortKey(first[i], 1), order->SortKey(first[i], 2)};
      mKeyed[i].row = UInt32(i);
    }
    const auto before = [order, first](const SKeyed& a, const SKeyed& b) {
      for (std::size_t k = 0; k < a.key.size(); ++k) {
        if (a.key[k] != b.key[k]) return a.key[k] < b.key[k];
      }
      return order->CompareItems(first[a.row], first[b.row]) < 0;
    };
    // A whole sort runs when the order changed, or when MergeChanged declines and leaves mKeyed as
    // it was.
    if (!merge || !MergeChanged(before)) {
      std::sort(mKeyed.begin(), mKeyed.end(), before);
    }
    // Position j takes the row at mKeyed[j].row: the rows gathered in their new order and
    // copied back. Reads that do not wait for one another overlap their cache misses, where
    // moving the rows in place, cycle by cycle, waited for each miss in turn.
    Reserve(mSorted, count);
    for (std::size_t j = 0; j < count; ++j) {
      mSorted[j] = first[mKeyed[j].row];
    }
    // The sorted copy overwrites the rows in the handle while it is still locked.
    std::copy(mSorted.begin(), mSorted.end(), first);
    Unlock();
    // The order is recorded only after a completed sort, so the next Sort can merge against it.
    mOrder = now;
    mOrderKnown = true;
    mChanged.clear();
  }

 private:
  struct SKeyed {
    std::array<UInt64, 3> key;
    UInt32 row;
  };
  struct SOrder {
    std::array<UInt8, 5> keys{};
    UInt8 direction = 0;
    UInt32 ranks = 0;
    bool operator==(const SOrder&) const = default;
  };

  // Sized to the rows, with room to grow: a few new rows at a refresh do not move the
  // buffers to fresh pages.
  template <class T>
  static void Reserve(LargeVector<T>& ioBuffer, std::size_t inCount) {
    // The buffer grows to half again its size: 1,000 rows reserve 1,500, so up to 500 added rows
    // fit without reallocating.
    if (ioBuffer.capacity() < inCount) ioBuffer.reserve(inCount + inCount / 2);
    ioBuffer.resize(inCount);
  }

  // mKeyed in the rows' present order becomes sorted: the unchanged rows keep their order,
  // the changed ones are sorted and merged in. False (mKeyed as it was) when most rows
  // changed or the unchanged rows turn out not to be in order.
  template <class Before>
  bool MergeChanged(const Before& inBefore) {
    const std::size_t count = mKeyed.size();
    // Marking each changed position once ignores duplicate notes and positions past the end.
    mMoved.assign(count, 0);
    std::size_t changed = 0;
    for (UInt32 position : mChanged) {
      if (position < count && mMoved[position] == 0) {
        mMoved[position] = 1;
        ++changed;
      }
    }
    // Most rows changed: a whole sort is as quick.
    if (changed > count / 2) {
      return false;
    }
    Reserve(mMerged, count);
    std::size_t kept = 0;
    // Stable partition: the unchanged rows come first in their present order, followed by the
    // changed ones.
    for (std::size_t i = 0; i < count; ++i) {
      if (mMoved[i] == 0) mMerged[kept++] = mKeyed[i];
    }
    std::size_t moved = kept;
    for (std::size_t i = 0; i < count; ++i) {
      if (mMoved[i] != 0) mMerged[moved++] = mKeyed[i];
    }
    const auto keptEnd = mMerged.begin() + std::ptrdiff_t(kept);
    // One linear pass over the kept rows. If they are out of order, the whole sort is used, and
    // mKeyed is untouched because the work is done in mMerged.
    if (!std::is_sorted(mMerged.begin(), keptEnd, inBefore)) {
      return false;
    }
    std::sort(keptEnd, mMerged.end(), inBefore);
    // std::merge writes exactly count entries back into mKeyed and takes kept rows first on ties.
    std::merge(mMerged.begin(), keptEnd, keptEnd, mMerged.end(), mKeyed.begin(), inBefore);
    return true;
  }

  LargeVector<SKeyed> mKeyed;
  LargeVector<SKeyed> mMerged;
  LargeVector<SConversationStatItem> mSorted;
  std::vector<UInt8> mMoved;
  std::vector<UInt32> mChanged;
  SOrder mOrder;
  bool mOrderKnown = false;
};

// The cast holds because the constructor installs a CConversationRowArray as the list storage.
CConversationRowArray& RowsOf(CConversationStatList& inList) {
  return *static_cast<CConversationRowArray*>(inList.GetListStorage());
}

}  // namespace

CConversationStatList::CConversationStatList(LStream* inStream)
    : CStatRecordsList(kConversationListCommands, CStatNameCache::ENameOrder::kBytes, inStream) {
  SetListStorage(new CConversationRowArray(), true);
}

// Idling stops here, so SpendTime is not called on a list that is going away.
CConversationStatList::~CConversationStatList() { StopIdling(); }

void CConversationStatList::FinishCreateSelf() {
  CTableView::FinishCreateSelf();
  auto* attachment = new CCMAttachment(this, msg_AnyMessage);
  attachment->SetTemplateMenuID(1402);
  AddAttachment(attachment, nullptr, true);
}

void CConversationStatList::SetTableHeader(CTableHeader* inHeader) {
  CTableView::SetTableHeader(inHeader);
  static const char* const kTitles[] = {"Source Node", "Destination Node", "Protocol", "Bytes", "Packets"};
  for (UInt8 id = 1; id <= 5; ++id) {
    InsertColumn(id, kTitles[id - 1], -1);
  }
}

CTableView::ColumnDefaultInfo* CConversationStatList::GetColumnDefaultInfo(UInt8 inColumnID) {
  // There are six entries indexed by column ID: entry 0 serves ID 0 and entries 1 to 5 serve the
  // five columns. IDs of 6 or more throw.
  static std::vector<ColumnDefaultInfo> defaults = {
      ColumnDefaultInfo(0, 20, 32767, 100, 0, 0x70000),  ColumnDefaultInfo(0, 60, 32767, 160, 0, 0x70000),
      ColumnDefaultInfo(0, 60, 32767, 160, 0, 0x70000),  ColumnDefaultInfo(0, 60, 32767, 200, 0, 0x70000),
      ColumnDefaultInfo(-1, 60, 32767, 96, 0, 0x70000), ColumnDefaultInfo(-1, 60, 32767, 68, 0, 0x70000),
  };
  if (inColumnID >= defaults.size()) {
    throw std::range_error("inColumnID too large");
  }
  return &defaults[inColumnID];
}

void CConversationStatList::SetContext(CConversationStats* inStats, CNameTable* inNames) {
  // Null stats also clear the tuple table, so PartiesOf and RowParties then find no tuples.
  mTupleTable = inStats != nullptr ? &inStats->GetTupleTable() : nullptr;
  CStatRecordsList::SetContext(inStats, inNames);
}

void CConversationStatList::InstallComparator() {
  mComparator = new CComparator(*this);
  GetListStorage()->SetComparator(mComparator);
}

void CConversationStatList::StartRefreshing() {
  // With mNextDue set to now, the first idle call after the tick count moves on refreshes.
  mNextDue = UStatClock::Ticks();
  Refresh();
  StartIdling();
}

// Appends one row per record beyond the present rows; row rows+k+1 takes record rows+k. This never
// removes rows, and does nothing when the rows already cover the records.
void CConversationStatList::AddMissingRows() {
  if (Records() == nullptr) {
    return;
  }
  const UInt32 records = Records()->GetCount();
  const UInt32 rows = UInt32(GetCount());
  if (records <= rows) {
    return;
  }
  const SConversationStatItem blank{0, 0, 0};
  InsertRows(SInt32(records - rows), kLastRow, &blank, kItemSize, true);
  Lock();
  // New rows come with their figures: a sort before the next refresh orders them by
  // what they counted, and that refresh finds them unchanged.
  for (UInt32 k = 0; k < records - rows; ++k) {
    // Table rows are 1-based, while NoteChanged takes 0-based positions.
    auto* item = static_cast<SConversationStatItem*>(GetCellDataPtr(SInt32(rows + k + 1)));
    item->fStatIndex = rows + k;
    // A record without stats keeps zero figures.
    if (const SConversationStatEntry* entry = Records()->IndexToStats(rows + k)) {
      item->fBytes = entry->fBytes;
      item->fPackets = entry->fPackets;
    }
    RowsOf(*this).NoteChanged(rows + k);
  }
  Unlock();
}

void CConversationStatList::RemoveAllRows() {
  CStatListView::RemoveAllRows();
  // mParties and mRanks are rebuilt from record 0 by the next PrepareSortKeys.
  RowsOf(*this).ForgetOrder();
  mParties.clear();
  mRanks.clear();
  mRanksGeneration = ~0u;
}

void CConversationStatList::SpendTime(const EventRecord&) {
  const UInt32 now = UStatClock::Ticks();
  if (now <= mNextDue) {
    return;
  }
  RefreshIfChanged();
  // The next refresh is due a period after this one ended.
  mNextDue = UStatClock::Ticks() + mPeriod;
}

void CConversationStatList::ShowSelf() {
  CTableView::ShowSelf();
  if (Records() != nullptr) {
    AddUpdateAndSort();
    // The rows are brought up to date at once, and the next idle refresh waits a full period.
    mNextDue = UStatClock::Ticks() + mPeriod;
  }
}

void CConversationStatList::AddUpdateAndSort() {
  if (Records() == nullptr) {
    return;
  }
  ConversationStatListLog().debug("AddUpdateAndSort()");
  mLastTotal = Records()->GetTotalBytes();
  Update();
}

void CConversationStatList::Update() {
  if (Records() == nullptr) {
    return;
  }
  ConversationStatListLog().debug("Update()");
  // The counts differ when records were added. AddMissingRows only adds rows, so afterwards there
  // are at least as many rows as records.
  if (UInt32(GetCount()) != Records()->GetCount()) {
    AddMissingRows();
    BroadcastMessage(msg_ItemsAdded, nullptr);
  }
  CConversationRowArray& rows = RowsOf(*this);
  Lock();
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    auto* item = static_cast<SConversationStatItem*>(GetCellDataPtr(row));
    const SConversationStatEntry* entry = Records()->IndexToStats(item->fStatIndex);
    // Only rows whose figures moved are noted for the merge. A row whose record has no stats is
    // left as it is.
    if (entry != nullptr && (item->fBytes != entry->fBytes || item->fPackets != entry->fPackets)) {
      item->fBytes = entry->fBytes;
      item->fPackets = entry->fPackets;
      rows.NoteChanged(UInt32(row - 1));
    }
  }
  Unlock();
  // The ranks must be ready before sorting: the comparator reads mRanks, and the storage compares
  // their generation. InvalidateSort makes Sort run past its already-sorted check.
  PrepareSortKeys();
  InvalidateSort();
  Sort();
  Refresh();
}

std::array<UInt32, 3> CConversationStatList::PartiesOf(UInt32 inStatIndex) const {
  // All three parties stay invalid when there are no records, no stats, no tuple table, or the
  // tuple lookup fails.
  std::array<UInt32, 3> parties{CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid,
                                CEntityTable::kIndex_Invalid};
  const SConversationStatEntry* entry =
      Records() != nullptr ? Records()->IndexToStats(inStatIndex) : nullptr;
  STupleEntry tuple{};
  if (entry != nullptr && mTupleTable != nullptr &&
      mTupleTable->IndexToTuple(entry->fTuple, tuple) == CEntityTable::err_None) {
    parties = {tuple.fSource, tuple.fDestination, tuple.fProtocol};
  }
  return parties;
}

void CConversationStatList::PrepareSortKeys() {
  // Requires Records() to be non-null, which callers check. mParties only grows at its end, one
  // entry per new record; existing entries are not read again.
  const UInt32 records = Records()->GetCount();
  const bool added = mParties.size() < records;
  if (mParties.capacity() < records) {
    mParties.reserve(records + records / 2);
    mRanks.reserve(records + records / 2);
  }
  for (UInt32 i = UInt32(mParties.size()); i < records; ++i) {
    mParties.push_back(PartiesOf(i));
    // A failed lookup is signalled but still stored, so that record keeps invalid parties.
    if (mParties.back()[0] == CEntityTable::kIndex_Invalid) {
      SignalText_("!(err == CEntityTable::err_None)");
    }
  }
  // Nothing to rank when no record was added and the name cache's generation is still the one
  // already ranked.
  if (!added && mNameCache.GetGeneration() == mRanksGeneration) {
    return;
  }
  // Every party needs its entry before ranks are given: only the new records' parties
  // can be new (after a change of names the ranking itself reads every name again).
  const std::size_t from = mRanks.size();
  const bool sameRanks = mNameCache.GetGeneration() == mRanksGeneration;
  for (std::size_t i = from; i < mParties.size(); ++i) {
    for (UInt32 entity : mParties[i]) mNameCache.Get(entity);
  }
  mNameCache.PrepareRanks();
  // New entities shift the ranks of others: then every record takes its ranks again.
  const std::size_t rankFrom = sameRanks && mNameCache.GetGeneration() == mRanksGeneration ? from : 0;
  mRanks.resize(mParties.size());
  for (std::size_t i = rankFrom; i < mParties.size(); ++i) {
    for (int p = 0; p < 3; ++p) mRanks[i][p] = mNameCache.Rank(mParties[i][p]);
  }
  mRanksGeneration = mNameCache.GetGeneration();
}

void CConversationStatList::SetSortBy(UInt8 inColumnID, UInt16 inSortOrder) {
  ConversationStatListLog().debug("SetSortBy() column=" + std::to_string(inColumnID) + " order=" + std::to_string(inSortOrder));
  ApplySortBy(inColumnID, inSortOrder);
}

bool CConversationStatList::SetSortKeys(UInt8 inColumnID, UInt8 inOrder) {
  // Returns false before InstallComparator has run.
  if (mComparator == nullptr) return false;
  mComparator->SetSortBy(inColumnID);
  mComparator->SetSortOrder(inOrder);
  return true;
}

void CConversationStatList::PrepareSortRanks() {
  if (Records() != nullptr) PrepareSortKeys();
}

void CConversationStatList::SetPeriodTickCount(UInt32 inTicks) {
  // The new period counts from the end of the last refresh. Example: a refresh ending at 1,000
  // with period 60 is due at 1,060; a period of 30 makes it 1,030.
  mNextDue = mNextDue - mPeriod + inTicks;
  mPeriod = inTicks;
}

bool CConversationStatList::GetRowItem(long inRow, SConversationStatItem& outItem) const {
  UInt32 size = kItemSize;
  return GetCellData(SInt32(inRow), &outItem, size);
}

CMediaSpec* CConversationStatList::SpecOf(UInt32 inEntity, CMediaSpec& outSpec) const {
  const CStatNameCache::Entry& entry = mNameCache.Get(inEntity);
  // An unreadable entity gives null and leaves outSpec unchanged.
  if (!entry.readable) return nullptr;
  outSpec = entry.spec;
  return &outSpec;
}

CConversationStatList::Parties CConversationStatList::RowParties(long inRow, SConversationStatItem& outItem,
                                                                  bool inNeedsNames) const {
  if (!GetRowItem(inRow, outItem)) {
    throw std::runtime_error("could not find data for row");
  }
  // The parties kept for the sort are the record's tuple.
  const UInt32 record = outItem.fStatIndex;
  // The cached parties are used when the record has valid ones. Otherwise the tuple is looked up
  // afresh, and any missing piece throws.
  if (record < mParties.size() && mParties[record][0] != CEntityTable::kIndex_Invalid) {
    // inNeedsNames only demands a name table; the cells that show names read it.
    if (inNeedsNames) ThrowIfNull_(mNameTable);
    return mParties[record];
  }
  const SConversationStatEntry* entry = Records()->IndexToStats(outItem.fStatIndex);
  ThrowIfNull_(entry);
  ThrowIfNull_(mTupleTable);
  if (inNeedsNames) ThrowIfNull_(mNameTable);
  STupleEntry tuple{};
  const SInt16 err = mTupleTable->IndexToTuple(entry->fTuple, tuple);
  if (err != CEntityTable::err_None) {
    ThrowCode_(err);
  }
  return {tuple.fSource, tuple.fDestination, tuple.fProtocol};
}

std::string CConversationStatList::GetTableCellString(long inRow, UInt8 inColumnID) const {
  SConversationStatItem item{};
  const Parties parties = RowParties(inRow, item, true);
  switch (inColumnID) {
    case item_Source:
    case item_Destination:
    case item_Protocol: {
      const UInt32 entity = inColumnID == item_Source       ? parties[0]
                            : inColumnID == item_Destination ? parties[1]
                                                             : parties[2];
      const CStatNameCache::Entry& named = mNameCache.Get(entity);
      // An unreadable entity shows an empty cell.
      if (!named.readable) return "";
      // With mShowNames, the cache's name is shown; otherwise the spec's text form from the name
      // table.
      if (mShowNames) return named.name;
      return USpecText::SpecToString(false, named.spec, *mNameTable, nullptr);
    }
    case item_Bytes:
      return std::to_string(item.fBytes);
    case item_Packets:
      return std::to_string(item.fPackets);
    default:
      return "";
  }
}

// The column is ignored, so the whole row takes one colour. kColorIndex, kColorNone and unreadable
// entities all leave colour 0.
RGBColor CConversationStatList::GetTableCellColor(long inRow, UInt8) const {
  SConversationStatItem item{};
  const Parties parties = RowParties(inRow, item, false);
  UInt32 color = 0;
  UInt32 entity = CEntityTable::kIndex_Invalid;
  switch (mColorMode) {
    case kColorSource: entity = parties[0]; break;
    case kColorDestination: entity = parties[1]; break;
    case kColorProtocol: entity = parties[2]; break;
    default: break;
  }
  if (entity != CEntityTable::kIndex_Invalid) {
    const CStatNameCache::Entry& named = mNameCache.Get(entity);
    if (named.readable) color = named.color;
  }
  RGBColor rgb{0, 0, 0};
  ColorRefToRGB(color, &rgb);
  return rgb;
}

// ---------------------------------------------------------------------------
// Commands

void CConversationStatList::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark,
                                              UInt16& outMark, Str255 outName) {
  const auto colour = [&](UInt8 inMode) {
    outEnabled = true;
    outUsesMark = true;
    // The active colour mode carries the diamond mark.
    outMark = mColorMode == inMode ? kDiamondMark : 0;
  };
  switch (inCommand) {
    case cmd_ColorSource: colour(kColorSource); break;
    case cmd_ColorDestination: colour(kColorDestination); break;
    case cmd_ColorProtocol: colour(kColorProtocol); break;
    case cmd_ColorIndex: colour(kColorIndex); break;
    case cmd_ColorNone: colour(kColorNone); break;
    default: CStatListView::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName); break;
  }
}

Boolean CConversationStatList::ObeyCommand(CommandT inCommand, void* ioParam) {
  const auto setColour = [this](UInt8 inMode) {
    // Redraws only when the mode changes, but the command counts as handled either way.
    if (mColorMode != inMode) {
      mColorMode = inMode;
      Refresh();
    }
    return true;
  };
  switch (inCommand) {
    case cmd_ColorSource: return setColour(kColorSource);
    case cmd_ColorDestination: return setColour(kColorDestination);
    case cmd_ColorProtocol: return setColour(kColorProtocol);
    case cmd_ColorIndex: return setColour(kColorIndex);
    case cmd_ColorNone: return setColour(kColorNone);
    default: return CStatListView::ObeyCommand(inCommand, ioParam);
  }
}

CConversationStatList::Parties CConversationStatList::PartiesOfRow(long inRow) const {
  SConversationStatItem item{};
  if (!GetRowItem(inRow, item)) {
    return {CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid};
  }
  // Looks the record up afresh rather than reading the sort's cache.
  return PartiesOf(item.fStatIndex);
}

bool CConversationStatList::FilterOfRow(long inRow, SFilterParties& outParties) const {
  SConversationStatItem item{};
  if (!GetRowItem(inRow, item)) return false;
  const auto parties = PartiesOf(item.fStatIndex);
  CMediaSpec spec;
  // An unreadable party leaves that field of outParties as it was. The filter is one-way, since
  // bothWays is false.
  if (SpecOf(parties[0], spec)) outParties.address1 = spec;
  if (SpecOf(parties[1], spec)) outParties.address2 = spec;
  if (SpecOf(parties[2], spec)) outParties.protocol = spec;
  outParties.bothWays = false;
  return true;
}

CFilterNode* CConversationStatList::RelatedNodeOfRow(long inRow) const {
  SConversationStatItem item{};
  if (!GetRowItem(inRow, item)) return nullptr;
  const auto parties = PartiesOf(item.fStatIndex);
  CMediaSpec source;
  CMediaSpec destination;
  CMediaSpec protocol;
  // Null unless all three parties are readable. Otherwise the caller gets a newly allocated
  // address node with the protocol node ANDed to it.
  if (!SpecOf(parties[0], source) || !SpecOf(parties[1], destination) || !SpecOf(parties[2], protocol)) {
    return nullptr;
  }
  // From the source to the destination in that protocol.
  auto* address = new CAddressFilterNode;
  address->SetData(source, destination, true, false);
  auto* protocolNode = new CProtocolFilterNode;
  protocolNode->SetData(protocol);
  address->AddAndNode(protocolNode);
  return address;
}

// ---------------------------------------------------------------------------
// The view

CConversationStatView::CConversationStatView(LStream* inStream)
    : CStatListPanel(inStream, {kListPane, kHeaderPane, kIntervalPane, kPausePane, 1404}) {}

CConversationStatView::~CConversationStatView() = default;

void CConversationStatView::SetContext(CStatContext* inContext, IQuibSetup* inSetup) {
  // The setup must be non-null, and the check throws before the base binds the context.
  ThrowIfNull_(inSetup);
  CStatListPanel::SetContext(inContext, inSetup);
}

void CConversationStatView::BindList(CStatContext& inContext, CNameTable* inNames) {
  mList->SetContext(inContext.GetConversationStats(), inNames);
}

void CConversationStatView::UpdateCount() {
  if (mList != nullptr) {
    // The count pane shows the number of rows; mList may still be null here.
    SetValueForPaneID(kCountPane, SInt32(mList->GetCount()));
  }
}
