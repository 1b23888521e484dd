/*
 * Builds a length histogram for the current medium. Reset maps the media and physical medium to a
 * set of lower bounds, a bucket count and a fresh zeroed count array. ProcessPacket adds one to
 * the bucket that BucketOf picks for the packet's length. The label arrays run in step with the
 * bounds, so index n of the counts, IndexToName and the bounds all describe the same range. Reset
 * must run with a medium before packets are counted; until then ProcessPacket and IndexToStats
 * soft-assert and do nothing.
 */
#include "stats/CSizeStats.h"

#include "foundation/ULog4Cpp.h"
#include "packets/CPacket.h"

const char* const kSizeStats_Ethernet_Labels[7] = {
    "<= 64", "65-127", "128-255", "256-511", "512-1023", "1024-1517", ">= 1518"};
const char* const kSizeStats_TokenRing_Labels[10] = {
    "18-63",     "64-127",    "128-255",   "256-511",    "512-1023",
    "1024-2047", "2048-4095", "4096-8191", "8192-17999", ">= 18000"};
const char* const kSizeStats_Wireless_Labels[7] = {
    "< 64", "64-127", "128-255", "256-511", "512-1023", "1024-2047", "2048-2346"};

namespace {

enum class ESizeMedium { Ethernet, TokenRing, Wireless, Other };

ESizeMedium SizeMediumOf(UInt8 mediaType, UInt8 physMedium) {
  // 802.11 is tested before the native check, so it wins whatever the media type.
  if (physMedium == kPhysMedium_80211) return ESizeMedium::Wireless;
  if (physMedium != kPhysMedium_Native) return ESizeMedium::Other;
  if (mediaType == kMediaType_Ethernet) return ESizeMedium::Ethernet;
  if (mediaType == kMediaType_TokenRing) return ESizeMedium::TokenRing;
  return ESizeMedium::Other;
}

// Index of the first bucket whose lower bound exceeds length, less one: the number of
// bounds after the first that length reaches (the bounds rise).
UInt32 BucketOf(UInt16 length, const UInt32* lowerBounds, UInt32 count) {
  // Example with the Ethernet bounds: length 100 reaches only 65, giving bucket 1 ("65-127").
  // Length 64 gives 0, and 1518 gives 6.
  UInt32 bucket = 0;
  for (UInt32 i = 1; i < count; ++i) {
    bucket += length >= lowerBounds[i] ? 1 : 0;
  }
  return bucket;
}

// Each bound is the lowest length of the label at the same index. Bound 0 is never compared, so
// bucket 0 takes every shorter length, including Token Ring frames below 18.
constexpr UInt32 kEthernetBounds[7] = {0, 65, 128, 256, 512, 1024, 1518};
constexpr UInt32 kTokenRingBounds[10] = {0, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 18000};
constexpr UInt32 kWirelessBounds[7] = {0, 64, 128, 256, 512, 1024, 2048};

}  // namespace

CSizeStats::CSizeStats() = default;

CSizeStats::~CSizeStats() = default;

void CSizeStats::Reset(UInt8 mediaType, UInt8 physMedium) {
  mMediaType = mediaType;
  mPhysMedium = physMedium;
  Reset();
}

void CSizeStats::Reset() {
  // The old counts are freed before new ones are made, so every reset restarts the histogram.
  m_pSizeBuckets.reset();
  mBounds = nullptr;
  switch (SizeMediumOf(mMediaType, mPhysMedium)) {
    case ESizeMedium::Wireless:
      m_nCount = 7;
      mBounds = kWirelessBounds;
      break;
    case ESizeMedium::TokenRing:
      m_nCount = 10;
      mBounds = kTokenRingBounds;
      break;
    case ESizeMedium::Ethernet:
      m_nCount = 7;
      mBounds = kEthernetBounds;
      break;
    case ESizeMedium::Other: SoftAssert_(false); break;
  }
  if (m_nCount != 0) {
    // make_unique of an array value-initializes, so every bucket starts at zero.
    m_pSizeBuckets = std::make_unique<UInt64[]>(m_nCount);
  }
}

void CSizeStats::ProcessPacket(const CPacket& packet) {
  if (m_pSizeBuckets == nullptr) {
    SoftAssert_(m_pSizeBuckets != 0);
    return;
  }
  if (mBounds == nullptr) {
    SoftAssert_(false);
    return;
  }
  // BucketOf never exceeds count less one, so the index stays in range. A UInt16 length past the
  // top bound lands in the last bucket.
  ++m_pSizeBuckets[BucketOf(packet.GetPacketLength(), mBounds, m_nCount)];
}

UInt64 CSizeStats::IndexToStats(UInt32 inIndex) const {
  if (m_pSizeBuckets == nullptr) {
    SoftAssert_(m_pSizeBuckets != 0);
    return 0;
  }
  // An out-of-range index gives 0, which looks the same as an empty bucket.
  if (!(inIndex < m_nCount)) {
    SoftAssert_(inIndex < m_nCount);
    return 0;
  }
  return m_pSizeBuckets[inIndex];
}

const char* const* CSizeStats::Labels() const {
  switch (SizeMediumOf(mMediaType, mPhysMedium)) {
    case ESizeMedium::Wireless: return kSizeStats_Wireless_Labels;
    case ESizeMedium::Ethernet: return kSizeStats_Ethernet_Labels;
    case ESizeMedium::TokenRing: return kSizeStats_TokenRing_Labels;
    case ESizeMedium::Other: break;
  }
  return nullptr;
}

const char* CSizeStats::IndexToName(UInt32 inIndex) const {
  const char* const* labels = Labels();
  if (labels == nullptr) {
    SoftAssert_(labels != 0);
    return nullptr;
  }
  // The label count comes from the medium and is also checked against m_nCount, so neither the
  // labels nor the buckets are read past their end.
  const UInt32 count = SizeMediumOf(mMediaType, mPhysMedium) == ESizeMedium::TokenRing ? 10 : 7;
  if (!(inIndex < count) || !(inIndex < m_nCount)) {
    SoftAssert_(inIndex < m_nCount);
    return nullptr;
  }
  return labels[inIndex];
}
