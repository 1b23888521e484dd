#include "stats/CStatContext.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "stats/CStatPacket.h"
#include "stats/IStatPluginHost.h"
#include "stats/StatClock.h"

namespace {

log4cpp::Category& gStatContextLog = log4cpp::Category::getInstance("CStatContext");

}  // namespace

UInt32 CStatContext::sMaxBytesPerSecond = 1250000;

CStatContext::CStatContext(IStatPluginHost& inPluginManager, UInt32)
    : mTupleTable(mEntityTable),
      mNodeStats(mEntityTable),
      mProtocolStats(mEntityTable),
      mConversationStats(mEntityTable, mTupleTable),
      mPluginManager(&inPluginManager) {
  mNetworkStats.SetSamplePeriod(1);
  mErrorStats.SetSamplePeriod(1);
}

CStatContext::~CStatContext() = default;

void CStatContext::ProcessPacket(CPacket& packet, CPluginClient* client) {
  // The entry PrefetchAhead left for this packet, if it is the one it prepared.
  const SAhead* ahead = mAheadCurrent;
  mAheadCurrent = nullptr;
  try {
    if (ahead != nullptr && ahead->fPacket == &packet && ahead->fFound) {
      SyncFlows();
      if (ahead->fEpoch == mFlowEpoch) {
        CountKnown(ahead->fRecords, packet.GetPacketLength());
        CountOthers(packet, client);
        return;
      }
    }
    CStatPacket shared(packet, mEntityTable);
    CountRecords(shared);
    CountOthers(packet, client);
  } catch (...) {
    SignalText_("CStatContext::ProcessPacket - someone threw.");
  }
}

void CStatContext::CountOthers(CPacket& packet, CPluginClient* client) {
  mSizeStats.ProcessPacket(packet);
  mPluginManager->ProcessPacket(client, &packet);
  // The destination tests once, for the network figures and the context's own.
  const bool multicast = packet.IsMulticast();
  const bool broadcast = packet.IsBroadcast();
  mNetworkStats.ProcessPacket(packet, multicast, broadcast);
  mErrorStats.ProcessPacket(packet);
  mHistoryStats.ProcessPacket(packet);

  const UInt16 length = packet.GetPacketLength();
  mTotalBytes += length;
  mTotalPackets += 1;
  if (multicast) {
    mMulticastPackets += 1;
    mMulticastBytes += length;
  }
  if (broadcast) {
    mBroadcastPackets += 1;
    mBroadcastBytes += length;
  }
}

void CStatContext::ProcessPackets(std::span<CPacket> packets, CPluginClient* client) {
  for (std::size_t i = 0; i < packets.size(); ++i) {
    PrefetchAhead(packets, i);
    ProcessPacket(packets[i], client);
  }
}

void CStatContext::PrefetchAhead(std::span<CPacket> packets, std::size_t index) {
  mAheadCurrent = nullptr;
  if (index >= packets.size()) {
    return;
  }
  // Another batch, or not the packet after the last: the look-ahead starts over here.
  const bool follows = packets.data() == mAheadBatch && packets.size() == mAheadSize &&
                       index != 0 && index == mAheadIndex + 1;
  mAheadIndex = index;
  if (!follows) {
    mAheadBatch = packets.data();
    mAheadSize = packets.size();
    mAheadKeyed = mAheadFound = index;
    mAheadNext = index;
  }
  if (index == mAheadNext) {
    PrepareAhead(packets, index);
    mAheadNext = index + kAheadWindow;
  }
  mAheadCurrent = &mAhead[index % kAheadSlots];
}

void CStatContext::PrepareAhead(std::span<CPacket> packets, std::size_t index) {
  SyncFlows();
  // A window of packets at a time, two windows ahead of the counting: the packets two
  // windows on have their keys made and their slots asked for; those one window on have
  // their slots read (the slot after asked for where a flow may lie past its own), their
  // flows found and their records asked for, to arrive while this window is counted. A
  // window's requests for memory go in loops of their own, one right after the other:
  // the first touch of a line far away holds up the instructions behind it (on a miss of
  // the address cache, until its address is found), so requests with other work between
  // them wait one after the other, where requests side by side wait together.
  const std::size_t keyed = std::min(packets.size(), index + 3 * kAheadWindow);
  const std::size_t keyedFrom = mAheadKeyed;
  for (; mAheadKeyed < keyed; ++mAheadKeyed) {
    SAhead& ahead = mAhead[mAheadKeyed % kAheadSlots];
    CPacket& packet = packets[mAheadKeyed];
    ahead.fPacket = &packet;
    ahead.fFound = false;
    if (CStatPacket::CountsInTotalsOnly(packet)) {
      ahead.fLookup.fTable = CStatFlows::kNoKey;
    } else {
      mFlows.MakeLookup(packet, ahead.fLookup);
    }
  }
  for (std::size_t i = keyedFrom; i < keyed; ++i) {
    mFlows.Prefetch(mAhead[i % kAheadSlots].fLookup);
  }
  const std::size_t found = std::min(packets.size(), index + 2 * kAheadWindow);
  const std::size_t foundFrom = mAheadFound;
  for (std::size_t i = foundFrom; i < found; ++i) {
    mFlows.PrefetchNext(mAhead[i % kAheadSlots].fLookup);
  }
  for (; mAheadFound < found; ++mAheadFound) {
    SAhead& ahead = mAhead[mAheadFound % kAheadSlots];
    if (const UInt32* records = mFlows.Find(ahead.fLookup)) {
      std::memcpy(ahead.fRecords, records, sizeof ahead.fRecords);
      ahead.fFound = true;
      ahead.fEpoch = mFlowEpoch;
    }
  }
  for (std::size_t i = foundFrom; i < found; ++i) {
    const SAhead& ahead = mAhead[i % kAheadSlots];
    if (ahead.fFound) {
      const UInt32* records = ahead.fRecords;
      __builtin_prefetch(mNodeStats.IndexToStats(records[CStatFlows::kSrcNode]), 1);
      __builtin_prefetch(mNodeStats.IndexToStats(records[CStatFlows::kDestNode]), 1);
      __builtin_prefetch(
          mConversationStats.IndexToStats(records[CStatFlows::kLogicalConversation]), 1);
      __builtin_prefetch(
          mConversationStats.IndexToStats(records[CStatFlows::kPhysicalConversation]), 1);
    }
  }
}

void CStatContext::CountKnown(const UInt32* records, UInt16 length) {
  // The records (null where the flow counts none) are fetched together, then counted.
  SNodeStatEntry* source = mNodeStats.IndexToStats(records[CStatFlows::kSrcNode]);
  SNodeStatEntry* destination = mNodeStats.IndexToStats(records[CStatFlows::kDestNode]);
  SProtocolStatEntry* protocol = mProtocolStats.IndexToStats(records[CStatFlows::kProtocolRecord]);
  SConversationStatEntry* logical =
      mConversationStats.IndexToStats(records[CStatFlows::kLogicalConversation]);
  SConversationStatEntry* physical =
      mConversationStats.IndexToStats(records[CStatFlows::kPhysicalConversation]);
  __builtin_prefetch(logical, 1);
  __builtin_prefetch(physical, 1);
  __builtin_prefetch(source, 1);
  __builtin_prefetch(destination, 1);
  mNodeStats.CountTotals(length);
  if (source != nullptr) CNodeStats::CountSent(*source, length);
  if (destination != nullptr) CNodeStats::CountReceived(*destination, length);
  mProtocolStats.CountTotals(length);
  if (protocol != nullptr) CProtocolStats::CountRecord(*protocol, length);
  mConversationStats.CountTotals(length);
  if (logical != nullptr) CConversationStats::CountRecord(*logical, length);
  if (physical != nullptr) CConversationStats::CountRecord(*physical, length);
}

void CStatContext::CountRecords(CStatPacket& packet) {
  SyncFlows();
  const UInt16 length = packet.Length();
  const bool recorded = !packet.CountsInTotalsOnly();
  if (recorded) {
    if (const UInt32* records = mFlows.Find(packet)) {
      CountKnown(records, length);
      return;
    }
  }
  // A new flow: the collectors intern the packet's protocol and addresses (once for the
  // three) and find or add its records, which the flow keeps when none was refused. The
  // flow then stands for the conversations' key index.
  const bool learn = recorded && mFlows.CanLearn();
  UInt32 nodes[2];
  UInt32 protocol = CStatFlows::kNone;
  UInt32 conversations[2];
  bool complete = mNodeStats.Count(packet, nodes);
  complete = mProtocolStats.Count(packet, protocol) && complete;
  complete = mConversationStats.Count(packet, !learn, conversations) && complete;
  if (learn && complete) {
    const CStatFlows::Records records = {nodes[0], nodes[1], protocol, conversations[0],
                                         conversations[1]};
    mFlows.Learn(records);
  }
}

void CStatContext::ProcessNoPackets(CPluginClient*) {
  try {
    mNetworkStats.ProcessNoPackets();
    mErrorStats.ProcessNoPackets();
    mHistoryStats.ProcessNoPackets();
  } catch (...) {
    SignalText_("CStatContext::ProcessNoPackets - someone threw.");
  }
}

void CStatContext::UpdateSummary(CPluginClient* client) {
  mSummaryStats.SetTotalBytes(mTotalBytes);
  mSummaryStats.SetTotalPackets(mTotalPackets);

  struct SCount {
    const char* fLabel;
    UInt32 fCount;
  };
  const SCount counts[] = {
      {"Physical Addresses Seen", mEntityTable.GetCount(kMediaSpecType_EthernetAddr)},
      {"AppleTalk Addresses Seen", mEntityTable.GetCount(kMediaSpecType_AppleTalkAddr)},
      {"IP Addresses Seen", mEntityTable.GetCount(kMediaSpecType_IPAddr)},
      {"DECnet Addresses Seen", mEntityTable.GetCount(kMediaSpecType_DECnetAddr)},
      {"Protocols Seen", mEntityTable.GetCount(kMediaSpecType_Tierkey) +
                             mEntityTable.GetCount(kMediaSpecType_EthernetProto) +
                             mEntityTable.GetCount(kMediaSpecType_LSAP) +
                             mEntityTable.GetCount(kMediaSpecType_SNAP)},
  };
  for (const SCount& count : counts) {
    mSummaryStats.ModifyEntry(count.fLabel, "Counts", kSummarySize_UInt32 | kSummaryType_Number,
                              &count.fCount);
  }
  for (UInt32 n = 0; n < mErrorStats.GetCount(); ++n) {
    const UInt64 errors = mErrorStats.IndexToStats(n);
    const char* name = mErrorStats.IndexToName(n);
    if (name != nullptr) {
      mSummaryStats.ModifyEntry(name, "Errors", kSummarySize_UInt64 | kSummaryType_Packets, &errors);
    }
  }
  const BCPair broadcast = {mBroadcastBytes, mBroadcastPackets};
  mSummaryStats.ModifyEntry("Total Broadcast", "General",
                            kSummarySize_BCPair | kSummaryType_BytesPackets, &broadcast);
  const BCPair multicast = {mMulticastBytes, mMulticastPackets};
  mSummaryStats.ModifyEntry("Total Multicast", "General",
                            kSummarySize_BCPair | kSummaryType_BytesPackets, &multicast);
  mPluginManager->UpdateSummary(client);
}

UInt32 CStatContext::GetMemoryUsed() const {
  return mNodeStats.GetMemoryUsed() + mProtocolStats.GetMemoryUsed() +
         mConversationStats.GetMemoryUsed();
}

UInt32 CStatContext::GetDurationInSeconds() const {
  if (mStartTime == kTimeUnset) {
    return 0;
  }
  const UInt64 end = mStopTime == kTimeUnset ? UStatClock::TimeStamp() : mStopTime;
  // A clock set back before the start gives 0, not a wrapped figure.
  return end > mStartTime ? UInt32((end - mStartTime) / 1000000) : 0;
}

UInt64 CStatContext::CalcMaxBytesForDuration() const {
  return UInt64(GetDurationInSeconds()) * UInt64(GetMaxBytesPerSecond());
}

void CStatContext::SetStartTime(const UInt64& time) {
  if (gStatContextLog.isDebugEnabled()) {
    gStatContextLog.debug(std::string(__func__) + " startTime=" + hexDump(&time, sizeof time, 16));
  }
  mStartTime = time;
  mSummaryStats.SetStartTime(time);
}

void CStatContext::SetStopTime(const UInt64& time) {
  mStopTime = time;
  mSummaryStats.SetDuration(GetDurationInSeconds());
}

void CStatContext::Reset(CPluginClient* client, UInt8 mediaType, UInt8 physMedium,
                         IStatSet* statSet) {
  const UInt64 tempTime = kTimeUnset;
  if (gStatContextLog.isDebugEnabled()) {
    gStatContextLog.debug(std::string(__func__));
    gStatContextLog.debug(" tempTime=" + hexDump(&tempTime, sizeof tempTime, 16));
  }
  SetStartTime(tempTime);
  SetStopTime(tempTime);
  mNodeStats.Reset(mediaType, physMedium);
  mProtocolStats.Reset(mediaType, physMedium);
  mConversationStats.Reset(mediaType, physMedium);
  mSummaryStats.Reset();
  mSizeStats.Reset(mediaType, physMedium);
  mPluginManager->ResetCounts(client);
  mNetworkStats.Reset(mediaType, physMedium);
  mErrorStats.Reset(mediaType, physMedium);
  mErrorStats.SetStatSet(statSet);
  mHistoryStats.Reset(mediaType, physMedium);
  mTupleTable.ClearAll();
  mEntityTable.ClearAll();
  mFlows.Reset();
  mFlowGeneration = TablesGeneration();
  ++mFlowEpoch;
  BroadcastMessage(msg_StatsReset, nullptr);
  mTotalBytes = mTotalPackets = 0;
  mBroadcastPackets = mBroadcastBytes = 0;
  mMulticastPackets = mMulticastBytes = 0;
}
