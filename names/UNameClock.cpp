/*
 * Each clock calls the test function installed for it when one is set, and otherwise reads
 * TickCount or std::time.
 */
#include "names/UNameClock.h"

#include <ctime>

#include "platform/toolbox/Timing.h"

namespace {
std::function<UInt32()> gTicks;
std::function<UInt32()> gNow;
}  // namespace

UInt32 UNameClock::Ticks() { return gTicks ? gTicks() : TickCount(); }

UInt32 UNameClock::Now() { return gNow ? gNow() : UInt32(std::time(nullptr)); }

// Moving an empty function in makes the clock real again.
void NameClockTesting::SetTicks(std::function<UInt32()> source) { gTicks = std::move(source); }

void NameClockTesting::SetNow(std::function<UInt32()> source) { gNow = std::move(source); }
