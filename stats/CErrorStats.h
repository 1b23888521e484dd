// Error counters per medium, fed by the packets' error flags, by Token Ring MAC error
// reports and by the adapter driver's counters, with an errors-per-second rate sampled
// at each whole second.
#pragma once

#include <memory>

#include "stats/IStatSet.h"
#include "platform/toolbox/MacTypes.h"
#include "stats/CStats.h"

extern const char* const kErrorStats_Ethernet_Labels[5];
extern const char* const kErrorStats_TokenRing_Labels[13];
extern const char* const kErrorStats_Wireless_Labels[2];

enum : UInt32 {
  kErrorStat_EN_Error_Count = 5,
  kErrorStat_TR_Error_Count = 13,
  kErrorStat_Wireless_Error_Count = 2,
};

class CErrorStats : public CStats {
 public:
  CErrorStats();
  ~CErrorStats() override;

  void ProcessPacket(const CPacket& packet) override;
  void ProcessNoPackets() override;
  // No counters until the first reset with a medium.
  void Reset() override;
  void Reset(UInt8 mediaType, UInt8 physMedium) override;

  void SetSamplePeriod(int inSeconds);
  // A null set stops the polling; a set's current counters are the base for later ones.
  void SetStatSet(IStatSet* statSet);
  void OnSamplePeriod();
  void PollStatSet();
  // Adds count to one counter (not to "Total").
  void ProcessErrorCount(UInt32 inIndex, UInt64 count);
  void ResetEndTimeStamp(UInt64 timestamp);

  UInt32 GetCount() const { return m_nCount; }
  UInt64 IndexToStats(UInt32 inIndex) const;
  const char* IndexToName(UInt32 inIndex) const;
  bool IsStatSupported(UInt32 inIndex) const;
  void SetStatSupported(UInt32 inIndex, bool supported);
  double GetSampledErrorsPerSecond() const;
  double GetAverageErrorsPerSecond(SInt64 seconds) const;

 private:
  void SampleClock(UInt64 now);
  void ProcessTokenRingMAC(const CPacket& packet);
  void Add(UInt32 index, UInt64 count) { m_pErrorBuckets[index] += count; }

  UInt8 m_MediaType = 0;
  UInt8 mPhysMedium = 0;
  UInt32 m_nCount = 0;
  std::unique_ptr<UInt64[]> m_pErrorBuckets;
  std::unique_ptr<bool[]> m_pErrorIsSupported;
  std::unique_ptr<UInt64[]> mErrorSamples;
  UInt64 mNextSample = 0;
  SInt32 mCapacity = 0;
  SInt32 mFilled = 0;
  bool mBusy = false;
  IStatSet* mStatSet = nullptr;
  IOEthernetStats mPrevious{};
};
