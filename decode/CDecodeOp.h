// The records of loaded decoder files: one file, one section (decoder or string list),
// one parsed op and one op-table entry.
#pragma once

#include "foundation/ArrayEx.h"
#include "platform/toolbox/MacTypes.h"

class CDecodeGlobalState;
class CDecodeState;
class CDecodeStream;
class CDecodeOp;
struct CDecodePos;

using DecodeOpProc = UInt32 (*)(const CDecodeOp& op, CDecodeGlobalState& globals,
                                CDecodeState& state, CDecodeStream& stream);

struct CDecodeProcEntry {
  UInt32 m_nCode;
  DecodeOpProc m_pProc;
};

// Global byte bits.
enum : UInt8 { kDecodeGlobalIndexMask = 0x1F, kDecodeGlobalFlag2 = 0x80 };
// Style-byte flag bits of an op (data and label).
enum : UInt8 { kDecodeOpFlagNewLine = 0x01, kDecodeOpFlagAbsolute = 0x02 };

constexpr UInt32 kDecodeMaxNameLength = 255;

class CDecodeOp {
 public:
  UInt8 GetGlobalIndex() const { return UInt8(m_nGlobal & kDecodeGlobalIndexMask); }
  bool TestGlobalFlag2() const { return (m_nGlobal & kDecodeGlobalFlag2) != 0; }
  bool TestValueFlag0() const { return (m_nValue & 0x20000000u) != 0; }
  bool TestValueFlag1() const { return (m_nValue & 0x40000000u) != 0; }
  bool TestValueFlag2() const { return (m_nValue & 0x80000000u) != 0; }
  bool HasLabel() const { return m_pLabel != nullptr && m_nLabelLength > 0; }
  // The label copied out and NUL-terminated (out holds 256 characters).
  void CopyLabel(char* out) const;

  UInt32 m_nCode = 0;
  UInt32 m_nValue = 0;
  UInt8 m_nDataColumn = 0;
  UInt8 m_nDataStyle = 0;
  UInt8 m_nDataFlags = 0;
  UInt8 m_nLabelColumn = 0;
  UInt8 m_nLabelStyle = 0;
  UInt8 m_nLabelFlags = 0;
  UInt8 m_nGlobal = 0;
  UInt8 m_nLabelLength = 0;
  const char* m_pLabel = nullptr;
  // Caches filled by the interpreter on first use.
  mutable CDecodeProcEntry* m_pProcEntry = nullptr;
  mutable CDecodePos* m_pTarget = nullptr;
};

// One section of a loaded file. Its name is not copied: it is compared in place in the
// file's text. The parsed ops (of a decoder) and the entry offsets (of a string list)
// live in blocks of their own, so that the record stays a plain value the section index
// can move.
struct CDecodePos {
  UInt32 m_nFile;
  UInt32 m_nNameOffset;
  UInt32 m_nNameLength;
  UInt32 m_nParseOffset;
  TArrayEx<CDecodeOp>* m_Ops;  // null until the decoder first runs
  UInt32 m_nFirstOpOffset;  // where parsing starts again when the ops are forgotten
  TArrayEx<UInt32>* m_Entries;  // a string list's entry offsets; null until first looked up
};

struct CDecodeFile {
  UInt32 m_nVersion;
  UInt32 m_nSize;
  char m_szName[256];
  char* m_pText;  // m_nSize bytes followed by 100 zero bytes
};
