/*
 * Tests helpers for numbers, times, hex and binary text, Pascal strings, Handles, resource files,
 * hardware and IP addresses, bit fields and key classes. Local helpers P and SetPascal convert
 * between std::string and Pascal strings, which keep their length in byte 0. ResourceFileTest
 * gives each test two resource files, source and target, in a new temporary folder and removes
 * them afterwards. Its tests expect the resource helpers to leave the current resource file as
 * they found it. Most cases come in tables of input and expected output, covering edges such as
 * wrapping, limits, empty input and out-of-range bits.
 */
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/UBitManipUtils.h"
#include "foundation/UKeyUtils.h"
#include "foundation/UMemoryUtils.h"
#include "foundation/UNameUtils.h"
#include "foundation/UResourceUtils.h"
#include "foundation/UStringUtils.h"
#include "packets/MediaSpecUtil.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace {

// The length comes from byte 0 and the characters start at byte 1; no terminator is read.
std::string P(ConstStr255Param text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

void SetPascal(Str255 out, const std::string& text) {
  out[0] = UInt8(text.size());
  std::memcpy(out + 1, text.data(), text.size());
}

}  // namespace

// ---- numbers and times ----

TEST(UStringUtils, NumbersAndTimes) {
  Str255 text;
  UNumToString(0, text);
  EXPECT_EQ(P(text), "0");
  // ~0ULL is the largest 64-bit value, 20 digits long, so the converter must handle the full
  // unsigned range.
  ULongNumToString(~0ULL, text);
  EXPECT_EQ(P(text), "18446744073709551615");
  char c[32];
  ULongNumToText(1234567890123ULL, c);
  EXPECT_STREQ(c, "1234567890123");
  // NumToText returns the count of characters written, 3 for "-42", and only that many are
  // compared.
  EXPECT_EQ(NumToText(-42, c), 3);
  EXPECT_EQ(std::string(c, 3), "-42");

  // 86400 + 3600 + 60 + 1 = 90061 seconds, which is one day plus 1:01:01. Days get a "d" part, and
  // below a day only h:mm:ss is shown.
  SecondsToTimeString(86400 + 3600 + 60 + 1, text);
  EXPECT_EQ(P(text), "1d 1:01:01");
  SecondsToTimeString(59, text);
  EXPECT_EQ(P(text), "0:00:59");
  // 3,723,004 ms is 1 hour, 2 minutes, 3 seconds and 4 ms, shown with milliseconds in three
  // digits.
  TimeStampToString(((1 * 60 + 2) * 60 + 3) * 1000 + 4, text);
  EXPECT_EQ(P(text), "1:02:03.004");
  // 25 hours of milliseconds shows as 1:00:00.000, so the hours wrap at 24 and no day part is
  // added.
  TimeStampToString(25UL * 3600 * 1000, text);
  EXPECT_EQ(P(text), "1:00:00.000");
}

TEST(UStringUtils, HexBinaryAndAddressTexts) {
  char out[64];
  const UInt8 bytes[] = {0xAB, 0x01};
  // ':' goes between bytes, and true adds the "0x" prefix; the return value is the length written.
  long n = BuffToHexText(bytes, out, 2, ':', true);
  EXPECT_EQ(std::string(out, size_t(n)), "0xAB:01");
  n = BuffToHexText(bytes, out, 2, 0, false);
  EXPECT_EQ(std::string(out, size_t(n)), "AB01");

  // The bits are read from the start bit downward, count of them, after a '%': 0xA5 from bit 7
  // gives 10100101.
  n = ByteToBinary(0xA5, out, 7, 8);
  EXPECT_EQ(std::string(out, size_t(n)), "%10100101");
  n = WordToBinary(0x8001, out, 15, 4);
  EXPECT_EQ(std::string(out, size_t(n)), "%1000");
  // Bits above bit 31 are read as 0, so starting at bit 40 gives only zeros.
  n = LongToBinary(0xFFFFFFFF, out, 40, 3);  // beyond the value's width
  EXPECT_EQ(std::string(out, size_t(n)), "%000");
  // From bit 1 of 0x03, bits 1 and 0 are 1, and the two positions below bit 0 come out as 0.
  n = ByteToBinary(0x03, out, 1, 4);  // runs below bit 0
  EXPECT_EQ(std::string(out, size_t(n)), "%1100");

  // The buffer is zeroed first so that the text IPToText writes ends in a terminator for
  // EXPECT_STREQ.
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(IPToText(0x0A000102, out), 8);
  EXPECT_STREQ(out, "10.0.1.2.");
}

TEST(UStringUtils, PascalStringsStayWithinTheirLimits) {
  Str255 a;
  Str255 b;
  SetPascal(a, "abcdef");
  // The limit counts the length byte: 4 leaves room for 3 characters, "abc".
  CopyPString(a, b, 4);
  EXPECT_EQ(P(b), "abc");
  SetPascal(b, "12");
  // "12" plus "abcdef" within 6 bytes leaves 5 characters, so only "abc" is appended.
  ConcatPString(b, a, 6);
  EXPECT_EQ(P(b), "12abc");
  SetPascal(b, std::string(250, 'x'));
  SetPascal(a, "prefix-");
  // 7 + 250 = 257 characters exceed 255; the result is clipped to 255 with the prefix kept at the
  // front.
  PrefixPString(b, a);
  EXPECT_EQ(b[0], 255);
  EXPECT_EQ(P(b).substr(0, 6), "prefix");
  FourCharCodeToPString('zkSV', a);
  EXPECT_EQ(P(a), "zkSV");
  OSType code = 0;
  PStringToFourCharCode(a, &code);
  EXPECT_EQ(code, OSType('zkSV'));
  SetPascal(a, "one\rtwo\nthree\r\n");
  // Each CR and each LF ends a line, a CR LF pair counts twice, and the empty text after the last
  // break is a line too, giving 5.
  EXPECT_EQ(CountLines(a), 5);
}

TEST(UStringUtils, ParamStringFillsTheFirstOfEachMarker) {
  Str255 world;
  SetPascal(world, "World");
  Str255 empty;
  SetPascal(empty, "");
  struct Case {
    const char* text;
    ConstStr255Param p0;
    ConstStr255Param p1;
    short maxBytes;
    const char* expected;
  };
  // Only the first of each ^n marker is filled, and a null parameter inserts nothing. With
  // maxBytes 8 the 7 characters of "World^0" plus the length byte just fit, while maxBytes 1
  // leaves room for the length byte alone.
  const Case cases[] = {
      {"Hello ^0, ^1! ^0", world, nullptr, 256, "Hello World, ! ^0"},
      {"^0^0", world, world, 8, "World^0"},
      // Results with no characters at all: nothing to copy back.
      {"", nullptr, nullptr, 256, ""},
      {"", world, world, 256, ""},
      {"^0", nullptr, nullptr, 256, ""},
      {"^1^0", empty, empty, 256, ""},
      {"abc", world, nullptr, 1, ""},
  };
  for (const Case& c : cases) {
    Str255 text;
    SetPascal(text, c.text);
    EXPECT_EQ(ParamString(text, c.p0, c.p1, nullptr, nullptr, c.maxBytes), noErr) << c.text;
    EXPECT_EQ(P(text), c.expected) << c.text;
  }
}

TEST(UStringUtils, TruncationPutsTheEllipsisAtTheEndOrInTheMiddle) {
  Str255 text;
  SetPascal(text, "abcdefghij");
  // Shortening to 5 returns 1: end mode keeps 4 characters plus the \xC9 mark, and middle mode
  // keeps 2 on each side. A text that already fits returns 0 unchanged.
  EXPECT_EQ(TruncStringByLength(5, text, kTruncEnd), 1);
  EXPECT_EQ(P(text), "abcd\xC9");
  SetPascal(text, "abcdefghij");
  EXPECT_EQ(TruncStringByLength(5, text, kTruncMiddle), 1);
  EXPECT_EQ(P(text), "ab\xC9ij");
  SetPascal(text, "abc");
  EXPECT_EQ(TruncStringByLength(5, text, kTruncEnd), 0);
  EXPECT_EQ(P(text), "abc");
}

TEST(UStringUtils, PrintableTexts) {
  // Space, 0x7F, 0xDA and control characters such as 0x0D map to other bytes, while 'A' and 0xD9
  // stay themselves.
  EXPECT_EQ(CharToPrintChar(' '), 0xCA);
  EXPECT_EQ(CharToPrintChar('A'), 'A');
  EXPECT_EQ(CharToPrintChar(0x7F), 0xD0);
  EXPECT_EQ(CharToPrintChar(0xD9), 0xD9);
  EXPECT_EQ(CharToPrintChar(0xDA), 0xD0);
  EXPECT_EQ(CharToPrintChar(0x0D), 0xD0);
  const UInt8 data[] = {'a' | 0x80, ' ', 0x01};
  char ascii[3];
  // The 0x7F mask clears the high bit, so 'a' | 0x80 shows as 'a'.
  BuffToAsciiText(data, ascii, 3, 0x7F);
  EXPECT_EQ(std::string(ascii, 3), "a\xCA\xD0");
  char ebcdic[3];
  BuffToEbcdicText(data, ebcdic, 3, 0x7F);  // no table: the ASCII form
  EXPECT_EQ(std::string(ebcdic, 3), std::string(ascii, 3));
}

// ---- memory ----

TEST(UMemoryUtils, BlockClearClearsExactlyTheGivenBytes) {
  struct Case {
    std::size_t offset;
    long length;
  };
  // The cases mix unaligned offsets, odd lengths, zero and a negative length; the last two must
  // clear nothing.
  const Case cases[] = {{0, 63}, {1, 100}, {3, 64}, {0, 0}, {5, -4}, {7, 1}};
  for (const Case& c : cases) {
    // Offset and length are traced as one number, so {3, 64} shows as 3064.
    SCOPED_TRACE(c.offset * 1000 + std::size_t(c.length));
    std::vector<unsigned char> buffer(128, 0xAA);
    BlockClear(buffer.data() + c.offset, c.length);
    for (std::size_t i = 0; i < buffer.size(); ++i) {
      bool inside = c.length > 0 && i >= c.offset && i < c.offset + std::size_t(c.length);
      ASSERT_EQ(buffer[i], inside ? 0x00 : 0xAA) << i;
    }
  }
}

TEST(UMemoryUtils, HandleWrappersReportTheirErrors) {
  Handle h = nullptr;
  // The handle starts at 16 bytes and is cut to 8. Appending it to itself gives 16 bytes,
  // "01234567" twice.
  ASSERT_EQ(MyNewHandleTempFirst(16, &h), noErr);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "0123456789abcdef", 16);
  EXPECT_EQ(MySetHandleSize(h, 8), noErr);
  EXPECT_EQ(GetHandleSize(h), 8);
  EXPECT_EQ(MyHandAndHand(h, h), noErr);
  EXPECT_EQ(std::string(*h, 16), "0123456701234567");
  Handle copy = nullptr;
  EXPECT_EQ(MyHandToHand(h, &copy), noErr);
  EXPECT_EQ(std::string(*copy, 16), std::string(*h, 16));
  // MyPtrToXHand replaces the handle's contents with the 2 bytes, and MyPtrAndHand then appends
  // one more.
  EXPECT_EQ(MyPtrToXHand("xy", copy, 2), noErr);
  EXPECT_EQ(std::string(*copy, size_t(GetHandleSize(copy))), "xy");
  EXPECT_EQ(MyPtrAndHand("z", copy, 1), noErr);
  EXPECT_EQ(std::string(*copy, size_t(GetHandleSize(copy))), "xyz");
  MyDisposeHandle(copy);
  MyDisposeHandle(h);
  Ptr p = nullptr;
  EXPECT_EQ(MyNewPtrClear(4, &p), noErr);
  EXPECT_EQ(p[3], 0);
  MyDisposePtr(p);
  EXPECT_TRUE(Has32BitAddressingState());
}

// ---- resources ----

class ResourceFileTest : public ::testing::Test {
 protected:
  // mkdtemp makes a new folder for each test, so files from other tests or runs cannot interfere.
  void SetUp() override {
    char pattern[] = "/tmp/resutils-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mRoot = pattern;
    mSource = Open(mRoot + "/source.rsrc");
    mTarget = Open(mRoot + "/target.rsrc");
  }
  void TearDown() override {
    // Both files are closed before the folder is removed.
    CloseResFile(mSource);
    CloseResFile(mTarget);
    std::filesystem::remove_all(mRoot);
  }

  SInt16 Open(const std::string& path) {
    CreateResFile(path.c_str());
    SInt16 ref = OpenResFile(path.c_str(), fsRdWrPerm);
    EXPECT_NE(ref, -1);
    return ref;
  }

  static Handle Data(const std::string& text) {
    Handle h = NewHandle(Size(text.size()));
    std::memcpy(*h, text.data(), text.size());
    return h;
  }

  std::string Read(SInt16 file, ResType type, SInt16 id) {
    SInt16 saved = CurResFile();
    UseResFile(file);
    Handle h = Get1Resource(type, id);
    std::string text = h == nullptr ? "<none>" : std::string(*h, size_t(GetHandleSize(h)));
    if (h != nullptr) {
      ReleaseResource(h);
    }
    UseResFile(saved);
    return text;
  }

  std::string mRoot;
  SInt16 mSource = -1;
  SInt16 mTarget = -1;
};

TEST_F(ResourceFileTest, InstallReplacesAndClearRemoves) {
  Str255 name;
  SetPascal(name, "first");
  UseResFile(mSource);
  // Clearing a resource that is not there is still noErr, and the current file stays mSource.
  EXPECT_EQ(ClearResID(mTarget, 'TEST', 128), noErr);  // nothing there
  EXPECT_EQ(CurResFile(), mSource);
  EXPECT_EQ(InstallResource(Data("one"), mTarget, 'TEST', 128, name), noErr);
  // Installing over the same type and ID replaces the resource, so the count afterwards is 1.
  EXPECT_EQ(InstallResource(Data("two"), mTarget, 'TEST', 128, name), noErr);
  EXPECT_EQ(CurResFile(), mSource);
  EXPECT_EQ(Read(mTarget, 'TEST', 128), "two");
  UseResFile(mTarget);
  EXPECT_EQ(Count1Resources('TEST'), 1);
  UseResFile(mSource);
  EXPECT_EQ(ClearResID(mTarget, 'TEST', 128), noErr);
  EXPECT_EQ(Read(mTarget, 'TEST', 128), "<none>");
}

TEST_F(ResourceFileTest, CopyKeepsTheNameAndSkipsWhatIsAbsent) {
  Str255 name;
  SetPascal(name, "kept name");
  ASSERT_EQ(InstallResource(Data("payload"), mSource, 'WSta', 300, name), noErr);
  // The copy carries the data and the name, and the source keeps its own copy.
  EXPECT_EQ(CopyResource('WSta', 300, mSource, mTarget), noErr);
  EXPECT_EQ(Read(mTarget, 'WSta', 300), "payload");
  EXPECT_EQ(Read(mSource, 'WSta', 300), "payload");
  UseResFile(mTarget);
  Handle copied = Get1NamedResource('WSta', name);
  ASSERT_NE(copied, nullptr);
  ReleaseResource(copied);
  // Copying an ID the source lacks returns noErr and adds nothing.
  EXPECT_EQ(CopyResource('WSta', 301, mSource, mTarget), noErr);
  EXPECT_EQ(Read(mTarget, 'WSta', 301), "<none>");

  // A null name is accepted, and ClearResType removes every resource of the type.
  ASSERT_EQ(InstallResource(Data("a"), mTarget, 'WSta', 5, nullptr), noErr);
  EXPECT_EQ(ClearResType(mTarget, 'WSta'), noErr);
  UseResFile(mTarget);
  EXPECT_EQ(Count1Resources('WSta'), 0);
}

// ---- names, bits, keys ----

TEST(UNameUtils, HardwareAddressPatterns) {
  struct Case {
    const char* text;
    short maxBytes;
    short stored;
    std::vector<UInt8> bytes;
    UInt8 mask;
  };
  // Hex pairs may be separated by ':', '-' or nothing, after an optional "0x" or "$", and '*'
  // stores a 0 byte. The mask has one bit per byte from bit 7 down, clear for each '*' byte. For
  // example, 0xD8 marks bytes 0, 1, 3 and 4. Reading stops at a space, a leading separator gives
  // 0, and more bytes than maxBytes gives 0 rather than a cut.
  const Case cases[] = {
      {"00:11:22:aa:BB:cc", 6, 6, {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}, 0xFC},
      {"0x0011*2233", 6, 5, {0x00, 0x11, 0x00, 0x22, 0x33}, 0xD8},
      {"$01-02-*", 6, 3, {0x01, 0x02, 0x00}, 0xC0},
      {"0102 03", 6, 2, {0x01, 0x02}, 0xC0},
      {":01", 6, 0, {}, 0x00},
      {"-01", 6, 0, {}, 0x00},
      {"010203", 2, 0, {}, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Str255 text;
    SetPascal(text, c.text);
    UInt8 bytes[8] = {};
    UInt8 mask = 0;
    short stored = Str255ToHexString(text, bytes, c.maxBytes, &mask);
    EXPECT_EQ(stored, c.stored);
    if (stored > 0) {
      EXPECT_EQ(std::vector<UInt8>(bytes, bytes + stored), c.bytes);
      EXPECT_EQ(mask, c.mask);
    }
  }
}

TEST(UNameUtils, NumbersAddressesAndTables) {
  long value = 0;
  // At most the given count of characters is read, stopping at the first non-digit; the return is
  // the number of digits used.
  EXPECT_EQ(Str255ToDecimalValue("123x", 4, &value), 3);
  EXPECT_EQ(value, 123);
  EXPECT_EQ(Str255ToDecimalValue("98765", 2, &value), 2);
  EXPECT_EQ(value, 98);

  Str255 text;
  IPToStr255(0xC0A80001, text);
  EXPECT_EQ(P(text), "192.168.0.1");
  unsigned long address = 0;
  EXPECT_TRUE(Str255ToIP(text, &address));
  EXPECT_EQ(address, 0xC0A80001u);
  // '/', '-' and ' ' are also taken as separators, and 300 becomes 44 (300 - 256), giving 0x2C in
  // the third byte. Three parts are refused.
  SetPascal(text, "10/0-300 4");
  EXPECT_TRUE(Str255ToIP(text, &address));
  EXPECT_EQ(address, 0x0A002C04u);
  SetPascal(text, "10.0.1");
  EXPECT_FALSE(Str255ToIP(text, &address));

  // The bit order is reversed: 0xA0 = 10100000 becomes 00000101.
  EXPECT_EQ(BitReverse(0x01), 0x80);
  EXPECT_EQ(BitReverse(0xA0), 0x05);
  // An index outside each table's range gives 255, and index 0 of the old table also gives 255.
  EXPECT_EQ(OldToNewColorIndex(0), 255);
  EXPECT_EQ(OldToNewColorIndex(31), 104);
  EXPECT_EQ(OldToNewColorIndex(32), 255);
  EXPECT_EQ(PSColorToSystemColor(15), 106);
  EXPECT_EQ(PSColorToSystemColor(16), 255);
}

TEST(UNameUtils, SpecToStringGivesTheTextForm) {
  const UInt8 ip[] = {10, 1, 2, 3};
  CMediaSpec spec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, 0, ip);
  Str255 text;
  SpecToString(spec, text);
  char expected[UMediaSpecUtils::kMaxSpecStringSize] = {};
  // The Pascal form must match the C text that UMediaSpecUtils::SpecToString gives.
  ASSERT_TRUE(UMediaSpecUtils::SpecToString(spec, expected));
  EXPECT_EQ(P(text), expected);
  EXPECT_EQ(P(text), "10.1.2.3");
}

TEST(UBitManipUtils, BigEndianValuesAndFields) {
  const UInt8 data[] = {0xAB, 0xCD, 0x12, 0x34};
  // Values are read big-endian from the byte offset, so offset 1 gives 0xCD12.
  EXPECT_EQ(GetWord(data, 1), 0xCD12);
  EXPECT_EQ(GetLong(data, 0), 0xABCD1234u);
  // The count of bits is read from the given high bit downward: from bit 15, 4 bits of 0xABCD give
  // 0xA, and from bit 11, 8 bits give 0xBC.
  EXPECT_EQ(GetWordBits(data, 0, 15, 4), 0xA);
  EXPECT_EQ(GetWordBits(data, 0, 11, 8), 0xBC);
  EXPECT_EQ(GetByteBits(data, 2, 4, 2), 0x2);  // 0x12: bits 4 and 3 are 1 and 0
  EXPECT_EQ(GetByteBits(data, 0, 7, 8), 0xAB);
  EXPECT_EQ(GetByteBits(data, 0, 8, 1), 0);  // beyond the byte
}

TEST(UKeyUtils, ClassifiesCharactersAndKeys) {
  EXPECT_TRUE(IsTEDeleteKey(8));
  // Codes 28 to 31 are both cursor and navigation keys, while 1, 4, 11 and 12 are navigation keys
  // only.
  for (char c : {28, 29, 30, 31}) {
    EXPECT_TRUE(IsTECursorKey(c));
    EXPECT_TRUE(IsNavigationKey(c));
  }
  for (char c : {1, 4, 11, 12}) {
    EXPECT_TRUE(IsNavigationKey(c));
    EXPECT_FALSE(IsTECursorKey(c));
  }
  EXPECT_TRUE(IsExtraEditKey(127));
  // Character 27 is told apart by the key code in the high byte: 0x47 makes it an extra edit key,
  // 0x35 an action key.
  EXPECT_TRUE(IsExtraEditKey(UInt16(0x4700 | 27)));   // clear key
  EXPECT_FALSE(IsExtraEditKey(UInt16(0x3500 | 27)));  // escape key
  EXPECT_TRUE(IsActionKey(UInt16(0x3500 | 27)));
  EXPECT_FALSE(IsActionKey(UInt16(0x4700 | 27)));
  for (UInt16 c : {3, 9, 13}) {
    EXPECT_TRUE(IsActionKey(c));
  }
  EXPECT_TRUE(IsNonprintingChar(127));
  EXPECT_TRUE(IsNonprintingChar(31));
  EXPECT_TRUE(IsPrintingChar(' '));
  EXPECT_TRUE(IsNumberChar('7'));
  EXPECT_FALSE(IsLetterChar('7'));
  EXPECT_TRUE(IsLetterChar('Q'));
}
