/*
 * Counts receive errors per medium in 64-bit buckets whose number and meaning Reset chooses from
 * the media type and physical medium. Bucket 0 is the total and each other bucket is one error
 * kind, named by the matching label array. Packets add per-flag counts (Ethernet, wireless) or
 * counts read from Token Ring MAC frames. A once-a-second clock, driven by packet timestamps or by
 * calls without packets, pushes the total into a ring sized by SetSamplePeriod and, on Ethernet,
 * polls driver counters. OnSamplePeriod skips while mBusy is set, which Reset, SetSamplePeriod and
 * the counting methods raise around their changes.
 */
#include "stats/CErrorStats.h"

#include <algorithm>
#include <new>

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "stats/StatClock.h"

// Label order matches the bucket indexes below: the Token Ring runs start at kTR_Line (4 counts),
// kTR_LostFrame (5) and kTR_Monitor (3).
const char* const kErrorStats_Ethernet_Labels[5] = {"Total", "CRC", "Frame Alignment", "Runt",
                                                     "Oversize"};
const char* const kErrorStats_TokenRing_Labels[13] = {
    "Total",      "Line",  "Internal",  "Burst",   "AC",
    "Lost Frame", "Congestion", "FC",   "Frequency", "Token",
    "Monitor",    "Duplicate Monitor", "Duplicate Address"};
const char* const kErrorStats_Wireless_Labels[2] = {"Total", "CRC"};

namespace {

enum : UInt32 { kTotal = 0 };
enum : UInt32 { kEN_CRC = 1, kEN_FrameAlignment = 2, kEN_Runt = 3, kEN_Oversize = 4 };
enum : UInt32 { kWL_CRC = 1 };
enum : UInt32 {
  kTR_Line = 1,
  kTR_LostFrame = 5,
  kTR_Monitor = 10,
};

enum class EMedium { Ethernet, TokenRing, Wireless, Other };

// An 802.11 physical medium wins over the media type; only a native medium maps to Ethernet or
// Token Ring.
EMedium MediumOf(UInt8 mediaType, UInt8 physMedium) {
  if (physMedium == kPhysMedium_80211) return EMedium::Wireless;
  if (physMedium != kPhysMedium_Native) return EMedium::Other;
  if (mediaType == kMediaType_Ethernet) return EMedium::Ethernet;
  if (mediaType == kMediaType_TokenRing) return EMedium::TokenRing;
  return EMedium::Other;
}

// Increase of a 32-bit driver counter; 0 when it went down (wrapped or reset).
UInt64 Increase(UInt32 now, UInt32 before) { return now >= before ? now - before : 0; }

}  // namespace

CErrorStats::CErrorStats() = default;

CErrorStats::~CErrorStats() = default;

void CErrorStats::Reset(UInt8 mediaType, UInt8 physMedium) {
  m_MediaType = mediaType;
  mPhysMedium = physMedium;
  Reset();
}

// The samples keep their capacity but are zeroed, and mFilled restarts, so the rate starts over
// after a reset.
void CErrorStats::Reset() {
  mBusy = true;
  m_pErrorBuckets.reset();
  m_pErrorIsSupported.reset();
  switch (MediumOf(m_MediaType, mPhysMedium)) {
    case EMedium::Wireless: m_nCount = kErrorStat_Wireless_Error_Count; break;
    case EMedium::TokenRing: m_nCount = kErrorStat_TR_Error_Count; break;
    case EMedium::Ethernet: m_nCount = kErrorStat_EN_Error_Count; break;
    case EMedium::Other: SoftAssert_(false); break;
  }
  if (m_nCount != 0) {
    m_pErrorBuckets.reset(new UInt64[m_nCount]());
    m_pErrorIsSupported.reset(new bool[m_nCount]);
    std::fill_n(m_pErrorIsSupported.get(), m_nCount, true);
    mFilled = 0;
    if (mErrorSamples != nullptr) {
      std::fill_n(mErrorSamples.get(), mCapacity, 0);
    }
  }
  mBusy = false;
}

// Capacity is seconds + 1 so that the oldest and newest samples span the full period. A
// non-positive period or a failed allocation leaves mBusy set, which stops sampling until a later
// call succeeds.
void CErrorStats::SetSamplePeriod(int inSeconds) {
  if (!(inSeconds > 0)) {
    SoftAssert_(inSeconds > 0);
    mBusy = true;
    return;
  }
  mBusy = true;
  mErrorSamples.reset();
  mCapacity = inSeconds + 1;
  try {
    mErrorSamples.reset(new UInt64[mCapacity]());
  } catch (const std::bad_alloc&) {
    return;
  }
  mFilled = 0;
  mBusy = false;
}

// Takes a baseline so that the first poll counts only increases made after the stat set is
// attached.
void CErrorStats::SetStatSet(IStatSet* statSet) {
  mStatSet = statSet;
  if (mStatSet != nullptr) {
    mPrevious = mStatSet->GetEthernetStats();
  }
}

// Rounds up to the next whole second strictly after timestamp; an exact second moves a full second
// ahead.
void CErrorStats::ResetEndTimeStamp(UInt64 timestamp) {
  mNextSample = timestamp - (timestamp % UStatClock::kSecond) + UStatClock::kSecond;
}

// One sample per call at most: after a gap of several seconds, each later call catches up one
// second.
void CErrorStats::SampleClock(UInt64 now) {
  if (mNextSample == 0) {
    ResetEndTimeStamp(now);
  }
  if (now > mNextSample) {
    OnSamplePeriod();
  }
}

void CErrorStats::OnSamplePeriod() {
  if (mBusy || m_pErrorBuckets == nullptr || mErrorSamples == nullptr) {
    return;
  }
  // Shifts the ring one place toward the end and drops the oldest; index 0 holds the newest total.
  std::copy_backward(mErrorSamples.get(), mErrorSamples.get() + mCapacity - 1,
                     mErrorSamples.get() + mCapacity);
  mErrorSamples[0] = m_pErrorBuckets[kTotal];
  if (mFilled < mCapacity) {
    ++mFilled;
  }
  PollStatSet();
  mNextSample += UStatClock::kSecond;
}

// Runs only on Ethernet with Ethernet-sized buckets. Each counter's increase since the last poll
// is added, and a counter that went down adds 0 rather than wrapping to a huge value.
void CErrorStats::PollStatSet() {
  if (mStatSet == nullptr || m_pErrorBuckets == nullptr ||
      MediumOf(m_MediaType, mPhysMedium) != EMedium::Ethernet || m_nCount != kErrorStat_EN_Error_Count) {
    return;
  }
  const IOEthernetStats now = mStatSet->GetEthernetStats();
  const UInt64 crc = Increase(now.dot3StatsEntry.fcsErrors, mPrevious.dot3StatsEntry.fcsErrors);
  const UInt64 alignment =
      Increase(now.dot3StatsEntry.alignmentErrors, mPrevious.dot3StatsEntry.alignmentErrors);
  const UInt64 runt =
      Increase(now.dot3RxExtraEntry.frameTooShorts, mPrevious.dot3RxExtraEntry.frameTooShorts);
  const UInt64 oversize =
      Increase(now.dot3StatsEntry.frameTooLongs, mPrevious.dot3StatsEntry.frameTooLongs);
  Add(kEN_CRC, crc);
  Add(kEN_FrameAlignment, alignment);
  Add(kEN_Runt, runt);
  Add(kEN_Oversize, oversize);
  Add(kTotal, crc + alignment + runt + oversize);
  mPrevious = now;
}

void CErrorStats::ProcessErrorCount(UInt32 inIndex, UInt64 count) {
  SampleClock(UStatClock::TimeStamp());
  if (m_pErrorBuckets == nullptr) {
    SoftAssert_(m_pErrorBuckets != 0);
    return;
  }
  if (!(inIndex < m_nCount)) {
    SoftAssert_(inIndex < m_nCount);
    return;
  }
  // mBusy is held only around the add, after the clock has been sampled, so the sample taken by
  // the clock is not skipped.
  mBusy = true;
  Add(inIndex, count);
  mBusy = false;
}

void CErrorStats::ProcessPacket(const CPacket& packet) {
  if (m_nCount == 0) {
    return;
  }
  if (m_pErrorBuckets == nullptr) {
    SoftAssert_(m_pErrorBuckets != 0);
    return;
  }
  // The clock runs before mBusy is raised; otherwise the sample period for this timestamp would be
  // skipped.
  SampleClock(packet.GetTimeStamp());
  mBusy = true;
  if (!(packet.GetMediaType() == m_MediaType)) {
    SoftAssert_(packet.GetMediaType() == m_MediaType);
  }
  switch (MediumOf(m_MediaType, mPhysMedium)) {
    case EMedium::Wireless:
      if (!(m_nCount == kErrorStat_Wireless_Error_Count)) {
        SoftAssert_(m_nCount == kErrorStat_Wireless_Error_Count);
        break;
      }
      if (packet.IsError()) {
        Add(kTotal, 1);
        if (packet.TestFlag(kPacketFlag_CRCError)) Add(kWL_CRC, 1);
      }
      break;
    case EMedium::Ethernet:
      if (!(m_nCount == kErrorStat_EN_Error_Count)) {
        SoftAssert_(m_nCount == kErrorStat_EN_Error_Count);
        break;
      }
      if (packet.IsError()) {
        Add(kTotal, 1);
        if (packet.TestFlag(kPacketFlag_CRCError)) Add(kEN_CRC, 1);
        if (packet.TestFlag(kPacketFlag_FrameError)) Add(kEN_FrameAlignment, 1);
        if (packet.TestFlag(kPacketFlag_Runt)) Add(kEN_Runt, 1);
        if (packet.TestFlag(kPacketFlag_Oversize)) Add(kEN_Oversize, 1);
      }
      break;
    case EMedium::TokenRing:
      if (!(m_nCount == kErrorStat_TR_Error_Count)) {
        SoftAssert_(m_nCount == kErrorStat_TR_Error_Count);
        break;
      }
      ProcessTokenRingMAC(packet);
      break;
    case EMedium::Other: SoftAssert_(false); break;
  }
  mBusy = false;
}

// Report Soft Error and Report Monitor Error frames sent to the Ring Error Monitor carry
// error counts in their subvectors. Every read stays inside the physical layer: a
// subvector whose value is shorter than its counts is not read.
void CErrorStats::ProcessTokenRingMAC(const CPacket& packet) {
  UInt16 length = 0;
  const UInt8* data = packet.GetPhysicalLayer(&length);
  // Bytes 2 to 7 are compared with the monitor's address. The header ends at byte 14, and with
  // route information it is followed by a routing field whose length is the low 5 bits of byte 14.
  const UInt32 L = length;
  if (data == nullptr || L < 15) {
    return;
  }
  static constexpr UInt8 kRingErrorMonitor[6] = {0xC0, 0x00, 0x00, 0x00, 0x00, 0x08};
  if (!std::equal(kRingErrorMonitor, kRingErrorMonitor + 6, data + 2)) {
    return;
  }
  UInt32 offset = 14;
  if (packet.TestFlag(kPacketFlag_RouteInfo)) {
    offset += data[14] & 0x1F;
  }
  if (L < offset + 5) {
    return;
  }
  const UInt8 command = data[offset + 3];
  if (command != 0x29 && command != 0x28) {
    return;
  }
  offset += 4;
  // Each subvector starts with a length byte that covers the whole subvector. 0xFF means a 2-byte
  // length follows and the value starts 2 bytes later. Example: a subvector of length 6 has a
  // 4-byte value.
  while (offset + 4 <= L) {
    UInt32 subLength = data[offset];
    const UInt8 id = data[offset + 1];
    UInt32 valueStart = offset + 2;
    if (subLength == 0xFF) {
      subLength = (UInt32(data[offset + 2]) << 8) | data[offset + 3];
      valueStart = offset + 4;
    }
    // A zero length would never advance the loop, and one running past the packet would read
    // outside it; both end the parse.
    if (subLength == 0 || L < offset + subLength) {
      break;
    }
    // The value's bytes that lie both inside the subvector and inside the packet.
    const UInt32 valueEnd = offset + subLength;
    // With the long form and a length below 4, valueEnd falls before valueStart, so available is 0
    // and nothing is read.
    const UInt32 available = valueEnd > valueStart ? valueEnd - valueStart : 0;
    const UInt8* value = data + valueStart;
    switch (id) {
      case 0x2D:
        if (available >= 4) {
          for (UInt32 i = 0; i < 4; ++i) {
            Add(kTR_Line + i, value[i]);
            Add(kTotal, value[i]);
          }
        }
        break;
      case 0x2E:
        if (available >= 5) {
          for (UInt32 i = 0; i < 5; ++i) {
            Add(kTR_LostFrame + i, value[i]);
            Add(kTotal, value[i]);
          }
        }
        break;
      case 0x30:
        if (available >= 2) {
          // Codes 1 to 3 add one to buckets 10 to 12; any other code is ignored.
          const UInt16 code = UInt16((value[0] << 8) | value[1]);
          if (code >= 1 && code <= 3) {
            Add(kTR_Monitor + code - 1, 1);
            Add(kTotal, 1);
          }
        }
        break;
      default: break;
    }
    offset += subLength;
  }
}

// Keeps the clock running while no packets arrive.
void CErrorStats::ProcessNoPackets() { SampleClock(UStatClock::TimeStamp()); }

UInt64 CErrorStats::IndexToStats(UInt32 inIndex) const {
  if (m_pErrorBuckets == nullptr) {
    SoftAssert_(m_pErrorBuckets != 0);
    return 0;
  }
  if (!(inIndex < m_nCount)) {
    SoftAssert_(inIndex < m_nCount);
    return 0;
  }
  return m_pErrorBuckets[inIndex];
}

const char* CErrorStats::IndexToName(UInt32 inIndex) const {
  const char* const* labels = nullptr;
  UInt32 count = 0;
  switch (MediumOf(m_MediaType, mPhysMedium)) {
    case EMedium::Wireless: labels = kErrorStats_Wireless_Labels; count = 2; break;
    case EMedium::Ethernet: labels = kErrorStats_Ethernet_Labels; count = 5; break;
    case EMedium::TokenRing: labels = kErrorStats_TokenRing_Labels; count = 13; break;
    case EMedium::Other: SoftAssert_(false); return nullptr;
  }
  // Checked against both the bucket count and the label array size, so a bucket count left over
  // from another medium cannot index past the labels.
  if (!(inIndex < m_nCount) || inIndex >= count) {
    SoftAssert_(inIndex < m_nCount);
    return nullptr;
  }
  return labels[inIndex];
}

bool CErrorStats::IsStatSupported(UInt32 inIndex) const {
  if (!(inIndex < m_nCount)) {
    SoftAssert_(inIndex < m_nCount);
    return false;
  }
  if (m_pErrorIsSupported == nullptr) {
    SoftAssert_(m_pErrorIsSupported != 0);
    return false;
  }
  return m_pErrorIsSupported[inIndex];
}

void CErrorStats::SetStatSupported(UInt32 inIndex, bool supported) {
  if (!(inIndex < m_nCount)) {
    SoftAssert_(inIndex < m_nCount);
    return;
  }
  if (m_pErrorIsSupported == nullptr) {
    SoftAssert_(m_pErrorIsSupported != 0);
    return;
  }
  m_pErrorIsSupported[inIndex] = supported;
}

// Change of the total between the oldest and newest filled samples, divided by the n - 1 seconds
// between them. Example: n = 11, newest 50 and oldest 20 give 30 / 10 = 3.
double CErrorStats::GetSampledErrorsPerSecond() const {
  const SInt32 n = mFilled;
  if (n < 2 || mErrorSamples == nullptr) {
    return 0.0;
  }
  return double(SInt64(mErrorSamples[0] - mErrorSamples[n - 1])) / (n - 1);
}

// The all-time total divided by a span in seconds given by the caller, not by the sample ring.
double CErrorStats::GetAverageErrorsPerSecond(SInt64 seconds) const {
  if (seconds <= 0 || m_pErrorBuckets == nullptr) {
    return 0.0;
  }
  return double(m_pErrorBuckets[kTotal]) / double(seconds);
}
