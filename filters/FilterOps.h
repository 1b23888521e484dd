// The filter stream: a prefix program of ops, each a 4-byte header {u8 opcode, u8 flags,
// u16 length (big-endian)} followed by length bytes of data.
//
// An operand is a test op (4-10, 12), FILTER_OP_NOT followed by an operand, or
// FILTER_OP_AND / FILTER_OP_OR with a u16 count followed by that many operands.
// FILTER_OP_ID is a prefix, not an operand: it names the filter a match of the operand
// after it reports.
#pragma once

#include "platform/toolbox/MacTypes.h"

enum : UInt8 {
  FILTER_OP_ID = 0,         // u16 filter ID
  FILTER_OP_OR = 1,         // u16 operand count
  FILTER_OP_AND = 2,        // u16 operand count
  FILTER_OP_NOT = 3,        // no data; negates the operand that follows
  FILTER_OP_ADDRESS = 4,    // flags: direction; two 32-byte values (stored form)
  FILTER_OP_PROTOCOL = 5,   // one 32-byte value
  FILTER_OP_PORT = 6,       // flags: direction; two 32-byte values
  FILTER_OP_VALUE = 7,      // u16 size, value cell, mask cell, u16 offset, u8 op, u8 flags
  FILTER_OP_ERROR = 8,      // u8 error mask
  FILTER_OP_STRING = 9,     // u16 n, n bytes, i16 start, i16 end, u8 case sensitive
  FILTER_OP_LENGTH = 10,    // u16 minimum, u16 maximum
  FILTER_OP_MAC = 11,       // reserved; never written
  FILTER_OP_PLUGIN = 12,    // u8 plug-in ID
  FILTER_OP_HALT = 255,     // ends a pack's program
};

// Directions of address and port ops.
enum : UInt8 {
  kFilterDirection_1to2 = 1,
  kFilterDirection_2to1 = 2,
  kFilterDirection_Both = 3,
};

constexpr UInt16 kFilterOpHeaderSize = 4;
constexpr UInt16 kFilterSpecSize = 32;
constexpr UInt16 kFilterValueDataSize = 14;

// The op's name as the pack listing prints it ("FILTER_OP_ID" ...), null for an opcode
// that has none.
const char* FilterOpName(UInt8 opcode);

// Stream fields: a big-endian u16, and a value cell of 1, 2 or 4 bytes in either order.
namespace FilterOps {
inline UInt16 Load16(const UInt8* p) { return UInt16((UInt16(p[0]) << 8) | p[1]); }

inline UInt32 LoadN(const UInt8* p, UInt16 size, bool bigEndian) {
  switch (size) {
    case 1:
      return p[0];
    case 2:
      return bigEndian ? Load16(p) : UInt16((UInt16(p[1]) << 8) | p[0]);
    default:
      return bigEndian
                 ? (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3]
                 : (UInt32(p[3]) << 24) | (UInt32(p[2]) << 16) | (UInt32(p[1]) << 8) | p[0];
  }
}
// A value test's comparison: both sides sign-extended from size bytes when signed.
inline bool CompareValue(UInt8 op, UInt32 packetValue, UInt32 wanted, UInt16 size, bool isSigned) {
  SInt64 a = packetValue;
  SInt64 b = wanted;
  if (isSigned) {
    const unsigned shift = 64 - 8 * size;
    a = SInt64(UInt64(packetValue) << shift) >> shift;
    b = SInt64(UInt64(wanted) << shift) >> shift;
  }
  switch (op) {
    case 1: return a == b;
    case 2: return a > b;
    case 3: return a >= b;
    case 4: return a < b;
    case 5: return a <= b;
    case 6: return a != b;
    default: return true;
  }
}

// A string test's case folding, of the stored pattern and of the packet bytes alike: ASCII
// letters only, bytes 0x80-0xFF stay as they are.
inline UInt8 FoldCase(UInt8 c) { return (c >= 'A' && c <= 'Z') ? UInt8(c + ('a' - 'A')) : c; }
}  // namespace FilterOps
