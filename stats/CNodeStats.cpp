#include "stats/CNodeStats.h"

#include <cstring>

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "stats/CEntityTable.h"

namespace {

constexpr UInt16 kNodesPerSegment = 128;

}  // namespace

CNodeStats::CNodeStats(CEntityTable& entities)
    : mEntities(entities), mRecords(sizeof(SNodeStatEntry), kNodesPerSegment) {}

CNodeStats::~CNodeStats() = default;

void CNodeStats::Reset() {
  mChains.Reset();
  mRecords.RemoveAllItems();
  mTotalBytes = 0;
  mTotalPackets = 0;
}

SNodeStatEntry* CNodeStats::IndexToStats(UInt32 n) const {
  return reinterpret_cast<SNodeStatEntry*>(mRecords.At(n));
}

UInt32 CNodeStats::Find(UInt32 physical, UInt32 logical) const {
  for (UInt32 n = mChains.First(HashKey(physical, logical)); n != CStatHashChains::kEnd;) {
    const SNodeStatEntry* pEntry = IndexToStats(n);
    if (pEntry == nullptr) {
      SoftAssert_(pEntry != 0);
      return CSegmentedArray::kIndex_Invalid;
    }
    if (pEntry->fPhysical == physical && pEntry->fLogical == logical) {
      return n;
    }
    n = pEntry->fNext;
  }
  return CSegmentedArray::kIndex_Invalid;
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
  if (logical != CEntityTable::kIndex_Invalid) {
    FindIndexFor(physical, CEntityTable::kIndex_Invalid, true);
  }
  auto* pEntry = reinterpret_cast<SNodeStatEntry*>(mRecords.Append());
  if (pEntry == nullptr) {
    return CSegmentedArray::kIndex_Invalid;
  }
  const UInt32 n = mRecords.GetCount() - 1;
  std::memset(pEntry, 0, sizeof *pEntry);
  pEntry->fPhysical = physical;
  pEntry->fLogical = logical;
  pEntry->fNext = mChains.Link(HashKey(physical, logical), n);
  mChains.Fit(
      mRecords.GetCount(),
      [this](UInt32 i) {
        const SNodeStatEntry* e = IndexToStats(i);
        return HashKey(e->fPhysical, e->fLogical);
      },
      [this](UInt32 i, UInt32 next) { IndexToStats(i)->fNext = next; });
  return n;
}

void CNodeStats::ProcessPacket(const CPacket& inPacket) {
  // The packet's address cache fills in on first request; the packet does not change.
  CPacket& packet = const_cast<CPacket&>(inPacket);
  const UInt16 length = packet.GetPacketLength();
  ++mTotalPackets;
  mTotalBytes += length;
  if (packet.GetPhysMedium() == kPhysMedium_80211 && packet.IsError()) {
    return;
  }

  CMediaSpec spec;
  SInt16 err = CEntityTable::err_None;
  if (packet.GetSrcPhysical(spec)) {
    UInt32 physical = CEntityTable::kIndex_Invalid;
    UInt32 logical = CEntityTable::kIndex_Invalid;
    err = mEntities.EntityToIndex(spec, physical, true);
    if (err != CEntityTable::err_None) {
      SoftAssert_(err == CEntityTable::err_None);
      return;
    }
    if (packet.GetSrcLogical(spec)) {
      err = mEntities.EntityToIndex(spec, logical, true);
      if (err != CEntityTable::err_None) {
        SoftAssert_(err == CEntityTable::err_None);
        return;
      }
    }
    SNodeStatEntry* pEntry = IndexToStats(FindIndexFor(physical, logical, true));
    if (pEntry == nullptr) {
      SoftAssert_(pEntry != 0);
    } else {
      ++pEntry->fPacketsSent;
      pEntry->fBytesSent += length;
    }
  }

  if (packet.GetDestPhysical(spec)) {
    UInt32 physical = CEntityTable::kIndex_Invalid;
    UInt32 logical = CEntityTable::kIndex_Invalid;
    err = mEntities.EntityToIndex(spec, physical, true);
    if (err != CEntityTable::err_None) {
      SoftAssert_(err == CEntityTable::err_None);
      return;
    }
    if (packet.GetDestLogical(spec)) {
      err = mEntities.EntityToIndex(spec, logical, true);
      if (err != CEntityTable::err_None) {
        SoftAssert_(err == CEntityTable::err_None);
        return;
      }
    }
    SNodeStatEntry* pEntry = IndexToStats(FindIndexFor(physical, logical, true));
    if (pEntry == nullptr) {
      SoftAssert_(pEntry != 0);
    } else {
      ++pEntry->fPacketsReceived;
      pEntry->fBytesReceived += length;
    }
  }
}

UInt32 CNodeStats::GetPhysicalAddressCount() const {
  return mEntities.GetCount(kMediaSpecType_EthernetAddr);
}

UInt32 CNodeStats::GetLogicalAddressCount() const {
  return mEntities.GetCount(kMediaSpecType_AppleTalkAddr) + mEntities.GetCount(kMediaSpecType_IPAddr) +
         mEntities.GetCount(kMediaSpecType_IPv6Addr) + mEntities.GetCount(kMediaSpecType_DECnetAddr);
}
