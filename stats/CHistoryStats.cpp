/*
 * Adds each packet and its bytes to a current sample per duration. When time passes that
 * duration's next boundary, the sample is stored in the duration's ring and a new one starts.
 * ProcessPacket drives the clock from packet time stamps and ProcessNoPackets from the wall clock.
 * mEarliestNext lets packets skip the boundary checks until the first boundary of any duration
 * passes. GetNextSample reads a ring by a running sequence number, which maps to a slot modulo the
 * ring size.
 */
#include "stats/CHistoryStats.h"

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"
#include "stats/StatClock.h"

// Each entry is interval, span, samples, with span = interval x samples; e.g. 5 s x 1440 = 7200 s.
const CHistoryStats::SPeriod CHistoryStats::s_HistoryPeriods[kHistoryStatsDurations] = {
    {1, 1800, 1800}, {5, 7200, 1440}, {15, 21600, 1440}, {30, 43200, 1440}, {60, 86400, 1440}};

CHistoryStats::CHistoryStats() {
  for (int d = 0; d < kHistoryStatsDurations; ++d) {
    m_pSampleArray[d].reset(new SHistorySample[s_HistoryPeriods[d].fSamples]());
  }
  // Reset sets the write positions, sequences and boundaries, which are not set anywhere else
  // before use.
  Reset();
}

CHistoryStats::~CHistoryStats() = default;

void CHistoryStats::Reset() {
  for (int d = 0; d < kHistoryStatsDurations; ++d) {
    mCurrent[d].Clear();
    mWritePos[d] = 0;
    // A boundary of 0 means none yet; Advance sets it from the first time it sees.
    mNextSample[d] = 0;
    mSequence[d] = 0;
  }
  // With 0 here, the first packet with a nonzero time stamp goes through AdvanceAll, which sets
  // every boundary.
  mEarliestNext = 0;
}

void CHistoryStats::AdvanceAll(UInt64 now) {
  // Starts at the largest value so that the minimum over the durations replaces it.
  mEarliestNext = ~UInt64(0);
  for (int d = 0; d < kHistoryStatsDurations; ++d) {
    Advance(d, now);
    if (mNextSample[d] < mEarliestNext) {
      mEarliestNext = mNextSample[d];
    }
  }
}

bool CHistoryStats::IsDuration(int inDuration) const {
  if (!(inDuration >= 0 && inDuration < kHistoryStatsDurations)) {
    SoftAssert_(inDuration >= 0 && inDuration < kHistoryStatsDurations);
    return false;
  }
  return true;
}

int CHistoryStats::GetSampleInterval(int inDuration) const {
  return IsDuration(inDuration) ? int(s_HistoryPeriods[inDuration].fInterval) : 0;
}

int CHistoryStats::GetMaxSamples(int inDuration) const {
  return IsDuration(inDuration) ? int(s_HistoryPeriods[inDuration].fSamples) : 0;
}

SInt32 CHistoryStats::GetSequenceCount(int inDuration) const {
  return IsDuration(inDuration) ? mSequence[inDuration] : 0;
}

void CHistoryStats::StoreCurrent(int d) {
  const SInt32 samples = SInt32(s_HistoryPeriods[d].fSamples);
  m_pSampleArray[d][mWritePos[d]] = mCurrent[d];
  // mWritePos and mSequence both start at 0 and step together, so mWritePos always equals
  // mSequence modulo the ring size.
  if (++mWritePos[d] >= samples) {
    mWritePos[d] = 0;
  }
  ++mSequence[d];
  mCurrent[d].Clear();
}

void CHistoryStats::Advance(int d, UInt64 now) {
  const UInt64 interval = UInt64(s_HistoryPeriods[d].fInterval) * UStatClock::kSecond;
  const UInt32 samples = s_HistoryPeriods[d].fSamples;
  if (mNextSample[d] == 0) {
    // The first boundary is now, cut to a whole second, plus one interval; e.g. for the 5 s
    // duration a first time of 12.4 s gives 17 s.
    mNextSample[d] = now - (now % UStatClock::kSecond) + interval;
  }
  // A time equal to the boundary still counts toward the current sample.
  if (!(now > mNextSample[d])) {
    return;
  }
  if (now - mNextSample[d] > interval * samples) {
    // A gap longer than the whole span: the ring restarts with N - 1 empty samples. Idle
    // turns take the same shortcut, so that the wall clock after the replay of an old
    // packet file does not write years of empty samples one by one.
    for (UInt32 i = 0; i + 1 < samples; ++i) {
      m_pSampleArray[d][mWritePos[d]].Clear();
      if (++mWritePos[d] >= SInt32(samples)) {
        mWritePos[d] = 0;
      }
      ++mSequence[d];
    }
    mNextSample[d] = now - (now % UStatClock::kSecond) + interval;
    mCurrent[d].Clear();
    return;
  }
  // Each boundary passed stores one sample, and all but the first are empty because StoreCurrent
  // clears mCurrent. E.g. 1 s interval, boundary 10 s, time 12.5 s: three samples are stored and
  // the boundary becomes 13 s.
  while (now > mNextSample[d]) {
    StoreCurrent(d);
    mNextSample[d] += interval;
  }
}

void CHistoryStats::ProcessPacket(const CPacket& packet) {
  const UInt64 t = packet.GetTimeStamp();
  const UInt16 length = packet.GetPacketLength();
  // Most packets fall inside every duration's current sample: no duration advances.
  if (t > mEarliestNext) {
    AdvanceAll(t);
  }
  for (int d = 0; d < kHistoryStatsDurations; ++d) {
    // The packet is counted after any advance, so it falls in the sample that ends at the new
    // boundary.
    mCurrent[d].fPackets += 1;
    mCurrent[d].fBytes += length;
  }
}

void CHistoryStats::ProcessNoPackets() {
  AdvanceAll(UStatClock::TimeStamp());
}

bool CHistoryStats::GetNextSample(long& sequence, SHistorySample& out, UInt32& time,
                                  int inDuration) {
  if (!IsDuration(inDuration)) {
    return false;
  }
  if (m_pSampleArray[inDuration] == nullptr) {
    SoftAssert_(m_pSampleArray[inDuration] != 0);
    return false;
  }
  const long count = mSequence[inDuration];
  const long samples = long(s_HistoryPeriods[inDuration].fSamples);
  if (sequence >= count) {
    return false;
  }
  // A negative or overwritten sequence jumps to the oldest sample kept; e.g. count 2000 with 1800
  // slots gives 200.
  if (sequence < 0 || count - sequence > samples) {
    sequence = count - samples < 0 ? 0 : count - samples;
  }
  out = m_pSampleArray[inDuration][sequence % samples];
  // The current sample ends at mNextSample, so the one at sequence ends (count - sequence)
  // intervals earlier; e.g. count 10, sequence 9, interval 5 s: the boundary minus 5 s.
  time = UInt32(mNextSample[inDuration] / UStatClock::kSecond -
                UInt64(count - sequence) * s_HistoryPeriods[inDuration].fInterval);
  ++sequence;
  return true;
}

double CHistoryStats::GetSampleValue(const SHistorySample& sample, UInt8 inUnits,
                                     int inDuration) const {
  if (!IsDuration(inDuration)) {
    return 0.0;
  }
  const double interval = s_HistoryPeriods[inDuration].fInterval;
  switch (inUnits) {
    // Bits per second; e.g. 1000 bytes in a 5 s sample gives 1600.
    case kHistoryStatsUnit_Utilization: return 8.0 * sample.fBytes / interval;
    case kHistoryStatsUnit_PacketPerSecond: return sample.fPackets / interval;
    case kHistoryStatsUnit_BytesPerSecond: return sample.fBytes / interval;
    default:
      SoftAssert_((inUnits == kHistoryStatsUnit_Utilization) ||
                  (inUnits == kHistoryStatsUnit_PacketPerSecond) ||
                  (inUnits == kHistoryStatsUnit_BytesPerSecond));
      return 0.0;
  }
}
