#include "stats/CConversationStats.h"

#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "stats/CEntityTable.h"
#include "stats/CStatPacket.h"
#include "stats/CTupleTable.h"

namespace {

constexpr UInt16 kConversationsPerSegment = 256;

}  // namespace

CConversationStats::CConversationStats(CEntityTable& entities, CTupleTable& tuples)
    : mEntities(entities),
      mTuples(tuples),
      mRecords(sizeof(SConversationStatEntry), kConversationsPerSegment) {}

CConversationStats::~CConversationStats() = default;

void CConversationStats::Reset() {
  for (std::vector<UInt32>& map : mRecordOfTuple) {
    std::vector<UInt32>().swap(map);
  }
  mRecords.RemoveAllItems();
  mTotalBytes = 0;
}

SConversationStatEntry* CConversationStats::IndexToStats(UInt32 n) const {
  return reinterpret_cast<SConversationStatEntry*>(mRecords.At(n));
}

UInt32 CConversationStats::Find(UInt32 tuple) const {
  const UInt32 table = tuple >> 28;
  const UInt32 item = tuple & 0x0FFFFFFFu;
  if (table >= CTupleTable::tableIndex_Count || item >= mRecordOfTuple[table].size()) {
    return CSegmentedArray::kIndex_Invalid;
  }
  return mRecordOfTuple[table][item];
}

UInt32 CConversationStats::TupleIndexToIndex(UInt32 tuple) const { return Find(tuple); }

UInt32 CConversationStats::FindIndexFor(UInt32 tuple, bool add) {
  const UInt32 found = Find(tuple);
  if (found != CSegmentedArray::kIndex_Invalid || !add) {
    return found;
  }
  return AddItem(tuple);
}

UInt32 CConversationStats::AddItem(UInt32 tuple) {
  const UInt32 table = tuple >> 28;
  const UInt32 item = tuple & 0x0FFFFFFFu;
  if (table >= CTupleTable::tableIndex_Count) {
    return CSegmentedArray::kIndex_Invalid;
  }
  std::vector<UInt32>& map = mRecordOfTuple[table];
  try {
    if (item >= map.size()) {
      // Tuple items are handed out in order, so the table grows by small steps.
      map.resize(std::size_t(item) + 1, CSegmentedArray::kIndex_Invalid);
    }
  } catch (...) {
    return CSegmentedArray::kIndex_Invalid;
  }
  auto* pEntry = reinterpret_cast<SConversationStatEntry*>(mRecords.Append());
  if (pEntry == nullptr) {
    return CSegmentedArray::kIndex_Invalid;
  }
  const UInt32 n = mRecords.GetCount() - 1;
  std::memset(pEntry, 0, sizeof *pEntry);
  pEntry->fSmallest = 0xFFFF;
  pEntry->fTuple = tuple;
  pEntry->fNext = CSegmentedArray::kIndex_Invalid;
  map[item] = n;
  return n;
}

void CConversationStats::CountTuple(UInt32 source, UInt32 protocol, UInt32 destination,
                                    UInt16 length) {
  // An end the entity table refused is kIndex_Invalid, which the tuple table refuses.
  STupleEntry tuple = {source, protocol, destination, 0};
  UInt32 index = CTupleTable::kIndex_Invalid;
  if (mTuples.TupleToIndex(tuple, index, true) != CEntityTable::err_None) {
    return;
  }
  SConversationStatEntry* pEntry = IndexToStats(FindIndexFor(index, true));
  if (pEntry == nullptr) {
    return;
  }
  ++pEntry->fPackets;
  pEntry->fBytes += length;
  if (length > pEntry->fLargest) {
    pEntry->fLargest = length;
  }
  if (length < pEntry->fSmallest) {
    pEntry->fSmallest = length;
  }
}

void CConversationStats::ProcessPacket(const CPacket& packet) {
  CStatPacket shared(packet, mEntities);
  Count(shared);
}

void CConversationStats::Count(CStatPacket& packet) {
  const UInt16 length = packet.Length();
  mTotalBytes += length;
  if (packet.CountsInTotalsOnly()) {
    return;
  }
  UInt32 protocol = CEntityTable::kIndex_Invalid;
  if (!packet.Get(CStatPacket::kProtocol, protocol) || protocol == CEntityTable::kIndex_Invalid) {
    return;
  }
  // Between network addresses of one kind, then between hardware addresses; the ends of
  // a pair are interned only when the packet has both.
  auto countPair = [&](CStatPacket::Value from, CStatPacket::Value to, bool sameTypeOnly) {
    UInt8 fromType = 0;
    UInt8 toType = 0;
    if (!packet.Has(from, fromType) || !packet.Has(to, toType) ||
        (sameTypeOnly && fromType != toType)) {
      return;
    }
    UInt32 source = CEntityTable::kIndex_Invalid;
    UInt32 destination = CEntityTable::kIndex_Invalid;
    packet.Get(from, source);
    packet.Get(to, destination);
    CountTuple(source, protocol, destination, length);
  };
  countPair(CStatPacket::kSrcLogical, CStatPacket::kDestLogical, true);
  countPair(CStatPacket::kSrcPhysical, CStatPacket::kDestPhysical, false);
}

SInt16 CConversationStats::GetNextIndex(UInt32& index, UInt32 entityA, UInt32 entityB,
                                        UInt32 protocol) const {
  UInt32 cursor = CTupleTable::kIndex_Invalid;
  if (index != CTupleTable::kIndex_Invalid) {
    const SConversationStatEntry* pEntry = IndexToStats(index);
    if (pEntry == nullptr) {
      SoftAssert_(pEntry != 0);
      return CEntityTable::err_NotFound;
    }
    cursor = pEntry->fTuple;
  }
  if (mTuples.FindNextTuple(entityA, entityB, protocol, cursor, true) != CEntityTable::err_None) {
    return CEntityTable::err_NotFound;
  }
  index = TupleIndexToIndex(cursor);
  return CEntityTable::err_None;
}
