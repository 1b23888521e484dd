/*
 * Counts bytes and packets sent and received per node, a node being a pair of entity-table indexes
 * for a hardware address and an optional network address. Records live in a segmented array looked
 * up by a hash of the pair. Count finds or creates a record for each end of a packet and credits
 * it. Adding a pair with a network address first makes sure the hardware-only record exists.
 */
#include "stats/CNodeStats.h"

#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "stats/CEntityTable.h"
#include "stats/CStatPacket.h"

namespace {

constexpr UInt16 kNodesPerSegment = 128;

}  // namespace

CNodeStats::CNodeStats(CEntityTable& entities)
    : mEntities(entities), mRecords(kNodesPerSegment) {}

CNodeStats::~CNodeStats() = default;

void CNodeStats::Reset() {
  ++mGeneration;
  mRecords.Reset();
  mTotalBytes = 0;
  mTotalPackets = 0;
}

UInt32 CNodeStats::Find(UInt32 physical, UInt32 logical) const {
  // Records under one hash key are told apart by comparing both indexes.
  return mRecords.Find(HashKey(physical, logical), [=](const SNodeStatEntry& e) {
    return e.fPhysical == physical && e.fLogical == logical;
  });
}

UInt32 CNodeStats::FindIndexFor(UInt32 physical, UInt32 logical, bool add) {
  const UInt32 found = Find(physical, logical);
  if (found != CSegmentedArray::kIndex_Invalid || !add) {
    return found;
  }
  return AddItem(physical, logical);
}

UInt32 CNodeStats::EntitiesToIndex(UInt32 physical, UInt32 logical) const {
  return Find(physical, logical);
}

UInt32 CNodeStats::AddItem(UInt32 physical, UInt32 logical) {
  // The nested call passes an invalid logical index, so it goes only one level deep.
  if (logical != CEntityTable::kIndex_Invalid) {
    FindIndexFor(physical, CEntityTable::kIndex_Invalid, true);
  }
  return mRecords.Add(
      HashKey(physical, logical), [=](SNodeStatEntry& e) {
        e.fPhysical = physical;
        e.fLogical = logical;
      });
}

void CNodeStats::ProcessPacket(const CPacket& packet) {
  CStatPacket shared(packet, mEntities);
  Count(shared);
}

void CNodeStats::Count(CStatPacket& packet) {
  UInt32 records[2];
  Count(packet, records);
}

bool CNodeStats::Count(CStatPacket& packet, UInt32 (&records)[2]) {
  // records[0] is the sender's record and records[1] the receiver's; each stays invalid when that
  // end is not counted.
  records[0] = records[1] = CSegmentedArray::kIndex_Invalid;
  const UInt16 length = packet.Length();
  // Totals take every packet, including those that stop below.
  CountTotals(length);
  if (packet.CountsInTotalsOnly()) {
    return false;
  }
  // Each end: its hardware address and, when it has one, its network address. An end
  // whose address the entity table refuses ends the packet's counting.
  struct End {
    CStatPacket::Value physical;
    CStatPacket::Value logical;
    bool sent;
  };
  static constexpr End kEnds[] = {{CStatPacket::kSrcPhysical, CStatPacket::kSrcLogical, true},
                                  {CStatPacket::kDestPhysical, CStatPacket::kDestLogical, false}};
  bool complete = true;
  for (const End& end : kEnds) {
    UInt32 physical = CEntityTable::kIndex_Invalid;
    if (!packet.Get(end.physical, physical)) {
      // An end the packet does not carry is skipped, not a failure.
      continue;
    }
    if (physical == CEntityTable::kIndex_Invalid) {
      // Returning here leaves an already counted source end counted.
      return false;
    }
    UInt32 logical = CEntityTable::kIndex_Invalid;
    // Without a network address the index stays invalid, and the end is counted on its
    // hardware-only record.
    if (packet.Get(end.logical, logical) && logical == CEntityTable::kIndex_Invalid) {
      return false;
    }
    const UInt32 n = FindIndexFor(physical, logical, true);
    SNodeStatEntry* pEntry = IndexToStats(n);
    if (pEntry == nullptr) {
      SoftAssert_(pEntry != 0);
      complete = false;
      continue;
    }
    if (end.sent) {
      records[0] = n;
      CountSent(*pEntry, length);
    } else {
      records[1] = n;
      CountReceived(*pEntry, length);
    }
  }
  return complete;
}

UInt32 CNodeStats::GetPhysicalAddressCount() const {
  return mEntities.GetCount(kMediaSpecType_EthernetAddr);
}

UInt32 CNodeStats::GetLogicalAddressCount() const {
  // Counts entity-table entries of the four network address types, not node records.
  return mEntities.GetCount(kMediaSpecType_AppleTalkAddr) + mEntities.GetCount(kMediaSpecType_IPAddr) +
         mEntities.GetCount(kMediaSpecType_IPv6Addr) + mEntities.GetCount(kMediaSpecType_DECnetAddr);
}
