// Idle-time work on a fixed tick period: RegularPeriod() runs at the first idle turn
// after each period has passed. Statistics lists refresh through it; the interval menu
// changes the period through IPeriodical.
#pragma once

#include "platform/powerplant/LPeriodical.h"
#include "platform/toolbox/MacTypes.h"

class IPeriodical {
 public:
  virtual void SetPeriodTickCount(UInt32 ticks) = 0;
  virtual void StartPeriodical() = 0;
  virtual void StopPeriodical() = 0;

 protected:
  ~IPeriodical() = default;
};

class CRegularPeriodical : public LPeriodical, public IPeriodical {
 public:
  // Does not start idling by itself; the first idle turn after StartPeriodical is due.
  explicit CRegularPeriodical(UInt32 periodTicks);
  ~CRegularPeriodical() override;

  void SpendTime(const EventRecord& event) override;

  // The pending turn moves by the difference of the periods; it is not restarted.
  void SetPeriodTickCount(UInt32 ticks) override;
  void StartPeriodical() override { StartIdling(); }
  void StopPeriodical() override { StopIdling(); }
  virtual void RegularPeriod() = 0;

  // The next idle turn after the current tick is due.
  void ResetPeriod();
  UInt32 GetPeriodTickCount() const { return mPeriod; }

 private:
  UInt32 mPeriod;
  UInt32 mNextDue = 0;
};

class CStatPeriodical : public CRegularPeriodical {
 public:
  explicit CStatPeriodical(UInt32 periodTicks) : CRegularPeriodical(periodTicks) {}
  ~CStatPeriodical() override;
};
