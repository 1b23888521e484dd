// Traffic per node: a hardware address alone, or a hardware address with one network
// address. Every node with a network address has the record of its hardware address
// alone as its parent, made first.
#pragma once

#include "foundation/SegmentedArray.h"
#include "platform/toolbox/MacTypes.h"
#include "stats/CStatIndexedRecords.h"
#include "stats/CStatProbeIndex.h"
#include "stats/CStats.h"

class CEntityTable;
class CStatPacket;

struct SNodeStatEntry {
  UInt64 fPacketsSent;
  UInt64 fBytesSent;
  UInt64 fPacketsReceived;
  UInt64 fBytesReceived;
  UInt32 fPhysical;
  // CEntityTable::kIndex_Invalid for the hardware address alone.
  UInt32 fLogical;
  // Not used: records are found through the table's index. Always 0xFFFFFFFF.
  UInt32 fNext;
};

class CNodeStats : public CStats {
 public:
  explicit CNodeStats(CEntityTable& entities);
  ~CNodeStats() override;

  void ProcessPacket(const CPacket& packet) override;
  // The same with the packet's values interned by the context, shared between collectors.
  void Count(CStatPacket& packet);
  // The same, with the records of the source and destination ends in records (kNone
  // where an end has none); false when a value or a record was refused, so that
  // another packet with the same values might count elsewhere.
  bool Count(CStatPacket& packet, UInt32 (&records)[2]);
  // Counting into records already found: the totals of every packet, a record's sent or
  // received traffic.
  void CountTotals(UInt16 length) {
    ++mTotalPackets;
    mTotalBytes += length;
  }
  static void CountSent(SNodeStatEntry& entry, UInt16 length) {
    ++entry.fPacketsSent;
    entry.fBytesSent += length;
  }
  static void CountReceived(SNodeStatEntry& entry, UInt16 length) {
    ++entry.fPacketsReceived;
    entry.fBytesReceived += length;
  }
  // Changes at every reset.
  UInt32 GetGeneration() const { return mGeneration; }
  void ProcessNoPackets() override {}
  void Reset() override;
  void Reset(UInt8, UInt8) override { Reset(); }

  UInt32 GetCount() const { return mRecords.GetCount(); }
  // Null when n is not below the count.
  SNodeStatEntry* IndexToStats(UInt32 n) const { return mRecords.At(n); }
  CEntityTable& GetEntityTable() const { return mEntities; }
  UInt32 GetMemoryUsed() const { return mRecords.GetMemoryUsed(); }
  UInt64 GetTotalBytes() const { return mTotalBytes; }
  UInt64 GetTotalPackets() const { return mTotalPackets; }

  // The record of a node, added when absent and add is set; kIndex_Invalid otherwise.
  UInt32 FindIndexFor(UInt32 physical, UInt32 logical, bool add);
  UInt32 AddItem(UInt32 physical, UInt32 logical);
  // Never adds.
  UInt32 EntitiesToIndex(UInt32 physical, UInt32 logical) const;
  UInt32 GetPhysicalAddressCount() const;
  UInt32 GetLogicalAddressCount() const;
  void DumpHashTable() {}

 private:
  static UInt32 HashKey(UInt32 physical, UInt32 logical) {
    return CStatProbeIndex::Mix(physical, logical);
  }
  UInt32 Find(UInt32 physical, UInt32 logical) const;

  CEntityTable& mEntities;
  TStatIndexedRecords<SNodeStatEntry> mRecords;
  UInt64 mTotalBytes = 0;
  UInt64 mTotalPackets = 0;
  UInt32 mGeneration = 0;
};
