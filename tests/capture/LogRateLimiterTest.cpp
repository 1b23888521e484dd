#include "capture/CLogRateLimiter.h"

#include <gtest/gtest.h>

namespace {

// A burst of each kind goes through per period; what is held back is counted and told
// with the next line that goes through; kinds do not share their allowance.
TEST(LogRateLimiter, LetsABurstOfEachKindThroughAndCountsTheRest) {
  CLogRateLimiter limiter(300, 2);
  const struct {
    std::size_t kind;
    UInt32 now;
    bool allowed;
    UInt64 heldBack;
  } steps[] = {
      {0, 1000, true, 0},  {0, 1001, true, 0},  {0, 1002, false, 0}, {0, 1200, false, 0},
      {1, 1200, true, 0},  {0, 1299, false, 0}, {0, 1300, true, 3},  {0, 1301, true, 0},
      {0, 1302, false, 0}, {0, 5000, true, 1},
  };
  for (const auto& step : steps) {
    UInt64 heldBack = 99;
    EXPECT_EQ(limiter.Allow(step.kind, step.now, heldBack), step.allowed) << step.now;
    if (step.allowed) {
      EXPECT_EQ(heldBack, step.heldBack) << step.now;
    }
  }
  EXPECT_EQ(CLogRateLimiter::HeldBackText(0), "");
  EXPECT_EQ(CLogRateLimiter::HeldBackText(3), " (3 more like it not logged)");
}

}  // namespace
