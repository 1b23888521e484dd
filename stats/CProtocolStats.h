// Traffic per protocol. Every protocol row has the rows of all its Tierkey ancestors,
// made before it, each counting only its own packets.
#pragma once

#include "foundation/SegmentedArray.h"
#include "platform/toolbox/MacTypes.h"
#include "stats/CStatIndexedRecords.h"
#include "stats/CStatProbeIndex.h"
#include "stats/CStats.h"

class CEntityTable;
class CStatPacket;

struct SProtocolStatEntry {
  UInt64 fBytes;
  UInt64 fPackets;
  UInt32 fProtocol;
  // Not used: records are found through the table's index. Always 0xFFFFFFFF.
  UInt32 fNext;
};

class CProtocolStats : public CStats {
 public:
  explicit CProtocolStats(CEntityTable& entities);
  ~CProtocolStats() override;

  void ProcessPacket(const CPacket& packet) override;
  // The same with the packet's values interned by the context, shared between collectors.
  void Count(CStatPacket& packet);
  // The same, with the record counted in record (kNone when the packet has no protocol);
  // false when the protocol or its record was refused.
  bool Count(CStatPacket& packet, UInt32& record);
  // Counting into a record already found: the totals of every packet, a record's traffic.
  void CountTotals(UInt16 length) {
    ++mTotalPackets;
    mTotalBytes += length;
  }
  static void CountRecord(SProtocolStatEntry& entry, UInt16 length) {
    entry.fBytes += length;
    ++entry.fPackets;
  }
  // Changes at every reset.
  UInt32 GetGeneration() const { return mGeneration; }
  void ProcessNoPackets() override {}
  void Reset() override;
  void Reset(UInt8, UInt8) override { Reset(); }

  UInt32 GetCount() const { return mRecords.GetCount(); }
  SProtocolStatEntry* IndexToStats(UInt32 n) const { return mRecords.At(n); }
  CEntityTable& GetEntityTable() const { return mEntities; }
  UInt32 GetMemoryUsed() const { return mRecords.GetMemoryUsed(); }
  UInt64 GetTotalBytes() const { return mTotalBytes; }
  UInt64 GetTotalPackets() const { return mTotalPackets; }

  UInt32 FindIndexFor(UInt32 protocol, bool add);
  UInt32 AddItem(UInt32 protocol);
  // Never adds.
  UInt32 EntityToIndex(UInt32 protocol) const;

 private:
  static UInt32 HashKey(UInt32 entity) { return CStatProbeIndex::Mix(entity); }
  UInt32 Find(UInt32 protocol) const;
  UInt32 FindIndexFor(UInt32 protocol, bool add, int depth);
  UInt32 AddItem(UInt32 protocol, int depth);

  CEntityTable& mEntities;
  TStatIndexedRecords<SProtocolStatEntry> mRecords;
  UInt64 mTotalBytes = 0;
  UInt64 mTotalPackets = 0;
  UInt32 mGeneration = 0;
};
