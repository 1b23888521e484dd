// Traffic per conversation: a directed (source, protocol, destination) tuple, counted
// once between network addresses and once between hardware addresses. Each tuple has at
// most one record, found through a table from tuple index to record index (one lookup
// per packet and conversation, however many conversations there are).
#pragma once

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
  void ProcessNoPackets() override {}
  void Reset() override;
  void Reset(UInt8, UInt8) override { Reset(); }

  UInt32 GetCount() const { return mRecords.GetCount(); }
  SConversationStatEntry* IndexToStats(UInt32 n) const;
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
  UInt32 Find(UInt32 tuple) const;
  void CountTuple(UInt32 source, UInt32 protocol, UInt32 destination, UInt16 length);

  CEntityTable& mEntities;
  CTupleTable& mTuples;
  CStatRecords mRecords;
  // Record index by tuple item, per tuple sub-table; kIndex_Invalid where none.
  std::vector<UInt32> mRecordOfTuple[CTupleTable::tableIndex_Count];
  UInt64 mTotalBytes = 0;
};
