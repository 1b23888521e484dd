/*
 * Indexes the sections of one decoder file, then parses the ops of a section one at a time.
 * SetDataSource points a cursor at the file's text, and SetDataOutput names the two arrays that
 * receive section positions. DoParse walks the whole text once: it reads the version line, then
 * records each 'dcod' header as a decoder and each 'str#' header as a string list. DoParse1Op
 * later resumes at a section's stored position and turns each op into a CDecodeOp. Problems met
 * while indexing are kept as notes with their offsets, at most kMaxNotes of them.
 */
#include "decode/CDecodeFileParser.h"

#include "decode/DecodeFiles.h"
#include "foundation/ULog4Cpp.h"

namespace {

bool IsHex(char c) { return XParser::IsHexDigit(c); }

// Called only after IsHex has accepted c, so any character that is neither a decimal digit nor 'a'
// to 'f' is taken as 'A' to 'F'.
UInt32 HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return UInt32(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return UInt32(c - 'a' + 10);
  }
  return UInt32(c - 'A' + 10);
}

}  // namespace

CDecodeFileParser::~CDecodeFileParser() = default;

bool CDecodeFileParser::SetDataSource(CDecodeFile* inFile, UInt32 fileIndex, UInt32 start) {
  SoftAssert_(inFile != 0);
  if (inFile == nullptr || inFile->m_pText == nullptr) {
    return false;
  }
  m_pSource = inFile;
  m_pText = inFile->m_pText;
  m_nFileIndex = fileIndex;
  // A start past the end is clamped, so the cursor begins at the end and nothing is parsed.
  if (start > inFile->m_nSize) {
    start = inFile->m_nSize;
  }
  // The text may hold NUL bytes, so the walk tests the end by position, never by a NUL.
  m_szSourceStart = m_pText;
  m_szSourceCurrent = m_pText + start;
  m_szSourceEnd = m_pText + inFile->m_nSize;
  m_nLine = 1;
  m_nColumn = 1;
  // Notes are counted per source, so notes from an earlier file are dropped here.
  m_nNoteCount = 0;
  return true;
}

void CDecodeFileParser::SetDataOutput(TArrayEx<CDecodePos>* decoders,
                                      TArrayEx<CDecodePos>* stringLists) {
  m_pDecodePosArray = decoders;
  m_pStringPosArray = stringLists;
}

void CDecodeFileParser::AddNote(UInt32 offset, const char* text) {
  // Notes past the eighth are dropped without any sign.
  if (m_nNoteCount < kMaxNotes) {
    m_Notes[m_nNoteCount++] = SNote{offset, text};
  }
}

bool CDecodeFileParser::AtKeyword() const {
  // Keywords are four characters compared without regard to case, so "DCOD", "dcod" and "Str#" all
  // match.
  if (m_szSourceEnd - m_szSourceCurrent < 4) {
    return false;
  }
  char word[4];
  for (int i = 0; i < 4; ++i) {
    word[i] = LowCase(m_szSourceCurrent[i]);
  }
  return (word[0] == 'd' && word[1] == 'c' && word[2] == 'o' && word[3] == 'd') ||
         (word[0] == 's' && word[1] == 't' && word[2] == 'r' && word[3] == '#');
}

void CDecodeFileParser::SkipSpacesAndComments() {
  while (!AtEnd()) {
    char c = *m_szSourceCurrent;
    if (IsSpace(c)) {
      ++m_szSourceCurrent;
    } else if (c == '*') {
      ParseComment();
    } else {
      break;
    }
  }
}

bool CDecodeFileParser::ParseVersion(UInt32& outVersion) {
  outVersion = 0;
  const char* p = m_szSourceCurrent;
  while (p < m_szSourceEnd && IsSpace(*p)) {
    ++p;
  }
  if (p >= m_szSourceEnd || *p != '*') {
    return false;
  }
  // The first digit on the version line starts the version.
  const char* digit = p;
  // The digit search stops at a line end, so a digit on a later line does not count as a version.
  while (digit < m_szSourceEnd && !IsEndline(*digit) && !IsDigit(*digit)) {
    ++digit;
  }
  if (digit >= m_szSourceEnd || !IsDigit(*digit)) {
    // No version: the line is an ordinary comment.
    m_szSourceCurrent = p;
    return false;
  }
  // Trace "* v1.2.3": the first digit is '1', the parts become {1, 2, 3, 0} and the version is
  // 0x01020300. Each part after the first keeps only its low 8 bits.
  UInt32 parts[4] = {0, 0, 0, 0};
  int part = 0;
  p = digit;
  while (true) {
    UInt32 number = 0;
    while (p < m_szSourceEnd && IsDigit(*p)) {
      number = number * 10u + UInt32(*p - '0');
      ++p;
    }
    parts[part++] = number;
    // A '.' counts only when a digit follows it, so "1.2." ends with two parts and the cursor on
    // the last '.'.
    if (part == 4 || p + 1 >= m_szSourceEnd || *p != '.' || !IsDigit(p[1])) {
      break;
    }
    ++p;
  }
  outVersion = (parts[0] << 24) | ((parts[1] & 0xFF) << 16) | ((parts[2] & 0xFF) << 8) |
               (parts[3] & 0xFF);
  // The cursor stops right after the number, not at the line end. DoParse then treats the rest of
  // the line as ordinary text up to a ';'.
  m_szSourceCurrent = p;
  // Text after the version on its line is passed over up to the next ';'.
  const char* rest = p;
  while (rest < m_szSourceEnd && (*rest == ' ' || *rest == '\t')) {
    ++rest;
  }
  if (rest < m_szSourceEnd && !IsEndline(*rest)) {
    AddNote(UInt32(rest - m_pText), "text after the version number is skipped up to the next ';'");
  }
  return true;
}

bool CDecodeFileParser::ParseDecoderName(UInt32& outOffset, UInt32& outLength) {
  const char* start = m_szSourceCurrent;
  const char* p = start;
  // The name may run across lines here; DoParse checks for line ends afterwards.
  while (p < m_szSourceEnd && *p != ';') {
    ++p;
  }
  if (p >= m_szSourceEnd) {
    // With no ';' the cursor goes to the end, which stops the caller's loop.
    m_szSourceCurrent = m_szSourceEnd;
    return false;
  }
  outOffset = UInt32(start - m_pText);
  outLength = UInt32(p - start);
  m_szSourceCurrent = p + 1;
  return true;
}

void CDecodeFileParser::ParseComment() {
  while (!AtEnd()) {
    char c = *m_szSourceCurrent++;
    // The newline itself is consumed as well.
    if (c == '\n') {
      break;
    }
  }
}

bool CDecodeFileParser::ParseLine() {
  while (!AtEnd()) {
    if (*m_szSourceCurrent++ == ';') {
      return true;
    }
  }
  return false;
}

bool CDecodeFileParser::ParseOpCode(UInt32& outCode) {
  if (m_szSourceEnd - m_szSourceCurrent < 4) {
    return false;
  }
  UInt32 code = 0;
  for (int i = 0; i < 4; ++i) {
    // The four bytes at the cursor are packed high byte first, so "ABCD" gives 0x41424344. Four
    // NUL bytes give 0, which reports failure, yet the cursor still moves past them.
    code = (code << 8) | UInt8(m_szSourceCurrent[i]);
  }
  m_szSourceCurrent += 4;
  outCode = code;
  return code != 0;
}

bool CDecodeFileParser::DoParse() {
  SoftAssert_(m_pDecodePosArray != 0);
  SoftAssert_(m_pStringPosArray != 0);
  SoftAssert_(m_pSource != 0);
  if (m_pDecodePosArray == nullptr || m_pStringPosArray == nullptr || m_pSource == nullptr) {
    return false;
  }
  UInt32 version = 0;
  // A file without a version line gets version 0.
  ParseVersion(version);
  m_pSource->m_nVersion = version;

  while (true) {
    while (!AtEnd() && IsSpace(*m_szSourceCurrent)) {
      ++m_szSourceCurrent;
    }
    if (AtEnd()) {
      break;
    }
    if (AtKeyword()) {
      // The keyword's first letter tells the two kinds apart: 'd' for dcod, 's' for str#.
      bool isDecoder = LowCase(*m_szSourceCurrent) == 'd';
      UInt32 headerOffset = GetOffset();
      m_szSourceCurrent += 4;
      while (!AtEnd() && IsSpace(*m_szSourceCurrent)) {
        ++m_szSourceCurrent;
      }
      UInt32 nameOffset = 0;
      UInt32 nameLength = 0;
      if (!ParseDecoderName(nameOffset, nameLength)) {
        AddNote(headerOffset, "section header without ';' at the end of the file");
        break;
      }
      // A second ';' right after the name is skipped too.
      if (!AtEnd() && *m_szSourceCurrent == ';') {
        ++m_szSourceCurrent;
      }
      while (!AtEnd() && IsSpace(*m_szSourceCurrent)) {
        ++m_szSourceCurrent;
      }
      bool hasLineEnd = false;
      for (UInt32 i = 0; i < nameLength; ++i) {
        hasLineEnd = hasLineEnd || IsEndline(m_pText[nameOffset + i]);
      }
      if (hasLineEnd) {
        AddNote(headerOffset, "section name runs over a line end (missing ';'?); section ignored");
        // A name containing a line end is dropped, but the cursor is already past its ';', so
        // indexing resumes there.
        continue;
      }
      if (nameLength > kDecodeMaxNameLength) {
        AddNote(headerOffset, "section name longer than 255 characters is cut");
        nameLength = kDecodeMaxNameLength;
      }
      // Both offset fields of the new position start just past the header and its trailing spaces,
      // which is where DoParse1Op begins.
      CDecodePos pos{m_nFileIndex, nameOffset, nameLength, GetOffset(), nullptr, GetOffset(), nullptr};
      (isDecoder ? m_pDecodePosArray : m_pStringPosArray)->AddItem(pos);
      continue;
    }
    if (*m_szSourceCurrent == '*') {
      ParseComment();
      continue;
    }
    // Any other text, op lines included, is passed over up to its ';' while indexing.
    UInt32 lineOffset = GetOffset();
    if (!ParseLine()) {
      AddNote(lineOffset, "text without ';' at the end of the file is ignored");
      break;
    }
  }
  // The result is true even when notes were added; problems are reported only as notes.
  return true;
}

DECODE_RESULT CDecodeFileParser::DoParse1Op(CDecodePos& pos, CDecodeOp& op) {
  // Cleared first, so LabelWasCut speaks only of this op.
  m_bLabelCut = false;
  SkipSpacesAndComments();
  // Reaching the next section's header ends the current decoder.
  if (AtEnd() || AtKeyword()) {
    return kDecodeEndOfDecoder;
  }
  UInt32 code = 0;
  if (!ParseOpCode(code)) {
    return kDecodeEndOfDecoder;
  }
  UInt32 fields[4] = {0, 0, 0, 0};
  bool ended = false;
  // Up to four hex fields follow the code, separated by spaces; a ';' ends them early and leaves
  // the rest at 0. Trace " 10 2 A 0 Name;": the fields become {0x10, 2, 0xA, 0} and the label is
  // "Name".
  for (int i = 0; i < 4 && !ended; ++i) {
    while (!AtEnd() && IsSpace(*m_szSourceCurrent)) {
      ++m_szSourceCurrent;
    }
    if (AtEnd()) {
      // Text cut off in the middle of an op counts as the end of the decoder, not as an error.
      return kDecodeEndOfDecoder;
    }
    char c = *m_szSourceCurrent;
    if (c == ';') {
      ++m_szSourceCurrent;
      ended = true;
      break;
    }
    if (!IsHex(c)) {
      m_nErrorOffset = GetOffset();
      return kDecodeErrSyntax;
    }
    UInt32 value = 0;
    while (!AtEnd() && IsHex(*m_szSourceCurrent)) {
      value = (value << 4) | HexValue(*m_szSourceCurrent);
      ++m_szSourceCurrent;
    }
    fields[i] = value;
  }
  const char* label = nullptr;
  UInt32 labelLength = 0;
  if (!ended) {
    while (!AtEnd() && IsSpace(*m_szSourceCurrent)) {
      ++m_szSourceCurrent;
    }
    if (AtEnd()) {
      return kDecodeEndOfDecoder;
    }
    // After a fourth field, everything up to the next ';' is the label, and its length is counted
    // without the ';'.
    if (*m_szSourceCurrent != ';') {
      const char* start = m_szSourceCurrent;
      if (!ParseLine()) {
        return kDecodeEndOfDecoder;
      }
      label = start;
      labelLength = UInt32(m_szSourceCurrent - 1 - start);
      // A label longer than kDecodeMaxNameLength is cut to that length, and the flag records the
      // cut.
      m_bLabelCut = labelLength > kDecodeMaxNameLength;
      if (m_bLabelCut) {
        labelLength = kDecodeMaxNameLength;
      }
    } else {
      ++m_szSourceCurrent;
    }
  }
  // As in DoParse, a doubled ';' is consumed too.
  if (!AtEnd() && *m_szSourceCurrent == ';') {
    ++m_szSourceCurrent;
  }
  while (!AtEnd() && IsSpace(*m_szSourceCurrent)) {
    ++m_szSourceCurrent;
  }

  op = CDecodeOp();
  op.m_nCode = code;
  op.m_nValue = fields[0];
  // Only the low 8 bits of fields 1 to 3 are used. The label points into the file's text rather
  // than into a copy.
  op.m_nGlobal = UInt8(fields[1]);
  ConvertDataStyle(UInt8(fields[2]), &op.m_nDataStyle, &op.m_nDataColumn, &op.m_nDataFlags);
  ConvertLabelStyle(UInt8(fields[3]), &op.m_nLabelStyle, &op.m_nLabelColumn, &op.m_nLabelFlags);
  op.m_pLabel = label;
  op.m_nLabelLength = UInt8(labelLength);
  // The offset is stored after the trailing whitespace, so the next call starts at the next op.
  pos.m_nParseOffset = GetOffset();
  return kDecodeNoErr;
}
