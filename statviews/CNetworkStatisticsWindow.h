// The global network statistics window: capture duration, totals, broadcast and
// multicast counts, packets per second and utilization, written into the panes of its
// layout by pane ID whenever a figure changes, once a second while visible. A switch
// (pane 10) grows the window to show the expanded layout.
#pragma once

#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "stats/CStats.h"
#include "ui/PersistentWindow.h"

class CNetworkStats;

class CNetworkStatisticsWindow : public CPersistentWindow,
                                 public LPeriodical,
                                 public LListener,
                                 public IStatisticsContextHolder {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("NetS");
  static constexpr MessageT msg_Switch = FOUR_CHAR_CODE("Swch");
  static constexpr SInt16 kExpandedHeight = 244;
  static constexpr SInt16 kShortHeight = 181;
  static constexpr UInt32 kUpdateTicks = 60;
  enum : PaneIDT {
    kSwitchPane = 10,
    kPanelsPane = 11,
    kTotalPacketsPane = 101,
    kTotalBytesPane = 102,
    kUtilizationPane = 103,
    kPacketsPerSecondPane = 104,
    kDurationPane = 106,
    kMulticastPane = 107,
    kBroadcastPane = 108,
    kUtilizationMeterPane = 109,
    kPacketsPerSecondMeterPane = 110,
  };

  explicit CNetworkStatisticsWindow(LStream* inStream);
  ~CNetworkStatisticsWindow() override;

  void SetContext(CStatContext* inContext, IQuibSetup* inSetup) override;
  void SpendTime(const EventRecord& inMacEvent) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;

  // Writes the figures that changed (the duration always at the first update).
  void UpdateFigures();

  // Utilization in bits per second as a whole percentage of the link speed in bytes per
  // second; 0 for a link speed of 0.
  static SInt32 UtilizationPercent(double inBitsPerSecond, UInt32 inMaxBytesPerSecond);
  // Packets per second on a six-decade logarithmic scale from 1 to 1,000,000 as 0 to 100.
  static SInt32 PacketsPerSecondLevel(UInt32 inPacketsPerSecond);

 protected:
  void FinishCreateSelf() override;

 private:
  void ChangeHeight(SInt16 inHeight);
  void SetText(PaneIDT inPane, UInt64 inValue);

  CStatContext* mContext = nullptr;
  CNetworkStats* mNetworkStats = nullptr;
  UInt32 mNextUpdate = 0;
  UInt64 mTotalBytes = 0;
  UInt64 mTotalPackets = 0;
  UInt64 mBroadcastPackets = 0;
  UInt64 mMulticastPackets = 0;
  UInt32 mPacketsPerSecond = 0;
  double mUtilization = 0.0;
  UInt32 mDuration = 0;
  bool mDurationWritten = false;
};
