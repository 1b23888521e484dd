/*
 * Recursive-descent reader for the grammar described in the header, built on XParser's cursor,
 * bookmarks and character tests. ParseDocument reads the prolog, the root element and any trailing
 * comments; ParseElement reads a start tag and hands the content to ParseContentETag.
 * ParseContentETag gathers text into the element and goes through ParseMarkup for comments, CDATA
 * sections and children, until the matching end tag. Malformed input goes to SyntaxError, and each
 * element being built sits in a unique_ptr until its parent accepts it, so an unwinding error
 * frees it. XXMLParseIterator runs the same rules with m_bPullReader set, catching XParseException
 * and restoring its bookmark on failure.
 */
#include "foundation/XMLParser.h"

#include <cstring>
#include <memory>

#include "foundation/ByteStream.h"
#include "foundation/XMLDoc.h"

namespace {

// Counts one level of element nesting for the life of a content rule.
class StNesting {
 public:
  // If SyntaxError throws, the destructor of an object whose constructor did not finish never
  // runs, so the refused level is taken back first; otherwise the depth would stay one too high
  // for the rest of the parse.
  StNesting(int& ioDepth, XParser& inParser) : mDepth(ioDepth) {
    if (++mDepth > XXMLParser::kMaxNesting) {
      --mDepth;
      inParser.SyntaxError();
    }
  }
  // Runs both when the content rule returns and when an error unwinds through it, so the counter
  // always matches the elements still open.
  ~StNesting() { --mDepth; }
  StNesting(const StNesting&) = delete;
  StNesting& operator=(const StNesting&) = delete;

 private:
  int& mDepth;
};

struct SEntity {
  const char* name;
  char character;
};

// Searched by MapReferenceName with exact, case-sensitive string equality.
constexpr SEntity kEntities[] = {
    {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''},
};

}  // namespace

// ---- XXMLParser ----

XXMLParser::XXMLParser() = default;

XXMLParser::~XXMLParser() = default;

// Version and encoding are cleared first so the getters never report a previous document's
// declaration, even when this parse fails.
XXMLElement* XXMLParser::DoParse(const CByteStream& inStream) {
  m_strVersion.Empty();
  m_strEncoding.Empty();
  if (!SetDataSource(inStream)) {
    return nullptr;
  }
  return ParseDocument();
}

XXMLElement* XXMLParser::DoParse(const char* inData, long inDataLength) {
  m_strVersion.Empty();
  m_strEncoding.Empty();
  if (!SetDataSource(inData, inDataLength)) {
    return nullptr;
  }
  return ParseDocument();
}

// The characters accepted inside a PUBLIC literal: whatever IsAlphaDigit accepts plus the
// punctuation below. A double quote is not among them.
bool XXMLParser::IsPubidChar(char c) {
  if (IsAlphaDigit(c)) {
    return true;
  }
  switch (c) {
    case ' ': case '\r': case '\n': case '-': case '\'': case '(': case ')': case '+':
    case ',': case '.': case '/': case ':': case '=': case '?': case ';': case '!':
    case '*': case '#': case '@': case '$': case '_': case '%':
      return true;
    default:
      return false;
  }
}

// Linear scan over the five entries; "amp" gives '&', while "AMP" gives false.
bool XXMLParser::MapReferenceName(const XString& inName, char& outChar) {
  for (const SEntity& entity : kEntities) {
    if (inName == entity.name) {
      outChar = entity.character;
      return true;
    }
  }
  return false;
}

// The remaining length is checked before memcmp, so no byte past the end is read: with two bytes
// left, "]]>" is false without any comparison.
bool XXMLParser::LookingAt(const char* inText) const {
  std::size_t length = std::strlen(inText);
  return std::size_t(m_szSourceEnd - m_szSourceCurrent) >= length &&
         std::memcmp(m_szSourceCurrent, inText, length) == 0;
}

void XXMLParser::RequireChar(char inChar) {
  if (!ParseChar(inChar)) {
    SyntaxError();
  }
}

// Either quote may open; callers then require the same character to close, so an apostrophe can
// stand inside a double-quoted value.
void XXMLParser::ParseQuote(char& outQuote) {
  char c = Peek();
  if (c != '"' && c != '\'') {
    SyntaxError();
  }
  outQuote = NextChar();
}

// The root stays in a unique_ptr while the trailing comments and spaces are read, so an error
// there frees it before it is handed out.
XXMLElement* XXMLParser::ParseDocument() {
  m_nDepth = 0;
  ParseProlog();
  std::unique_ptr<XXMLElement> root(ParseElement());
  if (!root) {
    SyntaxError();
  }
  ParseMisc();
  return root.release();
}

void XXMLParser::ParseProlog() {
  ParseXMLDecl();
  ParseMisc();
  if (ParseDoctypeDecl()) {
    ParseMisc();
  }
}

void XXMLParser::ParseMisc() {
  // One white-space run per turn: every turn that goes on has consumed a comment.
  for (;;) {
    ParseSpaces();
    XString comment;
    if (!ParseComment(comment)) {
      return;
    }
  }
}

// "<?xml" and "version" match in any case, and at least one space must come before version. The
// encoding is optional and "?>" must close the declaration.
bool XXMLParser::ParseXMLDecl() {
  if (!ParseStringNoCase("<?xml")) {
    return false;
  }
  if (!ParseSpaces() || !ParseStringNoCase("version") || !ParseEq()) {
    SyntaxError();
  }
  ParseQuotedName(m_strVersion, false);
  ParseEncodingDecl();
  ParseSpaces();
  if (!ParseString("?>")) {
    SyntaxError();
  }
  return true;
}

// Returns false without an error when no encoding follows; the spaces skipped stay consumed, and
// the caller's ParseSpaces then finds none.
bool XXMLParser::ParseEncodingDecl() {
  if (!ParseSpaces()) {
    return false;
  }
  if (!ParseStringNoCase("encoding")) {
    return false;
  }
  if (!ParseEq()) {
    SyntaxError();
  }
  ParseQuotedName(m_strEncoding, true);
  return true;
}

// The bookmark is set after the opening quote, so the value excludes both quotes. inLetterFirst
// demands a letter first (encoding) instead of any IsAlphaDigitEx character (version).
void XXMLParser::ParseQuotedName(XString& outValue, bool inLetterFirst) {
  char quote = 0;
  ParseQuote(quote);
  XParseBookmark start(this);
  if (inLetterFirst ? !IsAlpha(Peek()) : !IsAlphaDigitEx(Peek())) {
    SyntaxError();
  }
  NextChar();
  while (IsAlphaDigitEx(Peek())) {
    NextChar();
  }
  start.GetSubString(outValue, 0);
  RequireChar(quote);
}

// When no '=' follows, the bookmark puts back the skipped spaces, so a failed call consumes
// nothing.
bool XXMLParser::ParseEq() {
  XParseBookmark start(this);
  ParseSpaces();
  if (!ParseChar('=')) {
    start.Restore();
    return false;
  }
  ParseSpaces();
  return true;
}

// Only the name is required. An internal subset is skipped byte by byte up to the first ']'
// without being read; input ending inside it is an error.
bool XXMLParser::ParseDoctypeDecl() {
  if (!ParseString("<!DOCTYPE")) {
    return false;
  }
  if (!ParseSpaces()) {
    SyntaxError();
  }
  XString name;
  if (!ParseName(name)) {
    SyntaxError();
  }
  ParseSpaces();
  if (ParseExternalID()) {
    ParseSpaces();
  }
  if (ParseChar('[')) {
    for (;;) {
      if (AtEnd()) {
        SyntaxError();
      }
      if (NextChar() == ']') {
        break;
      }
    }
    ParseSpaces();
  }
  RequireChar('>');
  return true;
}

// SYSTEM takes one system literal; PUBLIC takes a public-ID literal and then a system literal.
// White space is required before each literal.
bool XXMLParser::ParseExternalID() {
  if (ParseString("SYSTEM")) {
    if (!ParseSpaces()) {
      SyntaxError();
    }
    ParseLiteral(false);
    return true;
  }
  if (ParseString("PUBLIC")) {
    if (!ParseSpaces()) {
      SyntaxError();
    }
    ParseLiteral(true);
    if (!ParseSpaces()) {
      SyntaxError();
    }
    ParseLiteral(false);
    return true;
  }
  return false;
}

// Reads up to the next copy of the opening quote; only public-ID literals have their characters
// checked.
void XXMLParser::ParseLiteral(bool inPubid) {
  char quote = 0;
  ParseQuote(quote);
  for (;;) {
    if (AtEnd()) {
      SyntaxError();
    }
    char c = NextChar();
    if (c == quote) {
      return;
    }
    if (inPubid && !IsPubidChar(c)) {
      SyntaxError();
    }
  }
}

// The first character is only peeked, so nothing is consumed on false: "1a" is not a name.
bool XXMLParser::ParseName(XString& outName) {
  char first = Peek();
  if (!IsAlpha(first) && first != '-' && first != ':') {
    return false;
  }
  XParseBookmark start(this);
  NextChar();
  while (IsAlphaDigitEx(Peek())) {
    NextChar();
  }
  start.GetSubString(outName, 0);
  return true;
}

// Null without consuming anything when no '<' is next. Each attribute must follow white space: in
// <a b='1'c='2'> the loop stops at c and RequireChar('>') fails.
XXMLElement* XXMLParser::ParseElement() {
  if (!ParseChar('<')) {
    return nullptr;
  }
  XString name;
  if (!ParseName(name)) {
    SyntaxError();
  }
  std::unique_ptr<XXMLElement> element(new XXMLElement(name, true));
  for (;;) {
    if (!ParseSpaces() || !ParseAttribute(*element)) {
      break;
    }
  }
  if (ParseString("/>")) {
    return element.release();
  }
  RequireChar('>');
  ParseContentETag(*element);
  return element.release();
}

bool XXMLParser::ParseAttribute(XXMLElement& ioElement) {
  XString name;
  if (!ParseName(name)) {
    return false;
  }
  if (!ParseEq()) {
    SyntaxError();
  }
  XString value;
  ParseAttValue(value);
  ioElement.AddAttribute(name, value);
  return true;
}

// Expands references and refuses '<' and non-XML bytes, so a&lt;b gives "a<b".
void XXMLParser::ParseAttValue(XString& outValue) {
  char quote = 0;
  ParseQuote(quote);
  std::string value;
  for (;;) {
    if (AtEnd()) {
      SyntaxError();
    }
    char c = NextChar();
    if (c == quote) {
      break;
    }
    if (c == '<') {
      SyntaxError();
    }
    if (c == '&') {
      // ParseReference expects to read the '&' itself, hence the step back.
      PreviousChar();
      char referenced = 0;
      ParseReference(referenced);
      // A NUL from a reference cannot go into the text; it is dropped.
      if (referenced != '\0') {
        value += referenced;
      }
      continue;
    }
    if (!IsXmlChar(c)) {
      SyntaxError();
    }
    value += c;
  }
  outValue = value.c_str();
}

// A run of text starts at the bookmark. At markup, a run of only white space is dropped, and a run
// with other characters is kept whole with its spaces. In <a> x <b/></a> the text " x " goes in
// before child b; <a> <b/></a> adds no text.
void XXMLParser::ParseContentETag(XXMLElement& ioElement) {
  StNesting nesting(m_nDepth, *this);
  if (m_bPullReader) {
    ParseSpaces();
  }
  // Text is gathered here and handed to the element at each markup, in document order.
  std::string pending;
  bool clearsCDATA = false;
  // Hands the pending text to the element. The second argument is false once plain text or a CDATA
  // section was gathered; when only reference characters were gathered, the element's own
  // IsCDATA() is passed on.
  auto flush = [&]() {
    if (pending.empty() && !clearsCDATA) {
      return;
    }
    ioElement.AddValue(XString(pending.c_str()), clearsCDATA ? false : ioElement.IsCDATA());
    pending.clear();
    clearsCDATA = false;
  };

  XParseBookmark run(this);
  bool runHasText = false;
  for (;;) {
    if (AtEnd()) {
      SyntaxError();  // the element is still open
    }
    char c = NextChar();
    // Looks at the bytes after the character just read, so x]]> in content is refused at the x.
    if (LookingAt("]]>")) {
      SyntaxError();
    }
    if (c == '\0') {
      SyntaxError();
    }
    if (IsSpace(c)) {
      continue;
    }
    if (c != '<' && c != '&') {
      runHasText = true;
      continue;
    }
    // Steps back so the run taken from the bookmark ends before the '<' or '&', and so
    // ParseReference and ParseETag read that character themselves.
    PreviousChar();
    // A reference is text: white space next to it is kept like white space next to any
    // other character. Only runs of white space between markup are dropped.
    if (runHasText || c == '&') {
      XString text;
      run.GetSubString(text, 0);
      if (!text.IsEmpty()) {
        pending.append(static_cast<const char*>(text), text.GetLength());
        clearsCDATA = true;
      }
    }
    if (c == '&') {
      char referenced = 0;
      ParseReference(referenced);
      if (referenced != '\0') {
        pending += referenced;
      }
      // The run restarts after the ';' and already counts as text, so in <a>&amp; </a> the
      // trailing space is kept and the value is "& ".
      run.Reset();
      runHasText = true;
      continue;
    }
    // Flushing before the end tag or the next markup places the text ahead of any later child, in
    // document order.
    flush();
    if (ParseETag(ioElement)) {
      return;
    }
    if (!ParseMarkup(ioElement, pending, clearsCDATA)) {
      SyntaxError();
    }
    // A CDATA section's text is flushed here as its own value, apart from the text before it.
    flush();
    run.Reset();
    runHasText = false;
  }
}

// A comment becomes a child element, and CDATA text joins the pending text. In pull mode the
// nested start tag and its content are read into ioElement itself rather than into a new child.
bool XXMLParser::ParseMarkup(XXMLElement& ioElement, std::string& ioPending, bool& ioClearsCDATA) {
  XString text;
  if (ParseComment(text)) {
    std::unique_ptr<XXMLElement> comment(new XXMLElement(text, true));
    if (!ioElement.AddChild(comment.get())) {
      SyntaxError();
    }
    // Released only after AddChild accepts the comment; until then the unique_ptr frees it on
    // failure or unwinding.
    comment.release();
    return true;
  }
  if (ParseCDSect(text)) {
    ioPending.append(static_cast<const char*>(text), text.GetLength());
    ioClearsCDATA = true;
    return true;
  }
  if (m_bPullReader) {
    // The cast holds because m_bPullReader is set only by XXMLParseIterator's constructor.
    auto* iterator = static_cast<XXMLParseIterator*>(this);
    if (!iterator->NextChild(ioElement, &ioElement)) {
      return false;
    }
    if (!iterator->IsEmptyElement()) {
      ParseContentETag(ioElement);
    }
    return true;
  }
  if (Peek() != '<') {
    return false;
  }
  std::unique_ptr<XXMLElement> child(ParseElement());
  if (!child) {
    return false;
  }
  if (!ioElement.AddChild(child.get())) {
    SyntaxError();
  }
  child.release();
  return true;
}

// The first "--" must end the comment, so "--" inside one is an error. The 3 leaves out "-->":
// <!-- hi --> gives " hi ".
bool XXMLParser::ParseComment(XString& outText) {
  if (!ParseString("<!--")) {
    return false;
  }
  XParseBookmark start(this);
  for (;;) {
    if (AtEnd()) {
      SyntaxError();
    }
    if (NextChar() == '-' && Peek() == '-') {
      NextChar();
      RequireChar('>');
      start.GetSubString(outText, 3);
      return true;
    }
  }
}

// The end is tested before each byte is consumed, and the 3 drops "]]>": <![CDATA[a<b]]> gives
// "a<b".
bool XXMLParser::ParseCDSect(XString& outText) {
  if (!ParseString("<![CDATA[")) {
    return false;
  }
  XParseBookmark start(this);
  for (;;) {
    if (AtEnd()) {
      SyntaxError();
    }
    if (LookingAt("]]>")) {
      NextChar();
      NextChar();
      NextChar();
      start.GetSubString(outText, 3);
      return true;
    }
    if (!IsXmlChar(NextChar())) {
      SyntaxError();
    }
  }
}

// A name the global dictionary has never seen cannot match any element and is refused like any
// other mismatch. Spaces are allowed before '>'.
bool XXMLParser::ParseETag(const XXMLElement& inElement) {
  if (!ParseString("</")) {
    return false;
  }
  XString name;
  if (!ParseName(name)) {
    SyntaxError();
  }
  SInt32 id = XXMLDoc::GetGlobalDictionary().FindWord(name);
  if (id == CArrayEx::kArrayIndex_Invalid || id != inElement.GetNameID()) {
    SyntaxError();
  }
  ParseSpaces();
  RequireChar('>');
  return true;
}

// Only a lowercase x marks hex. Only the low 8 bits of a number are kept: &#321; gives 321 & 0xFF
// = 65, which is 'A'. &#0; gives NUL, which the callers drop.
bool XXMLParser::ParseReference(char& outChar) {
  if (!ParseChar('&')) {
    return false;
  }
  if (ParseChar('#')) {
    long value = 0;
    if (ParseChar('x')) {
      if (!ParseHexNumber(value)) {
        SyntaxError();
      }
    } else if (!ParseNumber(value)) {
      SyntaxError();
    }
    outChar = char(value & 0xFF);
  } else {
    XString name;
    if (!ParseName(name) || !MapReferenceName(name, outChar)) {
      SyntaxError();
    }
  }
  RequireChar(';');
  return true;
}

// ---- XXMLParseIterator ----

XXMLParseIterator::XXMLParseIterator() { m_bPullReader = true; }

XXMLParseIterator::~XXMLParseIterator() = default;

void XXMLParseIterator::NoTrace(const char*, ...) {}

// Reads only the prolog; on an error the position goes back to where it was, and false is
// returned.
bool XXMLParseIterator::InitParser() {
  m_bEmptyElement = false;
  XParseBookmark start(this);
  try {
    ParseProlog();
    return true;
  } catch (const XParseException& e) {
    NoTrace("Caught XMLParser exception line %d, column %d\n", e.GetLine(), e.GetColumn());
    start.Restore();
    return false;
  }
}

// The second parameter is not used. SetName replaces the name, while attributes are added to those
// already present. m_bEmptyElement records "/>" so the caller knows no content follows.
bool XXMLParseIterator::NextChild(XXMLElement& outElement, XXMLElement*) {
  m_bEmptyElement = false;
  XParseBookmark start(this);
  try {
    ParseSpaces();
    XString name;
    if (!ParseChar('<') || !ParseName(name)) {
      start.Restore();
      return false;
    }
    outElement.SetName(name);
    for (;;) {
      if (!ParseSpaces() || !ParseAttribute(outElement)) {
        break;
      }
    }
    if (ParseString("/>")) {
      m_bEmptyElement = true;
    } else {
      RequireChar('>');
    }
    return true;
  } catch (const XParseException& e) {
    NoTrace("Caught XMLParser exception line %d, column %d\n", e.GetLine(), e.GetColumn());
    start.Restore();
    return false;
  }
}

// On a content error the bookmark also undoes the start tag that NextChild consumed, but
// outElement keeps what had already been written into it.
bool XXMLParseIterator::NextRoot(XXMLElement& outElement, XXMLElement* inParent) {
  m_bEmptyElement = false;
  XParseBookmark start(this);
  try {
    if (!NextChild(outElement, inParent)) {
      start.Restore();
      return false;
    }
    if (!m_bEmptyElement) {
      ParseContentETag(outElement);
    }
    return true;
  } catch (const XParseException& e) {
    NoTrace("Caught XMLParser exception line %d, column %d\n", e.GetLine(), e.GetColumn());
    start.Restore();
    return false;
  }
}

// Leading spaces are allowed; the position is restored when the next markup is not this element's
// end tag.
bool XXMLParseIterator::EndElement(XXMLElement* inElement) {
  if (inElement == nullptr) {
    return false;
  }
  XParseBookmark start(this);
  try {
    ParseSpaces();
    if (!ParseETag(*inElement)) {
      start.Restore();
      return false;
    }
    return true;
  } catch (const XParseException& e) {
    NoTrace("Caught XMLParser exception line %d, column %d\n", e.GetLine(), e.GetColumn());
    start.Restore();
    return false;
  }
}

// 0 before any source has been set.
long XXMLParseIterator::GetPosition() const {
  return m_szSourceStart == nullptr ? 0 : long(m_szSourceCurrent - m_szSourceStart);
}
