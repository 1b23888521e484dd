/*
 * Counts each packet's protocol into a per-protocol record that mRecords finds by a hash of the
 * protocol's entity index. Count adds to the totals for every packet, then takes the protocol that
 * CStatPacket interned and finds its record, adding it when absent. Adding a record first walks up
 * the Tierkey parent chain through the entity table. The private overloads pass a depth along that
 * walk so it ends after kMaxAncestors levels. Reset bumps the generation and empties the records,
 * so earlier indices are stale.
 */
#include "stats/CProtocolStats.h"

#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "stats/CEntityTable.h"
#include "stats/CStatPacket.h"

namespace {

constexpr UInt16 kProtocolsPerSegment = 256;
// No protocol tree is this deep; a parent chain that is (a loop in damaged tables)
// stops here.
constexpr int kMaxAncestors = 64;

}  // namespace

CProtocolStats::CProtocolStats(CEntityTable& entities)
    : mEntities(entities), mRecords(kProtocolsPerSegment) {}

CProtocolStats::~CProtocolStats() = default;

void CProtocolStats::Reset() {
  // The generation moves before the records are emptied, so a caller that compares it sees that
  // indices taken earlier no longer name the same rows.
  ++mGeneration;
  mRecords.Reset();
  mTotalBytes = 0;
  mTotalPackets = 0;
}

UInt32 CProtocolStats::Find(UInt32 protocol) const {
  return mRecords.Find(HashKey(protocol),
                       [=](const SProtocolStatEntry& e) { return e.fProtocol == protocol; });
}

UInt32 CProtocolStats::EntityToIndex(UInt32 protocol) const { return Find(protocol); }

UInt32 CProtocolStats::FindIndexFor(UInt32 protocol, bool add) {
  return FindIndexFor(protocol, add, 0);
}

UInt32 CProtocolStats::FindIndexFor(UInt32 protocol, bool add, int depth) {
  const UInt32 found = Find(protocol);
  // The result is the found index, or kIndex_Invalid when the protocol is absent and add is false.
  if (found != CSegmentedArray::kIndex_Invalid || !add) {
    return found;
  }
  return AddItem(protocol, depth);
}

UInt32 CProtocolStats::AddItem(UInt32 protocol) { return AddItem(protocol, 0); }

UInt32 CProtocolStats::AddItem(UInt32 protocol, int depth) {
  // Every Tierkey protocol with a parent gets the parent's row first, whatever its ID,
  // so that no protocol is left without the rows a tree view hangs it from.
  CMediaSpec spec;
  // A protocol that cannot be looked up, is not Tierkey, or sits 64 levels deep gets only its own
  // record, with no parent walk.
  if (depth < kMaxAncestors && mEntities.IndexToEntity(protocol, spec) == CEntityTable::err_None &&
      spec.fType == kMediaSpecType_Tierkey) {
    const UInt16 parentID = UTierkeyUtils::GetParentID(CEntityTable::GetTierkeyID(spec));
    if (parentID != 0) {
      // The looked-up spec is reused with the parent's ID. Interning it with add set puts the
      // parent in the entity table even when no packet of the parent was seen.
      CEntityTable::SetTierkeyID(spec, parentID);
      UInt32 parent = CEntityTable::kIndex_Invalid;
      if (mEntities.EntityToIndex(spec, parent, true) == CEntityTable::err_None) {
        // The parent's result is not checked. A parent whose record is refused does not stop the
        // child's record being added.
        FindIndexFor(parent, true, depth + 1);
      }
    }
  }
  return mRecords.Add(HashKey(protocol), [=](SProtocolStatEntry& e) { e.fProtocol = protocol; });
}

void CProtocolStats::ProcessPacket(const CPacket& packet) {
  CStatPacket shared(packet, mEntities);
  Count(shared);
}

void CProtocolStats::Count(CStatPacket& packet) {
  UInt32 record = CSegmentedArray::kIndex_Invalid;
  Count(packet, record);
}

bool CProtocolStats::Count(CStatPacket& packet, UInt32& record) {
  record = CSegmentedArray::kIndex_Invalid;
  const UInt16 length = packet.Length();
  CountTotals(length);
  // Totals-only packets still reach the totals above. The false result keeps the caller from
  // learning a flow for them.
  if (packet.CountsInTotalsOnly()) {
    return false;
  }
  UInt32 entity = CEntityTable::kIndex_Invalid;
  // A packet with no protocol counts as complete: true with record left kIndex_Invalid, since
  // nothing was refused.
  if (!packet.Get(CStatPacket::kProtocol, entity)) {
    return true;
  }
  // A protocol is present but the entity table refused to intern it, so the result is false and no
  // record is counted.
  if (entity == CEntityTable::kIndex_Invalid) {
    return false;
  }
  const UInt32 n = FindIndexFor(entity, true);
  SProtocolStatEntry* pEntry = IndexToStats(n);
  // A failed add leaves n invalid, so there is no entry to count and the result is false.
  if (pEntry == nullptr) {
    SoftAssert_(pEntry != 0);
    return false;
  }
  record = n;
  CountRecord(*pEntry, length);
  return true;
}
