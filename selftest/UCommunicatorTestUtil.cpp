/*
 * Polls a ring buffer once a second until a non-empty read block appears or the time allowed runs
 * out, logging each attempt.
 */
#include "selftest/UCommunicatorTestUtil.h"

#include <unistd.h>

#include <log4cpp/Category.hh>

#include "capture/CRingBufferContiguous.h"
#include "platform/toolbox/Timing.h"

namespace {
log4cpp::Category* gCommunicatorTestUtilLog = &log4cpp::Category::getInstance("UCommunicatorTestUtil");
}  // namespace

void* UCommunicatorTestUtil::WaitForData(CRingBufferContiguous& ioRing, unsigned long inSeconds,
                                         unsigned long& outByteCount) {
  const UInt32 started = TickCount();
  // TickCount counts sixtieths of a second, so 5 seconds is 300 ticks. Taking the unsigned
  // difference keeps the test correct across a counter wrap.
  while (TickCount() - started < inSeconds * 60) {
    unsigned long count = 0;
    void* data = ioRing.AcquireReadBuffer(count);
    // A null address or a 0-byte block is treated as no data, and polling goes on.
    if (data != nullptr && count != 0) {
      outByteCount = count;
      gCommunicatorTestUtilLog->debug(" detected data, byteCount=%lu", count);
      return data;
    }
    gCommunicatorTestUtilLog->debug("waiting %lu seconds for data", inSeconds);
    ::sleep(1);
  }
  return nullptr;
}
