/*
 * Tests the Mac Roman text helpers: conversion between Mac Roman bytes and UTF-8, UTF-16 and
 * single Unicode characters, Pascal-string comparison and case folding, Pascal and C string
 * copies, number text, and the escaping of file names for display. Most tests are table-driven,
 * and where a conversion has an inverse they check both directions. PStr lets a case be written as
 * a C literal of Mac Roman bytes and passed wherever a Pascal string pointer is expected.
 */
#include "platform/toolbox/TextUtils.h"

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

// A Pascal string from text given in Mac Roman bytes.
struct PStr {
  // Length byte followed by the text, as StdStringToPascal fills it.
  Str255 s;
  explicit PStr(const char* text) { StdStringToPascal(text, s); }
  // The implicit conversion lets a PStr go straight into EqualString, RelString, StringToNum and
  // PascalToStdString.
  operator const unsigned char*() const { return s; }
};

// Every byte value from 0 to 255 in order, NUL included, so a conversion test covers the whole Mac
// Roman range.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(char(b));
  return bytes;
}

}  // namespace

// The string round trips show that every byte comes back through both encodings; the set of 256
// distinct code points also checks directly that the single-character mapping is one-to-one.
TEST(MacRoman, AllBytesRoundTripThroughUTF8AndUTF16) {
  const std::string bytes = AllBytes();
  std::string back;
  // ASSERT skips the comparison when the conversion reports a byte it could not map; back is
  // reused by the UTF-16 trip.
  ASSERT_TRUE(UTF8ToMacRoman(MacRomanToUTF8(bytes), back));
  EXPECT_EQ(back, bytes);
  ASSERT_TRUE(UTF16ToMacRoman(MacRomanToUTF16(bytes), back));
  EXPECT_EQ(back, bytes);

  std::set<char16_t> distinct;
  for (int b = 0; b < 256; ++b) distinct.insert(MacRomanToUnicode(UInt8(b)));
  EXPECT_EQ(distinct.size(), 256u) << "two bytes map to the same character";
}

// Each pair is checked in both directions, so an entry that is wrong only one way still fails.
TEST(MacRoman, KnownMappings) {
  const struct {
    UInt8 byte;
    char16_t unicode;
  } cases[] = {
      {'A', u'A'},     {0x80, u'Ä'},    {0x8E, u'é'},    {0xA5, u'•'},     {0xA7, u'ß'},
      {0xAA, u'™'},    {0xB5, u'µ'},    {0xBD, u'Ω'},    {0xCA, 0x00A0},   {0xD2, u'“'},
      {0xD5, u'’'},    {0xDB, u'€'},    {0xDE, 0xFB01},  {0xF0, 0xF8FF},   {0xFF, 0x02C7},
  };
  for (const auto& c : cases) {
    // int(c.byte) labels a failure with the byte's number rather than a raw character.
    EXPECT_EQ(MacRomanToUnicode(c.byte), c.unicode) << int(c.byte);
    EXPECT_EQ(UnicodeToMacRoman(c.unicode), c.byte) << int(c.byte);
  }
  // The one byte 0x8E becomes a two-byte UTF-8 é, so the output is one byte longer than the input.
  EXPECT_EQ(MacRomanToUTF8("caf\x8E"), "café");
  EXPECT_EQ(MacRomanToUTF8("\xDB 5"), "€ 5");
  // Look-alike characters convert to the Mac Roman form.
  EXPECT_EQ(UnicodeToMacRoman(0x2126), 0xBD);  // OHM SIGN
  // -1 marks a character with no Mac Roman form, so UnicodeToMacRoman's return type must hold
  // negative values.
  EXPECT_EQ(UnicodeToMacRoman(0x4E2D), -1);
}

TEST(MacRoman, UnconvertibleAndMalformedInput) {
  std::string out;
  const struct {
    std::string utf8;
    const char* lossy;  // with '?' as the loss byte
  } cases[] = {
      {"a中b", "a?b"},
      {"x\xC3", "x?"},            // truncated sequence
      {"\xC0\xAF!", "?" "?!"},       // overlong encoding
      {"\xED\xA0\x80z", "???z"},  // encoded surrogate
      {"\xF4\x90\x80\x80", "????"},  // beyond U+10FFFF
      {"\xF0\x9F\x98\x80.", "?."},  // valid, but not in Mac Roman
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(UTF8ToMacRoman(c.utf8, out)) << c.utf8;
    // out is overwritten by every call; only the lossy result is compared.
    EXPECT_TRUE(UTF8ToMacRoman(c.utf8, out, '?'));
    EXPECT_EQ(out, c.lossy) << c.utf8;
  }
  // On failure, out keeps the prefix converted so far, so callers cannot treat it as empty after
  // false.
  EXPECT_FALSE(UTF8ToMacRoman("ok中", out));
  EXPECT_EQ(out, "ok") << "text before the failure stays converted";

  // U+1F600 takes two UTF-16 units, yet the lossy result has one '?', so the pair is decoded as
  // one character before the lookup.
  const std::u16string pair = u"\U0001F600x";
  EXPECT_TRUE(UTF16ToMacRoman(pair, out, '?'));
  EXPECT_EQ(out, "?x");
  // A high surrogate with no low one after it is malformed: false without a loss byte, one '?'
  // with it, and the 'y' that follows still converts.
  const std::u16string lone = {char16_t(0xD800), u'y'};
  EXPECT_FALSE(UTF16ToMacRoman(lone, out));
  EXPECT_TRUE(UTF16ToMacRoman(lone, out, '?'));
  EXPECT_EQ(out, "?y");
}

// The two flags are independent: with diacSens false é matches e, with caseSens false e matches E,
// and only with both false does é match E. A trailing space or ß against SS never matches, because
// folding does not change the length.
TEST(TextUtils, EqualStringCaseAndDiacritics) {
  const struct {
    const char* a;
    const char* b;
    bool caseSens, diacSens, equal;
  } cases[] = {
      {"Filter", "Filter", true, true, true},
      {"Filter", "filter", true, true, false},
      {"Filter", "filter", false, true, true},
      {"Filter", "Filter ", false, false, false},
      {"caf\x8E", "CAF\x83", false, true, true},   // é / É
      {"caf\x8E", "cafe", false, true, false},
      {"caf\x8E", "cafe", false, false, true},
      {"caf\x8E", "CAFE", true, false, false},
      {"caf\x8E", "CAFE", false, false, true},
      {"\xCF", "\xCE", false, true, true},          // œ / Œ
      {"\xD8", "\xD9", false, true, true},          // ÿ / Ÿ
      {"\xBF", "O", false, false, true},            // ø
      {"\xA7", "SS", false, false, false},          // ß has no plain form
      {"", "", true, true, true},
  };
  for (const auto& c : cases) {
    // bool() normalises EqualString's result before it is compared with the expected flag.
    EXPECT_EQ(bool(EqualString(PStr(c.a), PStr(c.b), c.caseSens, c.diacSens)), c.equal)
        << c.a << " vs " << c.b << " case " << c.caseSens << " diac " << c.diacSens;
  }
}

// Letters decide before case: apple sorts before Banana under either flag. With diacSens, Äpfel
// sorts after Apfel, yet Ä still sorts before B. With caseSens, abc sorts after ABC.
TEST(TextUtils, RelStringOrder) {
  const struct {
    const char* a;
    const char* b;
    bool caseSens, diacSens;
    int result;
  } cases[] = {
      {"apple", "Banana", false, false, -1},
      {"apple", "Banana", true, true, -1},  // letters first, then case
      {"Banana", "apple", false, false, 1},
      {"ab", "a", false, false, 1},
      {"a", "ab", false, false, -1},
      {"\x80pfel", "apfel", false, false, 0},  // Äpfel
      {"\x80pfel", "Apfel", false, true, 1},
      {"\x80z", "B", false, true, -1},          // Ä sorts among the A's
      {"abc", "ABC", false, false, 0},
      {"abc", "ABC", true, false, 1},
      {"", "", true, true, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RelString(PStr(c.a), PStr(c.b), c.caseSens, c.diacSens), c.result)
        << c.a << " vs " << c.b;
    // The swapped call must give the negated result, so the order is antisymmetric and a 0 holds
    // both ways.
    EXPECT_EQ(RelString(PStr(c.b), PStr(c.a), c.caseSens, c.diacSens), -c.result)
        << c.b << " vs " << c.a;
  }
  EXPECT_EQ(IdenticalString(PStr("abc"), PStr("abc"), nullptr), 0);
  // IdenticalString compares exactly, and a non-zero answer means different.
  EXPECT_EQ(IdenticalString(PStr("abc"), PStr("abC"), nullptr), 1);
}

TEST(TextUtils, CaseConversions) {
  PStr s("d\x8Ej\x88 vu \xBE");  // déjà vu æ
  // With true the accents stay and only the letter case changes.
  UpperString(s.s, true);
  EXPECT_EQ(PascalToStdString(s), "D\x83J\xCB VU \xAE");
  PStr t("d\x8Ej\x88 vu");
  // With false the accents are dropped as well, leaving plain ASCII.
  UpperString(t.s, false);
  EXPECT_EQ(PascalToStdString(t), "DEJA VU");

  char text[] = "\x83T\x80";  // ÉTÄ
  // The length 3 leaves the trailing NUL alone, so EXPECT_STREQ can read the buffer.
  LowerText(text, 3);
  EXPECT_STREQ(text, "\x8Et\x8A");
  UpperText(text, 3);
  EXPECT_STREQ(text, "\x83T\x80");
  // Stripping after upper-casing leaves plain ASCII capitals.
  StripDiacritics(text, 3, 0);
  EXPECT_STREQ(text, "ETA");
  // Every lower-case letter has an upper-case form that maps back.
  for (int b = 0; b < 256; ++b) {
    // Bytes that MacRomanToUpper leaves alone, such as capitals and punctuation, are skipped, so
    // the check runs from lower to upper and back only.
    const UInt8 up = MacRomanToUpper(UInt8(b));
    if (up != b) {
      EXPECT_EQ(MacRomanToLower(up), b) << b;
    }
  }
}

TEST(TextUtils, PascalStringCopies) {
  const std::string longText(300, 'x');
  Str255 p;
  // 300 characters are cut to 255, the most a length byte can hold.
  c2pstrcpy(p, longText.c_str());
  EXPECT_EQ(p[0], 255);
  // 255 characters plus the NUL need all 256 bytes.
  char c[256];
  p2cstrcpy(c, p);
  EXPECT_EQ(std::string(c), longText.substr(0, 255));

  CopyCStringToPascal("hello", p);
  EXPECT_EQ(PascalToStdString(p), "hello");
  CopyPascalStringToC(p, c);
  EXPECT_STREQ(c, "hello");

  char inPlace[16] = "abc";
  // c2pstr converts in place, with the length in front and the text after it in the same storage;
  // p2cstr turns it back and returns that storage as a C string.
  StringPtr ps = c2pstr(inPlace);
  EXPECT_EQ(ps[0], 3);
  EXPECT_EQ(std::memcmp(ps + 1, "abc", 3), 0);
  EXPECT_STREQ(p2cstr(ps), "abc");

  // The explicit length keeps the embedded NUL, so both calls work by length and not by
  // terminator.
  StdStringToPascal(std::string("a\0b", 3), p);
  EXPECT_EQ(PascalToStdString(p), std::string("a\0b", 3));
}

TEST(TextUtils, Numbers) {
  Str255 p;
  // -2147483647 - 1 spells the smallest 32-bit value without the literal 2147483648, which would
  // not fit an int before negation.
  const long values[] = {0, 7, -123, 2147483647, -2147483647 - 1};
  for (long v : values) {
    NumToString(v, p);
    EXPECT_EQ(PascalToStdString(p), std::to_string(v));
    // back starts at 99, so a StringToNum that writes nothing fails.
    long back = 99;
    StringToNum(p, &back);
    EXPECT_EQ(back, v);
  }
  long n = 0;
  // A leading plus sign is accepted.
  StringToNum(PStr("+42"), &n);
  EXPECT_EQ(n, 42);
  // The interval menu reads "30s" without its unit letter.
  Str255 interval;
  StdStringToPascal("30s", interval);
  // Setting the length to 2 hides the 's' still in the buffer, so StringToNum reads only "30".
  interval[0] = 2;
  StringToNum(interval, &n);
  EXPECT_EQ(n, 30);
  // An empty string yields 0 and does not leave the previous 30 in n.
  StringToNum(PStr(""), &n);
  EXPECT_EQ(n, 0);
}

// A file's name is shown with its well-formed UTF-8 as it is and every byte that is not
// UTF-8, and every control character, as a "\xNN" escape; what is shown stays as it is.
// The log shows names so too: a name cannot forge a line of its own nor colour a terminal.
TEST(TextUtils, ANameIsShownWithItsStrayBytesAndControlsEscaped) {
  // C2 85 is well-formed UTF-8 for a control character, so it is escaped byte by byte, as are the
  // cut-off C3 and the encoded surrogate. The backslash in back\slash stays as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xE9.pkt", "caf\\xE9.pkt"},
      {"cap\nWARN injected.pkt", "cap\\x0AWARN injected.pkt"},
      {"\x1b[31mred\r\t", "\\x1B[31mred\\x0D\\x09"},
      {"r\xE9seau-caf\xE9-2026.pkt", "r\\xE9seau-caf\\xE9-2026.pkt"},
      {"tab\there\nCR\r.pkt", "tab\\x09here\\x0ACR\\x0D.pkt"},
      {std::string("nul\0\x7F", 5), "nul\\x00\\x7F"},
      {"\xC2\x85next-line", "\\xC2\\x85next-line"},
      {"cut \xC3", "cut \\xC3"},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
      {"Gr\u00F6\u00DFe \u6355\u83B7 \u201Cquoted\u201D back\\slash.pkt",
       "Gr\u00F6\u00DFe \u6355\u83B7 \u201Cquoted\u201D back\\slash.pkt"},
      {"", ""},
  };
  for (const auto& [name, shown] : cases) {
    EXPECT_EQ(NameForDisplay(name), shown) << name;
    EXPECT_TRUE(IsValidUTF8(NameForDisplay(name))) << name;
    // Escaping its own output must change nothing; this holds because backslashes are left
    // unescaped.
    EXPECT_EQ(NameForDisplay(shown), shown) << name;
  }
}
