/*
 * Keeps one row per address entity, each holding the bytes and packets it sent and received, plus
 * a running total of sent bytes that rows use for their shares. AddCount finds an existing row
 * through FindEntity and adds to it in place, or appends a new row and marks the sort stale.
 * mRowOfEntity maps entities to their 1-based rows and is rebuilt whenever its size or a looked-up
 * row disagrees with storage. CComparator orders rows by name rank or by a sent/received figure,
 * and CreateRow turns a stored row into an IRow for the column objects.
 */
#include "statviews/CDetailNodeListView.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/ULog4Cpp.h"
#include "foundation/Win32.h"
#include "names/CNameTable.h"
#include "platform/powerplant/LArray.h"
#include "stats/CEntityTable.h"
#include "statviews/CStatListCommands.h"
#include "ui/UColumns.h"

using namespace StatListCommands;

namespace {
log4cpp::Category& DetailNodeListViewLog() { return log4cpp::Category::getInstance("CDetailNodeListView"); }

// The command set is built once, at static initialisation, by an immediately called lambda: it
// offers adding, resolving and showing names.
const SStatListCommandSet kDetailNodeListCommands = [] {
  SStatListCommandSet offered;
  offered.addName = offered.resolveNames = offered.showNames = true;
  offered.nameTitles = {6, 0, 0};
  return offered;
}();
}  // namespace

// Counters are formatted through GetUInt64, so "ttbc" prints the list-wide total copied into the
// row, not a figure of this address. Unknown properties give an empty string.
std::string CDetailNodeListView::Row::GetString(UInt32 inPropertyID) const {
  switch (inPropertyID) {
    case FOUR_CHAR_CODE("name"):
    case FOUR_CHAR_CODE("node"):
      return mName;
    case FOUR_CHAR_CODE("inbc"):
    case FOUR_CHAR_CODE("inpc"):
    case FOUR_CHAR_CODE("oubc"):
    case FOUR_CHAR_CODE("oupc"):
    case FOUR_CHAR_CODE("ttbc"):
      return std::to_string(GetUInt64(inPropertyID));
    default:
      return "";
  }
}

UInt64 CDetailNodeListView::Row::GetUInt64(UInt32 inPropertyID) const {
  switch (inPropertyID) {
    case FOUR_CHAR_CODE("inbc"): return mBytesReceived;
    case FOUR_CHAR_CODE("inpc"): return mPacketsReceived;
    case FOUR_CHAR_CODE("oubc"): return mBytesSent;
    case FOUR_CHAR_CODE("oupc"): return mPacketsSent;
    case FOUR_CHAR_CODE("ttbc"): return mTotalBytes;
    default: return 0;
  }
}

// Each stored cell is copied into a local row before comparing, so the comparison works on whole
// structs.
SInt32 CDetailNodeListView::CComparator::Compare(const void* inItemOne, const void* inItemTwo, UInt32,
                                                 UInt32) const {
  SDetailNodeRow a;
  SDetailNodeRow b;
  std::memcpy(&a, inItemOne, kRowSize);
  std::memcpy(&b, inItemTwo, kRowSize);
  return CompareRows(a, b, mColumn);
}

// Rows are equal when they hold the same entity; their counts are not compared.
bool CDetailNodeListView::CComparator::IsEqualTo(const void* inItemOne, const void* inItemTwo, UInt32,
                                                 UInt32) const {
  SDetailNodeRow a;
  SDetailNodeRow b;
  std::memcpy(&a, inItemOne, kRowSize);
  std::memcpy(&b, inItemTwo, kRowSize);
  return a.fEntity == b.fEntity;
}

// The raw result is -1 when A's rank or value is the larger one. With mOrder 2 it is kept, so
// larger values come first: A sent 500 and B sent 300 gives -1, A first. Any other order negates
// it, giving ascending order. Columns outside 1–4 leave every pair of distinct entities equal.
SInt32 CDetailNodeListView::CComparator::CompareRows(const SDetailNodeRow& inA, const SDetailNodeRow& inB,
                                                     UInt8 inColumn) const {
  if (inA.fEntity == inB.fEntity) {
    return 0;
  }
  SInt32 result = 0;
  if (inColumn == 1) {
    const UInt32 rankA = mList.mNameCache.Rank(inA.fEntity);
    const UInt32 rankB = mList.mNameCache.Rank(inB.fEntity);
    result = rankB < rankA ? -1 : (rankB > rankA ? 1 : 0);
  } else if (inColumn >= 2 && inColumn <= 4) {
    // Columns 2 and 3 both compare bytes and column 4 compares packets. CalculateValue combines
    // sent and received as chosen by mSentReceived.
    const bool packets = inColumn == 4;
    const UInt64 a = CalculateValue(packets ? inA.fPacketsSent : inA.fBytesSent,
                                    packets ? inA.fPacketsReceived : inA.fBytesReceived, mSentReceived);
    const UInt64 b = CalculateValue(packets ? inB.fPacketsSent : inB.fBytesSent,
                                    packets ? inB.fPacketsReceived : inB.fBytesReceived, mSentReceived);
    result = b < a ? -1 : (b > a ? 1 : 0);
    if (result == 0) {
      // The name comparison's own result, turned once more below: equal figures always
      // end in descending name order.
      result = CompareRows(inA, inB, 1);
    }
  }
  return mOrder == 2 ? result : -result;
}

CDetailNodeListView::CDetailNodeListView(LStream* inStream)
    : CStatListView(kDetailNodeListCommands, CStatNameCache::ENameOrder::kBytes, inStream),
      CSentReceivedSortable(*this, GetColumnIDSet()) {
  // The storage starts empty and holds fixed-size cells of kRowSize bytes.
  auto* storage = new LArray(0, kRowSize, nullptr, false);
  ThrowIfNull_(storage);
  SetListStorage(storage, true);
}

CDetailNodeListView::~CDetailNodeListView() = default;

const std::set<UInt8>& CDetailNodeListView::GetColumnIDSet() {
  // The columns that the sent/received choice applies to; the name column is left out.
  static const std::set<UInt8> ids = {2, 3, 4};
  return ids;
}

void CDetailNodeListView::SetContext(CEntityTable* inEntities, CNameTable* inNames) {
  // No stats object is attached, only the entity and name tables; rows arrive through AddCount.
  AttachStats(nullptr, inEntities, inNames);
}

void CDetailNodeListView::InstallComparator() {
  // The pointer is kept so SetSortKeys and UpdateComparator can retune the comparator after it is
  // installed.
  mComparator = new CComparator(*this);
  SetComparator(mComparator, true);
}

void CDetailNodeListView::MapRows() {
  mRowOfEntity.clear();
  // Rows are 1-based. A row whose data pointer is null is left out, so the map can end up smaller
  // than the count and get rebuilt on the next lookup.
  for (SInt32 row = 1; row <= GetCount(); ++row) {
    if (const auto* stored = static_cast<const SDetailNodeRow*>(GetCellDataPtr(row))) {
      mRowOfEntity[stored->fEntity] = row;
    }
  }
}

SDetailNodeRow* CDetailNodeListView::FindEntity(UInt32 inEntity) {
  // One entity per row: the map holds every row's entity as long as the count agrees; a
  // sort since it was made shows as a row holding another entity.
  if (mRowOfEntity.size() != size_t(std::max<SInt32>(GetCount(), 0))) MapRows();
  // Pass one trusts the map. If the row has since been moved by a sort, the map is rebuilt and
  // pass two looks again. For example, if entity 7 is mapped to row 1 but row 1 now holds entity
  // 9, pass two finds 7 at its new row. An entity missing from a complete map has no row.
  for (int pass = 0; pass < 2; ++pass) {
    const auto found = mRowOfEntity.find(inEntity);
    if (found == mRowOfEntity.end()) return nullptr;
    auto* stored = static_cast<SDetailNodeRow*>(GetCellDataPtr(found->second));
    if (stored != nullptr && stored->fEntity == inEntity) return stored;
    MapRows();
  }
  return nullptr;
}

void CDetailNodeListView::AddCount(UInt32 inEntity, UInt64 inBytesSent, UInt64 inBytesReceived,
                                   UInt64 inPacketsSent, UInt64 inPacketsReceived) {
  if (SDetailNodeRow* stored = FindEntity(inEntity)) {
    // The pointer addresses the stored cell, so the counts change in storage without copying back.
    stored->fBytesSent += inBytesSent;
    stored->fBytesReceived += inBytesReceived;
    stored->fPacketsSent += inPacketsSent;
    stored->fPacketsReceived += inPacketsReceived;
  } else {
    const SDetailNodeRow row{inBytesSent, inBytesReceived, inPacketsSent, inPacketsReceived, inEntity};
    InsertRows(1, kLastRow, &row, kRowSize, true);
    // The new entry is recorded only when the map was complete before the insert. Otherwise the
    // size mismatch makes the next FindEntity rebuild it.
    if (mRowOfEntity.size() + 1 == size_t(GetCount())) mRowOfEntity[inEntity] = GetCount();
    InvalidateSort();
  }
  // Only sent bytes go into the total, whether or not a row was added.
  mTotalBytes += inBytesSent;
}

void CDetailNodeListView::Reset() {
  // mRowOfEntity is not cleared here. With zero rows its size no longer matches, so the next
  // FindEntity rebuilds it empty.
  EmptyRows();
  mTotalBytes = 0;
}

bool CDetailNodeListView::GetRow(long inRow, SDetailNodeRow& outRow) const {
  // size is passed in as the buffer length and may be changed by GetCellData.
  UInt32 size = kRowSize;
  return GetCellData(SInt32(inRow), &outRow, size);
}

void CDetailNodeListView::UpdateComparator() {
  DetailNodeListViewLog().debug(" sent/received=" + std::to_string(GetSortSentReceived()));
  // Without a comparator only the log line happens. Otherwise the new sent/received choice is
  // applied and the rows are re-sorted at once.
  if (mComparator != nullptr) {
    mComparator->SetSentReceived(GetSortSentReceived());
    InvalidateSort();
    Sort();
  }
}

void CDetailNodeListView::SetTableHeader(CTableHeader* inHeader) {
  CTableView::SetTableHeader(inHeader);
  static const char* const kTitles[] = {"Node", "Percentage", "Bytes", "Packets"};
  // Column IDs 1–4 take the titles in order.
  for (UInt8 id = 1; id <= 4; ++id) {
    InsertColumn(id, kTitles[id - 1], -1);
  }
}

CTableView::ColumnDefaultInfo* CDetailNodeListView::GetColumnDefaultInfo(UInt8 inColumnID) {
  static std::vector<ColumnDefaultInfo> defaults = {
      ColumnDefaultInfo(0, 20, 32767, 100, 0, 0x70000), ColumnDefaultInfo(0, 60, 32767, 220, 0, 0x70000),
      ColumnDefaultInfo(0, 60, 32767, 188, 0, 0x70000), ColumnDefaultInfo(-1, 60, 32767, 96, 0, 0x70000),
      ColumnDefaultInfo(-1, 60, 32767, 80, 0, 0x70000),
  };
  // The table is indexed by column ID itself, so its five entries cover IDs 0–4. Any higher ID
  // throws.
  if (inColumnID >= defaults.size()) {
    throw std::range_error("inColumnID too large");
  }
  return &defaults[inColumnID];
}

void CDetailNodeListView::SetSortBy(UInt8 inColumnID, UInt16 inSortOrder) {
  // The sort menu is updated before the sort is applied, and rows stay sorted only when
  // ApplySortBy accepts the column.
  UpdateSortMenu();
  if (ApplySortBy(inColumnID, inSortOrder)) {
    SetKeepSorted(true);
  }
}

bool CDetailNodeListView::SetSortKeys(UInt8 inColumnID, UInt8 inOrder) {
  // Returns false when the comparator is not installed yet. Otherwise the column, the current
  // sent/received choice and the order all go to the comparator.
  if (mComparator == nullptr) return false;
  mComparator->SetCompareBy(inColumnID, GetSortSentReceived(), inOrder);
  return true;
}

IColumn* CDetailNodeListView::GetColumn(UInt32 inPropertyID) {
  // Maps a property to a shared column object through its column ID; properties of unknown columns
  // get null.
  switch (PropertyToColumnID(inPropertyID)) {
    case 1: return UColumns::GetInstance().Node();
    case 2: return UColumns::GetInstance().UtilizationStacked();
    case 3: return UColumns::GetInstance().ByteCountStacked();
    case 4: return UColumns::GetInstance().PacketCountStacked();
    default: return nullptr;
  }
}

std::unique_ptr<IRow> CDetailNodeListView::CreateRow(long inRow) {
  SDetailNodeRow stored{};
  // A row that cannot be read is an error here, unlike PartiesOfRow, which falls back to invalid
  // entities.
  if (!GetRow(inRow, stored)) {
    throw std::runtime_error("could not get data for row");
  }
  auto row = std::make_unique<Row>();
  const CStatNameCache::Entry& entry = mNameCache.Get(stored.fEntity);
  UInt32 color = 0;
  // With names shown, the cached name and colour are used. Otherwise a readable spec is printed as
  // text with its prefix, and an unreadable one leaves the name empty. Both of these cases keep
  // colour 0.
  if (mShowNames) {
    row->mName = entry.name;
    color = entry.color;
  } else if (entry.readable && mNameTable != nullptr) {
    char text[CNameTable::kNameBufferSize] = {};
    mNameTable->SpecToStringWithPrefix(entry.spec, text);
    row->mName = text;
  }
  row->mBytesSent = stored.fBytesSent;
  row->mBytesReceived = stored.fBytesReceived;
  row->mPacketsSent = stored.fPacketsSent;
  row->mPacketsReceived = stored.fPacketsReceived;
  // Every row gets the same list-wide total, the base for its percentage column.
  row->mTotalBytes = mTotalBytes;
  ColorRefToRGB(color, &row->mColor);
  return row;
}

CDetailNodeListView::Parties CDetailNodeListView::PartiesOfRow(long inRow) const {
  SDetailNodeRow stored{};
  // The address fills only the first party slot. An unreadable row gives all three slots as
  // invalid.
  return {GetRow(inRow, stored) ? stored.fEntity : CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid,
          CEntityTable::kIndex_Invalid};
}
