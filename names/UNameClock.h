// The clocks the name table and the resolvers read: ticks for idle-time budgets and
// resend intervals, and the entries' time stamps in seconds since 1970-01-01 UTC. Tests
// replace them.
#pragma once

#include <functional>

#include "platform/toolbox/MacTypes.h"

class UNameClock {
 public:
  // TickCount().
  static UInt32 Ticks();
  // Seconds since 1970-01-01 00:00 UTC.
  static UInt32 Now();
};

namespace NameClockTesting {

// An empty function restores the real clock.
void SetTicks(std::function<UInt32()> source);
void SetNow(std::function<UInt32()> source);

}  // namespace NameClockTesting
