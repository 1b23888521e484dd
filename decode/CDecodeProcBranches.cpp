// Test, branch, list and decoder-choice ops.
#include <cstdio>
#include <cstring>

#include "decode/CDecodeProc.h"
#include "decode/DecodeInterpreter.h"
#include "decode/DecodeOpSupport.h"

using namespace DecodeOps;

namespace {

// The five relations an op can test against a global; kBit treats the op's value as a bit number
// into the global rather than as a number to compare.
enum class ETest { kEqual, kNotEqual, kGreaterOrEqual, kLessOrEqual, kBit };

// Here v is the op's value and g is the global, so kGreaterOrEqual holds when the op's value is at
// least the global. For kBit, only the low six bits of v pick the bit: v=5 with g=0x20 is true,
// while v=40 gives bit 40 and is false because a 32-bit global has no such bit.
bool Evaluate(ETest test, SInt32 v, SInt32 g) {
  switch (test) {
    case ETest::kEqual:
      return v == g;
    case ETest::kNotEqual:
      return v != g;
    case ETest::kGreaterOrEqual:
      return v >= g;
    case ETest::kLessOrEqual:
      return v <= g;
    case ETest::kBit: {
      UInt32 bit = UInt32(v) & 0x3F;
      return bit < 32 && ((UInt32(g) >> bit) & 1u) != 0;
    }
  }
  return false;
}

// The test of an op against its required global, chained with the previous test when
// global flag 2 is set. False in `ok` when the global is missing.
bool ChainedTest(const CDecodeOp& op, const CDecodeGlobalState& globals, const CDecodeState& state,
                 ETest test, bool chain, bool& ok) {
  // Index 0 stands for no global, so the test cannot run and the caller turns this into
  // kDecodeErrBadGlobal.
  ok = op.GetGlobalIndex() != 0;
  if (!ok) {
    return false;
  }
  bool holds = Evaluate(test, SInt32(op.m_nValue), globals.GetGlobal(op.GetGlobalIndex()));
  // Only the compare and jump families pass chain=true; the set family never ANDs with the
  // previous result.
  if (chain && op.TestGlobalFlag2()) {
    holds = holds && state.m_bPrevTest;
  }
  return holds;
}

// The label is written only when the test holds. On a bad global, m_bPrevTest is left as it was.
UInt32 CompareAndLabel(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                       CDecodeStream& stream, ETest test) {
  bool ok = false;
  bool holds = ChainedTest(op, globals, state, test, true, ok);
  if (!ok) {
    return kDecodeErrBadGlobal;
  }
  state.SetPrevTest(holds);
  if (holds) {
    EmitLabel(op, stream);
  }
  return kDecodeNoErr;
}

// Records the result for later C, T and SKIP ops without writing anything or jumping.
UInt32 SetTest(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state, ETest test) {
  bool ok = false;
  bool holds = ChainedTest(op, globals, state, test, false, ok);
  if (!ok) {
    return kDecodeErrBadGlobal;
  }
  state.SetPrevTest(holds);
  return kDecodeNoErr;
}

// The label holds the decoder name to continue with. Marking the test as passed means a following
// else-style op (CLSE, TLSE) will not also fire.
void JumpToLabel(const CDecodeOp& op, CDecodeState& state) {
  op.CopyLabel(state.m_szNextDecoder);
  state.SetPrevTest(true);
}

// The result is recorded before the jump, so a failed test leaves m_bPrevTest false for the ops
// that follow.
UInt32 TestAndJump(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                   ETest test) {
  bool ok = false;
  bool holds = ChainedTest(op, globals, state, test, true, ok);
  if (!ok) {
    return kDecodeErrBadGlobal;
  }
  state.SetPrevTest(holds);
  if (holds) {
    JumpToLabel(op, state);
  }
  return kDecodeNoErr;
}

// n = g - v for the string-list ops; 0 or less means nothing to look up.
SInt64 ListEntryNumber(const CDecodeOp& op, const CDecodeGlobalState& globals) {
  // Computed in 64 bits so that a large global minus a negative value cannot wrap; for example,
  // g=3 and v=1 give entry 2.
  return SInt64(globals.GetGlobal(op.GetGlobalIndex())) - SInt64(SInt32(op.m_nValue));
}

}  // namespace

UInt32 CDecodeProc::CEQU(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return CompareAndLabel(op, globals, state, stream, ETest::kEqual);
}

UInt32 CDecodeProc::CNEQ(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return CompareAndLabel(op, globals, state, stream, ETest::kNotEqual);
}

UInt32 CDecodeProc::CGTE(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return CompareAndLabel(op, globals, state, stream, ETest::kGreaterOrEqual);
}

UInt32 CDecodeProc::CLTE(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return CompareAndLabel(op, globals, state, stream, ETest::kLessOrEqual);
}

UInt32 CDecodeProc::CBIT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  return CompareAndLabel(op, globals, state, stream, ETest::kBit);
}

// Else branch for the compare ops: it writes the label only when the last recorded test failed.
UInt32 CDecodeProc::CLSE(const CDecodeOp& op, CDecodeGlobalState&, CDecodeState& state,
                         CDecodeStream& stream) {
  if (!state.m_bPrevTest) {
    EmitLabel(op, stream);
  }
  return kDecodeNoErr;
}

// Writes the n-th entry of the string list named by the label, where n is the global minus the
// value. When n is 0 or less, it returns without touching m_bPrevTest.
UInt32 CDecodeProc::CSTN(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  if (op.GetGlobalIndex() == 0) {
    return kDecodeErrBadGlobal;
  }
  SInt64 n = ListEntryNumber(op, globals);
  if (n <= 0) {
    return kDecodeNoErr;
  }
  char list[256];
  char entry[256];
  op.CopyLabel(list);
  // n can pass the 32-bit range, for example a global of 0x7FFFFFFF with a value of -1. Such n
  // counts as not found, and no lookup is made.
  bool found = n <= 0x7FFFFFFF && GetIndexedString(list, SInt32(n), entry) == kDecodeNoErr;
  state.SetPrevTest(found);
  if (found) {
    // With the new-line label flag, the current line is ended before the entry text.
    if ((op.m_nLabelFlags & kDecodeOpFlagNewLine) != 0) {
      EmitEndline(stream);
    }
    CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII,
                   op, CDecodeTag::kFromLabel);
    stream.Write(tag, entry, UInt32(std::strlen(entry)));
  }
  return kDecodeNoErr;
}

UInt32 CDecodeProc::SEQU(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return SetTest(op, globals, state, ETest::kEqual);
}

UInt32 CDecodeProc::SNEQ(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return SetTest(op, globals, state, ETest::kNotEqual);
}

UInt32 CDecodeProc::SGTE(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return SetTest(op, globals, state, ETest::kGreaterOrEqual);
}

UInt32 CDecodeProc::SLTE(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return SetTest(op, globals, state, ETest::kLessOrEqual);
}

UInt32 CDecodeProc::SBIT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return SetTest(op, globals, state, ETest::kBit);
}

UInt32 CDecodeProc::SCMP(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  // Cleared first so that each early exit below reports a mismatch.
  state.SetPrevTest(false);
  // No data at all is a plain mismatch, not an error.
  if (!state.BytesLeft(1)) {
    return kDecodeNoErr;
  }
  // Without a label there is nothing to compare with.
  if (!op.HasLabel()) {
    return kDecodeErrBadArgument;
  }
  // The compare length comes from the global when one is named, otherwise from the value. A zero
  // falls back to the label's own length.
  SInt64 length = op.GetGlobalIndex() != 0 ? SInt64(globals.GetGlobal(op.GetGlobalIndex()))
                                           : SInt64(SInt32(op.m_nValue));
  if (length == 0) {
    length = op.m_nLabelLength;
  }
  // A negative length, or one longer than the data left, counts as a mismatch and still returns no
  // error.
  if (length < 0 || length > SInt64(state.Remaining())) {
    return kDecodeNoErr;
  }
  // The length is counted as work before comparing, even if the compare stops early.
  state.AddWork(UInt32(length));
  // Compared as by strncmp; past the label's end the label reads as zero bytes.
  const UInt8* bytes = state.Cursor();
  bool equal = true;
  for (SInt64 i = 0; i < length; ++i) {
    UInt8 want = i < op.m_nLabelLength ? UInt8(op.m_pLabel[i]) : 0;
    if (bytes[i] != want) {
      equal = false;
      break;
    }
    // Matching zero bytes end the compare. For example, label "AB" with length 4 needs 'A', 'B',
    // then 0 in the data, and never looks at the fourth byte.
    if (want == 0) {
      break;
    }
  }
  state.SetPrevTest(equal);
  return kDecodeNoErr;
}

UInt32 CDecodeProc::TEQU(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return TestAndJump(op, globals, state, ETest::kEqual);
}

UInt32 CDecodeProc::TNEQ(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return TestAndJump(op, globals, state, ETest::kNotEqual);
}

UInt32 CDecodeProc::TGTE(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return TestAndJump(op, globals, state, ETest::kGreaterOrEqual);
}

UInt32 CDecodeProc::TLTE(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return TestAndJump(op, globals, state, ETest::kLessOrEqual);
}

UInt32 CDecodeProc::TBIT(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  return TestAndJump(op, globals, state, ETest::kBit);
}

// With a global this is TEQU. Without one, it jumps only when the previous test passed.
UInt32 CDecodeProc::TTST(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  if (op.GetGlobalIndex() != 0) {
    return TestAndJump(op, globals, state, ETest::kEqual);
  }
  if (state.m_bPrevTest) {
    JumpToLabel(op, state);
  }
  return kDecodeNoErr;
}

// Jumps only after a failed test, as the T-family else.
UInt32 CDecodeProc::TLSE(const CDecodeOp& op, CDecodeGlobalState&, CDecodeState& state,
                         CDecodeStream&) {
  if (!state.m_bPrevTest) {
    JumpToLabel(op, state);
  }
  return kDecodeNoErr;
}

// Unconditional jump to the labelled decoder.
UInt32 CDecodeProc::TNXT(const CDecodeOp& op, CDecodeGlobalState&, CDecodeState& state,
                         CDecodeStream&) {
  JumpToLabel(op, state);
  return kDecodeNoErr;
}

// Like CSTN, but the list entry it finds names the decoder to continue with instead of text to
// write.
UInt32 CDecodeProc::TSTN(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  if (op.GetGlobalIndex() == 0) {
    return kDecodeErrBadGlobal;
  }
  SInt64 n = ListEntryNumber(op, globals);
  if (n <= 0) {
    return kDecodeNoErr;
  }
  char list[256];
  char entry[256];
  op.CopyLabel(list);
  bool found = n <= 0x7FFFFFFF && GetIndexedString(list, SInt32(n), entry) == kDecodeNoErr;
  state.SetPrevTest(found);
  if (found) {
    std::memcpy(state.m_szNextDecoder, entry, sizeof(entry));
    // Clearing the current op, as WHOA's jump does as well, goes beyond what JumpToLabel does.
    state.m_pCurOp = nullptr;
  }
  return kDecodeNoErr;
}

// Runs the labelled decoder as a subroutine on the same state and stream.
UInt32 CDecodeProc::TSUB(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream& stream) {
  char target[256];
  op.CopyLabel(target);
  CDecodePos* caller = state.m_pCurDecoder;
  UInt32 result = ExecuteDecoders(target, globals, state, stream);
  // The nested run may move m_pCurDecoder, so the caller's position is restored to continue after
  // this op.
  state.m_pCurDecoder = caller;
  // The end-of-decoder result, which TRTS produces, ends only the subroutine; any other result
  // goes back to the caller unchanged.
  return result == kDecodeEndOfDecoder ? UInt32(kDecodeNoErr) : result;
}

UInt32 CDecodeProc::TRTS(const CDecodeOp&, CDecodeGlobalState&, CDecodeState&, CDecodeStream&) {
  return kDecodeEndOfDecoder;
}

UInt32 CDecodeProc::SKIP(const CDecodeOp& op, CDecodeGlobalState&, CDecodeState& state,
                         CDecodeStream&) {
  // Value flag 2 inverts the sense, so the ops are skipped after a failed test instead of a passed
  // one.
  bool skip = op.TestValueFlag2() ? !state.m_bPrevTest : state.m_bPrevTest;
  if (skip) {
    // Only the low 16 bits are the skip count, so a value of 0x00010003 skips 3.
    state.m_nSkip = op.m_nValue & 0xFFFF;
  }
  return kDecodeNoErr;
}

// Remembers, for this global's value and list name, which entry to choose; WHOA later looks it up
// with FindMark.
UInt32 CDecodeProc::MARK(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState&,
                         CDecodeStream&) {
  if (op.GetGlobalIndex() == 0) {
    return kDecodeErrBadGlobal;
  }
  char list[256];
  op.CopyLabel(list);
  globals.m_Marks.AddMark(globals.GetGlobal(op.GetGlobalIndex()), list, SInt32(op.m_nValue));
  return kDecodeNoErr;
}

UInt32 CDecodeProc::WHOA(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  if (op.GetGlobalIndex() == 0) {
    return kDecodeErrBadGlobal;
  }
  // Bits 16 to 20 of the value can name a second global, which is reset to 0. Index 0 means none.
  UInt8 second = UInt8((op.m_nValue >> 16) & 0x1F);
  if (second != 0) {
    globals.SetGlobal(second, 0);
  }
  state.SetPrevTest(true);
  // When no decoder has been chosen yet, "?" is stored as the chosen decoder.
  if (state.m_szChosenDecoder[0] == 0) {
    std::strcpy(state.m_szChosenDecoder, "?");
  }
  char list[256];
  op.CopyLabel(list);
  SInt32 key = globals.GetGlobal(op.GetGlobalIndex());
  SInt32 markIndex = globals.m_Marks.FindMark(key, list);
  const CDecodeMark* mark = markIndex >= 0 ? globals.m_Marks.GetItem(markIndex) : nullptr;
  // Without a stored mark, the default is the signed low 16 bits of the value; 0xFFFF gives -1,
  // which the non-asking path never looks up.
  SInt32 defaultEntry = mark != nullptr ? mark->m_nEntry : SInt32(SInt16(op.m_nValue & 0xFFFF));
  char entry[256];

  // Stores the chosen name both as the next decoder and as the chosen decoder, then clears the
  // current op.
  auto jumpTo = [&](const char* name) {
    std::size_t length = std::strlen(name);
    std::memcpy(state.m_szNextDecoder, name, length + 1);
    std::memcpy(state.m_szChosenDecoder, name, length + 1);
    state.m_pCurOp = nullptr;
  };

  // A decoder that keeps coming back to choice points must not keep the user answering.
  if ((state.m_nOptions & kDecodeOptionAskAtChoice) != 0 && !state.m_bChoiceDeclined &&
      state.m_nChoicesAsked < CDecodeState::kMaxChoicesAsked) {
    ++state.m_nChoicesAsked;
    // The default is clamped to 16 bits for ChooseDecoder, so 70000 is shown as 32767.
    SInt16 shown = SInt16(defaultEntry < -0x8000 ? -0x8000
                                                 : (defaultEntry > 0x7FFF ? 0x7FFF : defaultEntry));
    SInt16 choice = ChooseDecoder(globals, list, shown);
    // A negative choice is a refusal. It stops further asking for this state and leaves the test
    // failed.
    if (choice < 0) {
      state.m_bChoiceDeclined = true;
      state.SetPrevTest(false);
      return kDecodeNoErr;
    }
    state.SetPrevTest(true);
    // The choice is zero-based and the list is one-based, hence choice + 1.
    if (GetIndexedString(list, choice + 1, entry) != kDecodeNoErr) {
      return kDecodeNoErr;
    }
    // Picking the "Default Decoder" entry forgets any stored mark for this key and turns asking
    // off, without jumping.
    if (std::strcmp(entry, "Default Decoder") == 0) {
      if (markIndex >= 0) {
        globals.m_Marks.RemoveItems(1, markIndex);
      }
      state.m_bChoiceDeclined = true;
      return kDecodeNoErr;
    }
    jumpTo(entry);
    // The answer is remembered, so later WHOA ops on the same key and list take it without asking.
    globals.m_Marks.AddMark(key, list, choice + 1);
    return kDecodeNoErr;
  }

  bool found = false;
  if (mark != nullptr) {
    char markList[64];
    // A stored mark carries its own list name, which is used instead of this op's label.
    std::memcpy(markList, mark->m_szList, sizeof(markList));
    found = GetIndexedString(markList, mark->m_nEntry, entry) == kDecodeNoErr;
  } else if (defaultEntry > 0) {
    found = GetIndexedString(list, defaultEntry, entry) == kDecodeNoErr;
  }
  // Without a match, no jump happens, but m_bPrevTest stays true from the step above.
  if (found) {
    jumpTo(entry);
  }
  return kDecodeNoErr;
}

// Writes the label followed by the item number. Because the count is raised before formatting, the
// first item reads " 1".
UInt32 CDecodeProc::LSTS(const CDecodeOp& op, CDecodeGlobalState&, CDecodeState& state,
                         CDecodeStream& stream) {
  EmitLabel(op, stream);
  ++state.m_nListCount;
  char text[16];
  int length = std::snprintf(text, sizeof(text), " %d", int(state.m_nListCount));
  CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII);
  tag.nStyle = op.m_nLabelStyle;
  stream.Write(tag, text, UInt32(length));
  // The decoder holding this op becomes the place LSTE and LSTZ go back to.
  state.m_pListDecoder = state.m_pOpDecoder;
  return kDecodeNoErr;
}

UInt32 CDecodeProc::LSTE(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  if (op.GetGlobalIndex() == 0) {
    return kDecodeErrBadGlobal;
  }
  // Loops back while the global exceeds the items shown so far. With a global of 3, the third LSTS
  // brings the count to 3, and the count is then reset.
  if (globals.GetGlobal(op.GetGlobalIndex()) > state.m_nListCount) {
    if (state.m_pListDecoder != nullptr) {
      state.m_pCurDecoder = state.m_pListDecoder;
    }
  } else {
    state.m_nListCount = 0;
  }
  return kDecodeNoErr;
}

UInt32 CDecodeProc::LSTZ(const CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                         CDecodeStream&) {
  if (op.GetGlobalIndex() == 0) {
    return kDecodeErrBadGlobal;
  }
  // Loops while the global is positive, so something in the loop must bring it down to 0 or below.
  // Ending the loop resets the item count.
  if (globals.GetGlobal(op.GetGlobalIndex()) > 0) {
    if (state.m_pListDecoder != nullptr) {
      state.m_pCurDecoder = state.m_pListDecoder;
    }
  } else {
    state.m_nListCount = 0;
  }
  return kDecodeNoErr;
}

// Accepted and ignored; it neither reads data nor changes state.
UInt32 CDecodeProc::TYPE(const CDecodeOp&, CDecodeGlobalState&, CDecodeState&, CDecodeStream&) {
  return kDecodeNoErr;
}
