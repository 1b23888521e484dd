#include "foundation/StringUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/ULog4Cpp.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/toolbox/DateTimeUtils.h"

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

std::string FitQuotedNames(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  constexpr char kOpen = '\xD2';
  constexpr char kClose = '\xD3';
  constexpr char kEllipsis = '\xC9';
  constexpr size_t kShortest = 12;
  struct SSpan {
    size_t begin;  // the name's first character
    size_t length;
  };
  std::vector<SSpan> names;
  for (size_t open = text.find(kOpen); open != std::string::npos; open = text.find(kOpen, open + 1)) {
    const size_t close = text.find(kClose, open + 1);
    if (close == std::string::npos) break;
    names.push_back({open + 1, close - open - 1});
    open = close;
  }
  const size_t excess = text.size() - limit;
  // The longest a name may stay: the largest that takes off enough, never below kShortest.
  const auto takenOff = [&](size_t cap) {
    size_t off = 0;
    for (const SSpan& name : names) off += name.length > cap ? name.length - cap : 0;
    return off;
  };
  size_t longest = 0;
  for (const SSpan& name : names) longest = std::max(longest, name.length);
  size_t cap = longest;
  if (longest > kShortest) {
    size_t low = kShortest;  // takes off the most
    size_t high = longest;   // takes off nothing
    while (low < high) {
      const size_t middle = (low + high + 1) / 2;
      if (takenOff(middle) >= excess) {
        low = middle;
      } else {
        high = middle - 1;
      }
    }
    cap = low;
  }
  std::string fitted;
  fitted.reserve(text.size());
  size_t at = 0;
  for (const SSpan& name : names) {
    fitted.append(text, at, name.begin - at);
    if (name.length > cap) {
      const size_t tail = (cap - 1) / 2;
      const size_t head = cap - 1 - tail;
      fitted.append(text, name.begin, head);
      fitted += kEllipsis;
      fitted.append(text, name.begin + name.length - tail, tail);
    } else {
      fitted.append(text, name.begin, name.length);
    }
    at = name.begin + name.length;
  }
  fitted.append(text, at, std::string::npos);
  if (fitted.size() > limit) fitted.resize(limit);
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
