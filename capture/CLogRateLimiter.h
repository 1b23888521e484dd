// CLogRateLimiter: keeps a stream of like log lines (or alerts) from flooding: of each
// kind, at most a burst of lines per period is let through; the lines held back are
// counted and the count is told with the next line let through. Constant time and
// memory per line; one thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/toolbox/MacTypes.h"

class CLogRateLimiter {
 public:
  static constexpr std::size_t kKindCount = 8;

  CLogRateLimiter(UInt32 inPeriodTicks, UInt32 inBurst) : mPeriodTicks(inPeriodTicks), mBurst(inBurst) {}

  // True when a line of inKind (below kKindCount) may go out at inNow (ticks); outHeldBack
  // is then the number of lines of the kind held back since the last one let through.
  bool Allow(std::size_t inKind, UInt32 inNow, UInt64& outHeldBack) {
    Kind& kind = mKinds[inKind < kKindCount ? inKind : kKindCount - 1];
    if (!kind.mUsed || inNow - kind.mPeriodStart >= mPeriodTicks) {
      kind.mUsed = true;
      kind.mPeriodStart = inNow;
      kind.mLetThrough = 0;
    }
    if (kind.mLetThrough >= mBurst) {
      ++kind.mHeldBack;
      return false;
    }
    ++kind.mLetThrough;
    outHeldBack = kind.mHeldBack;
    kind.mHeldBack = 0;
    return true;
  }

  // Text to add to a line let through after others were held back.
  static std::string HeldBackText(UInt64 inHeldBack) {
    return inHeldBack == 0 ? std::string() : " (" + std::to_string(inHeldBack) + " more like it not logged)";
  }

 private:
  struct Kind {
    bool mUsed = false;
    UInt32 mPeriodStart = 0;
    UInt32 mLetThrough = 0;
    UInt64 mHeldBack = 0;
  };
  UInt32 mPeriodTicks;
  UInt32 mBurst;
  std::array<Kind, kKindCount> mKinds{};
};
