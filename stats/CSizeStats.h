// A histogram of packet lengths (frame check sequence included) whose buckets depend
// on the medium: 7 on Ethernet and 802.11, 10 on Token Ring.
#pragma once

#include <memory>

#include "platform/toolbox/MacTypes.h"
#include "stats/CStats.h"

extern const char* const kSizeStats_Ethernet_Labels[7];
extern const char* const kSizeStats_TokenRing_Labels[10];
extern const char* const kSizeStats_Wireless_Labels[7];

class CSizeStats : public CStats {
 public:
  CSizeStats();
  ~CSizeStats() override;

  void ProcessPacket(const CPacket& packet) override;
  void ProcessNoPackets() override {}
  // No buckets until the first reset with a medium.
  void Reset() override;
  void Reset(UInt8 mediaType, UInt8 physMedium) override;

  UInt32 GetCount() const { return m_nCount; }
  UInt64 IndexToStats(UInt32 inIndex) const;
  // Null out of range or for a medium without buckets.
  const char* IndexToName(UInt32 inIndex) const;

 private:
  const char* const* Labels() const;

  UInt8 mMediaType = 0;
  UInt8 mPhysMedium = 0;
  UInt32 m_nCount = 0;
  // The buckets' lower bounds for the medium, set at each reset; null for none.
  const UInt32* mBounds = nullptr;
  std::unique_ptr<UInt64[]> m_pSizeBuckets;
};
