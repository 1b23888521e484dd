/*
 * Converts between Pascal strings, C strings and std::string, and between Mac Roman bytes and
 * Unicode text. Case folding, diacritic stripping and the reverse Unicode lookup come from one set
 * of tables. These tables are built lazily from MacRomanToUnicode on first use and are read-only
 * after that. Each comparison first folds both strings one byte at a time, then compares the byte
 * values. The UTF-8 and UTF-16 converters all use one decoder, which steps past a single byte of
 * any malformed sequence, so they keep going through bad input.
 */
#include "platform/toolbox/TextUtils.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace {

// Unicode characters of the Mac Roman bytes 0x80..0xFF (0x00..0x7F are ASCII).
constexpr char16_t kHighHalf[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

// Base letters of U+00C0..U+00FF; '-' where the character has none.
constexpr char kLatin1Base[] = "AAAAAA-CEEEEIIIIDNOOOOO-OUUUUY--aaaaaa-ceeeeiiiidnooooo-ouuuuy-y";

// Maps between Mac Roman and Unicode. upper, lower and strip map each byte to itself unless a rule
// below changes it.
struct Tables {
  std::unordered_map<char32_t, UInt8> fromUnicode;
  std::array<UInt8, 256> upper{};
  std::array<UInt8, 256> lower{};
  std::array<UInt8, 256> strip{};

  Tables() {
    // emplace keeps the first byte stored for a code point, so the lines after this only add code
    // points that no byte claimed.
    for (int b = 0; b < 256; ++b) fromUnicode.emplace(MacRomanToUnicode(UInt8(b)), UInt8(b));
    // Compatibility characters that look the same as a Mac Roman character.
    fromUnicode.emplace(0x2126, 0xBD);  // OHM SIGN → Ω
    fromUnicode.emplace(0x03BC, 0xB5);  // GREEK SMALL LETTER MU → µ
    fromUnicode.emplace(0x0394, 0xC6);  // GREEK CAPITAL LETTER DELTA → ∆

    for (int b = 0; b < 256; ++b) upper[b] = lower[b] = strip[b] = UInt8(b);
    for (int b = 0; b < 256; ++b) {
      const char32_t c = MacRomanToUnicode(UInt8(b));
      // A byte gets an upper form only when that form is in Mac Roman too, e.g. 'a' maps to 'A',
      // and lower['A'] then maps back to 'a'.
      const char32_t u = UpperOf(c);
      if (u != c) {
        const int ub = ToMacRoman(u);
        if (ub >= 0) {
          upper[b] = UInt8(ub);
          lower[ub] = UInt8(b);
        }
      }
      // Indexed by the Unicode value, not the byte: U+00E9 gives index 0x29, which is 'e',
      // whatever byte holds é.
      if (c >= 0xC0 && c <= 0xFF && kLatin1Base[c - 0xC0] != '-') {
        strip[b] = UInt8(kLatin1Base[c - 0xC0]);
      } else if (c == 0x0178) {
        strip[b] = 'Y';
      }
    }
  }

  // Only ASCII, the Latin-1 lower-case letters except U+00F7, ÿ and œ have upper forms here; all
  // other characters are returned unchanged.
  static char32_t UpperOf(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x0178;
    if (c == 0x0153) return 0x0152;
    return c;
  }

  int ToMacRoman(char32_t c) const {
    if (c < 0x80) return int(c);
    const auto it = fromUnicode.find(c);
    return it == fromUnicode.end() ? -1 : it->second;
  }
};

const Tables& TheTables() {
  // A function-local static, so the tables are built once, on first call, in a thread-safe way.
  static const Tables tables;
  return tables;
}

UInt8 Fold(UInt8 c, bool caseSens, bool diacSens) {
  const Tables& t = TheTables();
  // The mark is removed before the case is folded, so 'é' becomes 'e' and then 'E' when both
  // sensitivities are off.
  if (!diacSens) c = t.strip[c];
  if (!caseSens) c = t.upper[c];
  return c;
}

// Compares a and b after folding; -1, 0 or 1.
int CompareFolded(ConstStr255Param a, ConstStr255Param b, bool caseSens, bool diacSens) {
  const int na = a[0];
  const int nb = b[0];
  const int n = na < nb ? na : nb;
  for (int i = 1; i <= n; ++i) {
    const UInt8 ca = Fold(a[i], caseSens, diacSens);
    const UInt8 cb = Fold(b[i], caseSens, diacSens);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // With an equal common prefix, the shorter string sorts first: "ab" before "abc".
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

// Lets null inputs act as the empty Pascal string, whose length byte is 0.
ConstStr255Param OrEmpty(ConstStr255Param s) {
  static const unsigned char kEmpty[1] = {0};
  return s != nullptr ? s : kEmpty;
}

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i, or returns
// -1 and advances past one byte when the sequence is malformed.
long DecodeUTF8(std::string_view s, size_t& i) {
  const UInt8 b0 = UInt8(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  char32_t min = 0;
  // The lead byte fixes the length and the smallest code point that this length may encode. A
  // smaller value is an overlong form and is rejected below.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return -1;
  }
  if (i + size_t(len) > s.size()) {
    // Even for a long truncated sequence, only one byte is skipped; the bytes after it are then
    // decoded on their own.
    ++i;
    return -1;
  }
  for (int k = 1; k < len; ++k) {
    const UInt8 b = UInt8(s[i + size_t(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    // Each continuation byte adds 6 bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return -1;
  }
  i += size_t(len);
  return long(c);
}

// Appends the Mac Roman form of c (or lossByte); false when c has none and lossByte is 0.
bool PutMacRoman(long c, std::string& out, UInt8 lossByte) {
  // A negative c, from malformed input, also takes the loss path.
  const int b = c < 0 ? -1 : TheTables().ToMacRoman(char32_t(c));
  if (b >= 0) {
    out.push_back(char(b));
    return true;
  }
  if (lossByte == 0) return false;
  out.push_back(char(lossByte));
  return true;
}

}  // namespace

// ---- Pascal strings ----

void c2pstrcpy(Str255 dst, const char* src) {
  if (dst == nullptr) return;
  StdStringToPascal(src != nullptr ? std::string_view(src) : std::string_view(), dst);
}

void p2cstrcpy(char* dst, ConstStr255Param src) {
  if (dst == nullptr) return;
  src = OrEmpty(src);
  // memmove allows dst and src to overlap, such as a buffer that is changed in place.
  std::memmove(dst, src + 1, src[0]);
  dst[src[0]] = '\0';
}

void CopyCStringToPascal(const char* src, Str255 dst) { c2pstrcpy(dst, src); }

void CopyPascalStringToC(ConstStr255Param src, char* dst) { p2cstrcpy(dst, src); }

StringPtr c2pstr(char* aStr) {
  auto* p = reinterpret_cast<StringPtr>(aStr);
  if (p == nullptr) return p;
  size_t n = std::strlen(aStr);
  if (n > 255) n = 255;
  // The text moves one byte right to make room for the length byte; only the first 255 bytes are
  // kept.
  std::memmove(p + 1, p, n);
  p[0] = UInt8(n);
  return p;
}

char* p2cstr(StringPtr aStr) {
  if (aStr == nullptr) return nullptr;
  const UInt8 n = aStr[0];
  // The text moves one byte left, and the terminator goes where the last byte was.
  std::memmove(aStr, aStr + 1, n);
  aStr[n] = 0;
  return reinterpret_cast<char*>(aStr);
}

std::string PascalToStdString(ConstStr255Param src) {
  src = OrEmpty(src);
  return std::string(reinterpret_cast<const char*>(src + 1), src[0]);
}

void StdStringToPascal(std::string_view src, Str255 dst) {
  if (dst == nullptr) return;
  const size_t n = src.size() > 255 ? 255 : src.size();
  // memmove allows src to point into dst itself.
  std::memmove(dst + 1, src.data(), n);
  dst[0] = UInt8(n);
}

// ---- Comparison and case ----

UInt8 MacRomanToUpper(UInt8 c) { return TheTables().upper[c]; }
UInt8 MacRomanToLower(UInt8 c) { return TheTables().lower[c]; }
UInt8 MacRomanStripDiacritic(UInt8 c) { return TheTables().strip[c]; }

Boolean EqualString(ConstStr255Param a, ConstStr255Param b, Boolean caseSens, Boolean diacSens) {
  return CompareFolded(OrEmpty(a), OrEmpty(b), caseSens, diacSens) == 0;
}

SInt16 RelString(ConstStr255Param a, ConstStr255Param b, Boolean caseSens, Boolean diacSens) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  // Letters sort by their plain upper-case form first, so 'Ä' and 'a' sort among the 'A's;
  // the sensitivities asked for only break ties.
  const int primary = CompareFolded(a, b, false, false);
  // The first pass folds both case and marks, so "Äb" sorts before "ac". Requested sensitivities
  // only break ties: "apple" vs "Apple", case-sensitive, is 1 since 'a' is above 'A'.
  if (primary != 0 || (!caseSens && !diacSens)) return SInt16(primary);
  return SInt16(CompareFolded(a, b, caseSens, diacSens));
}

SInt16 IdenticalString(ConstStr255Param a, ConstStr255Param b, Handle /*itl2Handle*/) {
  a = OrEmpty(a);
  b = OrEmpty(b);
  // Compares the raw bytes and the length; no fold applies, and the itl2 handle is ignored.
  return (a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0) ? 0 : 1;
}

void UpperString(Str255 theString, Boolean diacSens) {
  if (theString == nullptr) return;
  for (int i = 1; i <= theString[0]; ++i) theString[i] = Fold(theString[i], false, diacSens);
}

void UpperText(Ptr textPtr, SInt16 len) {
  // A null pointer or a len of 0 or less leaves the text unchanged.
  for (SInt16 i = 0; textPtr != nullptr && i < len; ++i) {
    textPtr[i] = char(MacRomanToUpper(UInt8(textPtr[i])));
  }
}

void LowerText(Ptr textPtr, SInt16 len) {
  for (SInt16 i = 0; textPtr != nullptr && i < len; ++i) {
    textPtr[i] = char(MacRomanToLower(UInt8(textPtr[i])));
  }
}

void StripDiacritics(Ptr textPtr, SInt16 len, ScriptCode /*script*/) {
  for (SInt16 i = 0; textPtr != nullptr && i < len; ++i) {
    textPtr[i] = char(MacRomanStripDiacritic(UInt8(textPtr[i])));
  }
}

SInt16 GetSysDirection() { return 0; }

// ---- Numbers ----

void NumToString(long theNum, Str255 theString) {
  char text[32];
  // 32 bytes hold the decimal form of any long, sign included.
  std::snprintf(text, sizeof text, "%ld", theNum);
  StdStringToPascal(text, theString);
}

void StringToNum(ConstStr255Param theString, long* theNum) {
  if (theNum == nullptr) return;
  theString = OrEmpty(theString);
  const int n = theString[0];
  int i = 1;
  bool negative = false;
  if (i <= n && (theString[i] == '-' || theString[i] == '+')) {
    negative = theString[i] == '-';
    ++i;
  }
  unsigned long value = 0;
  // Stops at the first non-digit: "-12x" gives -12, and "" or "-" gives 0.
  for (; i <= n && theString[i] >= '0' && theString[i] <= '9'; ++i) {
    value = value * 10 + unsigned(theString[i] - '0');
  }
  *theNum = negative ? -long(value) : long(value);
}

// ---- Mac Roman and Unicode ----

char16_t MacRomanToUnicode(UInt8 c) { return c < 0x80 ? char16_t(c) : kHighHalf[c - 0x80]; }

int UnicodeToMacRoman(char32_t c) { return TheTables().ToMacRoman(c); }

std::u16string MacRomanToUTF16(std::string_view macRoman) {
  std::u16string out;
  out.reserve(macRoman.size());
  for (const char c : macRoman) out.push_back(MacRomanToUnicode(UInt8(c)));
  return out;
}

std::string MacRomanToUTF8(std::string_view macRoman) {
  std::string out;
  out.reserve(macRoman.size());
  for (const char c : macRoman) AppendUTF8(out, MacRomanToUnicode(UInt8(c)));
  return out;
}

bool UTF16ToMacRoman(std::u16string_view utf16, std::string& out, UInt8 lossByte) {
  out.clear();
  for (size_t i = 0; i < utf16.size(); ++i) {
    long c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      // A high and low surrogate combine: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A lone surrogate becomes -1, so PutMacRoman writes lossByte or stops.
      c = -1;
    }
    if (!PutMacRoman(c, out, lossByte)) return false;
  }
  return true;
}

bool UTF8ToMacRoman(std::string_view utf8, std::string& out, UInt8 lossByte) {
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    if (!PutMacRoman(DecodeUTF8(utf8, i), out, lossByte)) return false;
  }
  return true;
}

std::u16string UTF8ToUTF16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const long c = DecodeUTF8(utf8, i);
    if (c < 0) {
      out.push_back(u'\uFFFD');
    } else if (c >= 0x10000) {
      // The reverse split: 0x1F600 - 0x10000 = 0xF600, whose top 10 bits give D83D and low 10 bits
      // give DE00.
      out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

bool IsValidUTF8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (DecodeUTF8(text, i) < 0) return false;
  }
  return true;
}

size_t NextCharacterStart(std::string_view text, size_t i) {
  // At or past the end, the answer is the end itself, so callers can loop until it stops moving.
  if (i >= text.size()) return text.size();
  DecodeUTF8(text, i);
  return i;
}

std::string NameForDisplay(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    const size_t at = i;
    const long c = DecodeUTF8(name, i);
    // Malformed bytes and C0, DEL and C1 controls are escaped byte by byte. A tab becomes "\x09",
    // and U+0085, stored as C2 85, becomes "\xC2\x85".
    if (c < 0 || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      for (size_t k = at; k < i; ++k) {
        const UInt8 b = UInt8(name[k]);
        shown += "\\x";
        shown += kHex[b >> 4];
        shown += kHex[b & 0xF];
      }
    } else {
      shown.append(name.substr(at, i - at));
    }
  }
  return shown;
}

void AppendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    // Two bytes for values below 0x800: 0xE9 gives C3 A9.
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}
