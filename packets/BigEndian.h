// Big-endian fields of records that keep the same bytes in memory, in buffers and in
// files: each field stores its bytes most significant first whatever the host's order.
#pragma once

#include <cstring>

#include "platform/toolbox/MacTypes.h"

namespace BigEndian {

inline UInt16 Load16(const UInt8* p) { return UInt16((UInt16(p[0]) << 8) | p[1]); }

inline UInt32 Load32(const UInt8* p) {
  return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}

inline UInt64 Load64(const UInt8* p) { return (UInt64(Load32(p)) << 32) | Load32(p + 4); }

inline void Store16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v >> 8);
  p[1] = UInt8(v);
}

inline void Store32(UInt8* p, UInt32 v) {
  p[0] = UInt8(v >> 24);
  p[1] = UInt8(v >> 16);
  p[2] = UInt8(v >> 8);
  p[3] = UInt8(v);
}

inline void Store64(UInt8* p, UInt64 v) {
  Store32(p, UInt32(v >> 32));
  Store32(p + 4, UInt32(v));
}

}  // namespace BigEndian

// A big-endian unsigned field of N bytes (2, 4 or 8) with alignment 1, read and written
// as a host integer.
template <typename T>
class TBigEndian {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

 public:
  TBigEndian() = default;
  TBigEndian(T value) { Set(value); }  // NOLINT: converts like the integer it holds
  TBigEndian& operator=(T value) {
    Set(value);
    return *this;
  }
  operator T() const { return Get(); }  // NOLINT

  T Get() const {
    if constexpr (sizeof(T) == 2) {
      return T(BigEndian::Load16(mBytes));
    } else if constexpr (sizeof(T) == 4) {
      return T(BigEndian::Load32(mBytes));
    } else {
      return T(BigEndian::Load64(mBytes));
    }
  }
  void Set(T value) {
    if constexpr (sizeof(T) == 2) {
      BigEndian::Store16(mBytes, UInt16(value));
    } else if constexpr (sizeof(T) == 4) {
      BigEndian::Store32(mBytes, UInt32(value));
    } else {
      BigEndian::Store64(mBytes, UInt64(value));
    }
  }

 private:
  UInt8 mBytes[sizeof(T)] = {};
};
