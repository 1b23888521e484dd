/*
 * StartClock sets a tick deadline, StopClock clears it and CheckClock tests it, while StClock
 * pairs start and stop around a scope.
 */
#include "ui/CTimeBoxed.h"

#include "platform/toolbox/Timing.h"

void CTimeBoxed::StartClock(UInt32 inTicks) { mDeadline = TickCount() + inTicks; }

void CTimeBoxed::StopClock() { mDeadline = 0; }

void CTimeBoxed::CheckClock() const {
  // The comparison is strict, so the deadline's own tick still passes.
  if (mDeadline != 0 && mDeadline < TickCount()) {
    throw XTimesUp();
  }
}

CTimeBoxed::StClock::StClock(CTimeBoxed* inBoxed, UInt32 inTicks) : mBoxed(inBoxed) {
  if (mBoxed != nullptr) {
    mBoxed->StartClock(inTicks);
  }
}

CTimeBoxed::StClock::~StClock() {
  if (mBoxed != nullptr) {
    mBoxed->StopClock();
  }
}
