// Packets and bytes per interval for five time scales (1 s over 30 minutes up to 60 s
// over 24 hours), kept in rings for the history graph. Intervals follow the packets'
// time stamps and the wall clock at idle turns.
#pragma once

#include <memory>

#include "platform/toolbox/MacTypes.h"
#include "stats/CStats.h"

struct SHistorySample {
  UInt32 fPackets;
  UInt32 fBytes;
  void Clear() { fPackets = fBytes = 0; }
};

constexpr int kHistoryStatsDurations = 5;

enum : UInt8 {
  kHistoryStatsUnit_Utilization = 0,
  kHistoryStatsUnit_PacketPerSecond = 1,
  kHistoryStatsUnit_BytesPerSecond = 2,
};

class CHistoryStats : public CStats {
 public:
  struct SPeriod {
    UInt32 fInterval;  // seconds per sample
    UInt32 fSpan;      // seconds the ring covers
    UInt32 fSamples;   // samples kept
  };
  static const SPeriod s_HistoryPeriods[kHistoryStatsDurations];

  CHistoryStats();
  ~CHistoryStats() override;

  void ProcessPacket(const CPacket& packet) override;
  void ProcessNoPackets() override;
  // Restarts the clocks at the next packet or idle turn; old samples are hidden.
  void Reset() override;
  void Reset(UInt8, UInt8) override { Reset(); }

  int GetSampleInterval(int inDuration) const;
  int GetMaxSamples(int inDuration) const;
  // The sample after sequence (which then advances), with the end of its interval in
  // seconds since 1904; false when there is no newer sample.
  bool GetNextSample(long& sequence, SHistorySample& out, UInt32& time, int inDuration);
  double GetSampleValue(const SHistorySample& sample, UInt8 inUnits, int inDuration) const;
  // Samples written since the last reset.
  SInt32 GetSequenceCount(int inDuration) const;

 private:
  bool IsDuration(int inDuration) const;
  void Advance(int d, UInt64 now);
  // Advance for every duration, and the earliest next sample time found again.
  void AdvanceAll(UInt64 now);
  void StoreCurrent(int d);

  std::unique_ptr<SHistorySample[]> m_pSampleArray[kHistoryStatsDurations];
  SHistorySample mCurrent[kHistoryStatsDurations];
  SInt32 mWritePos[kHistoryStatsDurations];
  UInt64 mNextSample[kHistoryStatsDurations];
  // The earliest of the next sample times; 0 until every duration has one.
  UInt64 mEarliestNext = 0;
  SInt32 mSequence[kHistoryStatsDurations];
};
