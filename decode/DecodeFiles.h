// The loaded decoder files and their indexes: the four process-wide tables, the section
// and op-table comparators, the indexing of one file, the parsing of one op and the
// conversion of the style bytes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "decode/CDecodeOp.h"
#include "decode/DecodeLib.h"
#include "foundation/ArrayEx.h"

extern TArrayEx<CDecodeFile> gFileMapArray;
extern TArrayEx<CDecodePos> gDecodeLocationArray;
extern TArrayEx<CDecodePos> gStringLocationArray;
extern TArrayEx<CDecodeProcEntry> gDecodeProcArray;

// Sections compare by name, case-insensitively; the shorter of two names that agree
// sorts first. A missing item, or one whose file is missing, is greater.
class CDecodePosComparator : public CComparator {
 public:
  CDecodePosComparator() = default;
  ~CDecodePosComparator() override;

  std::unique_ptr<CComparator> Clone() const override;
  SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;
  // The key is a NUL-terminated name.
  SInt32 CompareToKey(const void* item, UInt32 size, const void* key) const override;
};

// Entries compare by code, then by function address; the key is a code (UInt32).
class CDecodeProcEntryComparator : public CComparator {
 public:
  CDecodeProcEntryComparator() = default;
  ~CDecodeProcEntryComparator() override;

  std::unique_ptr<CComparator> Clone() const override;
  SInt32 Compare(const void* a, const void* b, UInt32 sizeA, UInt32 sizeB) const override;
  SInt32 CompareToKey(const void* item, UInt32 size, const void* key) const override;
};

// Something wrong with a decoder file, found while loading it.
struct SDecodeLoadProblem {
  std::string m_File;
  UInt32 m_nLine;  // 0 when the problem is the file as a whole
  std::string m_Text;
};

// The problems of the files loaded since the last unload, in the order found. Each is
// also logged at warning level as "decoder file "<name>" line <n>: <text>".
const std::vector<SDecodeLoadProblem>& GetDecodeLoadProblems();

DECODE_RESULT LoadDecodersImp(const FSSpec* folder, CDecodeLibRef** handle);
// Frees every file's text and every parsed decoder, empties the four tables.
void UnloadDecodeFiles();

// Takes over a malloc'ed text of size bytes followed by at least 100 zero bytes, appends
// the file to gFileMapArray, indexes it and checks its decoders; returns its index. The
// caller sorts the indexes afterwards (SortDecodeIndexes).
UInt32 AddDecodeFile(const char* name, char* text, UInt32 size);
// Copies a text into a new file as AddDecodeFile does.
UInt32 AddDecodeFileText(const char* name, const char* text, UInt32 size);
// Sorts the two section indexes, registers the op table when it is empty, and forgets
// every decoder's parsed ops (they point into tables that have just moved).
void SortDecodeIndexes();

DECODE_RESULT ParseDecodeFile(SInt32 fileIndex, TArrayEx<CDecodePos>& decoders,
                              TArrayEx<CDecodePos>& stringLists);
DECODE_RESULT ParseDecodeOp(CDecodePos& pos, CDecodeOp& op);
void AddDecodeProc(TArrayEx<CDecodeProcEntry>& table, UInt32 code, DecodeOpProc proc);

void ConvertDataStyle(UInt8 style, UInt8* outStyle, UInt8* outColumn, UInt8* outFlags);
void ConvertLabelStyle(UInt8 style, UInt8* outStyle, UInt8* outColumn, UInt8* outFlags);

// Lookups by name (case-insensitive); null when there is none.
CDecodePos* FindDecoder(const char* name);
CDecodePos* FindStringList(const char* name);
CDecodeProcEntry* FindDecodeProc(UInt32 code);
// The text of a section's file, or null when the file is missing.
const CDecodeFile* GetDecodeFile(UInt32 fileIndex);

// The line (from 1) of a byte offset in a text whose lines end in CR, LF or CR LF.
UInt32 DecodeTextLineOf(const char* text, UInt32 size, UInt32 offset);
