// Helpers the readers of other analyzers' capture files share.
#pragma once

#include <cctype>
#include <cstring>

#include "platform/files/Files.h"
#include "platform/toolbox/MacTypes.h"

namespace ForeignFile {

inline UInt16 Load16LE(const UInt8* p) { return UInt16(p[0] | (UInt16(p[1]) << 8)); }
inline UInt32 Load32LE(const UInt8* p) { return UInt32(Load16LE(p)) | (UInt32(Load16LE(p + 2)) << 16); }
inline UInt64 Load48LE(const UInt8* p) { return UInt64(Load32LE(p)) | (UInt64(Load16LE(p + 4)) << 32); }

// True when the name ends in suffix: the first character exactly, the rest in any case.
inline bool NameEndsWith(const FSSpec& spec, const char* suffix) {
  const size_t n = std::strlen(suffix);
  const size_t len = spec.name[0];
  if (len < n) {
    return false;
  }
  const UInt8* tail = spec.name + 1 + len - n;
  if (tail[0] != UInt8(suffix[0])) {
    return false;
  }
  for (size_t i = 1; i < n; ++i) {
    if (std::tolower(tail[i]) != suffix[i]) {
      return false;
    }
  }
  return true;
}

// The machine's offset from GMT in seconds, daylight saving included.
SInt32 LocalOffsetSeconds();

// Time stamps in the program's time base (local microseconds since 1904), as the live
// capture makes them.
// Of a UTC time in seconds and microseconds since 1970.
UInt64 UnixTimeStamp(UInt32 seconds, UInt32 micros);
// Of a local DOS date and time word (the seconds field taken as it stands, not doubled).
UInt64 DosTimeStamp(UInt16 date, UInt16 time);

}  // namespace ForeignFile
