// Length-prefixed strings of the class library: the byte comparison that comparators
// use, and LStr255, a Str255 held as a value.
#pragma once

#include "platform/toolbox/MacTypes.h"

class LString {
 public:
  // Byte by byte, unsigned; on a common prefix the shorter text comes first. Negative,
  // 0 or positive as the left text orders before, with or after the right one.
  static SInt16 CompareBytes(const void* inLeft, const void* inRight, UInt8 inLeftLength,
                             UInt8 inRightLength);
};

class LStr255 : public LString {
 public:
  LStr255() { mString[0] = 0; }
  LStr255(ConstStringPtr inString) { Assign(inString); }
  LStr255(const LStr255& inOriginal) { Assign(inOriginal.mString); }
  LStr255& operator=(const LStr255& inOriginal) {
    Assign(inOriginal.mString);
    return *this;
  }
  LStr255& operator=(ConstStringPtr inString) {
    Assign(inString);
    return *this;
  }

  UInt8 Length() const { return mString[0]; }
  ConstStringPtr ConstTextPtr() const { return mString + 1; }
  operator ConstStringPtr() const { return mString; }
  operator StringPtr() { return mString; }

 private:
  // A null string assigns the empty string.
  void Assign(ConstStringPtr inString);

  Str255 mString;
};
