#include "stats/CConversationStats.h"

#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "stats/CEntityTable.h"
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

void CConversationStats::Count(UInt32 tuple, UInt16 length) {
  SConversationStatEntry* pEntry = IndexToStats(FindIndexFor(tuple, true));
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

void CConversationStats::ProcessPacket(const CPacket& inPacket) {
  // The packet's address cache fills in on first request; the packet does not change.
  CPacket& packet = const_cast<CPacket&>(inPacket);
  const UInt16 length = packet.GetPacketLength();
  mTotalBytes += length;
  if (packet.GetPhysMedium() == kPhysMedium_80211 && packet.IsError()) {
    return;
  }
  CMediaSpec spec;
  if (!packet.GetProtocol(spec)) {
    return;
  }
  UInt32 protocol = CEntityTable::kIndex_Invalid;
  if (mEntities.EntityToIndex(spec, protocol, true) != CEntityTable::err_None) {
    return;
  }

  // Both ends interned, or kIndex_Invalid for an end that failed (the tuple table then
  // refuses the tuple).
  auto intern = [this](const CMediaSpec& end) {
    UInt32 index = CEntityTable::kIndex_Invalid;
    const SInt16 err = mEntities.EntityToIndex(end, index, true);
    if (err != CEntityTable::err_None) {
      SoftAssert_(err == CEntityTable::err_None);
    }
    return index;
  };

  CMediaSpec source;
  CMediaSpec destination;
  if (packet.GetSrcLogical(source) && packet.GetDestLogical(destination) &&
      source.fType == destination.fType) {
    STupleEntry tuple = {intern(source), protocol, intern(destination), 0};
    UInt32 index = CTupleTable::kIndex_Invalid;
    if (mTuples.TupleToIndex(tuple, index, true) == CEntityTable::err_None) {
      Count(index, length);
    }
  }

  if (packet.GetSrcPhysical(source) && packet.GetDestPhysical(destination)) {
    STupleEntry tuple = {intern(source), protocol, intern(destination), 0};
    UInt32 index = CTupleTable::kIndex_Invalid;
    if (mTuples.TupleToIndex(tuple, index, true) != CEntityTable::err_None) {
      return;
    }
    Count(index, length);
  }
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
