#include "stats/CProtocolStats.h"

#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "stats/CEntityTable.h"

namespace {

constexpr UInt16 kProtocolsPerSegment = 256;
// No protocol tree is this deep; a parent chain that is (a loop in damaged tables)
// stops here.
constexpr int kMaxAncestors = 64;

}  // namespace

CProtocolStats::CProtocolStats(CEntityTable& entities)
    : mEntities(entities), mRecords(sizeof(SProtocolStatEntry), kProtocolsPerSegment) {}

CProtocolStats::~CProtocolStats() = default;

void CProtocolStats::Reset() {
  mChains.Reset();
  mRecords.RemoveAllItems();
  mTotalBytes = 0;
  mTotalPackets = 0;
}

SProtocolStatEntry* CProtocolStats::IndexToStats(UInt32 n) const {
  return reinterpret_cast<SProtocolStatEntry*>(mRecords.At(n));
}

UInt32 CProtocolStats::Find(UInt32 protocol) const {
  for (UInt32 n = mChains.First(HashKey(protocol)); n != CStatHashChains::kEnd;) {
    const SProtocolStatEntry* pEntry = IndexToStats(n);
    if (pEntry == nullptr) {
      SoftAssert_(pEntry != 0);
      return CSegmentedArray::kIndex_Invalid;
    }
    if (pEntry->fProtocol == protocol) {
      return n;
    }
    n = pEntry->fNext;
  }
  return CSegmentedArray::kIndex_Invalid;
}

UInt32 CProtocolStats::EntityToIndex(UInt32 protocol) const { return Find(protocol); }

UInt32 CProtocolStats::FindIndexFor(UInt32 protocol, bool add) {
  return FindIndexFor(protocol, add, 0);
}

UInt32 CProtocolStats::FindIndexFor(UInt32 protocol, bool add, int depth) {
  const UInt32 found = Find(protocol);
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
  if (depth < kMaxAncestors && mEntities.IndexToEntity(protocol, spec) == CEntityTable::err_None &&
      spec.fType == kMediaSpecType_Tierkey) {
    const UInt16 parentID = UTierkeyUtils::GetParentID(CEntityTable::GetTierkeyID(spec));
    if (parentID != 0) {
      CEntityTable::SetTierkeyID(spec, parentID);
      UInt32 parent = CEntityTable::kIndex_Invalid;
      if (mEntities.EntityToIndex(spec, parent, true) == CEntityTable::err_None) {
        FindIndexFor(parent, true, depth + 1);
      }
    }
  }
  auto* pEntry = reinterpret_cast<SProtocolStatEntry*>(mRecords.Append());
  if (pEntry == nullptr) {
    return CSegmentedArray::kIndex_Invalid;
  }
  const UInt32 n = mRecords.GetCount() - 1;
  std::memset(pEntry, 0, sizeof *pEntry);
  pEntry->fProtocol = protocol;
  pEntry->fNext = mChains.Link(HashKey(protocol), n);
  mChains.Fit(
      mRecords.GetCount(), [this](UInt32 i) { return HashKey(IndexToStats(i)->fProtocol); },
      [this](UInt32 i, UInt32 next) { IndexToStats(i)->fNext = next; });
  return n;
}

void CProtocolStats::ProcessPacket(const CPacket& inPacket) {
  // The packet's protocol cache fills in on first request; the packet does not change.
  CPacket& packet = const_cast<CPacket&>(inPacket);
  const UInt16 length = packet.GetPacketLength();
  ++mTotalPackets;
  mTotalBytes += length;
  if (packet.GetPhysMedium() == kPhysMedium_80211 && packet.IsError()) {
    return;
  }
  CMediaSpec spec;
  if (!packet.GetProtocol(spec)) {
    return;
  }
  UInt32 entity = CEntityTable::kIndex_Invalid;
  if (mEntities.EntityToIndex(spec, entity, true) != CEntityTable::err_None) {
    return;
  }
  SProtocolStatEntry* pEntry = IndexToStats(FindIndexFor(entity, true));
  if (pEntry == nullptr) {
    SoftAssert_(pEntry != 0);
    return;
  }
  pEntry->fBytes += length;
  ++pEntry->fPackets;
}
