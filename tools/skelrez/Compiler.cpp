/*
 * Compiles a text description of resources into resource entries and their data. Lexer turns the
 * source into tokens: lower-cased words, numbers, character constants, Mac Roman strings, colours
 * and punctuation, always ending with an End token. Parser reads each `resource 'TYPE' (id, name,
 * attributes) { ... }` into a ResourceFileFormat entry. The entry's data is either big-endian
 * plain fields or an object stream of tagged, nested objects. Compiler's mOrigins is shared by
 * every source added, so a type and ID defined twice is reported with the place of the first
 * definition. Every file read is recorded as a dependency, and any error throws CompileError as
 * "file:line:column: error: message".
 */
#include "tools/skelrez/Compiler.h"

#include "tools/skelrez/MacRoman.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

namespace skelrez {

namespace {

using Bytes = std::vector<UInt8>;

// End is always the last token of a Lexer run, which lets Parser look ahead without bounds checks.
enum class Tok { Word, Int, Char, String, Colour, Punct, End };

// value holds a number, or a character constant packed big-endian. colour holds three 16-bit
// components. line and column are 1-based and mark where the token starts.
struct Token {
  Tok kind = Tok::End;
  std::string text;   // word (lower case), punctuation, or the bytes of a string or character
  std::int64_t value = 0;
  UInt16 colour[3] = {0, 0, 0};
  int line = 0;
  int column = 0;
};

std::string Where(const std::string& file, int line, int column) {
  return file + ":" + std::to_string(line) + ":" + std::to_string(column);
}

[[noreturn]] void Fail(const std::string& file, int line, int column, const std::string& message) {
  throw CompileError(Where(file, line, column) + ": error: " + message);
}

// Writes the low `digits` hex digits of v in upper case and drops any higher digits. For example,
// Hex(0xE9, 4) gives "00E9".
std::string Hex(std::uint32_t v, int digits) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string s(std::size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, v >>= 4) {
    s[std::size_t(i)] = kDigits[v & 0xF];
  }
  return s;
}

// Returns -1 for any character that is not a hex digit, which callers use to stop scanning or to
// report an error.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Holds references to the file name and the text, so both must outlive the Lexer. Run scans them
// once from the start.
class Lexer {
 public:
  Lexer(const std::string& file, const std::string& text) : mFile(file), mText(text) {}

  // The End token takes the line and column just past the last character, so an error at the end
  // of the file still gets a position.
  std::vector<Token> Run() {
    std::vector<Token> tokens;
    for (;;) {
      SkipSpaceAndComments();
      Token t;
      t.line = mLine;
      t.column = Column();
      if (mPos >= mText.size()) {
        tokens.push_back(t);
        return tokens;
      }
      const char c = mText[mPos];
      // A '-' starts a number only when a digit follows it directly. For example, "- 5" fails as
      // an unexpected character.
      if (IsDigit(c) || (c == '-' && mPos + 1 < mText.size() && IsDigit(mText[mPos + 1]))) {
        Number(t);
      } else if (c == '"') {
        t.kind = Tok::String;
        t.text = Quoted('"', t);
      } else if (c == '\'') {
        t.kind = Tok::Char;
        t.text = Quoted('\'', t);
        // Between 1 and 4 bytes are packed with the first byte highest, so a 4-byte constant fills
        // 32 bits, as OSTypeValue requires.
        if (t.text.empty() || t.text.size() > 4) {
          Fail(mFile, t.line, t.column, "a character constant holds 1 to 4 characters");
        }
        for (unsigned char b : t.text) {
          t.value = (t.value << 8) | b;
        }
      } else if (c == '#') {
        Colour(t);
      } else if (IsAlpha(c)) {
        // Words are lower-cased, so keywords are matched in any case. Strings and character
        // constants keep theirs.
        t.kind = Tok::Word;
        while (mPos < mText.size() && (IsAlpha(mText[mPos]) || IsDigit(mText[mPos]))) {
          t.text += char(std::tolower(static_cast<unsigned char>(mText[mPos++])));
        }
      } else if (std::string_view("{}(),;|").find(c) != std::string_view::npos) {
        t.kind = Tok::Punct;
        t.text = std::string(1, c);
        ++mPos;
      } else {
        Fail(mFile, t.line, t.column,
             std::string("unexpected character '") + c + "'");
      }
      tokens.push_back(std::move(t));
    }
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  }

  int Column() const { return int(mPos - mLineStart) + 1; }

  // Called after the '\n' has been consumed, so mLineStart points at the first character of the
  // new line, and Column counts from 1 there.
  void NewLine() {
    ++mLine;
    mLineStart = mPos;
  }

  void SkipSpaceAndComments() {
    while (mPos < mText.size()) {
      const char c = mText[mPos];
      if (c == '\n') {
        ++mPos;
        NewLine();
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++mPos;
      } else if (c == '/' && mPos + 1 < mText.size() && mText[mPos + 1] == '/') {
        // The newline is not consumed here, so the next loop turn counts the line.
        while (mPos < mText.size() && mText[mPos] != '\n') {
          ++mPos;
        }
      } else if (c == '/' && mPos + 1 < mText.size() && mText[mPos + 1] == '*') {
        const int line = mLine;
        const int column = Column();
        mPos += 2;
        for (;;) {
          if (mPos >= mText.size()) {
            // An unclosed block comment is reported at the place where the comment opened, not at
            // the end of the file.
            Fail(mFile, line, column, "comment is not closed");
          }
          if (mText[mPos] == '*' && mPos + 1 < mText.size() && mText[mPos + 1] == '/') {
            mPos += 2;
            break;
          }
          if (mText[mPos++] == '\n') {
            NewLine();
          }
        }
      } else {
        return;
      }
    }
  }

  // A "0x" or "0X" prefix selects base 16, otherwise base 10. Each character is checked against
  // the base, so in decimal 'a' ends the digits and then fails the malformed check below. Values
  // are range-checked for their fields later, in Parser::Int.
  void Number(Token& t) {
    t.kind = Tok::Int;
    const bool negative = mText[mPos] == '-';
    if (negative) {
      ++mPos;
    }
    int base = 10;
    if (mText[mPos] == '0' && mPos + 1 < mText.size() && (mText[mPos + 1] == 'x' || mText[mPos + 1] == 'X')) {
      base = 16;
      mPos += 2;
    }
    std::uint64_t v = 0;
    std::size_t digits = 0;
    while (mPos < mText.size()) {
      const int d = HexDigit(mText[mPos]);
      if (d < 0 || d >= base) {
        break;
      }
      v = v * std::uint64_t(base) + std::uint64_t(d);
      // The value is checked as each digit is added, so v never overflows 64 bits, however long
      // the digit string is.
      if (v > 0xFFFFFFFFull * 2) {
        Fail(mFile, t.line, t.column, "number is too large");
      }
      ++digits;
      ++mPos;
    }
    // No digits at all (such as "0x" alone), or a letter or digit right after them (such as "12ab"
    // or "0x1g"), makes the number malformed.
    if (digits == 0 || (mPos < mText.size() && (IsAlpha(mText[mPos]) || IsDigit(mText[mPos])))) {
      Fail(mFile, t.line, t.column, "malformed number");
    }
    t.value = negative ? -std::int64_t(v) : std::int64_t(v);
  }

  // Hex digits are read up to the first non-hex character, and exactly 6 or 12 must be found. With
  // 6, each 8-bit component is multiplied by 0x101, so FF becomes FFFF and 80 becomes 8080. 12
  // digits are used as they stand.
  void Colour(Token& t) {
    t.kind = Tok::Colour;
    ++mPos;
    std::string digits;
    while (mPos < mText.size() && HexDigit(mText[mPos]) >= 0) {
      digits += mText[mPos++];
    }
    if (digits.size() != 6 && digits.size() != 12) {
      Fail(mFile, t.line, t.column, "a colour is #RRGGBB or #RRRRGGGGBBBB");
    }
    const std::size_t width = digits.size() / 3;
    for (int i = 0; i < 3; ++i) {
      UInt16 v = 0;
      for (std::size_t k = 0; k < width; ++k) {
        v = UInt16((v << 4) | HexDigit(digits[std::size_t(i) * width + k]));
      }
      t.colour[i] = width == 2 ? UInt16(v * 0x101) : v;
    }
  }

  // The bytes (Mac Roman) of a quoted string or character constant.
  std::string Quoted(char quote, const Token& t) {
    std::string out;
    ++mPos;
    for (;;) {
      if (mPos >= mText.size() || mText[mPos] == '\n') {
        Fail(mFile, t.line, t.column,
             quote == '"' ? "string is not closed on its line" : "character constant is not closed");
      }
      const char c = mText[mPos];
      if (c == quote) {
        ++mPos;
        return out;
      }
      if (c == '\\') {
        // The column of the backslash is kept, so escape errors point at the escape rather than at
        // what follows it.
        const int column = Column();
        if (mPos + 1 >= mText.size()) {
          Fail(mFile, mLine, column, "escape at the end of the file");
        }
        const char e = mText[mPos + 1];
        mPos += 2;
        switch (e) {
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case '0': out += '\0'; break;
          case '\\': out += '\\'; break;
          case '"': out += '"'; break;
          case '\'': out += '\''; break;
          case 'x': {
            // Exactly two hex digits must follow. "\x4" followed by a non-hex character fails, and
            // a third digit is left as ordinary text.
            const int hi = mPos < mText.size() ? HexDigit(mText[mPos]) : -1;
            const int lo = mPos + 1 < mText.size() ? HexDigit(mText[mPos + 1]) : -1;
            if (hi < 0 || lo < 0) {
              Fail(mFile, mLine, column, "\\x needs two hex digits");
            }
            out += char(hi * 16 + lo);
            mPos += 2;
            break;
          }
          default:
            Fail(mFile, mLine, column, std::string("unknown escape \\") + e);
        }
        continue;
      }
      char32_t u = 0;
      // DecodeUtf8 returns how many bytes the character took, and 0 for invalid UTF-8.
      const std::size_t n = DecodeUtf8(mText, mPos, u);
      if (n == 0) {
        Fail(mFile, mLine, Column(), "text is not valid UTF-8");
      }
      // A negative result means the character has no Mac Roman form.
      const int mac = MacRomanFromUnicode(u);
      if (mac < 0) {
        Fail(mFile, mLine, Column(),
             "character U+" + Hex(std::uint32_t(u), 4) + " has no Mac Roman form");
      }
      out += char(mac);
      mPos += n;
    }
  }

  const std::string& mFile;
  const std::string& mText;
  std::size_t mPos = 0;
  std::size_t mLineStart = 0;
  int mLine = 1;
};

// Writes the low `size` bytes of v, most significant first, so negative values come out in two's
// complement. For example, Put(out, -2, 2) gives FF FE.
void Put(Bytes& out, std::int64_t v, int size) {
  for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(UInt8((std::uint64_t(v) >> shift) & 0xFF));
  }
}

// The length byte is the size truncated to 8 bits, so callers keep s at 255 bytes or less, as
// PString and the pstring field check.
void PutP(Bytes& out, const std::string& s) {
  out.push_back(UInt8(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

// The tables map lower-case words to their values. Lookup scans them in order, and Choices lists
// their names for error messages.
struct Named {
  const char* name;
  std::int64_t value;
};

constexpr Named kResAttrs[] = {{"sysheap", 64}, {"purgeable", 32}, {"locked", 16},
                               {"protected", 8}, {"preload", 4}};
constexpr Named kStyles[] = {{"plain", 0},     {"bold", 1},     {"italic", 2},
                             {"underline", 4}, {"outline", 8},  {"shadow", 16},
                             {"condense", 32}, {"extend", 64}};
constexpr Named kJustify[] = {{"default", 0}, {"left", -2}, {"center", 1}, {"right", -1}};
constexpr Named kModes[] = {{"srccopy", 0},    {"srcor", 1},    {"srcxor", 2},
                            {"srcbic", 3},     {"notsrccopy", 4}, {"notsrcor", 5},
                            {"notsrcxor", 6},  {"notsrcbic", 7}, {"grayishtextor", 49}};
constexpr Named kWindowAttrs[] = {
    {"modal", 0x80000000},       {"floating", 0x40000000},      {"regular", 0x20000000},
    {"closebox", 0x10000000},    {"titlebar", 0x08000000},      {"resizable", 0x04000000},
    {"sizebox", 0x02000000},     {"zoomable", 0x01000000},      {"enabled", 0x00800000},
    {"targetable", 0x00400000},  {"getselectclick", 0x00200000}, {"hideonsuspend", 0x00100000},
    {"delayselect", 0x00080000}, {"eraseonupdate", 0x00040000}};
constexpr Named kProcs[] = {{"document", 0},      {"dialog", 1},        {"plaindialog", 2},
                            {"altdialog", 3},     {"nogrow", 4},        {"movablemodal", 5},
                            {"zoom", 8},          {"zoomnogrow", 12},   {"floating", 1985},
                            {"floatgrow", 1987},  {"floatzoom", 1989},  {"floatzoomgrow", 1991}};
constexpr Named kMarks[] = {{"none", 0}, {"check", 0x12}, {"diamond", 0x13}, {"bullet", 0xA5}};

template <std::size_t N>
const Named* Lookup(const Named (&table)[N], const std::string& word) {
  for (const Named& n : table) {
    if (word == n.name) {
      return &n;
    }
  }
  return nullptr;
}

template <std::size_t N>
std::string Choices(const Named (&table)[N]) {
  std::string s;
  for (const Named& n : table) {
    s += (s.empty() ? "" : ", ") + std::string(n.name);
  }
  return s;
}

// These words start an object in a resource body. Field refuses the same words as plain fields.
const std::set<std::string> kObjectWords = {"pane",   "view",       "control", "window",
                                            "dialog", "attachment", "object"};

// One object of a stream: its class ID and data, and the objects nested in it.
struct Object {
  Bytes data;
  std::vector<Object> children;
};

// Each object is written as the 'objd' tag, a 4-byte data length, then the data. Children are
// written recursively between 'begs' and 'ends', and neither tag appears when there are no
// children. For example, an object with 10 bytes of data and no children takes 18 bytes.
void EmitObject(Bytes& out, const Object& o) {
  Put(out, 'objd', 4);
  Put(out, std::int64_t(o.data.size()), 4);
  out.insert(out.end(), o.data.begin(), o.data.end());
  if (!o.children.empty()) {
    Put(out, 'begs', 4);
    for (const Object& c : o.children) {
      EmitObject(out, c);
    }
    Put(out, 'ends', 4);
  }
}

}  // namespace

// Parses one source's tokens. As a friend, it writes entries and dependencies into the Compiler's
// mOutput and records each resource in mOrigins.
class Parser {
 public:
  Parser(Compiler& compiler, const std::string& file, const std::string& text)
      : mCompiler(compiler), mFile(file), mTokens(Lexer(file, text).Run()) {}

  // Only resources may appear at the top level. Anything else stops the parse with an error.
  void Run() {
    while (Peek().kind != Tok::End) {
      if (!IsWord(Peek(), "resource")) {
        Error(Peek(), "expected 'resource'");
      }
      Resource();
    }
  }

 private:
  // ---- tokens ----
  const Token& Peek(std::size_t ahead = 0) const {
    // Lookahead past the end is clamped to the last token, which is always End.
    return mTokens[std::min(mPos + ahead, mTokens.size() - 1)];
  }
  // Next never moves past End. The returned reference stays valid because mTokens is never changed
  // after construction.
  const Token& Next() {
    const Token& t = Peek();
    if (mPos < mTokens.size() - 1) {
      ++mPos;
    }
    return t;
  }
  static bool IsWord(const Token& t, const char* w) { return t.kind == Tok::Word && t.text == w; }
  static bool IsPunct(const Token& t, char c) {
    return t.kind == Tok::Punct && t.text[0] == c;
  }
  static std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::Word: return "'" + t.text + "'";
      case Tok::Int: return "number " + std::to_string(t.value);
      case Tok::Char: return "character constant";
      case Tok::String: return "string";
      case Tok::Colour: return "colour";
      case Tok::Punct: return "'" + t.text + "'";
      case Tok::End: return "end of file";
    }
    return "token";
  }
  [[noreturn]] void Error(const Token& t, const std::string& message) const {
    Fail(mFile, t.line, t.column, message);
  }
  void Expect(char c) {
    const Token& t = Next();
    if (!IsPunct(t, c)) {
      Error(t, std::string("expected '") + c + "', found " + Describe(t));
    }
  }
  bool Accept(char c) {
    if (IsPunct(Peek(), c)) {
      Next();
      return true;
    }
    return false;
  }
  const Token& ExpectWord(const char* what) {
    const Token& t = Next();
    if (t.kind != Tok::Word) {
      Error(t, std::string("expected ") + what + ", found " + Describe(t));
    }
    return t;
  }

  // Accepts a number or a character constant and checks the inclusive range, so 'abcd' may stand
  // wherever a number fits.
  std::int64_t Int(std::int64_t lo, std::int64_t hi, const char* what) {
    const Token& t = Next();
    if (t.kind != Tok::Int && t.kind != Tok::Char) {
      Error(t, std::string("expected a number for ") + what + ", found " + Describe(t));
    }
    if (t.value < lo || t.value > hi) {
      Error(t, std::to_string(t.value) + " is out of range for " + what + " (" +
                   std::to_string(lo) + " to " + std::to_string(hi) + ")");
    }
    return t.value;
  }
  std::int64_t S16(const char* what) { return Int(-32768, 32767, what); }
  std::int64_t S32(const char* what) { return Int(INT32_MIN, INT32_MAX, what); }
  // A 32-bit value written as signed or unsigned (message numbers, commands).
  std::int64_t Any32(const char* what) { return Int(INT32_MIN, UINT32_MAX, what); }

  std::int64_t OSTypeValue() {
    const Token& t = Next();
    if (t.kind != Tok::Char || t.text.size() != 4) {
      Error(t, "expected a four-character code such as 'abcd', found " + Describe(t));
    }
    return t.value;
  }

  // One or more adjacent string literals.
  std::string Strings() {
    const Token& t = Next();
    if (t.kind != Tok::String) {
      Error(t, "expected a string, found " + Describe(t));
    }
    std::string s = t.text;
    while (Peek().kind == Tok::String) {
      s += Next().text;
    }
    return s;
  }

  std::string PString(std::size_t limit = 255) {
    // The first string's token is kept so that a length error points where the literal began.
    const Token& at = Peek();
    std::string s = Strings();
    if (s.size() > limit) {
      Error(at, "string of " + std::to_string(s.size()) + " bytes is longer than " +
                    std::to_string(limit));
    }
    return s;
  }

  // A bare flag word may be followed by true or false.
  bool OptionalBool() {
    if (IsWord(Peek(), "true")) {
      Next();
      return true;
    }
    if (IsWord(Peek(), "false")) {
      Next();
      return false;
    }
    // A flag word with no true or false after it means true.
    return true;
  }

  bool Bool() {
    const Token& t = Next();
    if (IsWord(t, "true") || (t.kind == Tok::Int && t.value == 1)) return true;
    if (IsWord(t, "false") || (t.kind == Tok::Int && t.value == 0)) return false;
    // Error never returns, so no value is needed after it.
    Error(t, "expected true or false, found " + Describe(t));
  }

  // A word must be one of the table's names. Anything else is read as a number in [lo, hi].
  template <std::size_t N>
  std::int64_t NamedOrInt(const Named (&table)[N], std::int64_t lo, std::int64_t hi,
                          const char* what) {
    const Token& t = Peek();
    if (t.kind == Tok::Word) {
      Next();
      if (const Named* n = Lookup(table, t.text)) {
        return n->value;
      }
      Error(t, "unknown " + std::string(what) + " '" + t.text + "' (expected " + Choices(table) +
                   " or a number)");
    }
    return Int(lo, hi, what);
  }

  // Takes either one number from 0 to 255, or a run of style words combined with OR, so "bold
  // italic" gives 3. The run stops at the first word that is not a style, and that word is left
  // for the next field.
  std::int64_t StyleWords() {
    std::int64_t style = 0;
    if (Peek().kind == Tok::Int) {
      return Int(0, 255, "style");
    }
    bool any = false;
    while (Peek().kind == Tok::Word) {
      const Named* n = Lookup(kStyles, Peek().text);
      if (n == nullptr) {
        break;
      }
      style |= n->value;
      Next();
      any = true;
    }
    if (!any) {
      Error(Peek(), "expected a style (" + Choices(kStyles) + ")");
    }
    return style;
  }

  // Takes either a colour token or three comma-separated numbers. Both forms write three 2-byte
  // components, six bytes in all.
  void Colour(Bytes& out) {
    if (Peek().kind == Tok::Colour) {
      const Token& t = Next();
      for (UInt16 c : t.colour) {
        Put(out, c, 2);
      }
      return;
    }
    for (int i = 0; i < 3; ++i) {
      if (i > 0) {
        Expect(',');
      }
      Put(out, Int(0, 65535, "a colour component"), 2);
    }
  }

  // A relative include is resolved against the directory of the source that names it, not the
  // working directory.
  std::string IncludePath(const std::string& name) const {
    namespace fs = std::filesystem;
    const fs::path p(name);
    if (p.is_absolute()) {
      return p.string();
    }
    return (fs::path(mFile).parent_path() / p).string();
  }

  // ---- resources ----
  void Resource() {
    const Token& start = Next();
    const std::int64_t type = OSTypeValue();
    Expect('(');
    const Token& idToken = Peek();
    const std::int64_t id = S16("a resource ID");
    ResourceFileFormat::Entry entry;
    entry.type = ResType(type);
    entry.id = SInt16(id);
    while (Accept(',')) {
      if (Peek().kind == Tok::String) {
        entry.name = PString();
        continue;
      }
      const Token& w = ExpectWord("a name or an attribute");
      const Named* a = Lookup(kResAttrs, w.text);
      if (a == nullptr) {
        Error(w, "unknown resource attribute '" + w.text + "' (expected " + Choices(kResAttrs) +
                     ")");
      }
      entry.attributes = UInt8(entry.attributes | a->value);
    }
    Expect(')');
    // The check runs across every source added to this Compiler, because mOrigins lives in the
    // Compiler.
    for (const auto& o : mCompiler.mOrigins) {
      if (o.type == entry.type && o.id == entry.id) {
        Error(idToken, "resource " + TypeText(entry.type) + " " + std::to_string(id) +
                           " is already defined at " + o.where);
      }
    }
    mCompiler.mOrigins.push_back({entry.type, entry.id, Where(mFile, start.line, start.column)});
    // mCurrentId is kept so that a menu with no id of its own takes the resource's ID.
    mCurrentId = id;
    Expect('{');
    std::vector<Object> objects;
    const Token* firstField = nullptr;
    const Token* firstObject = nullptr;
    while (!IsPunct(Peek(), '}')) {
      if (Peek().kind == Tok::End) {
        Error(Peek(), "resource is not closed (missing '}')");
      }
      if (Accept(';')) {
        continue;
      }
      const Token& t = Peek();
      const bool isObject = t.kind == Tok::Word && kObjectWords.count(t.text) != 0;
      // The first token of each kind is remembered. The moment both kinds have appeared, the
      // current token is reported as the mixing point.
      const Token*& first = isObject ? firstObject : firstField;
      if (first == nullptr) {
        first = &t;
      }
      if (firstField != nullptr && firstObject != nullptr) {
        Error(t, "a resource holds either an object stream or plain fields, not both");
      }
      if (isObject) {
        objects.push_back(ParseObject());
      } else {
        Field(entry.data);
      }
    }
    Expect('}');
    // Only an object stream gets the 'end.' terminator. Plain fields get none, and an empty body
    // gives empty data.
    if (!objects.empty()) {
      for (const Object& o : objects) {
        EmitObject(entry.data, o);
      }
      Put(entry.data, 'end.', 4);
    }
    mCompiler.mOutput.image.entries.push_back(std::move(entry));
  }

  static std::string TypeText(ResType t) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
      const char c = char((t >> shift) & 0xFF);
      // Bytes outside printable ASCII are shown as '?' so error messages stay readable.
      s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return "'" + s + "'";
  }

  // Plain fields until the closing brace (not consumed).
  void FieldList(Bytes& out) {
    while (!IsPunct(Peek(), '}')) {
      if (Peek().kind == Tok::End) {
        Error(Peek(), "block is not closed (missing '}')");
      }
      if (!Accept(';')) {
        Field(out);
      }
    }
  }

  // Reads a comma-separated list. For example, "u16 1, 2" writes 00 01 00 02.
  void IntList(Bytes& out, std::int64_t lo, std::int64_t hi, int size, const char* what) {
    do {
      Put(out, Int(lo, hi, what), size);
    } while (Accept(','));
  }

  void Field(Bytes& out) {
    // Fields write their bytes in source order, with no separators, into whichever buffer the
    // caller passes.
    const Token& t = Next();
    if (t.kind != Tok::Word) {
      Error(t, "expected a field, found " + Describe(t));
    }
    const std::string& w = t.text;
    if (w == "s8") return IntList(out, -128, 127, 1, "s8");
    if (w == "u8") return IntList(out, 0, 255, 1, "u8");
    if (w == "s16") return IntList(out, -32768, 32767, 2, "s16");
    if (w == "u16") return IntList(out, 0, 65535, 2, "u16");
    if (w == "s32") return IntList(out, INT32_MIN, INT32_MAX, 4, "s32");
    if (w == "u32") return IntList(out, 0, UINT32_MAX, 4, "u32");
    if (w == "ostype") {
      do {
        Put(out, OSTypeValue(), 4);
      } while (Accept(','));
      return;
    }
    if (w == "bool") {
      out.push_back(Bool() ? 1 : 0);
      return;
    }
    if (w == "pstring" || w == "cstring") {
      // A width fixes the field's total size. For example, pstring(4) "ab" gives 02 61 62 00, and
      // cstring(4) "ab" gives 61 62 00 00. Without a width, only the bytes needed are written.
      std::int64_t width = -1;
      if (Accept('(')) {
        width = Int(1, 65535, "a string field width");
        Expect(')');
      }
      const Token& at = Peek();
      const std::string s = Strings();
      if (w == "pstring") {
        // With a width, a Pascal string holds at most width - 1 bytes besides its length byte, and
        // never more than 255. So width 1 accepts only the empty string.
        const std::size_t limit = width < 0 ? 255 : std::size_t(std::min<std::int64_t>(255, width - 1));
        if (s.size() > limit) {
          Error(at, "string of " + std::to_string(s.size()) + " bytes does not fit (at most " +
                        std::to_string(limit) + ")");
        }
        PutP(out, s);
        if (width > 0) {
          out.insert(out.end(), std::size_t(width) - 1 - s.size(), 0);
        }
      } else {
        if (s.find('\0') != std::string::npos) {
          Error(at, "a C string cannot hold a NUL character");
        }
        if (width > 0 && s.size() + 1 > std::size_t(width)) {
          Error(at, "string of " + std::to_string(s.size()) + " bytes and its NUL do not fit in " +
                        std::to_string(width));
        }
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
        if (width > 0) {
          out.insert(out.end(), std::size_t(width) - 1 - s.size(), 0);
        }
      }
      return;
    }
    if (w == "text") {
      // The bytes are written raw, with no length byte and no terminator.
      const std::string s = Strings();
      out.insert(out.end(), s.begin(), s.end());
      return;
    }
    if (w == "hex") {
      const Token& at = Peek();
      const std::string s = Strings();
      int pending = -1;
      for (char c : s) {
        // Whitespace between digits is ignored, so "0A 1B" gives 0A 1B, while "0A 1" fails for its
        // odd digit count.
        if (c == ' ' || c == '\t' || c == '\n') continue;
        const int d = HexDigit(c);
        if (d < 0) {
          Error(at, std::string("'") + c + "' is not a hex digit");
        }
        if (pending < 0) {
          pending = d;
        } else {
          out.push_back(UInt8(pending * 16 + d));
          pending = -1;
        }
      }
      if (pending >= 0) {
        Error(at, "hex data has an odd number of digits");
      }
      return;
    }
    if (w == "rect") {
      for (int i = 0; i < 4; ++i) {
        if (i > 0) Expect(',');
        Put(out, S16("a rectangle coordinate"), 2);
      }
      return;
    }
    if (w == "point") {
      Put(out, S16("a point coordinate"), 2);
      Expect(',');
      Put(out, S16("a point coordinate"), 2);
      return;
    }
    if (w == "rgb") return Colour(out);
    if (w == "align") {
      // The alignment counts from the start of the buffer being filled. That is the resource data,
      // an object's data (which begins with its class ID), or an extra block. For example, 5 bytes
      // aligned to 4 get 3 zero bytes.
      const std::int64_t n = Int(1, 4096, "an alignment");
      while (out.size() % std::size_t(n) != 0) out.push_back(0);
      return;
    }
    if (w == "pad") {
      // Writes up to 1 MiB of zero bytes.
      out.insert(out.end(), std::size_t(Int(0, 1 << 20, "a pad length")), 0);
      return;
    }
    if (w == "include") {
      const Token& at = Peek();
      // The included file's bytes are copied as they stand, and its path is recorded as a
      // dependency once it has been read without error.
      const std::string path = IncludePath(Strings());
      std::ifstream in(path, std::ios::binary);
      if (!in) {
        Error(at, "cannot read included file " + path);
      }
      out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (in.bad()) {
        Error(at, "error reading included file " + path);
      }
      mCompiler.mOutput.dependencies.push_back(path);
      return;
    }
    if (w == "strings") return StringList(out);
    if (w == "paneids") return CountedList(out, INT32_MIN, INT32_MAX, 4, "a pane ID");
    if (w == "menubar") return CountedList(out, -32768, 32767, 2, "a menu ID");
    if (w == "menu") return Menu(out);
    if (w == "traits") return Traits(out);
    if (kObjectWords.count(w) != 0) {
      Error(t, "'" + w + "' objects belong at the top of a resource or inside another object");
    }
    Error(t, "unknown field '" + w + "'");
  }

  // u16 count, then the Pascal strings.
  void StringList(Bytes& out) {
    Expect('{');
    std::vector<std::string> items;
    while (!Accept('}')) {
      if (Accept(',') || Accept(';')) continue;
      items.push_back(PString());
    }
    if (items.size() > 65535) {
      Error(Peek(), "too many strings");
    }
    Put(out, std::int64_t(items.size()), 2);
    for (const auto& s : items) PutP(out, s);
  }

  // u16 count, then the values.
  void CountedList(Bytes& out, std::int64_t lo, std::int64_t hi, int size, const char* what) {
    // The values are gathered first, because their count has to be written before them.
    Expect('{');
    Bytes values;
    std::int64_t count = 0;
    while (!Accept('}')) {
      if (Accept(',') || Accept(';')) continue;
      Put(values, Int(lo, hi, what), size);
      ++count;
    }
    Put(out, count, 2);
    out.insert(out.end(), values.begin(), values.end());
  }

  // Refuses a keyword given twice in the same block.
  void Once(std::set<std::string>& seen, const Token& t) {
    if (!seen.insert(t.text).second) {
      Error(t, "'" + t.text + "' is given twice");
    }
  }

  // Writes, in order, the ID (s16), an enabled byte, the title as a Pascal string, the item count
  // (u16), and then the items. Separators and items can be mixed in any order.
  void Menu(Bytes& out) {
    Expect('{');
    std::int64_t id = mCurrentId;
    bool enabled = true;
    std::string title;
    Bytes items;
    std::int64_t count = 0;
    std::set<std::string> seen;
    while (!Accept('}')) {
      if (Accept(';')) continue;
      const Token& t = ExpectWord("a menu field");
      if (t.text == "id") {
        Once(seen, t);
        id = S16("a menu ID");
      } else if (t.text == "title") {
        Once(seen, t);
        title = PString();
      } else if (t.text == "disabled") {
        enabled = false;
      } else if (t.text == "separator") {
        // Uses the same layout as MenuItem: text "-", a command of 0, then key, modifiers, mark
        // and style of 0, and 2 in the byte that MenuItem uses for enabled.
        PutP(items, "-");
        Put(items, 0, 4);
        items.insert(items.end(), {0, 0, 0, 0, 2});
        Put(items, 0, 2);
        ++count;
      } else if (t.text == "item") {
        MenuItem(items);
        ++count;
      } else {
        Error(t, "unknown menu field '" + t.text + "' (expected id, title, disabled, item, separator)");
      }
    }
    Put(out, id, 2);
    out.push_back(enabled ? 1 : 0);
    PutP(out, title);
    Put(out, count, 2);
    out.insert(out.end(), items.begin(), items.end());
  }

  // Options after the item text may come in any order and end at the first word that is not an
  // option, which the menu loop then reads. shift and option combine with OR, so "shift option"
  // gives 3.
  void MenuItem(Bytes& out) {
    const std::string text = PString();
    std::int64_t command = 0, key = 0, modifiers = 0, mark = 0, style = 0, submenu = 0;
    bool enabled = true;
    std::set<std::string> seen;
    for (;;) {
      const Token& t = Peek();
      if (t.kind != Tok::Word) break;
      const std::string& w = t.text;
      if (w == "cmd") {
        Next(); Once(seen, t);
        command = Any32("a command number");
      } else if (w == "key") {
        Next(); Once(seen, t);
        key = Int(1, 255, "a key equivalent");
      } else if (w == "shift") {
        Next(); modifiers |= 1;
      } else if (w == "option") {
        Next(); modifiers |= 2;
      } else if (w == "mark") {
        Next(); Once(seen, t);
        mark = NamedOrInt(kMarks, 0, 255, "mark");
      } else if (w == "style") {
        Next(); Once(seen, t);
        style = StyleWords();
      } else if (w == "disabled") {
        Next(); enabled = false;
      } else if (w == "submenu") {
        Next(); Once(seen, t);
        submenu = S16("a submenu ID");
      } else {
        break;
      }
    }
    PutP(out, text);
    Put(out, command, 4);
    out.insert(out.end(), {UInt8(key), UInt8(modifiers), UInt8(mark), UInt8(style),
                           UInt8(enabled ? 1 : 0)});
    Put(out, submenu, 2);
  }

  void Traits(Bytes& out) {
    Expect('{');
    // The defaults are size 0, style 0, justification 0, mode 1 and colour six zero bytes. The
    // font name defaults to empty.
    std::int64_t size = 0, style = 0, justify = 0, mode = 1;
    Bytes colour(6, 0);
    std::string font;
    std::set<std::string> seen;
    while (!Accept('}')) {
      if (Accept(';')) continue;
      const Token& t = ExpectWord("a text traits field");
      Once(seen, t);
      if (t.text == "size") {
        size = Int(0, 32767, "a font size");
      } else if (t.text == "style") {
        style = StyleWords();
      } else if (t.text == "justify") {
        justify = NamedOrInt(kJustify, -32768, 32767, "justification");
      } else if (t.text == "mode") {
        mode = NamedOrInt(kModes, -32768, 32767, "transfer mode");
      } else if (t.text == "color" || t.text == "colour") {
        // The six default bytes are cleared so that Colour replaces them instead of adding to
        // them.
        colour.clear();
        Colour(colour);
      } else if (t.text == "font") {
        font = PString();
      } else {
        Error(t, "unknown text traits field '" + t.text +
                     "' (expected size, style, justify, mode, color, font)");
      }
    }
    Put(out, size, 2);
    Put(out, style, 2);
    Put(out, justify, 2);
    Put(out, mode, 2);
    out.insert(out.end(), colour.begin(), colour.end());
    PutP(out, font);
  }

  // ---- object streams ----
  struct PaneRec {
    std::int64_t id = 0, left = 0, top = 0, width = 0, height = 0;
    bool visible = true, enabled = true;
    UInt8 bind[4] = {0, 0, 0, 0};
    // superView -1 stands for "default" and 0 for "none", the values PaneField gives those two
    // words.
    std::int64_t userCon = 0, superView = -1;
  };
  struct ViewRec {
    // An image size of -1 means EmitView uses the pane's frame width and height.
    std::int64_t imageW = -1, imageH = -1, scrollH = 0, scrollV = 0, unitH = 1, unitV = 1;
    bool reconcile = false;
  };
  struct ControlRec {
    std::int64_t message = 0, value = 0, min = 0, max = 0;
  };
  struct WindowRec {
    std::int64_t id = 0, proc = 0, left = 0, top = 0, width = 0, height = 0, attributes = 0;
    std::int64_t minW = 0, minH = 0, maxW = 32767, maxH = 32767, stdW = 0, stdH = 0, userCon = 0;
    std::int64_t defaultButton = 0, cancelButton = 0;
    std::string title;
    bool visible = true;
  };
  struct AttachmentRec {
    std::int64_t message = 0;
    bool executeHost = true, ownedByHost = true;
  };

  // Returns false for a word that is not a pane field, so that ParseObject can try the other
  // kinds' fields.
  bool PaneField(const Token& t, PaneRec& p) {
    const std::string& w = t.text;
    if (w == "id") {
      p.id = S32("a pane ID");
    } else if (w == "frame") {
      p.left = S32("the frame's left");
      Expect(',');
      p.top = S32("the frame's top");
      Expect(',');
      p.width = Int(0, 32767, "the frame's width");
      Expect(',');
      p.height = Int(0, 32767, "the frame's height");
    } else if (w == "visible") {
      p.visible = OptionalBool();
    } else if (w == "hidden") {
      p.visible = false;
    } else if (w == "enabled") {
      p.enabled = OptionalBool();
    } else if (w == "disabled") {
      p.enabled = false;
    } else if (w == "bind") {
      static const char* kSides[] = {"left", "top", "right", "bottom"};
      bool any = false;
      while (Peek().kind == Tok::Word) {
        const std::string& side = Peek().text;
        // Sides are set one by one, left, top, right and bottom being bind[0] to bind[3]. "all"
        // sets all four and "none" clears them, so in "bind all none left" only left ends up set.
        if (side == "none" || side == "all") {
          std::fill(std::begin(p.bind), std::end(p.bind), side == "all" ? 1 : 0);
        } else {
          auto it = std::find_if(std::begin(kSides), std::end(kSides),
                                 [&](const char* s) { return side == s; });
          // The first word that is not a side ends the list and is left for the next field.
          if (it == std::end(kSides)) break;
          p.bind[it - std::begin(kSides)] = 1;
        }
        Next();
        any = true;
      }
      if (!any) {
        Error(Peek(), "expected sides to bind (left, top, right, bottom, all, none)");
      }
    } else if (w == "usercon") {
      p.userCon = S32("a user constant");
    } else if (w == "superview") {
      if (IsWord(Peek(), "default")) {
        Next();
        p.superView = -1;
      } else if (IsWord(Peek(), "none")) {
        Next();
        p.superView = 0;
      } else {
        p.superView = S32("a superview pane ID");
      }
    } else {
      return false;
    }
    return true;
  }

  bool ViewField(const Token& t, ViewRec& v) {
    const std::string& w = t.text;
    if (w == "image") {
      v.imageW = S32("the image width");
      Expect(',');
      v.imageH = S32("the image height");
    } else if (w == "scrollpos") {
      v.scrollH = S32("the horizontal scroll position");
      Expect(',');
      v.scrollV = S32("the vertical scroll position");
    } else if (w == "scrollunit") {
      v.unitH = S32("the horizontal scroll unit");
      Expect(',');
      v.unitV = S32("the vertical scroll unit");
    } else if (w == "reconcile") {
      v.reconcile = OptionalBool();
    } else {
      return false;
    }
    return true;
  }

  bool ControlField(const Token& t, ControlRec& c) {
    const std::string& w = t.text;
    if (w == "message") {
      c.message = Any32("a message");
    } else if (w == "value") {
      c.value = S32("a value");
    } else if (w == "min") {
      c.min = S32("a minimum");
    } else if (w == "max") {
      c.max = S32("a maximum");
    } else {
      return false;
    }
    return true;
  }

  void SizePair(std::int64_t& a, std::int64_t& b, const char* what) {
    a = Int(0, 32767, what);
    Expect(',');
    b = Int(0, 32767, what);
  }

  bool WindowField(const Token& t, WindowRec& r, bool dialog) {
    const std::string& w = t.text;
    if (w == "id") {
      r.id = S32("a pane ID");
    } else if (w == "title") {
      r.title = PString();
    } else if (w == "bounds") {
      r.left = S16("the window's left");
      Expect(',');
      r.top = S16("the window's top");
      Expect(',');
      r.width = Int(0, 32767, "the window's width");
      Expect(',');
      r.height = Int(0, 32767, "the window's height");
      // EmitWindow writes left + width and top + height as 16-bit values, so the sum must stay
      // within 32767. For example, left 100 with width 32700 fails.
      if (r.left + r.width > 32767 || r.top + r.height > 32767) {
        Error(t, "window bounds reach past 32767");
      }
    } else if (w == "proc") {
      r.proc = NamedOrInt(kProcs, -32768, 32767, "window kind");
    } else if (w == "visible") {
      r.visible = OptionalBool();
    } else if (w == "hidden") {
      r.visible = false;
    } else if (w == "attributes") {
      // Attributes replace any earlier value and are joined by '|'. For example, "modal |
      // titlebar" gives 0x88000000.
      r.attributes = 0;
      do {
        r.attributes |= NamedOrInt(kWindowAttrs, 0, UINT32_MAX, "window attribute");
      } while (Accept('|'));
    } else if (w == "minsize") {
      SizePair(r.minW, r.minH, "a minimum size");
    } else if (w == "maxsize") {
      SizePair(r.maxW, r.maxH, "a maximum size");
    } else if (w == "stdsize") {
      SizePair(r.stdW, r.stdH, "a standard size");
    } else if (w == "usercon") {
      r.userCon = S32("a user constant");
    } else if (dialog && w == "default") {
      r.defaultButton = S32("the default button's pane ID");
    } else if (dialog && w == "cancel") {
      r.cancelButton = S32("the cancel button's pane ID");
    } else {
      return false;
    }
    return true;
  }

  bool AttachmentField(const Token& t, AttachmentRec& a) {
    const std::string& w = t.text;
    if (w == "message") {
      a.message = Any32("a message");
    } else if (w == "executehost") {
      a.executeHost = OptionalBool();
    } else if (w == "ownedbyhost") {
      a.ownedByHost = OptionalBool();
    } else {
      return false;
    }
    return true;
  }

  // The layout is: id (4 bytes), width and height (2 each), visible and enabled (1 each), the 4
  // bind bytes, then left, top, user constant and superview (4 each).
  static void EmitPane(Bytes& out, const PaneRec& p) {
    Put(out, p.id, 4);
    Put(out, p.width, 2);
    Put(out, p.height, 2);
    out.push_back(p.visible ? 1 : 0);
    out.push_back(p.enabled ? 1 : 0);
    out.insert(out.end(), std::begin(p.bind), std::end(p.bind));
    Put(out, p.left, 4);
    Put(out, p.top, 4);
    Put(out, p.userCon, 4);
    Put(out, p.superView, 4);
  }

  static void EmitView(Bytes& out, const ViewRec& v, const PaneRec& p) {
    Put(out, v.imageW < 0 ? p.width : v.imageW, 4);
    Put(out, v.imageH < 0 ? p.height : v.imageH, 4);
    Put(out, v.scrollH, 4);
    Put(out, v.scrollV, 4);
    Put(out, v.unitH, 4);
    Put(out, v.unitV, 4);
    out.push_back(v.reconcile ? 1 : 0);
  }

  static void EmitControl(Bytes& out, const ControlRec& c) {
    Put(out, c.message, 4);
    Put(out, c.value, 4);
    Put(out, c.min, 4);
    Put(out, c.max, 4);
  }

  // Bounds are written as top, left, bottom, right. For example, left 10, top 20, width 300 and
  // height 200 give 20, 10, 220, 310. Only dialogs add the default and cancel button IDs.
  static void EmitWindow(Bytes& out, const WindowRec& r, bool dialog) {
    Put(out, r.id, 4);
    PutP(out, r.title);
    Put(out, r.proc, 2);
    out.push_back(r.visible ? 1 : 0);
    Put(out, r.top, 2);
    Put(out, r.left, 2);
    Put(out, r.top + r.height, 2);
    Put(out, r.left + r.width, 2);
    Put(out, r.attributes, 4);
    Put(out, r.minW, 2);
    Put(out, r.minH, 2);
    Put(out, r.maxW, 2);
    Put(out, r.maxH, 2);
    Put(out, r.stdW, 2);
    Put(out, r.stdH, 2);
    Put(out, r.userCon, 4);
    if (dialog) {
      Put(out, r.defaultButton, 4);
      Put(out, r.cancelButton, 4);
    }
  }

  // Nested objects may appear anywhere among the fields and become children. An 'object' takes
  // plain fields straight into its data after the class ID. Other kinds fill records that are
  // written after the closing brace in a fixed order, so their fields may come in any order. Extra
  // blocks are appended last.
  Object ParseObject() {
    const Token& kindToken = Next();
    const std::string kind = kindToken.text;
    const std::int64_t classID = OSTypeValue();
    Expect('{');
    Object o;
    Put(o.data, classID, 4);
    PaneRec pane;
    ViewRec view;
    ControlRec control;
    WindowRec window;
    AttachmentRec attachment;
    Bytes extra;
    std::set<std::string> seen;
    // Pane, view and control share the pane fields. A view adds view fields and a control adds
    // control fields.
    const bool isPane = kind == "pane" || kind == "view" || kind == "control";
    const bool isWindow = kind == "window" || kind == "dialog";
    while (!IsPunct(Peek(), '}')) {
      const Token& t = Peek();
      if (t.kind == Tok::End) {
        Error(t, "'" + kind + "' is not closed (missing '}')");
      }
      if (Accept(';')) continue;
      if (t.kind == Tok::Word && kObjectWords.count(t.text) != 0) {
        o.children.push_back(ParseObject());
        continue;
      }
      if (kind == "object") {
        Field(o.data);
        continue;
      }
      Next();
      if (t.kind != Tok::Word) {
        Error(t, "expected a field of the " + kind + ", found " + Describe(t));
      }
      // Extra blocks are not passed to Once, so several may be given, and their bytes are joined
      // in order.
      if (t.text == "extra") {
        Expect('{');
        FieldList(extra);
        Expect('}');
        continue;
      }
      Once(seen, t);
      bool known = false;
      if (isPane) known = PaneField(t, pane);
      if (!known && kind == "view") known = ViewField(t, view);
      if (!known && kind == "control") known = ControlField(t, control);
      if (!known && isWindow) known = WindowField(t, window, kind == "dialog");
      if (!known && kind == "attachment") known = AttachmentField(t, attachment);
      if (!known) {
        Error(t, "unknown field '" + t.text + "' in a " + kind + " (see tools/FORMAT.md)");
      }
    }
    Expect('}');
    if (isPane) EmitPane(o.data, pane);
    if (kind == "view") EmitView(o.data, view, pane);
    if (kind == "control") EmitControl(o.data, control);
    if (isWindow) EmitWindow(o.data, window, kind == "dialog");
    if (kind == "attachment") {
      Put(o.data, attachment.message, 4);
      o.data.push_back(attachment.executeHost ? 1 : 0);
      o.data.push_back(attachment.ownedByHost ? 1 : 0);
    }
    o.data.insert(o.data.end(), extra.begin(), extra.end());
    if (o.data.size() > UINT32_MAX) {
      Error(kindToken, "object is larger than 4 GB");
    }
    return o;
  }

  Compiler& mCompiler;
  const std::string mFile;
  std::vector<Token> mTokens;
  std::size_t mPos = 0;
  std::int64_t mCurrentId = 0;

  friend class Compiler;
};

// One Parser per source. If it throws partway, entries from resources already completed stay in
// mOutput.
void Compiler::AddSource(const std::string& name, const std::string& text) {
  Parser(*this, name, text).Run();
}

void Compiler::AddFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw CompileError(path + ": error: cannot read the file");
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The path is recorded as a dependency before parsing, so it stays recorded even if the parse
  // throws.
  mOutput.dependencies.push_back(path);
  AddSource(path, text.str());
}

}  // namespace skelrez
