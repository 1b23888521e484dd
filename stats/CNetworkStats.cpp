/*
 * Keeps running packet and byte totals for all traffic, with broadcast and multicast shares, and
 * once a second copies the totals into two arrays of cumulative samples for per-second rates. Both
 * packet paths and the idle path drive the sample clock through SampleClock. mBusy is raised while
 * totals or arrays change, and OnSamplePeriod skips its turn while it is set.
 */
#include "stats/CNetworkStats.h"

#include <algorithm>
#include <new>

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "stats/StatClock.h"

CNetworkStats::CNetworkStats() = default;

CNetworkStats::~CNetworkStats() = default;

void CNetworkStats::SetSamplePeriod(int inSeconds) {
  if (!(inSeconds > 0)) {
    SoftAssert_(inSeconds > 0);
    mBusy = true;
    return;
  }
  mBusy = true;
  mPacketSamples.reset();
  mByteSamples.reset();
  // One slot more than seconds, so the oldest and newest samples span the whole period: 60 seconds
  // keeps 61 samples, 60 one-second differences.
  mCapacity = inSeconds + 1;
  try {
    mPacketSamples.reset(new UInt64[mCapacity]());
    mByteSamples.reset(new UInt64[mCapacity]());
  } catch (const std::bad_alloc&) {
    // Both arrays stay null and mBusy stays raised, so no sample is taken until a later call
    // succeeds; a refused period above leaves mBusy raised too.
    mPacketSamples.reset();
    mByteSamples.reset();
    return;
  }
  mFilled = 0;
  mBusy = false;
}

void CNetworkStats::Reset() {
  mBusy = true;
  mFilled = 0;
  if (mPacketSamples != nullptr && mByteSamples != nullptr) {
    std::fill_n(mPacketSamples.get(), mCapacity, 0);
    std::fill_n(mByteSamples.get(), mCapacity, 0);
  }
  mTotalPackets = mTotalBytes = 0;
  mBroadcastPackets = mBroadcastBytes = 0;
  mMulticastPackets = mMulticastBytes = 0;
  mBusy = false;
}

void CNetworkStats::ResetEndTimeStamp(UInt64 timestamp) {
  // Rounds down to the whole second and adds one: a stamp at 2.3 seconds gives 3 seconds, and one
  // at exactly 2 seconds also gives 3.
  mNextSample = timestamp - (timestamp % UStatClock::kSecond) + UStatClock::kSecond;
}

void CNetworkStats::SampleClock(UInt64 now) {
  if (mNextSample == 0) {
    ResetEndTimeStamp(now);
  }
  // Takes one sample per call even when several seconds have passed; mNextSample then advances one
  // second per call until it catches up.
  if (now > mNextSample) {
    OnSamplePeriod();
  }
}

void CNetworkStats::OnSamplePeriod() {
  if (mBusy || mPacketSamples == nullptr || mByteSamples == nullptr) {
    return;
  }
  // Moves every sample one slot toward the end and drops the oldest, so slot 0 holds the newest
  // totals.
  std::copy_backward(mPacketSamples.get(), mPacketSamples.get() + mCapacity - 1,
                     mPacketSamples.get() + mCapacity);
  std::copy_backward(mByteSamples.get(), mByteSamples.get() + mCapacity - 1,
                     mByteSamples.get() + mCapacity);
  mPacketSamples[0] = mTotalPackets;
  mByteSamples[0] = mTotalBytes;
  if (mFilled < mCapacity) {
    ++mFilled;
  }
  mNextSample += UStatClock::kSecond;
}

void CNetworkStats::ProcessPacket(const CPacket& packet) {
  // 802.11 frames with errors are not tested: their addresses cannot be trusted.
  const bool tested = !(packet.GetPhysMedium() == kPhysMedium_80211 && packet.IsError());
  ProcessPacket(packet, tested && packet.IsMulticast(), tested && packet.IsBroadcast());
}

void CNetworkStats::ProcessPacket(const CPacket& packet, bool multicast, bool broadcast) {
  // Sampled before counting, so a due sample holds the totals up to the previous packet.
  SampleClock(packet.GetTimeStamp());
  mBusy = true;
  const UInt16 length = packet.GetPacketLength();
  ++mTotalPackets;
  mTotalBytes += length;
  if (!(packet.GetPhysMedium() == kPhysMedium_80211 && packet.IsError())) {
    if (multicast) {
      ++mMulticastPackets;
      mMulticastBytes += length;
    }
    if (broadcast) {
      ++mBroadcastPackets;
      mBroadcastBytes += length;
    }
  }
  mBusy = false;
}

void CNetworkStats::ProcessNoPackets() { SampleClock(UStatClock::TimeStamp()); }

double CNetworkStats::GetSampledUtilization() const {
  const SInt32 n = mFilled;
  if (n < 2 || mPacketSamples == nullptr || mByteSamples == nullptr) {
    return 0.0;
  }
  // Newest minus oldest cumulative sample over n - 1 seconds: with n = 3, bytes 3000 and 1000,
  // packets 30 and 10, that is 1000 bytes and 10 packets a second, 8 × 1080 = 8640 bits per
  // second.
  const double bytes = double(SInt64(mByteSamples[0] - mByteSamples[n - 1])) / (n - 1);
  const double packets = double(SInt64(mPacketSamples[0] - mPacketSamples[n - 1])) / (n - 1);
  return 8 * (bytes + 8 * packets);
}

double CNetworkStats::GetSampledPacketsPerSecond() const {
  const SInt32 n = mFilled;
  if (n < 2 || mPacketSamples == nullptr) {
    return 0.0;
  }
  return double(SInt64(mPacketSamples[0] - mPacketSamples[n - 1])) / (n - 1);
}

double CNetworkStats::GetAverageUtilization(SInt64 duration) const {
  if (duration <= 0) {
    return 0.0;
  }
  // 8 bits per byte times 1,000,000 microseconds per second: 1000 bytes and 10 packets over
  // 1,000,000 microseconds give 8640.
  return 8000000.0 * double(mTotalBytes + 8 * mTotalPackets) / double(duration);
}

double CNetworkStats::GetAveragePacketsPerSecond(SInt64 seconds) const {
  if (seconds <= 0) {
    return 0.0;
  }
  return double(mTotalPackets) / double(seconds);
}
