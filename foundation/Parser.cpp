/*
 * XParser moves a cursor through a caller's buffer, keeping line and column in step on both
 * NextChar and PreviousChar. The Parse operations are built on these two and on XParseBookmark,
 * which copies the cursor with its line and column so that a failed multi-character match can put
 * all three back. Numbers are read digit by digit, with the character that ends them put back.
 */
#include "foundation/Parser.h"

#include "foundation/ByteStream.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/XString.h"

XParser::XParseBookmark::XParseBookmark(XParser* inParser)
    : m_pParser(inParser),
      m_szSourceCurrent(inParser->m_szSourceCurrent),
      m_nLine(inParser->m_nLine),
      m_nColumn(inParser->m_nColumn) {}

void XParser::XParseBookmark::Restore() {
  m_pParser->m_szSourceCurrent = m_szSourceCurrent;
  m_pParser->m_nLine = m_nLine;
  m_pParser->m_nColumn = m_nColumn;
}

void XParser::XParseBookmark::Reset() {
  m_szSourceCurrent = m_pParser->m_szSourceCurrent;
  m_nLine = m_pParser->m_nLine;
  m_nColumn = m_pParser->m_nColumn;
}

void XParser::XParseBookmark::GetSubString(XString& outString, long inNumEndSkip) const {
  // Example: bookmarked before "abc," with all four characters read and a skip of 1, numRead is 4,
  // count 3, and the result is "abc".
  long numRead = m_pParser->m_szSourceCurrent - m_szSourceCurrent;
  if (numRead <= 0 && inNumEndSkip <= 0) {
    return;
  }
  SoftAssert_(inNumEndSkip >= 0 && inNumEndSkip <= numRead);
  if (inNumEndSkip < 0 || inNumEndSkip > numRead) {
    return;
  }
  long count = numRead - inNumEndSkip;
  // Reading exactly as much as is skipped empties the string rather than leaving it as it was.
  if (count == 0) {
    outString.Empty();
    return;
  }
  outString.Assign(m_szSourceCurrent, UInt32(count));
}

XParser::XParser() = default;

XParser::~XParser() = default;

bool XParser::SetDataSource(const CByteStream& inStream) {
  SoftAssert_(inStream.GetData() != 0);
  if (inStream.GetData() == nullptr) {
    return false;
  }
  SoftAssert_(inStream.GetLength() > 0);
  if (inStream.GetLength() == 0) {
    return false;
  }
  const char* data = static_cast<const char*>(inStream.GetData());
  m_szSourceStart = data;
  m_szSourceCurrent = data;
  m_szSourceEnd = data + inStream.GetLength();
  m_nLine = 1;
  m_nColumn = 1;
  return true;
}

bool XParser::SetDataSource(const char* inData, long inDataLength) {
  SoftAssert_(inData != 0);
  if (inData == nullptr) {
    return false;
  }
  SoftAssert_(inDataLength > 0);
  if (inDataLength <= 0) {
    return false;
  }
  m_szSourceStart = inData;
  m_szSourceCurrent = inData;
  m_szSourceEnd = inData + inDataLength;
  m_nLine = 1;
  m_nColumn = 1;
  return true;
}

char XParser::NextChar() {
  // A NUL byte inside the data reads the same as the end to callers.
  if (m_szSourceCurrent == nullptr || m_szSourceCurrent >= m_szSourceEnd) {
    return '\0';
  }
  char c = *m_szSourceCurrent++;
  if (c == '\n') {
    ++m_nLine;
    m_nColumn = 1;
  } else {
    ++m_nColumn;
  }
  return c;
}

void XParser::PreviousChar() {
  if (m_szSourceCurrent == nullptr || m_szSourceCurrent <= m_szSourceStart) {
    return;
  }
  --m_szSourceCurrent;
  // Keep line and column with the position, so that errors point at the right place.
  if (*m_szSourceCurrent != '\n') {
    --m_nColumn;
    return;
  }
  --m_nLine;
  const char* lineStart = m_szSourceCurrent;
  // Stepping back over a line feed must find the column of that line's end by scanning back to the
  // previous line feed or the start; in "ab\nc" the line feed sits two bytes after its line's
  // start, giving column 3.
  while (lineStart > m_szSourceStart && lineStart[-1] != '\n') {
    --lineStart;
  }
  m_nColumn = SInt32(m_szSourceCurrent - lineStart) + 1;
}

void XParser::SyntaxError() { throw XParseException(m_nLine, m_nColumn); }

bool XParser::ParseString(const char* inString) {
  SoftAssert_(inString != 0);
  if (inString == nullptr) {
    return false;
  }
  XParseBookmark start(this);
  // An empty string matches without consuming anything.
  for (const char* p = inString; *p != '\0'; ++p) {
    if (NextChar() != *p) {
      // A partial match is undone whole, so the parser is where it was before the call.
      start.Restore();
      return false;
    }
  }
  return true;
}

bool XParser::ParseStringNoCase(const char* inString) {
  SoftAssert_(inString != 0);
  if (inString == nullptr) {
    return false;
  }
  XParseBookmark start(this);
  for (const char* p = inString; *p != '\0'; ++p) {
    // Only ASCII letters fold; other bytes compare as they are.
    if (LowCase(NextChar()) != LowCase(*p)) {
      start.Restore();
      return false;
    }
  }
  return true;
}

bool XParser::ParseChar(char inChar) {
  if (NextChar() != inChar) {
    PreviousChar();
    return false;
  }
  return true;
}

bool XParser::ParseSpaces() {
  bool consumed = false;
  for (;;) {
    char c = NextChar();
    if (!IsSpace(c)) {
      PreviousChar();
      return consumed;
    }
    consumed = true;
  }
}

bool XParser::ParseNumber(long& outValue) {
  char c = NextChar();
  if (!IsDigit(c)) {
    PreviousChar();
    return false;
  }
  UInt32 value = 0;
  const char* before = m_szSourceCurrent;
  while (IsDigit(c)) {
    value = value * 10u + UInt32(c - '0');
    // before is the position ahead of the last NextChar, so a NextChar that returned NUL at the
    // end without moving is told apart from one that read a character.
    before = m_szSourceCurrent;
    c = NextChar();
  }
  // Put back the character that ended the number; a number that runs to the end of
  // the data is consumed whole.
  if (m_szSourceCurrent != before) {
    PreviousChar();
  }
  // The unsigned value wraps and is then read as signed: "4294967295" gives 0xFFFFFFFF, which is
  // -1.
  outValue = long(SInt32(value));
  return true;
}

bool XParser::ParseHexNumber(long& outValue) {
  char c = NextChar();
  if (!IsHexDigit(c)) {
    PreviousChar();
    return false;
  }
  UInt32 value = 0;
  const char* before = m_szSourceCurrent;
  while (IsHexDigit(c)) {
    value = value * 16u + UInt32(HexDigitValue(c));
    before = m_szSourceCurrent;
    c = NextChar();
  }
  // Put back the character that ended the number; a number that runs to the end of
  // the data is consumed whole.
  if (m_szSourceCurrent != before) {
    PreviousChar();
  }
  outValue = long(SInt32(value));
  return true;
}

int XParser::HexDigitValue(char c) {
  if (IsDigit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  // Upper-case A to F land here: 'A' is 65, so 65 minus 55 gives 10, and 'F' gives 15.
  return c - 55;
}
