/*
 * Turns one packet into a tag stream by running the decoders held in decode files.
 * PacketToTagStreamImp picks the entry names for the packet's media type and runs the main (or
 * send main, or generic) decoder and then the dump through ExecuteDecoders, which follows jumps by
 * name and counts call depth. Execute1Decode parses a decoder's ops once into a cache and runs
 * them in order. Each op is checked against the work, progress and tag-size bounds of
 * CDecodeState. A tripped bound records its reason and returns kDecodeErrLimit, which the top
 * level turns into a note line and success. String lists are indexed once into entry offsets for
 * GetIndexedString and ChooseDecoder.
 */
#include "decode/DecodeInterpreter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "decode/CDecodeGlobalState.h"
#include "decode/CDecodeOp.h"
#include "decode/CDecodeProc.h"
#include "decode/CDecodeState.h"
#include "decode/CDecodeTag.h"
#include "decode/DecodeFiles.h"
#include "foundation/ULog4Cpp.h"

namespace {

// The four decoder names a decode of one media type can start at.
struct SEntryDecoders {
  const char* m_Main;
  const char* m_SendMain;
  const char* m_Generic;
  const char* m_Dump;
};

// One static set per known media type; null for any other, which PacketToTagStreamImp reports as a
// bad argument.
const SEntryDecoders* EntryDecoders(UInt8 mediaType) {
  static const SEntryDecoders kEthernet{"Ether Main", "Ether Send Main", "Ether Generic",
                                        "Ether Dump"};
  static const SEntryDecoders kTokenRing{"Token Main", "Token Send Main", "Token Generic",
                                         "Token Dump"};
  static const SEntryDecoders k80211{"802.11 Main", "802.11 Send Main", "802.11 Generic",
                                     "802.11 Dump"};
  switch (mediaType) {
    case kDecodeMediaEthernet:
      return &kEthernet;
    case kDecodeMediaTokenRing:
      return &kTokenRing;
    case kDecodeMedia80211:
      return &k80211;
    default:
      return nullptr;
  }
}

bool IsEntrySeparator(char c) { return c == ';' || c == '\r' || c == '\n'; }

// True when the n characters agree with ASCII letters folded to lower case.
bool EqualNoCase(const char* a, const char* b, UInt32 n) {
  for (UInt32 i = 0; i < n; ++i) {
    char ca = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
    char cb = (b[i] >= 'A' && b[i] <= 'Z') ? char(b[i] - 'A' + 'a') : b[i];
    if (ca != cb) {
      return false;
    }
  }
  return true;
}

log4cpp::Category& Log() { return log4cpp::Category::getInstance("CDecodeInterpreter"); }

// Only kDecodeErrLimit with m_nStop set is turned into a note and success by PacketToTagStreamImp,
// so every bound goes through here.
UInt32 Stop(CDecodeState& state, CDecodeState::EStop why) {
  state.m_nStop = why;
  return kDecodeErrLimit;
}

// A decode stopped by a bound keeps its tags; a line in the message style tells how far
// the decode had read (the cursor may have gone back since) and why it stopped. The log line names only the reason, so that repeats merge.
void NoteStop(const CDecodeState& state, CDecodeStream& stream) {
  const char* why = "";
  switch (state.m_nStop) {
    case CDecodeState::EStop::kNoProgress:
      why = "the decoders went round without reading further";
      break;
    case CDecodeState::EStop::kWork:
      why = "too much work for the packet's length";
      break;
    case CDecodeState::EStop::kTagBytes:
      why = "too many lines for the packet's length";
      break;
    case CDecodeState::EStop::kCallDepth:
      why = "decoders called each other too deep";
      break;
    case CDecodeState::EStop::kNone:
      break;
  }
  char note[256];
  const int length =
      std::snprintf(note, sizeof note, "Decode stopped at offset %u: %s", unsigned(state.m_nFurthest / 8), why);
  CDecodeOp op;
  op.m_nLabelFlags = kDecodeOpFlagNewLine | kDecodeOpFlagAbsolute;
  op.m_nLabelColumn = 2;
  op.m_nLabelStyle = kDecodeStyleMessage;
  op.m_pLabel = note;
  // snprintf returns the length it would have written, which can exceed the 255 characters the
  // buffer keeps; the clamp keeps the label within the written bytes and within UInt8.
  op.m_nLabelLength = UInt8(std::min(length, 255));
  EmitLabel(op, stream);
  Log().warnStream() << "a decode stopped early, its lines so far shown: " << why;
}

// Parses a decoder's ops into its cache, from its first op up to whatever ends it.
void ParseDecoderOps(CDecodePos& decoder) {
  if (decoder.m_Ops == nullptr) {
    decoder.m_Ops = new TArrayEx<CDecodeOp>;
  }
  // Runs once per decoder, since callers parse only while m_Ops is null; ops are appended until
  // ParseDecodeOp returns anything but kDecodeNoErr.
  decoder.m_nParseOffset = decoder.m_nFirstOpOffset;
  CDecodeOp op;
  while (ParseDecodeOp(decoder, op) == kDecodeNoErr) {
    decoder.m_Ops->AddItem(op);
  }
}

}  // namespace

void EmitEndline(CDecodeStream& stream) {
  stream.Write(CDecodeTag(DECODE_TAG_CLASS_ENDLINE, 0, 0));
}

// Writes a line end before the label when the label flags ask, then the label as a raw ASCII
// string tag, or a placeholder tag when there is no label but the style is empty, then a line end
// when the data flags ask.
void EmitLabel(const CDecodeOp& op, CDecodeStream& stream) {
  if ((op.m_nLabelFlags & kDecodeOpFlagNewLine) != 0) {
    EmitEndline(stream);
  }
  if (op.HasLabel()) {
    CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII,
                   op, CDecodeTag::kFromLabel);
    stream.Write(tag, op.m_pLabel, op.m_nLabelLength);
  } else if (op.m_nLabelStyle == kDecodeStyleEmpty) {
    CDecodeTag tag(DECODE_TAG_CLASS_UNINIT, 0, 0);
    tag.nStyle = kDecodeStyleEmpty;
    stream.Write(tag);
  }
  if ((op.m_nDataFlags & kDecodeOpFlagNewLine) != 0) {
    EmitEndline(stream);
  }
}

UInt32 ExecuteOp(CDecodeOp& op, CDecodeGlobalState& globals, CDecodeState& state,
                 CDecodeStream& stream) {
  // The proc is looked up once and cached on the op; an unknown code falls back to the USER proc,
  // and kDecodeErrNotFound comes back only when neither exists.
  if (op.m_pProcEntry == nullptr) {
    CDecodeProcEntry* entry = FindDecodeProc(op.m_nCode);
    if (entry == nullptr) {
      entry = FindDecodeProc(DecodeOpCode("USER"));
    }
    if (entry == nullptr) {
      return kDecodeErrNotFound;
    }
    op.m_pProcEntry = entry;
  }
  return op.m_pProcEntry->m_pProc(op, globals, state, stream);
}

UInt32 Execute1Decode(const char* name, CDecodeGlobalState& globals, CDecodeState& state,
                      CDecodeStream& stream) {
  if (name == nullptr) {
    return kDecodeErrBadArgument;
  }
  CDecodePos* decoder = nullptr;
  // A target already cached on the current op is reused and name is then ignored; this is why the
  // dump and the jump loop depend on what m_pCurOp holds.
  if (state.m_pCurOp != nullptr && state.m_pCurOp->m_pTarget != nullptr) {
    decoder = state.m_pCurOp->m_pTarget;
  } else {
    decoder = FindDecoder(name);
    if (decoder == nullptr) {
      return kDecodeErrNotFound;
    }
    if (state.m_pCurOp != nullptr) {
      state.m_pCurOp->m_pTarget = decoder;
    }
  }
  if (decoder->m_Ops == nullptr) {
    ParseDecoderOps(*decoder);
  }
  TArrayEx<CDecodeOp>* ops = decoder->m_Ops;
  state.m_pCurDecoder = decoder;
  state.m_pOpDecoder = decoder;

  UInt32 index = 0;
  UInt32 result = kDecodeNoErr;
  while (true) {
    // Decoder redirection and skip count are reset before every op, so an op's settings last only
    // for that op.
    state.m_pOpDecoder = state.m_pCurDecoder;
    state.m_nSkip = 0;
    if (index >= ops->GetCount()) {
      result = kDecodeNoErr;
      break;
    }
    CDecodeOp* op = ops->GetItem(SInt32(index));
    ++index;
    // Cleared so that only a name written by this op counts as a jump.
    state.m_szNextDecoder[0] = 0;
    state.m_pCurOp = op;
    ++state.m_nOpsRun;
    // Both bounds are checked before the op runs, so the op that would exceed them is never run.
    if (state.m_nOpsRun - state.m_nOpsAtProgress > CDecodeState::kMaxOpsWithoutProgress) {
      return Stop(state, CDecodeState::EStop::kNoProgress);
    }
    if (state.m_nOpsRun > state.MaxOps()) {
      return Stop(state, CDecodeState::EStop::kWork);
    }
    // Any result other than kDecodeNoErr ends this decoder; kDecodeEndOfDecoder is mapped to
    // kDecodeNoErr on return.
    result = ExecuteOp(*op, globals, state, stream);
    if (result != kDecodeNoErr) {
      break;
    }
    state.NoteProgress();
    if (stream.GetLength() > state.MaxTagBytes()) {
      return Stop(state, CDecodeState::EStop::kTagBytes);
    }
    if (state.PastEnd()) {
      result = kDecodeOutOfData;
      break;
    }
    if (state.m_szNextDecoder[0] != 0) {
      result = kDecodeJump;
      break;
    }
    // index already points past the op just run, so with the op at 2 and m_nSkip 2, the next op is
    // at 5; skipping past the end ends the decoder normally.
    index += state.m_nSkip;
  }
  return result == kDecodeEndOfDecoder ? UInt32(kDecodeNoErr) : result;
}

UInt32 ExecuteDecoders(const char* name, CDecodeGlobalState& globals, CDecodeState& state,
                       CDecodeStream& stream) {
  // The depth is checked before it is raised, and the single return after the raise lowers it
  // again, so depth stays balanced.
  if (state.m_nCallDepth >= CDecodeState::kMaxCallDepth) {
    return Stop(state, CDecodeState::EStop::kCallDepth);
  }
  ++state.m_nCallDepth;
  UInt32 result = Execute1Decode(name, globals, state, stream);
  bool jumped = false;
  while (result == kDecodeJump && state.m_szNextDecoder[0] != 0) {
    char next[256];
    // Copied because the next decoder's first op clears m_szNextDecoder; jumps run at the same
    // call depth.
    std::memcpy(next, state.m_szNextDecoder, sizeof(next));
    next[sizeof(next) - 1] = 0;
    jumped = true;
    result = Execute1Decode(next, globals, state, stream);
  }
  if (jumped) {
    // Clearing the name keeps the calling decoder's loop, which checks m_szNextDecoder after each
    // op, from taking this jump as its own.
    state.m_szNextDecoder[0] = 0;
    state.m_pCurOp = nullptr;
  }
  --state.m_nCallDepth;
  return result;
}

namespace {

// Where each entry of a string list starts, found once per list: separators (';', CR,
// LF) are passed over, then at most one comment line, then the entry runs to the next
// separator. The next string list or the end of the text ends the list.
const TArrayEx<UInt32>& ListEntries(CDecodePos& list, const CDecodeFile& file) {
  // Computed on the first lookup and kept on the list; later changes to the text are not seen.
  if (list.m_Entries != nullptr) {
    return *list.m_Entries;
  }
  list.m_Entries = new TArrayEx<UInt32>;
  const char* text = file.m_pText;
  const UInt32 size = file.m_nSize;
  UInt32 p = list.m_nFirstOpOffset;
  auto skipSeparators = [&] {
    while (p < size && IsEntrySeparator(text[p])) {
      ++p;
    }
  };
  auto skipBlanks = [&](UInt32 from) {
    while (from < size && (text[from] == ' ' || text[from] == '\t')) {
      ++from;
    }
    return from;
  };
  while (true) {
    skipSeparators();
    // An entry's leading spaces are not part of it, so a comment may be indented.
    UInt32 first = skipBlanks(p);
    // Only a single comment line, starting with '*' after optional blanks, is passed over before
    // each entry.
    if (first < size && text[first] == '*') {
      p = first;
      while (p < size && text[p] != '\r' && text[p] != '\n') {
        ++p;
      }
      skipSeparators();
    }
    if (p >= size) {
      break;
    }
    first = skipBlanks(p);
    // skipBlanks never returns past size, so size - first cannot wrap; the header match is
    // case-insensitive.
    if (size - first >= 4 && EqualNoCase(text + first, "str#", 4)) {
      break;
    }
    // The offset recorded is before any leading blanks; GetIndexedString passes over them.
    list.m_Entries->AddItem(p);
    while (p < size && !IsEntrySeparator(text[p])) {
      ++p;
    }
  }
  return *list.m_Entries;
}

}  // namespace

UInt32 GetIndexedString(const char* list, SInt32 entry, char* out) {
  // out is emptied first so every failure leaves an empty string; entry counts from 1, and 0 or a
  // negative entry is missing.
  out[0] = 0;
  CDecodePos* pos = FindStringList(list);
  if (pos == nullptr || entry <= 0) {
    return kDecodeErrStringMissing;
  }
  const CDecodeFile* file = GetDecodeFile(pos->m_nFile);
  if (file == nullptr || file->m_pText == nullptr) {
    return kDecodeErrStringMissing;
  }
  const TArrayEx<UInt32>& entries = ListEntries(*pos, *file);
  if (UInt32(entry) > entries.GetCount()) {
    return kDecodeErrStringMissing;
  }
  const char* text = file->m_pText;
  UInt32 p = entries[entry - 1];
  while (p < file->m_nSize && (text[p] == ' ' || text[p] == '\t')) {
    ++p;
  }
  UInt32 length = 0;
  // At most 255 characters are copied, leaving room for the terminator in out's 256; an entry of
  // only blanks is reported missing.
  while (p < file->m_nSize && text[p] != ';' && length < 255) {
    out[length++] = text[p++];
  }
  out[length] = 0;
  return out[0] != 0 ? kDecodeNoErr : UInt32(kDecodeErrStringMissing);
}

SInt16 ChooseDecoder(CDecodeGlobalState& globals, const char* list, SInt16 defaultChoice) {
  if (list == nullptr) {
    return -1;
  }
  std::string names;
  SInt16 count = 0;
  char entry[256];
  // The list is read until the first missing or blank entry; count stays within SInt16. Names are
  // joined with a NUL after each one.
  while (count < 0x7FFF && GetIndexedString(list, count + 1, entry) == kDecodeNoErr) {
    names.append(entry);
    names.push_back('\0');
    ++count;
  }
  CDecodeLibRef* lib = globals.GetOwner();
  // Without a client callback, DefaultChooseDecoderProc makes the choice.
  DecodeChooseDecoderProc proc = lib != nullptr && lib->m_pChooseDecoderProc != nullptr
                                     ? lib->m_pChooseDecoderProc
                                     : DefaultChooseDecoderProc;
  return proc(count, names.data(), defaultChoice);
}

DECODE_RESULT PacketToTagStreamImp(CDecodeLibRef* lib, const DECODE_PACKET* packet,
                                   UInt32 options, DECODE_TAG_STREAM* out) {
  if (!CDecodeLibRef::IsValid(lib) || packet == nullptr) {
    return kDecodeErrBadArgument;
  }
  const SEntryDecoders* entries = EntryDecoders(packet->nMediaType);
  // A null pData is accepted only when nActualLength is 0.
  if (entries == nullptr || (packet->pData == nullptr && packet->nActualLength > 0)) {
    return kDecodeErrBadArgument;
  }
  CDecodeState state(options, packet);
  CDecodeStream stream;
  stream.SetChunkSize(4096);
  CDecodeGlobalState& globals = lib->m_State;
  UInt32 result;
  // The generic-only path runs the generic decoder alone, with no dump after it.
  if ((options & kDecodeOptionGenericOnly) != 0) {
    result = ExecuteDecoders(entries->m_Generic, globals, state, stream);
  } else {
    const char* main = (options & kDecodeOptionSendDecoders) != 0 ? entries->m_SendMain
                                                                  : entries->m_Main;
    result = ExecuteDecoders(main, globals, state, stream);
    // The dump runs only when the main decoder ended normally or ran out of packet; other errors
    // skip it.
    if (result == kDecodeNoErr || result == kDecodeOutOfData) {
      // The dump starts afresh: no op's cached jump target may stand in for it.
      state.m_pCurOp = nullptr;
      result = ExecuteDecoders(entries->m_Dump, globals, state, stream);
    }
  }
  if (result == kDecodeOutOfData) {
    result = kDecodeNoErr;
  }
  // kDecodeErrLimit without a recorded reason stays an error.
  if (result == kDecodeErrLimit && state.m_nStop != CDecodeState::EStop::kNone) {
    NoteStop(state, stream);
    result = kDecodeNoErr;
  }
  if (result != kDecodeNoErr) {
    return result;
  }
  // With a null out the decode still runs but its tags are not handed out; zeroing first leaves
  // every field not set here at 0.
  if (out != nullptr) {
    std::memset(out, 0, sizeof(*out));
    out->nLength = stream.GetLength();
    out->pData = static_cast<UInt8*>(stream.AcquireData());
    std::memcpy(out->szDecoderName, state.m_szChosenDecoder, sizeof(out->szDecoderName));
    out->szDecoderName[sizeof(out->szDecoderName) - 1] = 0;
  }
  return kDecodeNoErr;
}
