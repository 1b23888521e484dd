/*
 * Converts timestamps between Unix seconds and the classic Mac OS, AFP and DOS forms by fixed
 * offsets or by splitting into calendar fields, with DOS times read and written in local time.
 */
#include "foundation/ZKTIME.h"

#include <time.h>

namespace {

constexpr SInt64 kMacToUnix = 2082844800;
constexpr SInt64 kUnixToAfp = 946710000;
// 1460 days.
constexpr SInt64 kUnixToMac = 126144000;

}  // namespace

UInt32 zktime::unix2mac(SInt64 t) { return UInt32(t - kUnixToMac); }

// A time below the offset gives 0; any other value gives from 0 up to 4294967295 minus the offset.
SInt64 zktime::mac2unix(UInt32 t) { return t < kMacToUnix ? 0 : SInt64(t) - kMacToUnix; }

SInt64 zktime::unix2afp(SInt64 t) { return t - kUnixToAfp; }

SInt64 zktime::afp2unix(UInt32 t) { return SInt64(t) + kUnixToAfp; }

SInt64 zktime::dos2unix(UInt16 date, UInt16 time) {
  struct tm parts{};
  // A DOS time word 0x8A45 splits into hour 17 (bits 11 to 15), minute 18 (bits 5 to 10) and
  // second 5 (bits 0 to 4).
  parts.tm_mday = date & 0x1F;
  // A month field of 0 gives tm_mon -1, which mktime moves into December of the year before.
  parts.tm_mon = ((date >> 5) & 0x0F) - 1;
  parts.tm_year = 80 + (date >> 9);
  parts.tm_sec = time & 0x1F;
  parts.tm_min = (time >> 5) & 0x3F;
  parts.tm_hour = time >> 11;
  parts.tm_isdst = 0;
  // mktime treats the fields as local standard time and gives -1 when it cannot represent them.
  return SInt64(mktime(&parts));
}

UInt32 zktime::unix2dos(SInt64 t) {
  time_t when = time_t(t);
  struct tm parts{};
  if (localtime_r(&when, &parts) == nullptr) {
    return 0;
  }
  UInt32 timeWord = UInt32(parts.tm_sec & 0x1F) | (UInt32(parts.tm_min & 0x3F) << 5) |
                    (UInt32(parts.tm_hour & 0x1F) << 11);
  // Each field is masked to its width in the word before packing.
  UInt32 dateWord = UInt32(parts.tm_mday & 0x1F) | (UInt32((parts.tm_mon + 1) & 0x0F) << 5) |
                    (UInt32((parts.tm_year - 80) & 0x7F) << 9);
  return (timeWord << 16) | dateWord;
}
