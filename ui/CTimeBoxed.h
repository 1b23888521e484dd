// A deadline that long work (a comparator during a sort, say) checks as it goes: past
// the deadline CheckClock throws XTimesUp, which the caller of the work catches.
#pragma once

#include <stdexcept>

#include "platform/toolbox/MacTypes.h"

class CTimeBoxed {
 public:
  class XTimesUp : public std::runtime_error {
   public:
    XTimesUp() : std::runtime_error("CTimeBoxed time expired") {}
  };

  // Starts the clock of a guarded object (null: nothing) and stops it on the way out.
  class StClock {
   public:
    StClock(CTimeBoxed* inBoxed, UInt32 inTicks);
    ~StClock();
    StClock(const StClock&) = delete;
    StClock& operator=(const StClock&) = delete;

   private:
    CTimeBoxed* mBoxed;
  };

  CTimeBoxed() = default;
  CTimeBoxed(const CTimeBoxed&) = default;
  CTimeBoxed& operator=(const CTimeBoxed&) = default;

  // The deadline is now plus inTicks (1/60 s).
  void StartClock(UInt32 inTicks);
  void StopClock();
  // Throws XTimesUp once the tick count has passed a set deadline.
  void CheckClock() const;

  UInt32 GetDeadline() const { return mDeadline; }

 private:
  UInt32 mDeadline = 0;  // TickCount; 0: no deadline
};
