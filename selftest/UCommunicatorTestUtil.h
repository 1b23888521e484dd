// Helpers of the tool-link self-tests.
#pragma once

class CRingBufferContiguous;

class UCommunicatorTestUtil {
 public:
  // The data address of the ring's next block (not taken: the caller gives it back), or
  // null when none came within inSeconds, polling once a second. A block of 0 bytes does
  // not count; outByteCount is set only when a block came.
  static void* WaitForData(CRingBufferContiguous& ioRing, unsigned long inSeconds,
                           unsigned long& outByteCount);
};
