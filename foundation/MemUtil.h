// Byte-order swaps and bit reversal.
#pragma once

#include "platform/toolbox/MacTypes.h"

class MemUtil {
 public:
  static constexpr UInt16 Swap16(UInt16 value) { return UInt16((value << 8) | (value >> 8)); }

  static constexpr UInt32 Swap32(UInt32 value) {
    return (value << 24) | ((value & 0x0000FF00u) << 8) | ((value & 0x00FF0000u) >> 8) |
           (value >> 24);
  }

  // Each 32-bit half swapped and the halves exchanged.
  static constexpr UInt64 Swap64(UInt64 value) {
    return (UInt64(Swap32(UInt32(value))) << 32) | Swap32(UInt32(value >> 32));
  }

  // Bit 0 becomes bit 7, bit 1 bit 6, and so on.
  static constexpr UInt8 Reverse8(UInt8 value) {
    UInt8 result = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if ((value & (1u << bit)) != 0) {
        result = UInt8(result | (0x80u >> bit));
      }
    }
    return result;
  }
};
