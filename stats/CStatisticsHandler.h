// The packet handler behind the global statistics. The adapter hands it every packet
// (on the main thread, or on the replay thread while a packet file is replayed); it only
// copies the packet into a ring of its own, which idle time on the main thread drains
// into the global statistics context, at most 12 ticks per idle turn. While capturing it
// also refreshes the context's summary every 30 ticks.
//
// The ring has one writer (ReceivePacket) and one reader (ProcessPackets) that may run
// on different threads; every operation on the ring itself, the reset included, holds
// the ring's lock, so a reset never runs while a packet is being written.
//
// The reader takes packets from the ring a batch at a time under one hold of the lock,
// copying them into a block of its own and freeing their room in the ring at once; it
// then counts them in order outside the lock, the context fetching ahead in the batch.
// A batch not counted by the end of a turn is counted first in the next; a reset drops it.
//
// Packets keep arriving from the adapter's timers however long the main thread goes
// without an idle turn, so the ring grows by whole blocks of kRingSize while the reader
// lags, up to kMaxRingBlocks, and gives the extra blocks back once it has caught up. A
// packet refused beyond that is counted as dropped: the summary shows the count under
// "Packet Overruns" and the log reports each increase, merged per summary update.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "packets/CPacketRingBuffer.h"
#include "packets/sink/PacketHandler.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/toolbox/MacTypes.h"

class CPluginClient;
class CStatContext;
class IStatPluginHost;
class IStatSet;

class CStatisticsHandler : public CPacketHandler, public LPeriodical {
 public:
  static constexpr UInt32 kRingSize = 1048576;
  // Ticks of counting per idle turn, and between summary updates.
  static constexpr UInt32 kTicksPerTurn = 12;
  static constexpr UInt32 kSummaryTicks = 30;
  // Seconds between idle turns while no packets wait.
  static constexpr double kQuietSeconds = 0.25;
  // The most packets taken from the ring at once.
  static constexpr UInt32 kBatchPackets = 64;
  // The most ring blocks held at once while the reader lags.
  static constexpr UInt32 kMaxRingBlocks = 64;

  // plugins may be null.
  CStatisticsHandler(CStatContext& context, IStatPluginHost* plugins, CPluginClient* client);
  ~CStatisticsHandler() override;
  CStatisticsHandler(const CStatisticsHandler&) = delete;
  CStatisticsHandler& operator=(const CStatisticsHandler&) = delete;

  void ReceivePacket(CPacket* packet) override;
  void StartCapture() override;
  void StopCapture() override;
  void SpendTime(const EventRecord& event) override;

  virtual void ProcessPackets();
  virtual void UpdateSummary();
  virtual void ProcessPacketStats(CPacket& packet);

  // Main thread: sets the ring and the context up for a medium and empties both.
  void Reset(UInt8 mediaType, UInt8 physMedium, IStatSet* statSet);
  UInt32 GetMemoryUsed() const;
  UInt32 GetDurationInSeconds() const;
  // Packets refused since the last reset because the ring was full at its largest.
  UInt64 GetPacketOverruns() const;
  // Blocks the ring holds now.
  UInt32 GetRingBlocks() const;
  bool HasQueuedPackets() const;

 private:
  static constexpr UInt32 kUnsetTime = 0xFFFFFFFFu;

  // Moves up to kBatchPackets packets from the ring into the batch; false when the ring
  // was empty.
  bool TakeBatch();
  void DropBatch();

  bool mQuiet = false;  // idling on the quiet interval

  // Writer side, under mRingLock: a new block of the current medium when the newest is
  // full; false when the ring is at its largest (or the block cannot be had).
  bool AddRingBlockLocked();
  // Logs the drops since the last report.
  void ReportOverruns();

  // Oldest block first; the writer fills only the newest, the reader empties the oldest.
  std::deque<std::unique_ptr<CPacketRingBuffer>> mRingBuffer;
  mutable std::mutex mRingLock;
  UInt8 mRingMediaType = kMediaType_Ethernet;
  UInt8 mRingPhysMedium = kPhysMedium_Native;
  UInt64 mOverruns = 0;          // under mRingLock
  UInt64 mReportedOverruns = 0;  // main thread
  IStatPluginHost* mPluginManager;
  CPluginClient* mClient;
  CStatContext& mContext;
  std::atomic<UInt32> mFirstPacketTime{kUnsetTime};
  UInt32 mNextSummaryTick = 0;
  // The batch being counted (reader only): the records copied from the ring, 8-byte
  // aligned, the packets reading them, and the next to count. mBatchLeft is what is left
  // of it, for HasQueuedPackets on any thread (exact on the reader's, a hint elsewhere).
  std::vector<UInt64> mBatchBytes;
  std::vector<CPacket> mBatch;
  std::size_t mBatchNext = 0;
  std::atomic<UInt32> mBatchLeft{0};
};
