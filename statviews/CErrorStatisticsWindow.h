// The global error statistics window: the first five error counters of the current
// medium (panes 101 to 105, written when they change) and the errors per second (pane
// 106, written at every update), refreshed every 10 ticks. The captions beside the
// counters (panes 201 to 205) follow the medium's counter names.
#pragma once

#include <string>

#include "platform/powerplant/LPeriodical.h"
#include "stats/CStats.h"
#include "ui/PersistentWindow.h"

class CErrorStats;

class CErrorStatisticsWindow : public CPersistentWindow, public LPeriodical, public IStatisticsContextHolder {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("ErrS");
  static constexpr UInt32 kUpdateTicks = 10;
  static constexpr int kCounters = 5;
  enum : PaneIDT { kFirstCounterPane = 101, kErrorsPerSecondPane = 106, kFirstNamePane = 201 };

  explicit CErrorStatisticsWindow(LStream* inStream);
  ~CErrorStatisticsWindow() override;

  void SetContext(CStatContext* inContext, IQuibSetup* inSetup) override;
  void SpendTime(const EventRecord& inMacEvent) override;

  void UpdateFigures();

 private:
  CStatContext* mContext = nullptr;
  CErrorStats* mErrorStats = nullptr;
  UInt64 mCounts[kCounters] = {};
  std::string mNames[kCounters];
  bool mNamesWritten = false;
  UInt32 mNextUpdate = 0;
};
