/*
 * Compares and copies length-prefixed strings byte by byte.
 */
#include "platform/powerplant/LString.h"

#include <cstring>

SInt16 LString::CompareBytes(const void* inLeft, const void* inRight, UInt8 inLeftLength,
                             UInt8 inRightLength) {
  UInt8 common = inLeftLength < inRightLength ? inLeftLength : inRightLength;
  const UInt8* left = static_cast<const UInt8*>(inLeft);
  const UInt8* right = static_cast<const UInt8*>(inRight);
  for (UInt8 i = 0; i < common; ++i) {
    if (left[i] != right[i]) {
      // Bytes compare as unsigned, so 0x80 orders after 0x41.
      return left[i] < right[i] ? -1 : 1;
    }
  }
  // On an equal common prefix the lengths decide: lengths 3 and 5 give -1, and equal lengths give
  // 0.
  return SInt16((inLeftLength > inRightLength) - (inLeftLength < inRightLength));
}

void LStr255::Assign(ConstStringPtr inString) {
  if (inString == nullptr) {
    mString[0] = 0;
    return;
  }
  // Self-assignment is skipped; memmove copies the length byte and the text even when the source
  // overlaps mString.
  if (inString != mString) {
    std::memmove(mString, inString, size_t(inString[0]) + 1);
  }
}
