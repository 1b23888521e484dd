// Field, string and dump ops.
#include <cstdio>
#include <cstring>
#include <string>

#include "decode/CDecodeProc.h"
#include "decode/DecodeInterpreter.h"
#include "decode/DecodeOpSupport.h"

using namespace DecodeOps;

namespace {

// How a number is shown: as hex, as decimal (signed or unsigned by value flag 2), or as binary.
enum class EShow { kHex, kDecimal, kBinary };

// The bit-field family: HBIT ignores the value flags, DBIT honours them all, BBIT swaps
// for the value without marking the tag little-endian.
UInt32 BitField(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                CDecodeStream& stream, EShow show) {
  EmitLabel(op, stream);
  // Value flag 0 takes the field from the low bits of a single byte, and value flag 1 reads a two-
  // or four-byte container little-endian.
  bool lsbFirst = show != EShow::kHex && op.TestValueFlag0();
  bool swap = show != EShow::kHex && op.TestValueFlag1();
  SBitField field{};
  UInt32 result = ReadBitField(op, state, lsbFirst, swap, field);
  if (result != kDecodeNoErr) {
    return result;
  }
  UInt8 display = DECODE_DISPLAY_TYPE_HEX;
  if (show == EShow::kDecimal) {
    display = op.TestValueFlag2() ? DECODE_DISPLAY_TYPE_SIGNED_DECIMAL
                                  : DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL;
  } else if (show == EShow::kBinary) {
    display = DECODE_DISPLAY_TYPE_BINARY;
  }
  // Only the decimal form marks a swapped container as little-endian for display.
  UInt8 flags = (show == EShow::kDecimal && field.m_bSwapped) ? kDecodeFlagLittleEndian : 0;
  WriteField(stream, op, state, DECODE_TAG_CLASS_VALUE, field.m_nType, display, field.m_nSize,
             field.m_nMask, flags);
  // The position moves by the field's bit count, the low five bits of the value, not by the
  // container size.
  AdvanceBits(state, op.m_nValue & 0x1F);
  SetOptionalGlobal(op, globals, SInt32(field.m_nValue));
  return kDecodeNoErr;
}

// Describes one integer op: its width of 1, 2 or 4 bytes (any other width is read as 4), its
// display form, whether value flag 1 swaps the bytes, and whether value flag 2 has an effect.
struct SIntegerOp {
  UInt8 m_nBytes;
  EShow m_Show;
  bool m_bSwapHonoured;
  bool m_bFlag2Honoured;
};

UInt32 Integer(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
               CDecodeStream& stream, const SIntegerOp& kind) {
  if (!state.BytesLeft(kind.m_nBytes)) {
    return kDecodeOutOfData;
  }
  const UInt8* p = state.Cursor();
  bool swap = kind.m_bSwapHonoured && op.TestValueFlag1();
  UInt32 value = 0;
  UInt8 type = DECODE_TAG_TYPE_INT8;
  UInt32 mask = 0xFF;
  switch (kind.m_nBytes) {
    case 1:
      value = p[0];
      break;
    case 2:
      // A swapped word is read little-endian, so bytes 34 12 give 0x1234.
      value = swap ? UInt32(p[0] | (p[1] << 8)) : ReadBE16(p);
      type = DECODE_TAG_TYPE_INT16;
      mask = 0xFFFF;
      break;
    default:
      value = ReadBE32(p);
      if (swap) {
        // Reverses the four bytes, turning 0x11223344 into 0x44332211.
        value = (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
      }
      type = DECODE_TAG_TYPE_INT32;
      mask = 0xFFFFFFFF;
      break;
  }
  // The global gets the value as read, after any swap, before the label is written.
  SetOptionalGlobal(op, globals, SInt32(value));
  EmitLabel(op, stream);
  UInt8 display = DECODE_DISPLAY_TYPE_HEX;
  UInt8 flags = swap ? kDecodeFlagLittleEndian : 0;
  bool flag2 = kind.m_bFlag2Honoured && op.TestValueFlag2();
  switch (kind.m_Show) {
    case EShow::kHex:
      // In hex and binary forms, flag 2 drops the radix prefix; in decimal it selects signed
      // display.
      flags = UInt8(flags | (flag2 ? kDecodeFlagNoRadixPrefix : 0));
      break;
    case EShow::kDecimal:
      display = flag2 ? DECODE_DISPLAY_TYPE_SIGNED_DECIMAL : DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL;
      break;
    case EShow::kBinary:
      display = DECODE_DISPLAY_TYPE_BINARY;
      flags = UInt8(flags | (flag2 ? kDecodeFlagNoRadixPrefix : 0));
      break;
  }
  WriteField(stream, op, state, DECODE_TAG_CLASS_VALUE, type, display, kind.m_nBytes, mask, flags);
  Advance(state, kind.m_nBytes);
  return kDecodeNoErr;
}

// Shows a global's value instead of packet data. The value is laid out big-endian in four bytes,
// so 0x0102 becomes 00 00 01 02.
UInt32 GlobalValue(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeStream& stream,
                   UInt8 display, UInt8 flags) {
  if (op.GetGlobalIndex() == 0) {
    return kDecodeErrBadGlobal;
  }
  EmitLabel(op, stream);
  UInt32 value = UInt32(globals.GetGlobal(op.GetGlobalIndex()));
  UInt8 bytes[4] = {UInt8(value >> 24), UInt8(value >> 16), UInt8(value >> 8), UInt8(value)};
  CDecodeTag tag(DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT32, display, op, 0, 0, 0xFFFFFFFF);
  tag.nDisplayFlags = UInt8(tag.nDisplayFlags | flags);
  stream.Write(tag, bytes, sizeof(bytes));
  return kDecodeNoErr;
}

// Shows a run of bytes whose count comes from a global or from the value. Hex allows a full global
// or 29 bits of the value; the other displays take only the low 16 bits.
UInt32 ByteRun(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
               CDecodeStream& stream, UInt8 display) {
  SInt64 count;
  bool hex = display == DECODE_DISPLAY_TYPE_HEX;
  if (op.GetGlobalIndex() != 0) {
    SInt32 g = globals.GetGlobal(op.GetGlobalIndex());
    count = hex ? SInt64(g) : SInt64(g & 0xFFFF);
  } else {
    count = hex ? SInt64(op.m_nValue & 0x1FFFFFFF) : SInt64(op.m_nValue & 0xFFFF);
  }
  // Only a negative global in hex form can get here, and it shows nothing and moves nothing.
  if (count < 0) {
    return kDecodeNoErr;
  }
  // A count longer than the data left is cut to what remains.
  if (count > SInt64(state.Remaining())) {
    count = state.Remaining();
  }
  state.AddShown(UInt32(count));
  EmitLabel(op, stream);
  UInt8 flags = 0;
  if (op.TestValueFlag2()) {
    // Flag 2 drops the radix prefix in hex; for characters it clears bit 7 before display.
    flags = hex ? kDecodeFlagNoRadixPrefix : kDecodeFlagClearBit7;
  }
  if (op.TestValueFlag1()) {
    // Shown only: the bytes travel as the tag's own text and the line describes none of
    // them (characters a name borrows from elsewhere in the packet, say).
    CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, display, op, 0, 0, 0);
    tag.nDisplayFlags = UInt8(tag.nDisplayFlags | flags);
    if (op.TestValueFlag0() && display == DECODE_DISPLAY_TYPE_ASCII && count < 0xFFFF) {
      // With value flag 0 a dot goes before the characters, in the same tag: a label of a
      // name costs one tag however often pointers lead to it.
      std::string dotted(1, '.');
      dotted.append(reinterpret_cast<const char*>(state.Cursor()), std::size_t(count));
      stream.Write(tag, dotted.data(), UInt32(dotted.size()));
    } else {
      stream.Write(tag, state.Cursor(), UInt32(count));
    }
  } else {
    WriteField(stream, op, state, DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, display,
               UInt16(count), 0, flags);
  }
  Advance(state, UInt32(count));
  return kDecodeNoErr;
}

}  // namespace

namespace DecodeOps {

UInt32 ReadBitField(const CDecodeOp& op, const CDecodeState& state, bool lsbFirst, bool swap,
                    SBitField& out) {
  // The bit count is the low five bits of the value, so 0 to 31, and bitOffset is the position
  // within the current byte.
  UInt32 n = op.m_nValue & 0x1F;
  UInt32 bitOffset = state.m_nBitOffset & 7;
  // t is the number of bits from the start of the current byte to the end of the field. It picks
  // the smallest container, of 1, 2 or 4 bytes, that holds them.
  UInt32 t = n + bitOffset;
  UInt32 ones = n >= 32 ? 0xFFFFFFFFu : ((1u << n) - 1u);
  // Reset so that fields a path does not set, such as m_bSwapped for one byte, stay zero.
  out = SBitField{};
  if (t <= 8) {
    if (!state.BytesLeft(1)) {
      return kDecodeOutOfData;
    }
    // MSB-first, 3 bits at offset 2 give t=5, shift 3 and mask 0x38. LSB-first, they give shift 2
    // and mask 0x1C.
    UInt32 shift = lsbFirst ? bitOffset : 8 - t;
    out.m_nType = DECODE_TAG_TYPE_INT8;
    out.m_nSize = 1;
    out.m_nMask = (ones << shift) & 0xFF;
    out.m_nValue = (state.Cursor()[0] & out.m_nMask) >> shift;
    return kDecodeNoErr;
  }
  if (t <= 16) {
    if (!state.BytesLeft(2)) {
      return kDecodeOutOfData;
    }
    const UInt8* p = state.Cursor();
    UInt32 word = swap ? UInt32(p[0] | (p[1] << 8)) : ReadBE16(p);
    // The two-byte case ignores lsbFirst. Here 6 bits at offset 4 give t=10, shift 6 and mask
    // 0xFC0.
    UInt32 shift = 16 - t;
    out.m_nType = DECODE_TAG_TYPE_INT16;
    out.m_nSize = 2;
    out.m_nMask = (ones << shift) & 0xFFFF;
    out.m_nValue = (word & out.m_nMask) >> shift;
    out.m_bSwapped = swap;
    return kDecodeNoErr;
  }
  if (!state.BytesLeft(4)) {
    return kDecodeOutOfData;
  }
  UInt32 word = ReadBE32(state.Cursor());
  if (swap) {
    word = (word >> 24) | ((word >> 8) & 0xFF00) | ((word << 8) & 0xFF0000) | (word << 24);
  }
  out.m_nType = DECODE_TAG_TYPE_INT32;
  out.m_nSize = 4;
  out.m_bSwapped = swap;
  // When t passes 32, for example 30 bits at offset 5, the type and size are set but the mask and
  // value stay zero.
  if (t > 32) {
    return kDecodeNoErr;
  }
  UInt32 shift = 32 - t;
  out.m_nMask = ones << shift;
  out.m_nValue = (word & out.m_nMask) >> shift;
  return kDecodeNoErr;
}

}  // namespace DecodeOps

UInt32 CDecodeProc::LABL(const CDecodeOp& op, CDecodeGlobalState&, CDecodeState&,
                         CDecodeStream& stream) {
  // Writes only the label, without reading data.
  EmitLabel(op, stream);
  return kDecodeNoErr;
}

UInt32 CDecodeProc::CRLF(const CDecodeOp&, CDecodeGlobalState&, CDecodeState&,
                         CDecodeStream& stream) {
  EmitEndline(stream);
  return kDecodeNoErr;
}

UInt32 CDecodeProc::HBIT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return BitField(op, globals, state, stream, EShow::kHex);
}

UInt32 CDecodeProc::DBIT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return BitField(op, globals, state, stream, EShow::kDecimal);
}

UInt32 CDecodeProc::BBIT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return BitField(op, globals, state, stream, EShow::kBinary);
}

UInt32 CDecodeProc::HBYT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  // The byte ops never swap. Flag 2 selects signed in DBYT and drops the prefix in HBYT and BBYT.
  return Integer(op, globals, state, stream, {1, EShow::kHex, false, true});
}

UInt32 CDecodeProc::DBYT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return Integer(op, globals, state, stream, {1, EShow::kDecimal, false, true});
}

UInt32 CDecodeProc::BBYT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return Integer(op, globals, state, stream, {1, EShow::kBinary, false, true});
}

UInt32 CDecodeProc::HWRD(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return Integer(op, globals, state, stream, {2, EShow::kHex, true, true});
}

UInt32 CDecodeProc::DWRD(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return Integer(op, globals, state, stream, {2, EShow::kDecimal, true, true});
}

UInt32 CDecodeProc::BWRD(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  // BWRD swaps but ignores flag 2, and BLNG ignores both flags.
  return Integer(op, globals, state, stream, {2, EShow::kBinary, true, false});
}

UInt32 CDecodeProc::HLNG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return Integer(op, globals, state, stream, {4, EShow::kHex, true, true});
}

UInt32 CDecodeProc::DLNG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return Integer(op, globals, state, stream, {4, EShow::kDecimal, true, true});
}

UInt32 CDecodeProc::BLNG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return Integer(op, globals, state, stream, {4, EShow::kBinary, false, false});
}

// Shows eight bytes as decimal: value flag 2 makes it signed and value flag 1 little-endian.
// Unlike the narrower integers, it sets no global.
UInt32 CDecodeProc::D64B(const CDecodeOp& op, CDecodeGlobalState&, CDecodeState& state,
                         CDecodeStream& stream) {
  if (!state.BytesLeft(8)) {
    return kDecodeOutOfData;
  }
  EmitLabel(op, stream);
  UInt8 display = op.TestValueFlag2() ? DECODE_DISPLAY_TYPE_SIGNED_DECIMAL
                                      : DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL;
  WriteField(stream, op, state, DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT64, display, 8,
             0xFFFFFFFF, op.TestValueFlag1() ? kDecodeFlagLittleEndian : 0);
  Advance(state, 8);
  return kDecodeNoErr;
}

UInt32 CDecodeProc::HGLB(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream& stream) {
  return GlobalValue(op, globals, stream, DECODE_DISPLAY_TYPE_HEX,
                     op.TestValueFlag2() ? kDecodeFlagNoRadixPrefix : 0);
}

UInt32 CDecodeProc::DGLB(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream& stream) {
  return GlobalValue(op, globals, stream,
                     op.TestValueFlag2() ? DECODE_DISPLAY_TYPE_SIGNED_DECIMAL
                                         : DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL,
                     0);
}

UInt32 CDecodeProc::BGLB(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream& stream) {
  return GlobalValue(op, globals, stream, DECODE_DISPLAY_TYPE_BINARY, 0);
}

UInt32 CDecodeProc::HEXN(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return ByteRun(op, globals, state, stream, DECODE_DISPLAY_TYPE_HEX);
}

UInt32 CDecodeProc::CHRN(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return ByteRun(op, globals, state, stream, DECODE_DISPLAY_TYPE_ASCII);
}

UInt32 CDecodeProc::EBCN(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return ByteRun(op, globals, state, stream, DECODE_DISPLAY_TYPE_EBCDIC);
}

UInt32 CDecodeProc::PSTR(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  if (!state.BytesLeft(1)) {
    return kDecodeOutOfData;
  }
  // The first byte is the string's length. The global gets it as read, before it is cut to the
  // data left.
  UInt32 length = state.Cursor()[0];
  SetOptionalGlobal(op, globals, SInt32(length));
  EmitLabel(op, stream);
  // BytesLeft(1) above guarantees at least one byte, so this cannot wrap.
  UInt32 after = state.Remaining() - 1;
  if (length > after) {
    length = after;
  }
  state.AddShown(length);
  if (length > 0) {
    // The field size counts the length byte as well as the characters.
    WriteField(stream, op, state, DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_PSTRING,
               DECODE_DISPLAY_TYPE_ASCII, UInt16(length + 1), 0,
               op.TestValueFlag2() ? kDecodeFlagClearBit7 : 0);
  }
  // The length byte is always passed, even for an empty string.
  Advance(state, length + 1);
  return kDecodeNoErr;
}

// Shows a zero-terminated string, with value flag 1 selecting two-byte characters. Without a
// terminator the string runs to the end of the data.
UInt32 CDecodeProc::CSTR(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  UInt32 remaining = state.Remaining();
  const UInt8* p = state.Cursor();
  bool wide = op.TestValueFlag1();
  UInt32 count = remaining;
  if (!wide) {
    for (UInt32 i = 0; i < remaining; ++i) {
      if (p[i] == 0) {
        count = i;
        break;
      }
    }
  } else {
    // Wide terminators are looked for only at even offsets. For "A\0B\0\0\0" the pair at 4 gives
    // count 5, so count + 1 covers both zero bytes.
    for (UInt32 i = 0; i + 2 <= remaining; i += 2) {
      if (p[i] == 0 && p[i + 1] == 0) {
        count = i + 1;
        break;
      }
    }
  }
  state.AddShown(count);
  SetOptionalGlobal(op, globals, SInt32(count));
  EmitLabel(op, stream);
  if (count > 0) {
    // The field includes the terminator when one was found; without one, it is cut to the data
    // left.
    UInt32 size = count + 1 > remaining ? remaining : count + 1;
    WriteField(stream, op, state, DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_CSTRING,
               wide ? DECODE_DISPLAY_TYPE_UNICODE : DECODE_DISPLAY_TYPE_ASCII, UInt16(size), 0,
               op.TestValueFlag2() ? kDecodeFlagClearBit7 : 0);
  }
  Advance(state, count + 1);
  return kDecodeNoErr;
}

// Reads one byte followed by 32 letters that pair up into 16 bytes. Each pair gives a high nibble
// from the first letter minus 'A' and a low nibble from the second, so "EB" becomes 0x41.
UInt32 CDecodeProc::NBNM(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  if (!state.BytesLeft(33)) {
    return kDecodeOutOfData;
  }
  EmitLabel(op, stream);
  const UInt8* encoded = state.Cursor() + 1;
  UInt8 decoded[16];
  UInt32 count = 0;
  for (UInt32 i = 0; i < 16; ++i) {
    UInt8 c1 = encoded[2 * i];
    UInt8 c2 = encoded[2 * i + 1];
    // A zero letter ends the decoding early.
    if (c1 == 0 || c2 == 0) {
      break;
    }
    decoded[count++] = UInt8(((c1 - 'A') << 4) | ((c2 - 'A') & 0x0F));
  }
  if (count > 0) {
    // The last decoded byte is shown apart as two hex digits in angle brackets, after the name
    // with its trailing spaces trimmed, as in "NAME <20>". The global gets this byte.
    UInt8 suffix = decoded[count - 1];
    UInt32 nameLength = count - 1;
    while (nameLength > 0 && decoded[nameLength - 1] == ' ') {
      --nameLength;
    }
    char text[32];
    std::memcpy(text, decoded, nameLength);
    int written = std::snprintf(text + nameLength, sizeof(text) - nameLength, " <%2.2X>", suffix);
    SetOptionalGlobal(op, globals, suffix);
    // The tag spans 34 bytes from the current offset, while the position itself moves by 33.
    CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII,
                   op, state.m_nOffset, 34, 0);
    stream.Write(tag, text, nameLength + UInt32(written));
  }
  Advance(state, 33);
  return kDecodeNoErr;
}

UInt32 CDecodeProc::DUMP(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  UInt32 remaining = state.Remaining();
  UInt32 length;
  if (op.GetGlobalIndex() != 0) {
    length = UInt32(globals.GetGlobal(op.GetGlobalIndex())) & 0xFFFF;
  } else if (op.m_nValue == 1) {
    length = remaining >= 4 ? remaining - 4 : 0;
  } else if (op.m_nValue == 0) {
    length = remaining;
  } else {
    length = op.m_nValue & 0xFFFF;
  }
  if (length > remaining) {
    length = remaining;
  }
  state.AddShown(length);
  if (length > 0) {
    EmitLabel(op, stream);
    WriteField(stream, op, state, DECODE_TAG_CLASS_DATADUMP, 5, DECODE_DISPLAY_TYPE_UNSPECIFIED,
               UInt16(length), 0, 0);
    Advance(state, length);
  } else if (op.m_nValue == 0) {
    static const char kNoMoreData[] = "No more data.";
    EmitLabel(op, stream);
    CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII,
                   op, 0, 0, 0);
    stream.Write(tag, kNoMoreData, sizeof(kNoMoreData) - 1);
  }
  return kDecodeNoErr;
}

// Dumps on a new line a count taken only from a global's low 16 bits; without a global it shows
// nothing.
UInt32 CDecodeProc::DMPE(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  UInt32 length = 0;
  if (op.GetGlobalIndex() != 0) {
    length = UInt32(globals.GetGlobal(op.GetGlobalIndex())) & 0xFFFF;
  }
  if (length > state.Remaining()) {
    length = state.Remaining();
  }
  state.AddShown(length);
  if (length > 0) {
    EmitLabel(op, stream);
    EmitEndline(stream);
    WriteField(stream, op, state, DECODE_TAG_CLASS_DATADUMP, 6, DECODE_DISPLAY_TYPE_UNSPECIFIED,
               UInt16(length), 0, 0);
    Advance(state, length);
  }
  return kDecodeNoErr;
}

// Shows a text line, always keeping the last four bytes out of reach. A nonzero global 16 lowers
// the limit further.
UInt32 CDecodeProc::FTPL(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  SInt64 limit = SInt64(state.Remaining()) - 4;
  SInt32 lineLimit = globals.GetGlobal(16);
  if (lineLimit != 0 && lineLimit < limit) {
    limit = lineLimit;
  }
  if (limit < 0) {
    limit = 0;
  }
  const UInt8* p = state.Cursor();
  UInt32 length = 0;
  while (length < UInt32(limit)) {
    UInt8 c = p[length++];
    if (c == '\r') {
      // A CR always ends the line, and takes one following LF or NUL with it while within the
      // limit.
      if (length < UInt32(limit) && (p[length] == '\n' || p[length] == 0)) {
        ++length;
      }
      break;
    }
    // With value 0 a space also ends the field, counted in it, so "USER x" gives 5. Value 4 ends
    // at a bare LF.
    if (op.m_nValue == 0 && c == ' ') {
      break;
    }
    if (op.m_nValue == 4 && c == '\n') {
      break;
    }
  }
  state.AddShown(length);
  SetOptionalGlobal(op, globals, SInt32(length));
  if (length > 0) {
    EmitLabel(op, stream);
    EmitEndline(stream);
    WriteField(stream, op, state, DECODE_TAG_CLASS_DATADUMP, 5, DECODE_DISPLAY_TYPE_UNSPECIFIED,
               UInt16(length), 0, 0);
    Advance(state, length);
  }
  return kDecodeNoErr;
}
