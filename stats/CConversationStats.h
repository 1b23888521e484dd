// Traffic per conversation: a directed (source, protocol, destination) tuple, counted
// once between network addresses and once between hardware addresses. Each tuple has at
// most one record. A packet of a known conversation reaches its record through one
// open-addressing index keyed by the entity indexes of the tuple, the key held in the
// slot: one slot and one record touched per conversation, however many there are. The
// tuple table is consulted only for a conversation not seen before, or one whose record
// a statistics context keeps with its flows instead of indexing its key.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "foundation/SegmentedArray.h"
#include "platform/toolbox/MacTypes.h"
#include "stats/CStatRecords.h"
#include "stats/CStats.h"
#include "stats/CTupleTable.h"

class CEntityTable;
class CStatPacket;
class CTupleTable;

struct SConversationStatEntry {
  UInt64 fBytes;
  UInt64 fPackets;
  // 0xFFFF until the first packet.
  UInt16 fSmallest;
  // 0 until the first packet.
  UInt16 fLargest;
  UInt32 fTuple;
  // Not used: a record is found from its tuple index directly. Always 0xFFFFFFFF.
  UInt32 fNext;
};

class CConversationStats : public CStats {
 public:
  CConversationStats(CEntityTable& entities, CTupleTable& tuples);
  ~CConversationStats() override;

  void ProcessPacket(const CPacket& packet) override;
  // The same with the packet's values interned by the context, shared between collectors.
  void Count(CStatPacket& packet);
  // The same, with the records of the conversations between network and between hardware
  // addresses in records (kNone where the packet has none); false when a value or a
  // record was refused. Without indexKeys a new conversation's key is not indexed: the
  // caller keeps its record (a later packet of it found without the caller still finds
  // it, through the tuple table).
  bool Count(CStatPacket& packet, bool indexKeys, UInt32 (&records)[2]);
  // Counting into records already found: the totals of every packet, a record's traffic.
  void CountTotals(UInt16 length) { mTotalBytes += length; }
  static void CountRecord(SConversationStatEntry& entry, UInt16 length) {
    CountTuple(&entry, length);
  }
  // Changes at every reset.
  UInt32 GetGeneration() const { return mGeneration; }
  void ProcessNoPackets() override {}
  void Reset() override;
  void Reset(UInt8, UInt8) override { Reset(); }

  UInt32 GetCount() const { return mRecords.GetCount(); }
  SConversationStatEntry* IndexToStats(UInt32 n) const {
    return reinterpret_cast<SConversationStatEntry*>(mRecords.At(n));
  }
  CEntityTable& GetEntityTable() const { return mEntities; }
  CTupleTable& GetTupleTable() const { return mTuples; }
  UInt32 GetMemoryUsed() const { return mRecords.GetMemoryUsed(); }
  UInt64 GetTotalBytes() const { return mTotalBytes; }

  UInt32 FindIndexFor(UInt32 tuple, bool add);
  UInt32 AddItem(UInt32 tuple);
  UInt32 TupleIndexToIndex(UInt32 tuple) const;
  // The next conversation after record index (kIndex_Invalid: from the first) between
  // entity A and entity B in either direction over protocol or below it; any of the
  // three may be kIndex_Invalid. -1 when none is left (index left alone).
  SInt16 GetNextIndex(UInt32& index, UInt32 entityA, UInt32 entityB, UInt32 protocol) const;

 private:
  // A tuple's entity indexes and its record; fRecord is kIndex_Invalid in a free slot.
  struct SKeySlot {
    UInt32 fSource;
    UInt32 fProtocol;
    UInt32 fDestination;
    UInt32 fRecord;
  };
  struct SKeySlotsDeleter {
    std::size_t fAlignment;
    void operator()(SKeySlot* slots) const {
      ::operator delete[](slots, std::align_val_t(fAlignment));
    }
  };
  static UInt32 KeyHash(UInt32 source, UInt32 protocol, UInt32 destination);
  // The record counting the tuple, through the key index only; kIndex_Invalid when absent.
  UInt32 FindByKey(UInt32 hash, UInt32 source, UInt32 protocol, UInt32 destination) const;
  // Inlined: out of line, a function that only prefetches has its calls dropped.
  [[gnu::always_inline]] void PrefetchKey(UInt32 hash) const {
    if (mKeys != nullptr) {
      __builtin_prefetch(&mKeys[hash & mKeyMask]);
    }
  }
  // Adds the key of a record to the index; false when it cannot get the memory (the
  // record is then found through the tuple table).
  bool IndexKey(UInt32 hash, UInt32 source, UInt32 protocol, UInt32 destination, UInt32 record);
  bool GrowKeys();
  UInt32 Find(UInt32 tuple) const;
  // The record of a tuple, added with its tuple when new; kIndex_Invalid when the tuple
  // table or the records refuse it.
  UInt32 RecordFor(UInt32 hash, UInt32 source, UInt32 protocol, UInt32 destination,
                   bool indexKey);
  static void CountTuple(SConversationStatEntry* pEntry, UInt16 length) {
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

  CEntityTable& mEntities;
  CTupleTable& mTuples;
  CStatRecords mRecords;
  // Record index by tuple item, per tuple sub-table; kIndex_Invalid where none.
  std::vector<UInt32> mRecordOfTuple[CTupleTable::tableIndex_Count];
  std::unique_ptr<SKeySlot[], SKeySlotsDeleter> mKeys{nullptr, SKeySlotsDeleter{64}};
  UInt32 mKeyMask = 0;
  UInt32 mKeyCount = 0;
  UInt64 mTotalBytes = 0;
  UInt32 mGeneration = 0;
};
