// Helpers shared by the op families: big-endian reads, cursor moves and bit fields.
#pragma once

#include "decode/CDecodeGlobalState.h"
#include "decode/CDecodeOp.h"
#include "decode/CDecodeState.h"
#include "decode/CDecodeTag.h"
#include "decode/DecodeLib.h"

namespace DecodeOps {

inline UInt16 ReadBE16(const UInt8* p) { return UInt16((p[0] << 8) | p[1]); }
inline UInt32 ReadBE32(const UInt8* p) {
  return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3];
}

// Moves the cursor n bytes on, stopping at 0xFFFF rather than wrapping to the start.
inline void Advance(CDecodeState& state, UInt32 n) {
  UInt32 offset = UInt32(state.m_nOffset) + n;
  if (offset > 0xFFFF) {
    offset = 0xFFFF;
    state.m_bOverrun = true;
  }
  state.m_nOffset = UInt16(offset);
  state.m_nBitOffset = 0;
}

// Moves the bit position n bits on, carrying whole bytes into the offset.
inline void AdvanceBits(CDecodeState& state, UInt32 n) {
  UInt32 bits = UInt32(state.m_nBitOffset) + n;
  UInt32 offset = UInt32(state.m_nOffset) + bits / 8;
  if (offset > 0xFFFF) {
    offset = 0xFFFF;
    state.m_bOverrun = true;
  }
  state.m_nOffset = UInt16(offset);
  state.m_nBitOffset = UInt8(bits % 8);
}

inline void SetOptionalGlobal(const CDecodeOp& op, CDecodeGlobalState& globals, SInt32 value) {
  if (op.GetGlobalIndex() != 0) {
    globals.SetGlobal(op.GetGlobalIndex(), value);
  }
}

// A bit field at the cursor: width from value bits 0 to 4, one, two or four bytes by
// width plus bit position.
struct SBitField {
  UInt8 m_nType;  // INT8, INT16 or INT32
  UInt8 m_nSize;
  UInt32 m_nMask;
  UInt32 m_nValue;
  bool m_bSwapped;
};

// kDecodeOutOfData when the bytes the field needs do not remain.
UInt32 ReadBitField(const CDecodeOp& op, const CDecodeState& state, bool lsbFirst, bool swap,
                    SBitField& out);

// Writes a field tag for the op at the cursor.
inline void WriteField(CDecodeStream& stream, const CDecodeOp& op, const CDecodeState& state,
                       UInt8 tagClass, UInt8 tagType, UInt8 display, UInt16 size, UInt32 mask,
                       UInt8 extraFlags) {
  CDecodeTag tag(tagClass, tagType, display, op, state.m_nOffset, size, mask);
  tag.nDisplayFlags = UInt8(tag.nDisplayFlags | extraFlags);
  stream.Write(tag);
}

}  // namespace DecodeOps
