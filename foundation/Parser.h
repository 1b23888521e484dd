// XParser: the base of the hand-written recursive-descent parsers. It walks a block of
// characters owned by the caller one byte at a time, with a one-character put-back,
// bookmarks for backtracking, line and column counting, character classes and small
// optional-match operations that consume what they match or leave the position alone.
// Malformed input is reported only through SyntaxError, which throws XParseException.
#pragma once

#include "foundation/XObject.h"
#include "platform/toolbox/MacTypes.h"

class CByteStream;
class XString;

// Thrown by value; line and column of the next unread character.
class XParseException {
 public:
  XParseException(SInt32 inLine, SInt32 inColumn) : m_nLine(inLine), m_nColumn(inColumn) {}
  XParseException(const XParseException& other) = default;
  XParseException& operator=(const XParseException& other) = default;

  SInt32 GetLine() const { return m_nLine; }
  SInt32 GetColumn() const { return m_nColumn; }

 private:
  SInt32 m_nLine;
  SInt32 m_nColumn;
};

class XParser : public XObject {
 public:
  // Saves and restores the position with its line and column.
  class XParseBookmark {
   public:
    explicit XParseBookmark(XParser* inParser);

    void Restore();
    // Saves the parser's current position again.
    void Reset();
    // The characters from the saved position up to the current one, less the last
    // inNumEndSkip. Leaves outString unchanged when nothing was read since the saved
    // position, or (signalled) when the skip exceeds what was read.
    void GetSubString(XString& outString, long inNumEndSkip) const;

   private:
    XParser* m_pParser;
    const char* m_szSourceCurrent;
    SInt32 m_nLine;
    SInt32 m_nColumn;
  };

  XParser();
  ~XParser() override;

  // Parse over the whole stream or buffer; it must stay valid and unchanged while the
  // parser is used. An empty source is signalled and leaves the parser as it was.
  bool SetDataSource(const CByteStream& inStream);
  bool SetDataSource(const char* inData, long inDataLength);

  // NUL at the end (without moving). A line feed starts a new line; any other
  // character, CR included, moves one column on.
  char NextChar();
  // One character back, never before the start; line and column follow.
  void PreviousChar();
  [[noreturn]] void SyntaxError();

  bool ParseString(const char* inString);
  bool ParseStringNoCase(const char* inString);
  bool ParseChar(char inChar);
  // True when at least one white-space character was consumed.
  bool ParseSpaces();
  // Decimal or hexadecimal digits without sign or prefix; the value wraps in 32 bits.
  bool ParseNumber(long& outValue);
  bool ParseHexNumber(long& outValue);

  SInt32 GetLine() const { return m_nLine; }
  SInt32 GetColumn() const { return m_nColumn; }

  // Character classes on single bytes; bytes 0x80 to 0xFF belong to none.
  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static bool IsEndline(char c) { return c == '\r' || c == '\n'; }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool IsAlphaDigit(char c) { return IsAlpha(c) || IsDigit(c); }
  static bool IsAlphaDigitEx(char c) {
    return IsAlphaDigit(c) || c == '_' || c == '.' || c == ':' || c == '-';
  }
  static bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  static char LowCase(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
  // 0 to 9 for digits, 10 to 15 for a to f, the code minus 55 for anything else.
  static int HexDigitValue(char c);

 protected:
  bool AtEnd() const { return m_szSourceCurrent >= m_szSourceEnd; }

  const char* m_szSourceStart = nullptr;
  const char* m_szSourceCurrent = nullptr;
  const char* m_szSourceEnd = nullptr;
  SInt32 m_nLine = 1;
  SInt32 m_nColumn = 1;
};
