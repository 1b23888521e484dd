// All statistics of one packet source (a capture window, a packet document, or the
// global statistics) and the single entry through which its packets reach the
// collectors. Broadcasts "sRst" (no parameter) when reset, after its tables are emptied.
// A packet of a flow already seen (the same protocol and addresses) counts into the node,
// protocol and conversation records its flow learned, without interning its values again.
#pragma once

#include <cstddef>
#include <span>

#include "platform/powerplant/LBroadcaster.h"
#include "platform/toolbox/MacTypes.h"
#include "stats/CConversationStats.h"
#include "stats/CEntityTable.h"
#include "stats/CErrorStats.h"
#include "stats/CHistoryStats.h"
#include "stats/CNetworkStats.h"
#include "stats/CNodeStats.h"
#include "stats/CProtocolStats.h"
#include "stats/CSizeStats.h"
#include "stats/CStatFlows.h"
#include "stats/CSummaryStats.h"
#include "stats/CTupleTable.h"

class CPacket;
class CPluginClient;
class CStatPacket;
class IStatPluginHost;
class IStatSet;

constexpr MessageT msg_StatsReset = FOUR_CHAR_CODE("sRst");

class CStatContext : public LBroadcaster {
 public:
  // All ones: a start or stop time that is not set.
  static constexpr UInt64 kTimeUnset = ~UInt64(0);

  // The second argument is not used: the link speed is the class-wide one.
  CStatContext(IStatPluginHost& plugins, UInt32 bytesPerSecond);
  ~CStatContext() override;
  CStatContext(const CStatContext&) = delete;
  CStatContext& operator=(const CStatContext&) = delete;

  virtual CNodeStats* GetNodeStats() { return &mNodeStats; }
  virtual CProtocolStats* GetProtocolStats() { return &mProtocolStats; }
  virtual CConversationStats* GetConversationStats() { return &mConversationStats; }
  virtual CSummaryStats* GetSummaryStats() { return &mSummaryStats; }
  virtual CTupleTable* GetTupleTable() { return &mTupleTable; }
  virtual CEntityTable* GetEntityTable() { return &mEntityTable; }
  virtual CSizeStats* GetSizeStats() { return &mSizeStats; }
  virtual CHistoryStats* GetHistoryStats() { return &mHistoryStats; }
  virtual CNetworkStats* GetNetworkStats() { return &mNetworkStats; }
  virtual CErrorStats* GetErrorStats() { return &mErrorStats; }

  // An idle turn without packets: the time-sampled collectors advance their clocks.
  virtual void ProcessNoPackets(CPluginClient* client);
  // Counts one packet; a collector or plug-in that throws ends the packet's counting
  // there (logged), and the next packet is counted normally.
  virtual void ProcessPacket(CPacket& packet, CPluginClient* client);
  // Counts a batch of packets in order, each as ProcessPacket counts it, fetching the
  // flows and records of the packets a few places ahead while counting the current one,
  // so that their cache misses overlap.
  virtual void ProcessPackets(std::span<CPacket> packets, CPluginClient* client);
  // The fetching ahead alone, for a caller that counts a batch in order itself: call it
  // before counting packets[index].
  void PrefetchAhead(std::span<CPacket> packets, std::size_t index);
  // Writes the context's figures into the current summary snapshot.
  virtual void UpdateSummary(CPluginClient* client);
  // Node, protocol and conversation records only.
  virtual UInt32 GetMemoryUsed() const;
  virtual UInt32 GetDurationInSeconds() const;
  virtual UInt64 GetStartTime() const { return mStartTime; }
  virtual UInt64 GetStopTime() const { return mStopTime; }
  virtual void SetMaxBytesPerSecond(UInt32 bytesPerSecond) { sMaxBytesPerSecond = bytesPerSecond; }
  virtual UInt32 GetMaxBytesPerSecond() const { return sMaxBytesPerSecond; }
  // The most bytes the link could have carried in the elapsed time.
  virtual UInt64 CalcMaxBytesForDuration() const;
  virtual UInt64 GetTotalBytes() const { return mTotalBytes; }
  virtual UInt64 GetTotalPackets() const { return mTotalPackets; }
  virtual void SetStartTime(const UInt64& time);
  virtual void SetStopTime(const UInt64& time);
  // Empties everything and prepares the collectors for the medium; statSet may be null.
  virtual void Reset(CPluginClient* client, UInt8 mediaType, UInt8 physMedium, IStatSet* statSet);

  UInt64 GetBroadcastPackets() const { return mBroadcastPackets; }
  UInt64 GetBroadcastBytes() const { return mBroadcastBytes; }
  UInt64 GetMulticastPackets() const { return mMulticastPackets; }
  UInt64 GetMulticastBytes() const { return mMulticastBytes; }

  // The link speed for utilization figures, one for all contexts (10 Mbit/s, that is
  // 10,000,000 bit/s, until the setup hub sets it).
  static UInt32 sMaxBytesPerSecond;

 private:
  // The packet's node, protocol and conversation records, through its flow when known.
  void CountRecords(CStatPacket& packet);
  // Forgets the flows when a table they point into was reset or cleared.
  void SyncFlows() {
    const UInt32 generation = TablesGeneration();
    if (generation != mFlowGeneration) {
      mFlows.Reset();
      mFlowGeneration = generation;
      ++mFlowEpoch;
    }
  }
  // Changes whenever a table the flows point into is reset or cleared.
  UInt32 TablesGeneration() const {
    return mEntityTable.GetGeneration() + mTupleTable.GetGeneration() + mNodeStats.GetGeneration() +
           mProtocolStats.GetGeneration() + mConversationStats.GetGeneration();
  }
  // The counting of a packet after its node, protocol and conversation records.
  void CountOthers(CPacket& packet, CPluginClient* client);
  // Counting into the records of a known flow.
  void CountKnown(const UInt32* records, UInt16 length);

  // A packet of a batch looked up ahead of its counting: its flow's key, then, once the
  // flow's slot has had time to arrive, the records of its flow if it was known (valid
  // while the flows have not been forgotten since: fEpoch).
  struct SAhead {
    const CPacket* fPacket = nullptr;
    CStatFlows::Lookup fLookup;
    bool fFound = false;
    UInt32 fEpoch = 0;
    CStatFlows::Records fRecords = {};
  };
  static constexpr std::size_t kAheadWindow = 16;
  static constexpr std::size_t kAheadSlots = 4 * kAheadWindow;
  // Makes the keys and finds the flows of the packets of a batch ahead of packets[index],
  // and asks for their slots and records ahead of their use.
  void PrepareAhead(std::span<CPacket> packets, std::size_t index);

  CEntityTable mEntityTable;
  CTupleTable mTupleTable;
  CNodeStats mNodeStats;
  CProtocolStats mProtocolStats;
  CConversationStats mConversationStats;
  CSummaryStats mSummaryStats;
  CSizeStats mSizeStats;
  CNetworkStats mNetworkStats;
  CErrorStats mErrorStats;
  CHistoryStats mHistoryStats;
  IStatPluginHost* mPluginManager;
  UInt64 mTotalBytes = 0;
  UInt64 mTotalPackets = 0;
  UInt64 mBroadcastPackets = 0;
  UInt64 mBroadcastBytes = 0;
  UInt64 mMulticastPackets = 0;
  UInt64 mMulticastBytes = 0;
  UInt64 mStartTime = kTimeUnset;
  UInt64 mStopTime = kTimeUnset;
  CStatFlows mFlows;
  UInt32 mFlowGeneration = 0;
  UInt32 mFlowEpoch = 0;  // counts the times the flows were forgotten
  // The batch being looked up ahead: its packets (entry n of a packet at n % kAheadSlots),
  // how many of them have their keys made and their flows found, the last packet asked
  // for, the next to prepare from, and the entry of the packet about to be counted (set
  // by PrefetchAhead for the next ProcessPacket).
  SAhead mAhead[kAheadSlots];
  const CPacket* mAheadBatch = nullptr;
  std::size_t mAheadSize = 0;
  std::size_t mAheadKeyed = 0;
  std::size_t mAheadFound = 0;
  std::size_t mAheadIndex = 0;
  std::size_t mAheadNext = 0;
  const SAhead* mAheadCurrent = nullptr;
};
