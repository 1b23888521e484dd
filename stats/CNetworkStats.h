// Overall load: totals, broadcast and multicast figures, and the totals sampled at each
// whole second for per-second rates. The sample clock runs on packet time stamps and on
// idle turns, not on a timer.
#pragma once

#include <memory>

#include "platform/toolbox/MacTypes.h"
#include "stats/CStats.h"

class CNetworkStats : public CStats {
 public:
  CNetworkStats();
  ~CNetworkStats() override;

  void ProcessPacket(const CPacket& packet) override;
  // The same with the packet's destination tests made by the caller.
  void ProcessPacket(const CPacket& packet, bool multicast, bool broadcast);
  void ProcessNoPackets() override;
  void Reset() override;
  void Reset(UInt8, UInt8) override { Reset(); }

  // Keeps seconds + 1 samples; seconds must be above 0.
  void SetSamplePeriod(int inSeconds);
  void OnSamplePeriod();
  // The next sample is due at the whole second after the time stamp.
  void ResetEndTimeStamp(UInt64 timestamp);

  UInt64 GetTotalPackets() const { return mTotalPackets; }
  UInt64 GetTotalBytes() const { return mTotalBytes; }
  UInt64 GetTotalBroadcastPackets() const { return mBroadcastPackets; }
  UInt64 GetTotalBroadcastBytes() const { return mBroadcastBytes; }
  UInt64 GetTotalMulticastPackets() const { return mMulticastPackets; }
  UInt64 GetTotalMulticastBytes() const { return mMulticastBytes; }
  SInt32 GetSamplesFilled() const { return mFilled; }

  // Bits per second over the samples, 8 bytes of preamble counted per packet.
  double GetSampledUtilization() const;
  double GetSampledPacketsPerSecond() const;
  // Bits per second over a duration in microseconds.
  double GetAverageUtilization(SInt64 duration) const;
  double GetAveragePacketsPerSecond(SInt64 seconds) const;

 private:
  void SampleClock(UInt64 now);

  UInt64 mTotalPackets = 0;
  UInt64 mTotalBytes = 0;
  UInt64 mBroadcastPackets = 0;
  UInt64 mBroadcastBytes = 0;
  UInt64 mMulticastPackets = 0;
  UInt64 mMulticastBytes = 0;
  UInt64 mNextSample = 0;
  SInt32 mCapacity = 0;
  std::unique_ptr<UInt64[]> mPacketSamples;
  std::unique_ptr<UInt64[]> mByteSamples;
  SInt32 mFilled = 0;
  bool mBusy = false;
};
