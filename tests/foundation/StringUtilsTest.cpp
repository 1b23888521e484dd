/*
 * Checks the string helpers: four-character-code text, case-insensitive comparison and in-place
 * reversal, 64-bit numbers in any base, and hex dumps. It also checks conversion between a
 * COLORREF and RGBColor, MemUtil's bit and byte swaps, and Pascal and CF strings to std::string,
 * including each failure these conversions report.
 */
#include "foundation/StringUtils.h"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "foundation/MemUtil.h"
#include "foundation/Win32.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/powerplant/LException.h"

TEST(StringUtils, FourCharacterCodes) {
  EXPECT_EQ(char4(FOUR_CHAR_CODE("TEXT")), "TEXT");
  // UInt32(-1708) is 0xFFFFF954, so only the last byte is printable. The three bytes before it
  // become '?'.
  EXPECT_EQ(char4(UInt32(-1708)), "???T");
  EXPECT_EQ(char4(0), "????");
  // A space and 0x7F are kept as they are, while 0x80 and higher become '?'.
  EXPECT_EQ(char4(0x7F20417Fu), "\x7F A\x7F");
  EXPECT_EQ(char4(0x80414243u), "?ABC");
}

TEST(StringUtils, CaseInsensitiveComparison) {
  EXPECT_EQ(stricmp("Abc", "aBC"), 0);
  EXPECT_LT(stricmp("abc", "abd"), 0);
  EXPECT_GT(stricmp("abc", "ab"), 0);
  EXPECT_EQ(strnicmp("abcX", "ABCY", 3), 0);
  EXPECT_NE(strnicmp("abcX", "ABCY", 4), 0);
  // A count longer than both strings stops at their terminators, so equal text compares as 0.
  EXPECT_EQ(strnicmp("ab", "AB", 10), 0);
  // The 3002-character string is reversed in place, so its last three characters "abc" come first
  // as "cba".
  std::string longText(3000, 'a');
  longText += "bc";
  strrev(longText.data());
  EXPECT_EQ(longText.substr(0, 3), "cba");
  char word[] = "stressed";
  EXPECT_STREQ(strrev(word), "desserts");
}

TEST(StringUtils, SixtyFourBitNumbersPrintTheirDigits) {
  char out[70];
  i64tot(-9223372036854775807LL - 1, out, 10);
  EXPECT_STREQ(out, "-9223372036854775808");
  ui64tot(18446744073709551615ULL, out, 10);
  EXPECT_STREQ(out, "18446744073709551615");
  ui64tot(0xDEADBEEFCAFEULL, out, 16);
  EXPECT_STREQ(out, "deadbeefcafe");
  // Negative numbers in base 16 print their 64-bit two's-complement digits, not a minus sign.
  i64tot(-1, out, 16);
  EXPECT_STREQ(out, "ffffffffffffffff");
  i64tot(0, out, 2);
  EXPECT_STREQ(out, "0");
  ui64tot(5, out, 2);
  EXPECT_STREQ(out, "101");
  // Base 1 produces an empty string.
  ui64tot(5, out, 1);
  EXPECT_STREQ(out, "");
}

TEST(StringUtils, HexDump) {
  EXPECT_EQ(hexDump(nullptr, 4, 16), "NULL");
  EXPECT_EQ(hexDump("x", 0, 16), "");
  // Each byte takes three columns. The missing fourth column is padded with three spaces before
  // the one-space gap and the text, where 0x01 shows as '.'.
  EXPECT_EQ(hexDump("AB\x01", 3, 4), "41 42 01     AB.");
  std::string seventeen = "0123456789abcdef\x7f";
  std::string dump = hexDump(seventeen.data(), 17, 16);
  // Seventeen bytes at width 16 make two lines joined by '\n'. "7F" is followed by 47 spaces: one
  // for its own column, 45 for the fifteen empty columns and one for the gap.
  EXPECT_EQ(dump, "30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66  0123456789abcdef\n7F" +
                      std::string(47, ' ') + "\x7f");
  EXPECT_EQ(hexDump("\xff\x20", 2, 2), "FF 20  . ");
  EXPECT_EQ(std::string(hex2('\xA5')), "A5");
  EXPECT_EQ(display('\x1f'), '.');
  EXPECT_EQ(display('~'), '~');
}

TEST(StringUtils, ColoursAndByteOrder) {
  RGBColor rgb{};
  // A COLORREF holds red in its low byte. Each byte is widened by repeating it, so 0x99 becomes
  // 0x9999, and going back keeps only the high byte of each channel: 0x12FF gives 0x12.
  ColorRefToRGB(0x00336699u, &rgb);
  EXPECT_EQ(rgb.red, 0x9999);
  EXPECT_EQ(rgb.green, 0x6666);
  EXPECT_EQ(rgb.blue, 0x3333);
  EXPECT_EQ(RGBToColorRef(rgb), 0x00336699u);
  RGBColor odd{0x12FF, 0x00AB, 0xFE01};
  EXPECT_EQ(RGBToColorRef(odd), 0x00FE0012u);

  EXPECT_EQ(MemUtil::Reverse8(0x01), 0x80);
  EXPECT_EQ(MemUtil::Reverse8(0xC0), 0x03);
  EXPECT_EQ(MemUtil::Swap16(0x1122), 0x2211);
  EXPECT_EQ(MemUtil::Swap32(0x11223344u), 0x44332211u);
  EXPECT_EQ(MemUtil::Swap64(0x1122334455667788ULL), 0x8877665544332211ULL);
}

TEST(StringUtils, PascalAndCFStrings) {
  // Only the count byte decides the length, so "def" is ignored.
  const unsigned char pascal[] = "\x03" "abcdef";
  EXPECT_EQ(p2stdstring(pascal), "abc");
  CFStringRef empty = CFStringCreateWithCString(nullptr, "", kCFStringEncodingMacRoman);
  EXPECT_EQ(cf2stdstring(empty), "");
  CFRelease(empty);
  CFStringRef text = CFStringCreateWithCString(nullptr, "caf\x8E", kCFStringEncodingMacRoman);
  EXPECT_EQ(cf2stdstring(text), "caf\x8E");
  CFRelease(text);
  // A null string throws an LException whose code is 'nilP'. A CF object of another type throws
  // invalid_argument, and a 20000-character string throws runtime_error.
  try {
    cf2stdstring(nullptr);
    FAIL() << "no exception for a null string";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), ExceptionCode(FOUR_CHAR_CODE("nilP")));
  }
  CFArrayRef array = CFArrayCreate(nullptr, nullptr, 0, nullptr);
  EXPECT_THROW(cf2stdstring(array), std::invalid_argument);
  CFRelease(array);
  std::string huge(20000, 'x');
  CFStringRef big = CFStringCreateWithCString(nullptr, huge.c_str(), kCFStringEncodingMacRoman);
  EXPECT_THROW(cf2stdstring(big), std::runtime_error);
  CFRelease(big);
}
