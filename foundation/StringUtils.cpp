#include "foundation/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/ULog4Cpp.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/TextUtils.h"

namespace {

int Lowered(char c) { return std::tolower(static_cast<unsigned char>(c)); }

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kRadixDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kCFConversionBufferSize = 10240;

void WriteDigits(UInt64 value, bool negative, char* out, UInt32 radix) {
  char digits[66];
  std::size_t n = 0;
  do {
    digits[n++] = kRadixDigits[value % radix];
    value /= radix;
  } while (value != 0);
  if (negative) {
    *out++ = '-';
  }
  while (n > 0) {
    *out++ = digits[--n];
  }
  *out = '\0';
}

DateTimeRec DateOf(const UInt64& timestamp) {
  DateTimeRec date{};
  // The text forms read the low 32 bits of the seconds since 1904.
  SecondsToDate(UInt32(timestamp / 1000000u), &date);
  return date;
}

}  // namespace

int stricmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = Lowered(*a);
    int cb = Lowered(*b);
    if (ca != cb) {
      return static_cast<unsigned char>(ca) - static_cast<unsigned char>(cb);
    }
    if (ca == 0) {
      return 0;
    }
  }
}

int strnicmp(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i, ++a, ++b) {
    int ca = Lowered(*a);
    int cb = Lowered(*b);
    if (ca != cb) {
      return static_cast<unsigned char>(ca) - static_cast<unsigned char>(cb);
    }
    if (ca == 0) {
      return 0;
    }
  }
  return 0;
}

char* strrev(char* s) {
  if (s != nullptr) {
    std::reverse(s, s + std::strlen(s));
  }
  return s;
}

void i64tot(SInt64 value, char* out, UInt32 radix) {
  if (out == nullptr) {
    return;
  }
  if (radix < 2 || radix > 36) {
    *out = '\0';
    return;
  }
  bool negative = radix == 10 && value < 0;
  UInt64 magnitude = negative ? UInt64(0) - UInt64(value) : UInt64(value);
  WriteDigits(magnitude, negative, out, radix);
}

void ui64tot(UInt64 value, char* out, UInt32 radix) {
  if (out == nullptr) {
    return;
  }
  if (radix < 2 || radix > 36) {
    *out = '\0';
    return;
  }
  WriteDigits(value, false, out, radix);
}

std::string char4(UInt32 code) {
  std::string text(4, '?');
  for (int i = 0; i < 4; ++i) {
    unsigned char c = static_cast<unsigned char>(code >> (24 - 8 * i));
    if (c >= 0x20 && c < 0x80) {
      text[i] = static_cast<char>(c);
    }
  }
  return text;
}

const char* hex2(char c) {
  static thread_local char sBuffer[3];
  unsigned char b = static_cast<unsigned char>(c);
  sBuffer[0] = kHexDigits[b >> 4];
  sBuffer[1] = kHexDigits[b & 0x0F];
  sBuffer[2] = '\0';
  return sBuffer;
}

char display(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  return (b >= 0x20 && b <= 0x7F) ? c : '.';
}

std::string hexDump(const void* data, UInt32 length, UInt32 bytesPerLine) {
  if (data == nullptr) {
    return "NULL";
  }
  if (bytesPerLine == 0) {
    SoftAssert_(bytesPerLine != 0);
    return std::string();
  }
  const char* bytes = static_cast<const char*>(data);
  std::ostringstream out;
  std::string hex;
  std::string chars;
  bool firstLine = true;
  auto emit = [&]() {
    hex.resize(std::size_t(bytesPerLine) * 3, ' ');
    if (!firstLine) {
      out << '\n';
    }
    out << hex << ' ' << chars;
    firstLine = false;
    hex.clear();
    chars.clear();
  };
  for (UInt32 i = 0; i < length; ++i) {
    hex += hex2(bytes[i]);
    hex += ' ';
    chars += display(bytes[i]);
    if ((i + 1) % bytesPerLine == 0 && i + 1 < length) {
      emit();
    }
  }
  if (length > 0) {
    emit();
  }
  return out.str();
}

namespace {

// How a text marks the names it quotes: Mac Roman “ ” and …, or their UTF-8 forms.
struct SQuoting {
  std::string open;
  std::string close;
  std::string ellipsis;
  bool utf8;
};

SQuoting QuotingOf(const std::string& text) {
  if (IsTextUTF8(text)) return {"\u201C", "\u201D", "\u2026", true};
  return {"\xD2", "\xD3", "\xC9", false};
}

// A name's characters as they are shown: where each starts (bytes) and the columns it
// takes. A well-formed UTF-8 sequence is one character, as is each byte that belongs to
// none, and each byte of a Mac Roman text; an escape ("\xNN", as NameForDisplay shows a
// byte) is one piece of four columns, never cut.
struct SCharacters {
  std::vector<size_t> starts;
  std::vector<size_t> columns;  // columns before each character, and the name's in all last
};

bool IsEscapeAt(const std::string& text, size_t i) {
  const auto hex = [&](size_t k) {
    return std::isdigit(UInt8(text[k])) != 0 || (text[k] >= 'A' && text[k] <= 'F');
  };
  return i + 4 <= text.size() && text[i] == '\\' && text[i + 1] == 'x' && hex(i + 2) && hex(i + 3);
}

SCharacters CharactersOf(const std::string& text, bool utf8) {
  SCharacters characters;
  characters.starts.reserve(text.size());
  characters.columns.reserve(text.size() + 1);
  size_t columns = 0;
  for (size_t i = 0; i < text.size();) {
    characters.starts.push_back(i);
    characters.columns.push_back(columns);
    const bool escape = IsEscapeAt(text, i);
    i = escape ? i + 4 : utf8 ? NextCharacterStart(text, i) : i + 1;
    columns += escape ? 4 : 1;
  }
  characters.columns.push_back(columns);
  return characters;
}

// Columns of the name's extension (its last "." on, when that is short and not the
// name's first character), or 0.
size_t ExtensionColumns(const std::string& name, const SCharacters& characters) {
  constexpr size_t kLongestExtension = 12;
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  if (dot == std::string::npos || dot == 0 ||
      (slash != std::string::npos && (dot < slash || dot == slash + 1))) {
    return 0;
  }
  const auto at = std::lower_bound(characters.starts.begin(), characters.starts.end(), dot);
  const size_t columns =
      characters.columns.back() - characters.columns[size_t(at - characters.starts.begin())];
  return columns <= kLongestExtension ? columns : 0;
}

// The name kept whole up to cap columns, else its start and its end around the ellipsis
// (one column); the end holds the extension whole while one column of the start can stay
// beside it. A character that does not fit whole is left out.
std::string ShortenedName(const std::string& name, size_t cap, const std::string& ellipsis, bool utf8) {
  const SCharacters characters = CharactersOf(name, utf8);
  const std::vector<size_t>& columns = characters.columns;
  const size_t count = characters.starts.size();
  if (columns.back() <= cap) return name;
  if (cap == 0) return std::string();
  const size_t extension = ExtensionColumns(name, characters);
  size_t tail = (cap - 1) / 2;
  if (extension + 2 <= cap) tail = std::max(tail, extension);
  const size_t head = cap - 1 - tail;
  size_t headEnd = 0;  // characters kept at the start
  while (headEnd < count && columns[headEnd + 1] <= head) ++headEnd;
  size_t tailStart = count;  // first character kept at the end
  while (tailStart > 0 && columns.back() - columns[tailStart - 1] <= tail) --tailStart;
  const size_t headBytes = headEnd < count ? characters.starts[headEnd] : name.size();
  const size_t tailBytes = tailStart < count ? characters.starts[tailStart] : name.size();
  return name.substr(0, headBytes) + ellipsis + name.substr(tailBytes);
}

std::string ShortenedName(const std::string& name, size_t cap, const SQuoting& quoting) {
  return ShortenedName(name, cap, quoting.ellipsis, quoting.utf8);
}

struct SQuotedText {
  std::vector<std::string> words;  // the text between the names, one more than the names
  std::vector<std::string> names;
  size_t longest = 0;  // columns of the longest name
};

// A name may hold the quotation marks itself: it ends at the last closing mark before the
// next opening mark that has a closing mark after it (or before the text's end).
SQuotedText SplitQuoted(const std::string& text, const SQuoting& quoting) {
  SQuotedText split;
  size_t at = 0;
  for (size_t open = text.find(quoting.open); open != std::string::npos;
       open = text.find(quoting.open, at)) {
    const size_t begin = open + quoting.open.size();
    size_t close = std::string::npos;
    for (size_t next = text.find(quoting.open, begin);;
         next = text.find(quoting.open, next + quoting.open.size())) {
      const size_t before = next == std::string::npos ? text.size() : next;
      const size_t last = before < begin + quoting.close.size()
                              ? std::string::npos
                              : text.rfind(quoting.close, before - quoting.close.size());
      if (last != std::string::npos && last >= begin) {
        close = last;
        break;
      }
      if (next == std::string::npos) break;
    }
    if (close == std::string::npos) break;
    split.words.push_back(text.substr(at, begin - at));
    split.names.push_back(text.substr(begin, close - begin));
    split.longest = std::max(split.longest, CharactersOf(split.names.back(), quoting.utf8).columns.back());
    at = close;
  }
  split.words.push_back(text.substr(at));
  return split;
}

std::string JoinQuoted(const SQuotedText& split, size_t cap, const SQuoting& quoting) {
  std::string joined = split.words[0];
  for (size_t i = 0; i < split.names.size(); ++i) {
    joined += ShortenedName(split.names[i], cap, quoting);
    joined += split.words[i + 1];
  }
  return joined;
}

}  // namespace

bool IsTextUTF8(const std::string& text) {
  bool high = false;
  for (const char c : text) high = high || (static_cast<unsigned char>(c) & 0x80) != 0;
  return high && IsValidUTF8(text);
}

std::string TextToUTF8(const std::string& text) {
  // A text is in one encoding whole: a name is put in a text only as it is shown (UTF-8),
  // so a text that is not well-formed UTF-8 is a Mac Roman one.
  return IsTextUTF8(text) ? text : MacRomanToUTF8(text);
}

std::string ShortenMiddle(const std::string& name, size_t maxChars) {
  return ShortenedName(name, maxChars, "\u2026", true);
}

std::vector<std::string> ShortenNamesDistinct(const std::vector<std::string>& names, size_t maxChars) {
  std::vector<std::string> shown;
  shown.reserve(names.size());
  for (const std::string& name : names) shown.push_back(ShortenMiddle(name, maxChars));
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t k = 0; k < names.size(); ++k) {
      if (k != i && names[k] != names[i] && ShortenMiddle(names[k], maxChars) == ShortenMiddle(names[i], maxChars)) {
        shown[i] = names[i];
      }
    }
  }
  return shown;
}

std::string ShortenQuotedNames(const std::string& text, size_t maxChars) {
  const SQuoting quoting = QuotingOf(text);
  const SQuotedText split = SplitQuoted(text, quoting);
  std::string joined = split.words[0];
  for (size_t i = 0; i < split.names.size(); ++i) {
    const std::string& name = split.names[i];
    joined += name.find('/') == std::string::npos ? ShortenedName(name, maxChars, quoting) : name;
    joined += split.words[i + 1];
  }
  return joined;
}

std::string InsertName(const std::string& text, const std::string& marker, const std::string& name) {
  const size_t at = text.find(marker);
  if (at == std::string::npos) return text;
  // The words are Mac Roman (a resource's), the name shown is UTF-8: each is converted by
  // where it came from, never by the bytes around it.
  return MacRomanToUTF8(text.substr(0, at)) + NameForDisplay(name) + MacRomanToUTF8(text.substr(at + marker.size()));
}

std::string FitQuotedNames(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  // Names stay readable down to a dozen characters; when the words need more room still,
  // they go down to a few, so that the words are never cut while names can give way.
  constexpr size_t kShortest = 12;
  constexpr size_t kFewest = 5;
  const SQuoting quoting = QuotingOf(text);
  const SQuotedText split = SplitQuoted(text, quoting);
  // The longest a name may stay: the largest cap that fits (the text shrinks as it falls).
  size_t low = std::min(kFewest, split.longest);
  size_t high = split.longest;
  if (JoinQuoted(split, std::min(kShortest, high), quoting).size() <= limit) low = std::min(kShortest, high);
  while (low < high) {
    const size_t middle = (low + high + 1) / 2;
    if (JoinQuoted(split, middle, quoting).size() <= limit) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  std::string fitted = JoinQuoted(split, low, quoting);
  if (fitted.size() > limit) {
    // The words alone are too long: cut at the last whole character that fits.
    size_t cut = limit;
    if (quoting.utf8) {
      while (cut > 0 && (static_cast<unsigned char>(fitted[cut]) & 0xC0) == 0x80) --cut;
    }
    fitted.resize(cut);
  }
  return fitted;
}

std::string p2stdstring(const unsigned char* s) {
  if (s == nullptr) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

std::string cf2stdstring(const void* cfString) {
  CFTypeRef object = cfString;
  if (object == nullptr) {
    ULog4Cpp::ThrowNull("inCFString", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  if (CFGetTypeID(object) != CFStringGetTypeID()) {
    throw std::invalid_argument("inCFString is not a CFString");
  }
  std::vector<char> buffer(kCFConversionBufferSize);
  if (!CFStringGetCString(static_cast<CFStringRef>(object), buffer.data(), CFIndex(buffer.size()),
                          kCFStringEncodingMacRoman)) {
    throw std::runtime_error("string exceeds conversion buffer capacity");
  }
  return std::string(buffer.data());
}

void i2(std::stringstream& stream, unsigned int value) {
  if (value < 10) {
    stream << '0';
  }
  stream << value;
}

std::string t2stdstring(const UInt64& timestamp) {
  DateTimeRec date = DateOf(timestamp);
  std::stringstream text;
  i2(text, unsigned(date.hour));
  text << ':';
  i2(text, unsigned(date.minute));
  text << ':';
  i2(text, unsigned(date.second));
  return text.str();
}

std::string dt2stdstring(const UInt64& timestamp) {
  DateTimeRec date = DateOf(timestamp);
  std::stringstream text;
  i2(text, unsigned(date.month));
  text << '/';
  i2(text, unsigned(date.day));
  text << '/' << date.year << ' ';
  i2(text, unsigned(date.hour));
  text << ':';
  i2(text, unsigned(date.minute));
  text << ':';
  i2(text, unsigned(date.second));
  return text.str();
}
