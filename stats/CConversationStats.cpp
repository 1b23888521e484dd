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
  mChains.Reset();
  mRecords.RemoveAllItems();
  mTotalBytes = 0;
}

SConversationStatEntry* CConversationStats::IndexToStats(UInt32 n) const {
  if (n >= mRecords.GetCount()) {
    return nullptr;
  }
  return static_cast<SConversationStatEntry*>(mRecords.GetItemPtr(n));
}

UInt32 CConversationStats::Find(UInt32 tuple) const {
  for (UInt32 n = mChains.First(tuple); n != CStatHashChains::kEnd;) {
    const SConversationStatEntry* pEntry = IndexToStats(n);
    if (pEntry == nullptr) {
      SoftAssert_(pEntry != 0);
      return CSegmentedArray::kIndex_Invalid;
    }
    if (pEntry->fTuple == tuple) {
      return n;
    }
    n = pEntry->fNext;
  }
  return CSegmentedArray::kIndex_Invalid;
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
  if (!mRecords.AddItem(nullptr)) {
    return CSegmentedArray::kIndex_Invalid;
  }
  const UInt32 n = mRecords.GetCount() - 1;
  SConversationStatEntry* pEntry = IndexToStats(n);
  std::memset(pEntry, 0, sizeof *pEntry);
  pEntry->fSmallest = 0xFFFF;
  pEntry->fTuple = tuple;
  pEntry->fNext = mChains.Link(tuple, n);
  mChains.Fit(
      mRecords.GetCount(), [this](UInt32 i) { return IndexToStats(i)->fTuple; },
      [this](UInt32 i, UInt32 next) { IndexToStats(i)->fNext = next; });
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
