/*
 * Counts bytes and packets per conversation, a conversation being a source, a protocol and a
 * destination entity. Each packet's totals are counted first; then a record is found or made for
 * the network-address pair and one for the hardware-address pair. Records sit in a segmented array
 * and are reached in two ways: through the tuple table's index, mapped per table in
 * mRecordOfTuple, or through an open-addressed key table on the three entity indices that skips
 * the tuple table for conversations already seen. Reset drops both indexes and every record
 * together.
 */
#include "stats/CConversationStats.h"

#include <sys/mman.h>

#include <cstring>
#include <iterator>
#include <new>

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "stats/CEntityTable.h"
#include "stats/CStatPacket.h"
#include "stats/CTupleTable.h"

namespace {

constexpr UInt16 kConversationsPerSegment = 256;
// The key table is a power of two in size, so that a hash masked with mKeyMask is a slot; it
// doubles from 64 and never passes 2^28 slots.
constexpr UInt32 kInitialKeySlots = 64;
constexpr UInt64 kMaxKeySlots = UInt64(1) << 28;
constexpr std::size_t kHugePage = std::size_t(1) << 21;

}  // namespace

CConversationStats::CConversationStats(CEntityTable& entities, CTupleTable& tuples)
    : mEntities(entities),
      mTuples(tuples),
      mRecords(sizeof(SConversationStatEntry), kConversationsPerSegment) {}

CConversationStats::~CConversationStats() = default;

void CConversationStats::Reset() {
  ++mGeneration;
  // Swapping with an empty vector frees each map's memory; clear alone would keep its capacity.
  for (std::vector<UInt32>& map : mRecordOfTuple) {
    std::vector<UInt32>().swap(map);
  }
  mRecords.RemoveAllItems();
  mKeys.reset();
  mKeyMask = 0;
  mKeyCount = 0;
  mTotalBytes = 0;
}

UInt32 CConversationStats::KeyHash(UInt32 source, UInt32 protocol, UInt32 destination) {
  return CStatProbeIndex::Mix(source * 0x9E3779B1u + destination * 0x85EBCA77u +
                              protocol * 0xC2B2AE3Du);
}

UInt32 CConversationStats::FindByKey(UInt32 hash, UInt32 source, UInt32 protocol,
                                     UInt32 destination) const {
  if (mKeys == nullptr) {
    return CSegmentedArray::kIndex_Invalid;
  }
  // Linear probing that ends at the first empty slot; IndexKey always leaves one slot free, so
  // this loop ends.
  for (UInt32 i = hash & mKeyMask;; i = (i + 1) & mKeyMask) {
    const SKeySlot& slot = mKeys[i];
    if (slot.fRecord == CSegmentedArray::kIndex_Invalid) {
      return CSegmentedArray::kIndex_Invalid;
    }
    if (slot.fSource == source && slot.fDestination == destination && slot.fProtocol == protocol) {
      return slot.fRecord;
    }
  }
}

bool CConversationStats::GrowKeys() {
  const UInt64 count = mKeys == nullptr ? kInitialKeySlots : (UInt64(mKeyMask) + 1) * 2;
  // When the table cannot grow, the old one stays in place and IndexKey decides whether it still
  // has room.
  if (count > kMaxKeySlots) {
    return false;
  }
  // Slots are aligned so that no probe of four straddles two cache lines; a large table
  // is aligned to and advised into huge pages, its random probes then missing the
  // address translation cache far less.
  const std::size_t bytes = std::size_t(count) * sizeof(SKeySlot);
  const std::size_t alignment = bytes >= kHugePage ? kHugePage : 64;
  std::unique_ptr<SKeySlot[], SKeySlotsDeleter> keys(
      static_cast<SKeySlot*>(::operator new[](bytes, std::align_val_t(alignment), std::nothrow)),
      SKeySlotsDeleter{alignment});
  if (keys == nullptr) {
    return false;
  }
  if (alignment == kHugePage) {
    madvise(keys.get(), bytes, MADV_HUGEPAGE);  // advice only: without it, small pages
  }
  // Every slot starts empty, so that probes in the new table stop at the right place.
  for (UInt64 i = 0; i < count; ++i) {
    keys[i].fRecord = CSegmentedArray::kIndex_Invalid;
  }
  // Old slots are placed again by their hashes under the new mask, since a key's slot depends on
  // the table's size.
  const UInt32 mask = UInt32(count - 1);
  if (mKeys != nullptr) {
    for (UInt32 i = 0; i <= mKeyMask; ++i) {
      const SKeySlot& slot = mKeys[i];
      if (slot.fRecord != CSegmentedArray::kIndex_Invalid) {
        UInt32 j = KeyHash(slot.fSource, slot.fProtocol, slot.fDestination) & mask;
        while (keys[j].fRecord != CSegmentedArray::kIndex_Invalid) {
          j = (j + 1) & mask;
        }
        keys[j] = slot;
      }
    }
  }
  mKeys = std::move(keys);
  mKeyMask = mask;
  return true;
}

bool CConversationStats::IndexKey(UInt32 hash, UInt32 source, UInt32 protocol, UInt32 destination,
                                  UInt32 record) {
  // Three quarters full at most, so that probes stay short; one slot is always left free.
  if (mKeys == nullptr || UInt64(mKeyCount + 1) * 4 > (UInt64(mKeyMask) + 1) * 3) {
    // When growth fails, an insert is still allowed while at least two slots would stay empty;
    // otherwise the key is not indexed and the conversation is found through the tuple table
    // instead.
    if (!GrowKeys() && (mKeys == nullptr || mKeyCount + 1 >= mKeyMask)) {
      return false;
    }
  }
  UInt32 i = hash & mKeyMask;
  while (mKeys[i].fRecord != CSegmentedArray::kIndex_Invalid) {
    i = (i + 1) & mKeyMask;
  }
  mKeys[i] = {source, protocol, destination, record};
  ++mKeyCount;
  return true;
}

UInt32 CConversationStats::Find(UInt32 tuple) const {
  // A tuple index holds its table in the top 4 bits and its item in the low 28: 0x30000005 is item
  // 5 of table 3.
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
  // A failed resize leaves the map as it was and adds no record, so no record is made that its
  // tuple cannot reach.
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
  // Append adds at the end, so the new record's index is one less than the count.
  const UInt32 n = mRecords.GetCount() - 1;
  std::memset(pEntry, 0, sizeof *pEntry);
  // Set to the largest 16-bit value, so that the first length counted replaces it.
  pEntry->fSmallest = 0xFFFF;
  pEntry->fTuple = tuple;
  pEntry->fNext = CSegmentedArray::kIndex_Invalid;
  // The map maps the tuple's item to its record, so later Find calls return this record.
  map[item] = n;
  return n;
}

UInt32 CConversationStats::RecordFor(UInt32 hash, UInt32 source, UInt32 protocol,
                                     UInt32 destination, bool indexKey) {
  // The fast path, with no call into the tuple table; on a miss the tuple table adds or finds the
  // tuple and FindIndexFor adds or finds its record.
  UInt32 record = FindByKey(hash, source, protocol, destination);
  if (record == CSegmentedArray::kIndex_Invalid) {
    // A conversation not seen before. An end the entity table refused is kIndex_Invalid,
    // which the tuple table refuses.
    STupleEntry tuple = {source, protocol, destination, 0};
    UInt32 index = CTupleTable::kIndex_Invalid;
    if (mTuples.TupleToIndex(tuple, index, true) != CEntityTable::err_None) {
      return CSegmentedArray::kIndex_Invalid;
    }
    record = FindIndexFor(index, true);
    if (record != CSegmentedArray::kIndex_Invalid && indexKey) {
      // A failure to index is ignored: the record exists and is reached through its tuple.
      IndexKey(hash, source, protocol, destination, record);
    }
  }
  return record;
}

void CConversationStats::ProcessPacket(const CPacket& packet) {
  CStatPacket shared(packet, mEntities);
  Count(shared);
}

void CConversationStats::Count(CStatPacket& packet) {
  UInt32 records[2];
  Count(packet, true, records);
}

bool CConversationStats::Count(CStatPacket& packet, bool indexKeys, UInt32 (&records)[2]) {
  // Each slot of records is the record of that pair, or kIndex_Invalid when the pair is absent or
  // got none.
  records[0] = records[1] = CSegmentedArray::kIndex_Invalid;
  const UInt16 length = packet.Length();
  CountTotals(length);
  // Returns false for a packet counted in totals only or with an invalid protocol, and true only
  // when every pair present got a record.
  if (packet.CountsInTotalsOnly()) {
    return false;
  }
  UInt32 protocol = CEntityTable::kIndex_Invalid;
  if (!packet.Get(CStatPacket::kProtocol, protocol)) {
    return true;
  }
  if (protocol == CEntityTable::kIndex_Invalid) {
    return false;
  }
  // Between network addresses of one kind, then between hardware addresses; the ends of
  // a pair are interned only when the packet has both. Both pairs' slots are fetched
  // before either is read, so that their cache misses overlap.
  struct SPair {
    UInt32 fSource;
    UInt32 fDestination;
    UInt32 fHash;
    bool fPresent;
  };
  // sameTypeOnly keeps network addresses of different kinds from forming a pair; the hash includes
  // the protocol, so one pair of ends has a record for each protocol.
  auto ends = [&](CStatPacket::Value from, CStatPacket::Value to, bool sameTypeOnly) {
    SPair pair = {CEntityTable::kIndex_Invalid, CEntityTable::kIndex_Invalid, 0, false};
    UInt8 fromType = 0;
    UInt8 toType = 0;
    if (!packet.Has(from, fromType) || !packet.Has(to, toType) ||
        (sameTypeOnly && fromType != toType)) {
      return pair;
    }
    packet.Get(from, pair.fSource);
    packet.Get(to, pair.fDestination);
    pair.fHash = KeyHash(pair.fSource, protocol, pair.fDestination);
    pair.fPresent = true;
    PrefetchKey(pair.fHash);
    return pair;
  };
  const SPair pairs[] = {ends(CStatPacket::kSrcLogical, CStatPacket::kDestLogical, true),
                         ends(CStatPacket::kSrcPhysical, CStatPacket::kDestPhysical, false)};
  static_assert(std::size(pairs) == 2, "one record per pair");
  // The records of both, then their counts: the records' misses overlap too.
  SConversationStatEntry* entries[std::size(pairs)] = {};
  bool complete = true;
  for (std::size_t i = 0; i < std::size(pairs); ++i) {
    if (pairs[i].fPresent) {
      const SPair& pair = pairs[i];
      records[i] = RecordFor(pair.fHash, pair.fSource, protocol, pair.fDestination, indexKeys);
      entries[i] = IndexToStats(records[i]);
      if (entries[i] == nullptr) {
        records[i] = CSegmentedArray::kIndex_Invalid;
        complete = false;
      }
      // A prefetch for writing; a prefetch does not fault, so a null entry does no harm here.
      __builtin_prefetch(entries[i], 1);
    }
  }
  for (SConversationStatEntry* pEntry : entries) {
    CountTuple(pEntry, length);
  }
  return complete;
}

SInt16 CConversationStats::GetNextIndex(UInt32& index, UInt32 entityA, UInt32 entityB,
                                        UInt32 protocol) const {
  // With no index given, the search starts before the first tuple between the two entities.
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
  // The next tuple's record; kIndex_Invalid when that tuple has no record here.
  index = TupleIndexToIndex(cursor);
  return CEntityTable::err_None;
}
