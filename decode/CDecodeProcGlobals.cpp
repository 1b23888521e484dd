// Global, offset and user ops.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "decode/CDecodeProc.h"
#include "decode/DecodeInterpreter.h"
#include "decode/DecodeOpSupport.h"

using namespace DecodeOps;

namespace {

// The operations that Arithmetic applies to a global; kMove ignores the old value and stores the
// source as it is.
enum class EArith { kMove, kAnd, kOr, kAdd, kSub, kMul, kDiv, kMod };

// Loads a value at the cursor into the required global; the bytes are checked first.
UInt32 Load(const CDecodeOp& op, CDecodeGlobalState& globals, const CDecodeState& state,
            UInt32 bytes) {
  // The length check comes before the index check, so a short packet reports kDecodeOutOfData even
  // when the op names global 0.
  if (!state.BytesLeft(SInt32(bytes))) {
    return kDecodeOutOfData;
  }
  if (op.GetGlobalIndex() == 0) {
    return kDecodeErrBadGlobal;
  }
  const UInt8* p = state.Cursor();
  // A single byte loads as 0..255 with no sign extension; the 2- and 4-byte branches below
  // overwrite this value.
  UInt32 value = p[0];
  // Value flag 1 selects little-endian order: bytes 12 34 load as 0x1234 normally and as 0x3412
  // with the flag set.
  bool swap = op.TestValueFlag1();
  if (bytes == 2) {
    value = swap ? UInt32(p[0] | (p[1] << 8)) : ReadBE16(p);
  } else if (bytes == 4) {
    value = ReadBE32(p);
    if (swap) {
      // Reverses all four bytes, so bytes 11 22 33 44 read big-endian as 0x11223344 become
      // 0x44332211.
      value = (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
    }
  }
  globals.SetGlobal(op.GetGlobalIndex(), SInt32(value));
  return kDecodeNoErr;
}

// The source of the arithmetic ops: v itself, or the global v names under global flag 2.
bool Source(const CDecodeOp& op, const CDecodeGlobalState& globals, SInt32& out) {
  // Without global flag 2, v is a literal. It is taken as its own bit pattern, so a large unsigned
  // v gives a negative source.
  if (!op.TestGlobalFlag2()) {
    out = SInt32(op.m_nValue);
    return true;
  }
  // Only globals 1..31 may be named as the source. Any other v fails, and the caller turns that
  // into kDecodeErrBadGlobal.
  if (op.m_nValue < 1 || op.m_nValue > 31) {
    return false;
  }
  out = globals.GetGlobal(UInt8(op.m_nValue));
  return true;
}

// Reads the target global and the source, combines them, and writes the result back into the
// target. Add, subtract and multiply run on UInt32, so they wrap instead of overflowing signed:
// 0x7FFFFFFF + 1 gives 0x80000000. Divide and modulo use the signed values and truncate toward
// zero: -7 / 2 is -3 and -7 % 2 is -1. On any error return the global is left unchanged.
UInt32 Arithmetic(const CDecodeOp& op, CDecodeGlobalState& globals, EArith kind) {
  if (op.GetGlobalIndex() == 0) {
    return kDecodeErrBadGlobal;
  }
  SInt32 source = 0;
  if (!Source(op, globals, source)) {
    return kDecodeErrBadGlobal;
  }
  SInt32 g = globals.GetGlobal(op.GetGlobalIndex());
  UInt32 ug = UInt32(g);
  UInt32 us = UInt32(source);
  SInt32 result = g;
  switch (kind) {
    case EArith::kMove:
      result = source;
      break;
    case EArith::kAnd:
      result = SInt32(ug & us);
      break;
    case EArith::kOr:
      result = SInt32(ug | us);
      break;
    case EArith::kAdd:
      result = SInt32(ug + us);
      break;
    case EArith::kSub:
      result = SInt32(ug - us);
      break;
    case EArith::kMul:
      result = SInt32(ug * us);
      break;
    case EArith::kDiv:
    case EArith::kMod:
      if (source == 0) {
        return kDecodeErrDivideByZero;
      }
      // The one quotient that does not fit wraps, as two's-complement hardware gives it.
      if (g == INT_MIN && source == -1) {
        result = kind == EArith::kDiv ? INT_MIN : 0;
      } else {
        result = kind == EArith::kDiv ? g / source : g % source;
      }
      break;
  }
  globals.SetGlobal(op.GetGlobalIndex(), result);
  return kDecodeNoErr;
}

// The step is the target global when the op names one, otherwise the literal v. Only its low 16
// bits count, read as signed: 0xFFFE gives -2 and 0x10005 gives 5.
SInt16 OffsetAmount(const CDecodeOp& op, const CDecodeGlobalState& globals) {
  UInt32 raw = op.GetGlobalIndex() != 0 ? UInt32(globals.GetGlobal(op.GetGlobalIndex()))
                                        : op.m_nValue;
  return SInt16(UInt16(raw & 0xFFFF));
}

}  // namespace

UInt32 CDecodeProc::GBIT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  // The index is checked before any bits are read, so a bad index leaves the cursor where it was.
  if (op.GetGlobalIndex() == 0) {
    return kDecodeErrBadGlobal;
  }
  SBitField field{};
  // Value flags 0 and 1 are passed to ReadBitField as they are; the global takes the field's value
  // only on success.
  UInt32 result = ReadBitField(op, state, op.TestValueFlag0(), op.TestValueFlag1(), field);
  if (result != kDecodeNoErr) {
    return result;
  }
  globals.SetGlobal(op.GetGlobalIndex(), SInt32(field.m_nValue));
  return kDecodeNoErr;
}

UInt32 CDecodeProc::GBYT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return Load(op, globals, state, 1);
}

UInt32 CDecodeProc::GWRD(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return Load(op, globals, state, 2);
}

UInt32 CDecodeProc::GLNG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return Load(op, globals, state, 4);
}

UInt32 CDecodeProc::BREM(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  // The count is taken whole: a 16-bit signed view would call 40000 bytes negative.
  SetOptionalGlobal(op, globals, SInt32(state.Remaining()));
  return kDecodeNoErr;
}

UInt32 CDecodeProc::MOVE(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream&) {
  return Arithmetic(op, globals, EArith::kMove);
}

UInt32 CDecodeProc::ANDG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream&) {
  return Arithmetic(op, globals, EArith::kAnd);
}

UInt32 CDecodeProc::ORRG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream&) {
  return Arithmetic(op, globals, EArith::kOr);
}

// Without global flag 2 the target global is complemented in place. With the flag, the target
// receives the complement of the global that v names. For example, if the named global holds 0x0F,
// the target gets 0xFFFFFFF0.
UInt32 CDecodeProc::NOTG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream&) {
  if (op.GetGlobalIndex() == 0) {
    return kDecodeErrBadGlobal;
  }
  SInt32 source = globals.GetGlobal(op.GetGlobalIndex());
  if (op.TestGlobalFlag2() && !Source(op, globals, source)) {
    return kDecodeErrBadGlobal;
  }
  globals.SetGlobal(op.GetGlobalIndex(), SInt32(~UInt32(source)));
  return kDecodeNoErr;
}

UInt32 CDecodeProc::ADDG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream&) {
  return Arithmetic(op, globals, EArith::kAdd);
}

UInt32 CDecodeProc::SUBG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream&) {
  return Arithmetic(op, globals, EArith::kSub);
}

UInt32 CDecodeProc::MULG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream&) {
  return Arithmetic(op, globals, EArith::kMul);
}

UInt32 CDecodeProc::DIVG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream&) {
  return Arithmetic(op, globals, EArith::kDiv);
}

UInt32 CDecodeProc::MODG(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream&) {
  return Arithmetic(op, globals, EArith::kMod);
}

// Moves the cursor by the signed amount from OffsetAmount. Value flag 1 with a forward move also
// records the skipped bytes as a text-less tag.
UInt32 CDecodeProc::INCR(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  const SInt16 amount = OffsetAmount(op, globals);
  if (op.TestValueFlag1() && amount > 0) {
    // The bytes passed over belong to the current line's range though they show no text
    // (length bytes, pointers): a tag of no text that describes the ones in the packet.
    const UInt32 covered = std::min<UInt32>(UInt32(amount), state.Remaining());
    if (covered > 0) {
      stream.Write(CDecodeTag(DECODE_TAG_CLASS_UNINIT, 0, 0, op, state.m_nOffset, UInt16(covered), 0));
    }
  }
  // The offset wraps as a UInt16, and the bit offset and overrun flag are cleared. For example,
  // amount -3 at offset 10 leaves the cursor at 7.
  state.AdjustOffsetBy(amount);
  return kDecodeNoErr;
}

UInt32 CDecodeProc::DECR(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  // The step is negated, so DECR by n moves like INCR by -n. It never writes a tag.
  state.AdjustOffsetBy(SInt16(-OffsetAmount(op, globals)));
  return kDecodeNoErr;
}

// Hands a copy of the cursor and all globals to the library's user-op callback. Only on success
// are they copied back and the callback's tag bytes added to the stream. With no owner library or
// no callback the op does nothing and succeeds.
UInt32 CDecodeProc::USER(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  CDecodeLibRef* lib = globals.GetOwner();
  if (lib == nullptr || lib->m_pUserOpProc == nullptr) {
    return kDecodeNoErr;
  }
  DECODE_USER_STATE user{};
  user.nOptions = state.m_nOptions;
  user.pPacket = state.m_pPacket;
  user.nOffset = state.m_nOffset;
  user.nBitOffset = state.m_nBitOffset;
  user.bPrevTest = state.m_bPrevTest ? 1 : 0;
  // The whole globals array is copied in and, on success, copied back, so the callback may change
  // any global.
  std::memcpy(user.nGlobals, globals.m_nGlobals, sizeof(user.nGlobals));
  DECODE_TAG_STREAM tags{};
  UInt32 result = lib->m_pUserOpProc(op, &user, &tags);
  // A failing callback changes no state; its result code is still returned to the interpreter.
  if (result == kDecodeNoErr) {
    state.m_nOptions = user.nOptions;
    // A callback that drops the packet keeps the one being decoded.
    if (user.pPacket != nullptr &&
        (user.pPacket->pData != nullptr || user.pPacket->nActualLength == 0)) {
      state.m_pPacket = user.pPacket;
    }
    state.m_nOffset = user.nOffset;
    // The callback may have placed the offset anywhere, so any earlier overrun no longer applies.
    state.m_bOverrun = false;
    // Only the low three bits are kept, so a bit offset of 9 comes back as 1.
    state.m_nBitOffset = UInt8(user.nBitOffset & 7);
    state.m_bPrevTest = user.bPrevTest != 0;
    std::memcpy(globals.m_nGlobals, user.nGlobals, sizeof(user.nGlobals));
    if (tags.pData != nullptr && tags.nLength > 0) {
      // The returned bytes are appended to the tag stream unchanged and count toward the work
      // budget at one op per 16 bytes.
      state.AddWork(tags.nLength);
      stream.WriteBytes(tags.pData, tags.nLength);
    }
  }
  // The tag buffer is released with std::free on every path, so the callback must allocate it with
  // the malloc family or leave it null.
  std::free(tags.pData);
  return result;
}
