// Big-endian values and bit fields read from byte buffers.
#pragma once

#include "platform/toolbox/MacTypes.h"

UInt16 GetWord(const unsigned char* data, long index);
UInt32 GetLong(const unsigned char* data, long index);
// The count bits of the byte at index whose highest is highBit (bit 0 the least
// significant), shifted down.
UInt8 GetByteBits(const unsigned char* data, long index, short highBit, short count);
UInt16 GetWordBits(const unsigned char* data, long index, short highBit, short count);
