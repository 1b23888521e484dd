// Conversions between Unix, classic Mac OS, AFP and DOS time representations.
#pragma once

#include "platform/toolbox/MacTypes.h"

class zktime {
 public:
  static UInt32 unix2mac(SInt64 t);
  // 0 for a time before 1970.
  static SInt64 mac2unix(UInt32 t);
  static SInt64 unix2afp(SInt64 t);
  static SInt64 afp2unix(UInt32 t);
  // Local Unix time of a DOS date and time word (seconds not doubled).
  static SInt64 dos2unix(UInt16 date, UInt16 time);
  // The time word in the high 16 bits, the date word in the low 16 bits; 0 on failure.
  static UInt32 unix2dos(SInt64 t);
};
