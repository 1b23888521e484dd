/*
 * Reads big-endian values at a byte index, high byte first, and extracts bit fields by masking
 * above highBit and shifting down.
 */
#include "foundation/UBitManipUtils.h"

namespace {

UInt32 Field(UInt32 value, int width, short highBit, short count) {
  // A field that does not fit the width gives 0.
  if (highBit < 0 || highBit >= width || count <= 0 || count > highBit + 1) {
    return 0;
  }
  UInt32 mask = highBit + 1 >= 32 ? 0xFFFFFFFFu : (1u << (highBit + 1)) - 1u;
  // E.g. 0xB4, highBit 5, count 3: mask 0x3F leaves 0x34, and shifting right by 3 gives 6.
  return (value & mask) >> (highBit - count + 1);
}

}  // namespace

UInt16 GetWord(const unsigned char* data, long index) {
  return UInt16((data[index] << 8) | data[index + 1]);
}

UInt32 GetLong(const unsigned char* data, long index) {
  return (UInt32(data[index]) << 24) | (UInt32(data[index + 1]) << 16) |
         (UInt32(data[index + 2]) << 8) | UInt32(data[index + 3]);
}

UInt8 GetByteBits(const unsigned char* data, long index, short highBit, short count) {
  return UInt8(Field(data[index], 8, highBit, count));
}

UInt16 GetWordBits(const unsigned char* data, long index, short highBit, short count) {
  return UInt16(Field(GetWord(data, index), 16, highBit, count));
}
