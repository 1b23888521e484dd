// The reader of the program's XML dialect: single-byte Mac Roman text, one root element,
// attributes, text, child elements, the five predefined entities, numeric character
// references, comments and CDATA sections, and an optional DOCTYPE that is skipped.
// XXMLParser reads a whole document into an element tree; XXMLParseIterator reads the
// same grammar one start tag or one element at a time into elements the caller reuses.
#pragma once

#include <string>

#include "foundation/Parser.h"
#include "foundation/XString.h"

class CByteStream;
class XXMLElement;

class XXMLParser : public XParser {
 public:
  // Elements nested deeper than this are refused as a syntax error, so that no input
  // can exhaust the stack.
  static constexpr int kMaxNesting = 512;

  XXMLParser();
  ~XXMLParser() override;

  // The new root element (the caller owns it), or null for an empty stream. Malformed
  // input throws XParseException.
  XXMLElement* DoParse(const CByteStream& inStream);
  XXMLElement* DoParse(const char* inData, long inDataLength);

  // From the declaration of the last parsed document; empty without one.
  const XString& GetXMLVersion() const { return m_strVersion; }
  const XString& GetEncoding() const { return m_strEncoding; }

  // TAB, LF, CR and every byte from 0x20 up, 0x80 to 0xFF included.
  static bool IsXmlChar(char c) {
    return static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r';
  }
  static bool IsPubidChar(char c);
  // The character of one of the five predefined entities; false for any other name.
  static bool MapReferenceName(const XString& inName, char& outChar);

 protected:
  XXMLElement* ParseDocument();
  void ParseProlog();
  void ParseMisc();
  bool ParseXMLDecl();
  bool ParseEncodingDecl();
  bool ParseEq();
  bool ParseDoctypeDecl();
  bool ParseExternalID();
  void ParseLiteral(bool inPubid);
  bool ParseName(XString& outName);
  void ParseQuotedName(XString& outValue, bool inLetterFirst);
  XXMLElement* ParseElement();
  bool ParseAttribute(XXMLElement& ioElement);
  void ParseAttValue(XString& outValue);
  void ParseContentETag(XXMLElement& ioElement);
  bool ParseMarkup(XXMLElement& ioElement, std::string& ioPending, bool& ioClearsCDATA);
  bool ParseComment(XString& outText);
  bool ParseCDSect(XString& outText);
  bool ParseETag(const XXMLElement& inElement);
  bool ParseReference(char& outChar);
  void RequireChar(char inChar);
  void ParseQuote(char& outQuote);

  // The next character without consuming it; NUL at the end.
  char Peek() const { return AtEnd() ? '\0' : *m_szSourceCurrent; }
  bool LookingAt(const char* inText) const;

  XString m_strVersion;
  XString m_strEncoding;
  // Set by the pull reader: content leading white space is skipped and nested
  // elements are read into the element being filled.
  bool m_bPullReader = false;
  int m_nDepth = 0;
};

class XXMLParseIterator : public XXMLParser {
 public:
  XXMLParseIterator();
  ~XXMLParseIterator() override;

  // The caller sets the data source first (XParser::SetDataSource). Each operation
  // returns false with the position restored when the expected markup is not next or
  // is malformed.
  virtual bool InitParser();
  // One start tag: the name and the attributes go into outElement, which is not reset.
  virtual bool NextChild(XXMLElement& outElement, XXMLElement* inParent);
  // One complete element into outElement (meant for leaf elements).
  virtual bool NextRoot(XXMLElement& outElement, XXMLElement* inParent);
  virtual bool EndElement(XXMLElement* inElement);

  // Bytes consumed so far.
  long GetPosition() const;
  bool IsEmptyElement() const { return m_bEmptyElement; }

 protected:
  // The trace hook of caught syntax errors; it discards what it is given.
  static void NoTrace(const char* inFormat, ...);

  bool m_bEmptyElement = false;
};
