/*
 * Holds the decoder files in memory and the tables that index them. AddDecodeFile appends a file's
 * text to gFileMapArray, lets a parser record its decoder and string-list sections in
 * gDecodeLocationArray and gStringLocationArray, then parses each new decoder's ops once so that
 * bad ops are reported with their line. After files are added, SortDecodeIndexes installs the
 * comparators that the name and code lookups depend on, and drops any cached parsed ops, since
 * sorting moves the entries. Load problems collect in one vector and also go to the log; a static
 * object unloads everything at exit.
 */
#include "decode/DecodeFiles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <log4cpp/Category.hh>

#include "decode/CDecodeFileParser.h"
#include "decode/CDecodeProc.h"

// The files by index. A section's m_nFile is an index into this table, and each item's text stays
// here until UnloadDecodeFiles frees it.
TArrayEx<CDecodeFile> gFileMapArray;
TArrayEx<CDecodePos> gDecodeLocationArray;
TArrayEx<CDecodePos> gStringLocationArray;
TArrayEx<CDecodeProcEntry> gDecodeProcArray;

namespace {

// Defined before sUnloadAtExit, so it is destroyed after it and still exists when the unload
// clears it.
std::vector<SDecodeLoadProblem> sProblems;

// Destroyed before the tables above: frees what their items own while they still exist.
struct SUnloadAtExit {
  ~SUnloadAtExit() { UnloadDecodeFiles(); }
} sUnloadAtExit;

}  // namespace

namespace {

log4cpp::Category* gDecodeFilesLog = &log4cpp::Category::getInstance("CDecodeFile");

std::vector<SDecodeLoadProblem>& Problems() { return sProblems; }

// Folds ASCII capitals only; every other byte, including those above 0x7F, passes unchanged.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Compares byte by byte after folding, as unsigned values. When one name is a prefix of the other,
// the shorter sorts first, so "ip" against "IPX" gives -1. The names need not be NUL-terminated
// because both lengths are given.
SInt32 CompareNames(const char* a, UInt32 lengthA, const char* b, UInt32 lengthB) {
  UInt32 common = lengthA < lengthB ? lengthA : lengthB;
  for (UInt32 i = 0; i < common; ++i) {
    UInt8 ca = UInt8(Fold(a[i]));
    UInt8 cb = UInt8(Fold(b[i]));
    if (ca != cb) {
      return ca < cb ? -1 : 1;
    }
  }
  if (lengthA == lengthB) {
    return 0;
  }
  return lengthA < lengthB ? -1 : 1;
}

// The name of a section in its file's text, or null when the file is missing.
const char* SectionName(const CDecodePos* pos) {
  if (pos == nullptr) {
    return nullptr;
  }
  const CDecodeFile* file = GetDecodeFile(pos->m_nFile);
  // The sum is taken in 64 bits, so a large offset plus length cannot wrap below the size and pass
  // the check.
  if (file == nullptr || file->m_pText == nullptr ||
      UInt64(pos->m_nNameOffset) + pos->m_nNameLength > file->m_nSize) {
    return nullptr;
  }
  // The name is not NUL-terminated in the text; callers pair it with m_nNameLength.
  return file->m_pText + pos->m_nNameOffset;
}

void AddProblem(const char* fileName, const CDecodeFile* file, UInt32 offset, const std::string& text) {
  UInt32 line = file != nullptr ? DecodeTextLineOf(file->m_pText, file->m_nSize, offset) : 0;
  Problems().push_back(SDecodeLoadProblem{fileName, line, text});
  gDecodeFilesLog->warnStream() << "decoder file \"" << fileName << "\" line " << line << ": " << text;
}

// No bounds check here; callers pass a section of this same file.
std::string SectionText(const CDecodeFile& file, const CDecodePos& pos) {
  return std::string(file.m_pText + pos.m_nNameOffset, pos.m_nNameLength);
}

// Parses every op of the decoders of one file once, so that a malformed op is reported
// at load time with its line; the ops themselves are parsed again when a decoder runs.
void CheckDecoders(UInt32 fileIndex, SInt32 firstNewDecoder) {
  const CDecodeFile* file = GetDecodeFile(fileIndex);
  if (file == nullptr) {
    return;
  }
  CDecodeFileParser parser;
  // Only decoders appended since this file was indexed are visited, and the file index test below
  // skips any that belong to another file.
  for (SInt32 i = firstNewDecoder; i < SInt32(gDecodeLocationArray.GetCount()); ++i) {
    // A copy, so parsing advances only this local offset and the table entry stays at its first op
    // for the real run.
    CDecodePos pos = gDecodeLocationArray[i];
    if (pos.m_nFile != fileIndex) {
      continue;
    }
    pos.m_nParseOffset = pos.m_nFirstOpOffset;
    // Ends at the end of the text, at the first syntax error, or at any other non-success result
    // such as the end of the decoder.
    while (pos.m_nParseOffset < file->m_nSize) {
      UInt32 offset = pos.m_nParseOffset;
      // The source is set again before each op, at the current offset; the const_cast is there
      // because the parser takes a mutable file.
      parser.SetDataSource(const_cast<CDecodeFile*>(file), fileIndex, offset);
      CDecodeOp op;
      DECODE_RESULT result = parser.DoParse1Op(pos, op);
      if (result == kDecodeErrSyntax) {
        // The problem is placed at the parser's error offset rather than the op's start, so the
        // line reported is the line of the bad field.
        AddProblem(file->m_szName, file, parser.GetErrorOffset(),
                   "malformed field in an op of decoder \"" + SectionText(*file, pos) +
                       "\" (fields are hex numbers without prefix); the decoder ends before it");
        break;
      }
      if (result != kDecodeNoErr) {
        break;
      }
      if (parser.LabelWasCut()) {
        // A cut label is not fatal: the warning points at the op's start and checking goes on.
        AddProblem(file->m_szName, file, offset, "label longer than 255 characters is cut");
      }
    }
  }
}

// Frees each section's cached ops and entries and rewinds its parse offset to its first op, so the
// next run parses it again from the text.
void ForgetParsedOps(TArrayEx<CDecodePos>& table) {
  for (SInt32 i = 0; i < SInt32(table.GetCount()); ++i) {
    CDecodePos* pos = table.GetItem(i);
    delete pos->m_Ops;
    pos->m_Ops = nullptr;
    delete pos->m_Entries;
    pos->m_Entries = nullptr;
    pos->m_nParseOffset = pos->m_nFirstOpOffset;
  }
}

}  // namespace

CDecodePosComparator::~CDecodePosComparator() = default;

std::unique_ptr<CComparator> CDecodePosComparator::Clone() const {
  return std::make_unique<CDecodePosComparator>();
}

SInt32 CDecodePosComparator::Compare(const void* a, const void* b, UInt32, UInt32) const {
  const CDecodePos* posA = static_cast<const CDecodePos*>(a);
  const CDecodePos* posB = static_cast<const CDecodePos*>(b);
  const char* nameA = SectionName(posA);
  const char* nameB = SectionName(posB);
  // A section whose name cannot be found sorts after every named one; a is tested first, so two
  // such sections give 1.
  if (nameA == nullptr) {
    return 1;
  }
  if (nameB == nullptr) {
    return -1;
  }
  return CompareNames(nameA, posA->m_nNameLength, nameB, posB->m_nNameLength);
}

SInt32 CDecodePosComparator::CompareToKey(const void* item, UInt32, const void* key) const {
  const CDecodePos* pos = static_cast<const CDecodePos*>(item);
  const char* name = SectionName(pos);
  // With no name or no key the item counts as greater, so it never matches.
  if (name == nullptr || key == nullptr) {
    return 1;
  }
  const char* keyName = static_cast<const char*>(key);
  // The key's length comes from strlen, so "ip" finds a section named "IP" but not one named
  // "IPX".
  return CompareNames(name, pos->m_nNameLength, keyName, UInt32(std::strlen(keyName)));
}

CDecodeProcEntryComparator::~CDecodeProcEntryComparator() = default;

std::unique_ptr<CComparator> CDecodeProcEntryComparator::Clone() const {
  return std::make_unique<CDecodeProcEntryComparator>();
}

SInt32 CDecodeProcEntryComparator::Compare(const void* a, const void* b, UInt32, UInt32) const {
  const CDecodeProcEntry* entryA = static_cast<const CDecodeProcEntry*>(a);
  const CDecodeProcEntry* entryB = static_cast<const CDecodeProcEntry*>(b);
  if (entryA == nullptr) {
    return 1;
  }
  if (entryB == nullptr) {
    return -1;
  }
  // Entries order by code first; the function address only breaks ties, giving entries with the
  // same code a fixed order.
  if (entryA->m_nCode != entryB->m_nCode) {
    return entryA->m_nCode < entryB->m_nCode ? -1 : 1;
  }
  std::uintptr_t procA = reinterpret_cast<std::uintptr_t>(entryA->m_pProc);
  std::uintptr_t procB = reinterpret_cast<std::uintptr_t>(entryB->m_pProc);
  if (procA == procB) {
    return 0;
  }
  return procA < procB ? -1 : 1;
}

SInt32 CDecodeProcEntryComparator::CompareToKey(const void* item, UInt32, const void* key) const {
  const CDecodeProcEntry* entry = static_cast<const CDecodeProcEntry*>(item);
  if (entry == nullptr || key == nullptr) {
    return 1;
  }
  // The key is a code, not an entry, so lookups match on m_nCode alone; with duplicate codes any
  // one of the equal entries may match.
  UInt32 code = *static_cast<const UInt32*>(key);
  if (entry->m_nCode == code) {
    return 0;
  }
  return entry->m_nCode < code ? -1 : 1;
}

const std::vector<SDecodeLoadProblem>& GetDecodeLoadProblems() { return Problems(); }

const CDecodeFile* GetDecodeFile(UInt32 fileIndex) {
  if (fileIndex >= gFileMapArray.GetCount()) {
    return nullptr;
  }
  return gFileMapArray.GetItem(SInt32(fileIndex));
}

UInt32 DecodeTextLineOf(const char* text, UInt32 size, UInt32 offset) {
  UInt32 line = 1;
  if (text == nullptr) {
    return line;
  }
  // An offset past the end is clamped, which gives the last line.
  if (offset > size) {
    offset = size;
  }
  for (UInt32 i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
    } else if (text[i] == '\r' && (i + 1 >= size || text[i + 1] != '\n')) {
      ++line;
    }
  }
  return line;
}

UInt32 AddDecodeFile(const char* name, char* text, UInt32 size) {
  // Value-initialized, so the name buffer is zeroed and strncpy with one byte less leaves it
  // NUL-terminated.
  CDecodeFile file{};
  file.m_nVersion = 0;
  file.m_nSize = size;
  std::strncpy(file.m_szName, name != nullptr ? name : "", sizeof(file.m_szName) - 1);
  file.m_pText = text;
  UInt32 index = UInt32(gFileMapArray.AddItem(file));
  // Recorded before parsing, so CheckDecoders visits only the decoders this file adds.
  SInt32 firstNewDecoder = SInt32(gDecodeLocationArray.GetCount());

  CDecodeFileParser parser;
  // The parser gets the item stored in the table, not the local copy, since sections refer to
  // files by this index.
  CDecodeFile* stored = gFileMapArray.GetItem(SInt32(index));
  if (parser.SetDataSource(stored, index, 0)) {
    parser.SetDataOutput(&gDecodeLocationArray, &gStringLocationArray);
    parser.DoParse();
    UInt32 count = 0;
    const CDecodeFileParser::SNote* notes = parser.GetNotes(count);
    // Each parser note becomes a problem with the line of its offset.
    for (UInt32 i = 0; i < count; ++i) {
      AddProblem(stored->m_szName, stored, notes[i].m_nOffset, notes[i].m_szText);
    }
  }
  // Runs even when SetDataSource fails; then no decoders were added and there is nothing to check.
  CheckDecoders(index, firstNewDecoder);
  return index;
}

UInt32 AddDecodeFileText(const char* name, const char* text, UInt32 size) {
  // The 100 extra zero bytes meet AddDecodeFile's requirement of at least 100 trailing zero bytes,
  // which also ends the copy with a NUL.
  char* copy = static_cast<char*>(std::calloc(std::size_t(size) + 100, 1));
  if (copy == nullptr) {
    // Allocation failure is thrown as an int, not returned.
    throw -1;
  }
  // With size 0 nothing is copied and the file holds only the zero padding.
  if (size > 0) {
    std::memcpy(copy, text, size);
  }
  return AddDecodeFile(name, copy, size);
}

void SortDecodeIndexes() {
  gDecodeLocationArray.SetComparator(new CDecodePosComparator, true);
  gStringLocationArray.SetComparator(new CDecodePosComparator, true);
  // Marking the sort invalid makes Sort order the tables again, even when they were sorted before
  // the newest files were added.
  gDecodeLocationArray.InvalidateSort();
  gStringLocationArray.InvalidateSort();
  gDecodeLocationArray.Sort();
  gStringLocationArray.Sort();
  // The op table is filled and sorted only while it is empty; later calls leave it as it is.
  if (gDecodeProcArray.GetCount() == 0) {
    RegisterDecodeProcs(gDecodeProcArray);
    gDecodeProcArray.SetComparator(new CDecodeProcEntryComparator, true);
    gDecodeProcArray.InvalidateSort();
    gDecodeProcArray.Sort();
  }
  // Parsed ops cache pointers into the tables, which sorting has just moved.
  ForgetParsedOps(gDecodeLocationArray);
  ForgetParsedOps(gStringLocationArray);
}

void UnloadDecodeFiles() {
  // Cached ops are freed first, while the tables still hold the sections that point to them.
  ForgetParsedOps(gDecodeLocationArray);
  ForgetParsedOps(gStringLocationArray);
  for (SInt32 i = 0; i < SInt32(gFileMapArray.GetCount()); ++i) {
    // The texts come from malloc or calloc (see AddDecodeFileText), so free releases them.
    std::free(gFileMapArray.GetItem(i)->m_pText);
  }
  gFileMapArray.RemoveAllItems();
  gDecodeLocationArray.RemoveAllItems();
  gStringLocationArray.RemoveAllItems();
  gDecodeProcArray.RemoveAllItems();
  Problems().clear();
}

DECODE_RESULT ParseDecodeFile(SInt32 fileIndex, TArrayEx<CDecodePos>& decoders,
                              TArrayEx<CDecodePos>& stringLists) {
  // A negative index is rejected here; an index past the end relies on GetItem giving null.
  if (fileIndex < 0) {
    return kDecodeErrIndexFile;
  }
  CDecodeFile* file = gFileMapArray.GetItem(fileIndex);
  if (file == nullptr || file->m_pText == nullptr) {
    return kDecodeErrIndexFile;
  }
  CDecodeFileParser parser;
  parser.SetDataSource(file, UInt32(fileIndex), 0);
  parser.SetDataOutput(&decoders, &stringLists);
  // Parse errors are not reported; the result is success whenever the file and its text exist.
  parser.DoParse();
  return kDecodeNoErr;
}

DECODE_RESULT ParseDecodeOp(CDecodePos& pos, CDecodeOp& op) {
  CDecodeFile* file = gFileMapArray.GetItem(SInt32(pos.m_nFile));
  if (file == nullptr || file->m_pText == nullptr) {
    return kDecodeErrNotFound;
  }
  // At or past the end of the text the decoder has no more ops.
  if (pos.m_nParseOffset >= file->m_nSize) {
    return kDecodeEndOfDecoder;
  }
  CDecodeFileParser parser;
  // A fresh parser starts at the section's saved parse offset for each op.
  parser.SetDataSource(file, pos.m_nFile, pos.m_nParseOffset);
  return parser.DoParse1Op(pos, op);
}

void AddDecodeProc(TArrayEx<CDecodeProcEntry>& table, UInt32 code, DecodeOpProc proc) {
  table.AddItem(CDecodeProcEntry{code, proc});
}

void ConvertDataStyle(UInt8 style, UInt8* outStyle, UInt8* outColumn, UInt8* outFlags) {
  *outStyle = 0;
  *outColumn = 0;
  *outFlags = 0;
  *outStyle = UInt8(style & 0x0F);
  // The high nibble chooses the spacing: 0 none, 1 a new line, 2 and 3 columns 2 and 4, and 4 to
  // 15 an absolute column of (high-3)*4. So 0x52 gives style 2 at absolute column 8, and 0xF0
  // gives column 48.
  UInt8 high = UInt8(style >> 4);
  switch (high) {
    case 0:
      break;
    case 1:
      *outFlags = kDecodeOpFlagNewLine;
      break;
    case 2:
      *outColumn = 2;
      break;
    case 3:
      *outColumn = 4;
      break;
    default:
      *outColumn = UInt8((high - 3) * 4);
      *outFlags = kDecodeOpFlagAbsolute;
      break;
  }
}

void ConvertLabelStyle(UInt8 style, UInt8* outStyle, UInt8* outColumn, UInt8* outFlags) {
  static const UInt8 kColumns[8] = {0, 2, 4, 0, 2, 24, 28, 32};
  *outStyle = 0;
  *outColumn = 0;
  *outFlags = 0;
  *outStyle = UInt8(style & 0x0F);
  // Bits 4 to 6 index kColumns. Positions 0 to 2 give columns 0, 2 and 4 without
  // kDecodeOpFlagAbsolute, positions 3 to 7 give absolute columns, and bit 7 adds a new line; 0xE1
  // gives style 1 at absolute column 28 on a new line.
  UInt8 position = UInt8((style >> 4) & 0x07);
  *outColumn = kColumns[position];
  if (position >= 3) {
    *outFlags = kDecodeOpFlagAbsolute;
  }
  if ((style & 0x80) != 0) {
    *outFlags = UInt8(*outFlags | kDecodeOpFlagNewLine);
  }
}

CDecodePos* FindDecoder(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  // The key lookup relies on SortDecodeIndexes having sorted the table with its comparator; a
  // missing name gives null.
  return gDecodeLocationArray.GetItem(gDecodeLocationArray.GetIndexOfKey(name));
}

CDecodePos* FindStringList(const char* name) {
  if (name == nullptr) {
    return nullptr;
  }
  return gStringLocationArray.GetItem(gStringLocationArray.GetIndexOfKey(name));
}

CDecodeProcEntry* FindDecodeProc(UInt32 code) {
  // The key is the address of the code, as CDecodeProcEntryComparator::CompareToKey expects.
  return gDecodeProcArray.GetItem(gDecodeProcArray.GetIndexOfKey(&code));
}
