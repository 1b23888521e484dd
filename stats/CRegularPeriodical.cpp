/*
 * Keeps the tick at which RegularPeriod is next due and checks it on each idle turn.
 */
#include "stats/CRegularPeriodical.h"

#include "stats/StatClock.h"

CRegularPeriodical::CRegularPeriodical(UInt32 periodTicks) : mPeriod(periodTicks) {}

CRegularPeriodical::~CRegularPeriodical() = default;

void CRegularPeriodical::SetPeriodTickCount(UInt32 ticks) {
  // The due tick shifts by the change in period. For example, a period of 60 due at 1000, set to
  // 30, becomes due at 970.
  mNextDue = mNextDue - mPeriod + ticks;
  mPeriod = ticks;
}

void CRegularPeriodical::ResetPeriod() { mNextDue = UStatClock::Ticks(); }

void CRegularPeriodical::SpendTime(const EventRecord&) {
  const UInt32 now = UStatClock::Ticks();
  // The comparison is strict, so a turn exactly at the due tick waits. The next due tick is
  // counted from now, not from the missed one.
  if (mNextDue < now) {
    mNextDue = now + mPeriod;
    RegularPeriod();
  }
}

CStatPeriodical::~CStatPeriodical() = default;
