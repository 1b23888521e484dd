/*
 * Tests how CFString is created, converted and compared across the MacRoman, ASCII, Latin-1 and
 * UTF-8 encodings and the file-system form. Two helpers read a string back, one as UTF-16 code
 * units and one as a C string in a chosen encoding. Most tests run a table of cases through a
 * create-then-read round trip. The tests also fix the failure cases: malformed or unencodable
 * input, buffers one byte too small, the Pascal length limit, and when CFStringGetCStringPtr may
 * hand out its bytes. The last tests cover mutable strings, comparison flags, hashing and shared
 * constant strings.
 */
#include "platform/corefoundation/CoreFoundation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads every UTF-16 code unit into a string sized by CFStringGetLength, so a character outside
// the BMP appears as two surrogate units.
std::u16string Characters(CFStringRef str) {
  std::u16string text(size_t(CFStringGetLength(str)), u'\0');
  CFStringGetCharacters(str, CFRangeMake(0, CFStringGetLength(str)),
                        reinterpret_cast<UniChar*>(text.data()));
  return text;
}

// Fills the buffer with '#' first; when CFStringGetCString returns false the helper returns the
// marker "<failed>", so a failed conversion shows up as a text mismatch.
std::string CString(CFStringRef str, CFStringEncoding encoding, CFIndex size = 256) {
  std::vector<char> buffer(size_t(size), '#');
  if (!CFStringGetCString(str, buffer.data(), size, encoding)) {
    return "<failed>";
  }
  return buffer.data();
}

TEST(CFString, MacRomanBytesRoundTripThroughUnicode) {
  struct Case {
    const char* macRoman;
    std::u16string unicode;
  };
  const Case cases[] = {
      {"plain", u"plain"},
      {"\x80\x8E\x9F", u"\u00C4\u00E9\u00FC"},  // Ä é ü
      {"\xA5\xAA\xC9", u"\u2022\u2122\u2026"},  // bullet, trade mark, ellipsis
      {"\xF0", u"\uF8FF"},                      // the Apple logo's private-use character
      {"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macRoman);
    // Each case decodes MacRoman bytes, checks the UTF-16 units, then encodes back and expects the
    // same bytes.
    CFStringRef str = CFStringCreateWithCString(nullptr, c.macRoman, kCFStringEncodingMacRoman);
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(Characters(str), c.unicode);
    EXPECT_EQ(CString(str, kCFStringEncodingMacRoman), c.macRoman);
    CFRelease(str);
  }

  // Every byte value survives bytes -> string -> bytes.
  std::string all;
  // Starts at 1 because the C string read back stops at the first NUL, even though
  // CFStringCreateWithBytes takes an explicit length.
  for (int b = 1; b < 256; ++b) {
    all += char(b);
  }
  CFStringRef str = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(all.data()),
                                            CFIndex(all.size()), kCFStringEncodingMacRoman, false);
  ASSERT_NE(str, nullptr);
  // 512 bytes hold the 255 bytes plus the terminator; each byte must come back as itself, so the
  // result equals all.
  EXPECT_EQ(CString(str, kCFStringEncodingMacRoman, 512), all);
  CFRelease(str);
}

TEST(CFString, CharactersWithoutAnEncodedFormFailToConvert) {
  struct Case {
    std::u16string text;
    CFStringEncoding encoding;
    bool converts;
  };
  const Case cases[] = {
      {u"caf\u00E9", kCFStringEncodingMacRoman, true},
      {u"\u20AC", kCFStringEncodingMacRoman, true},          // euro sign
      {u"\u0416", kCFStringEncodingMacRoman, false},         // Cyrillic
      {u"\u00E6\u4E2D", kCFStringEncodingMacRoman, false},   // the second has no form
      {u"caf\u00E9", kCFStringEncodingASCII, false},
      {u"caf\u00E9", kCFStringEncodingISOLatin1, true},
      {u"\u20AC", kCFStringEncodingISOLatin1, false},
      {u"\u4E2D\U0001F600", kCFStringEncodingUTF8, true},
      {std::u16string(1, char16_t(0xD800)), kCFStringEncodingUTF8, false},  // lone surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " length " << c.text.size());
    // Each case builds the string from raw UTF-16 and checks only whether CFStringGetCString
    // succeeds; 64 bytes is plenty for every text, so a false result means some character has no
    // form in that encoding.
    CFStringRef str = CFStringCreateWithCharacters(
        nullptr, reinterpret_cast<const UniChar*>(c.text.data()), CFIndex(c.text.size()));
    char buffer[64];
    EXPECT_EQ(bool(CFStringGetCString(str, buffer, sizeof buffer, c.encoding)), c.converts);
    CFRelease(str);
  }
}

TEST(CFString, UTF8AndLatin1Decoding) {
  CFStringRef smile = CFStringCreateWithCString(nullptr, "a\xF0\x9F\x98\x80z", kCFStringEncodingUTF8);
  ASSERT_NE(smile, nullptr);
  EXPECT_EQ(Characters(smile), u"a\U0001F600z");
  EXPECT_EQ(CFStringGetLength(smile), 4);  // a surrogate pair counts twice
  CFRelease(smile);

  // Each of these byte strings is malformed UTF-8, and creation must return null instead of a
  // partly decoded string.
  const char* malformed[] = {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"};
  for (const char* bytes : malformed) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    EXPECT_EQ(CFStringCreateWithCString(nullptr, bytes, kCFStringEncodingUTF8), nullptr);
  }
  // The byte 0xE9 is outside the 7-bit ASCII range, so ASCII decoding rejects it as well.
  EXPECT_EQ(CFStringCreateWithCString(nullptr, "\xE9", kCFStringEncodingASCII), nullptr);

  // Latin-1 maps each byte to the code point of the same value, as the expected U+00E9 and U+0080
  // show.
  CFStringRef latin = CFStringCreateWithCString(nullptr, "\xE9\x80", kCFStringEncodingISOLatin1);
  EXPECT_EQ(Characters(latin), u"\u00E9\u0080");
  CFRelease(latin);
}

// A file's name on disk comes back as the same bytes, whatever they are: UTF-8 characters
// as themselves, stray bytes (Latin-1, a cut character) kept one by one.
TEST(CFString, FileSystemNamesKeepTheirBytes) {
  struct Case {
    const char* bytes;
    std::u16string text;
  };
  for (const Case& c : {Case{"caf\xC3\xA9-\xF0\x9F\x93\xA6.pkt", u"caf\u00E9-\U0001F4E6.pkt"},
                        Case{"r\xE9seau-caf\xE9-2026.pkt", u"r\xDCE9seau-caf\xDCE9-2026.pkt"},
                        Case{"cut\xC3", u"cut\xDCC3"}, Case{"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"}}) {
    SCOPED_TRACE(c.bytes);
    // Valid UTF-8 decodes normally, while each stray byte becomes U+DC00 plus that byte value
    // (0xE9 becomes U+DCE9); encoding turns those units back into the raw bytes.
    CFStringRef name = CFStringCreateWithFileSystemRepresentation(nullptr, c.bytes);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Characters(name), c.text);
    // Sized by the reported maximum, which must cover the bytes and the NUL for the conversion to
    // succeed.
    std::vector<char> back(size_t(CFStringGetMaximumSizeOfFileSystemRepresentation(name)), '#');
    ASSERT_TRUE(CFStringGetFileSystemRepresentation(name, back.data(), CFIndex(back.size())));
    EXPECT_STREQ(back.data(), c.bytes);
    EXPECT_FALSE(CFStringGetFileSystemRepresentation(name, back.data(), CFIndex(std::strlen(c.bytes))))
        << "no room for the NUL";
    CFRelease(name);
  }
  // A surrogate that stands for no byte has no file-system form.
  const UniChar lone[] = {u'a', 0xD800, u'b'};
  CFStringRef odd = CFStringCreateWithCharacters(nullptr, lone, 3);
  char buffer[16];
  EXPECT_FALSE(CFStringGetFileSystemRepresentation(odd, buffer, sizeof buffer));
  CFRelease(odd);
}

TEST(CFString, CStringNeedsRoomForTheTextAndItsTerminator) {
  // The text is five MacRoman bytes: a buffer of 4 cannot hold it, 5 holds it without the NUL, and
  // 6 is the first size that works.
  CFStringRef str = CFStringCreateWithCString(nullptr, "na\x8Ame", kCFStringEncodingMacRoman);
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_FALSE(CFStringGetCString(str, buffer, 4, kCFStringEncodingMacRoman));
  EXPECT_FALSE(CFStringGetCString(str, buffer, 5, kCFStringEncodingMacRoman));  // no room for NUL
  EXPECT_EQ(buffer[5], '#');                                                    // nothing past size
  EXPECT_TRUE(CFStringGetCString(str, buffer, 6, kCFStringEncodingMacRoman));
  EXPECT_STREQ(buffer, "na\x8Ame");
  // In UTF-8 the accented letter takes two bytes, so six is too small.
  EXPECT_FALSE(CFStringGetCString(str, buffer, 6, kCFStringEncodingUTF8));
  // Four one-byte characters plus one two-byte character make 6 bytes, and the NUL makes 7.
  EXPECT_TRUE(CFStringGetCString(str, buffer, 7, kCFStringEncodingUTF8));
  // The maximum is an upper bound, so for these 5 characters in UTF-8 it is at least the 6 bytes
  // actually needed; MacRoman uses one byte per character, giving exactly 5.
  EXPECT_LE(6, CFStringGetMaximumSizeForEncoding(CFStringGetLength(str), kCFStringEncodingUTF8));
  EXPECT_EQ(CFStringGetMaximumSizeForEncoding(5, kCFStringEncodingMacRoman), 5);
  CFRelease(str);
}

TEST(CFString, PascalStrings) {
  // The first byte is the length, 5, followed by five MacRoman bytes; the literal is split so a
  // hex escape cannot absorb the hex-digit letters after it.
  const unsigned char source[] = "\x05" "ab\x80" "cd";
  CFStringRef str = CFStringCreateWithPascalString(nullptr, source, kCFStringEncodingMacRoman);
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(Characters(str), u"ab\u00C4cd");

  Str255 out;
  // Str255 holds the length byte plus up to 255 characters; the output must match all six source
  // bytes, including the length byte.
  ASSERT_TRUE(CFStringGetPascalString(str, out, sizeof out, kCFStringEncodingMacRoman));
  EXPECT_EQ(0, std::memcmp(out, source, 6));
  // A 5-byte buffer has room for the length byte and only four characters, so the conversion
  // fails.
  EXPECT_FALSE(CFStringGetPascalString(str, out, 5, kCFStringEncodingMacRoman));
  CFRelease(str);

  // More than 255 bytes has no Pascal form.
  std::u16string longText(300, u'x');
  CFStringRef tooLong = CFStringCreateWithCharacters(
      nullptr, reinterpret_cast<const UniChar*>(longText.data()), CFIndex(longText.size()));
  EXPECT_FALSE(CFStringGetPascalString(tooLong, out, sizeof out, kCFStringEncodingMacRoman));
  CFRelease(tooLong);
}

TEST(CFString, CStringPointerIsTheTextOrNull) {
  CFStringRef ascii = CFStringCreateWithCString(nullptr, "plain", kCFStringEncodingUTF8);
  // A string of only ASCII has the same bytes in MacRoman, so the pointer may be handed out for
  // that encoding.
  ASSERT_NE(CFStringGetCStringPtr(ascii, kCFStringEncodingMacRoman), nullptr);
  EXPECT_STREQ(CFStringGetCStringPtr(ascii, kCFStringEncodingMacRoman), "plain");

  CFStringRef roman = CFStringCreateWithCString(nullptr, "\x8E", kCFStringEncodingMacRoman);
  ASSERT_NE(CFStringGetCStringPtr(roman, kCFStringEncodingMacRoman), nullptr);
  EXPECT_STREQ(CFStringGetCStringPtr(roman, kCFStringEncodingMacRoman), "\x8E");
  // The same bytes mean something else in Latin 1, so they must not be handed out.
  EXPECT_EQ(CFStringGetCStringPtr(roman, kCFStringEncodingISOLatin1), nullptr);

  // An immutable copy of a changed mutable string has the new text at hand.
  CFMutableStringRef changing = CFStringCreateMutable(nullptr, 0);
  CFStringAppendCString(changing, "ab", kCFStringEncodingMacRoman);
  CFStringAppendCString(changing, "cd", kCFStringEncodingMacRoman);
  // The copy is made after both appends, so its pointer must show the whole text, not only the
  // first append.
  CFStringRef frozen = CFStringCreateCopy(nullptr, changing);
  ASSERT_NE(CFStringGetCStringPtr(frozen, kCFStringEncodingUTF8), nullptr);
  EXPECT_STREQ(CFStringGetCStringPtr(frozen, kCFStringEncodingUTF8), "abcd");
  CFRelease(frozen);
  CFRelease(changing);
  CFRelease(roman);
  CFRelease(ascii);
}

TEST(CFString, MutableStringsAppendAndReplace) {
  CFMutableStringRef str = CFStringCreateMutable(nullptr, 0);
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(CFStringGetLength(str), 0);
  CFStringAppendCString(str, "Caf\x8E", kCFStringEncodingMacRoman);
  CFStringAppend(str, CFSTR(" au lait"));
  // Source and destination are the same string, so the 12 units present before the call are
  // repeated: 12 + 12 = 24.
  CFStringAppend(str, str);  // appending itself doubles it
  EXPECT_EQ(Characters(str), u"Caf\u00E9 au laitCaf\u00E9 au lait");

  CFStringAppendCString(str, "\xFF", kCFStringEncodingUTF8);  // not UTF-8: ignored
  EXPECT_EQ(CFStringGetLength(str), 24);

  // ReplaceAll swaps the whole content for the three letters, leaving a mutable string of length
  // 3.
  CFStringReplaceAll(str, CFSTR("new"));
  EXPECT_EQ(CString(str, kCFStringEncodingMacRoman), "new");

  // A copy does not follow later changes of the original.
  CFStringRef copy = CFStringCreateCopy(nullptr, str);
  CFStringAppendCString(str, "er", kCFStringEncodingASCII);
  EXPECT_EQ(CString(copy, kCFStringEncodingASCII), "new");
  EXPECT_EQ(CString(str, kCFStringEncodingASCII), "newer");
  CFRelease(copy);
  CFRelease(str);
}

TEST(CFString, ComparisonEqualityAndHash) {
  struct Case {
    const char* a;
    const char* b;
    CFStringCompareFlags flags;
    CFComparisonResult result;
  };
  // Without flags, ordering follows code units, so "ABC" sorts before "abc"; the case-insensitive
  // flag also folds non-ASCII letters given in UTF-8.
  const Case cases[] = {
      {"abc", "abc", 0, kCFCompareEqualTo},
      {"abc", "abd", 0, kCFCompareLessThan},
      {"abc", "ab", 0, kCFCompareGreaterThan},
      {"ABC", "abc", 0, kCFCompareLessThan},
      {"ABC", "abc", kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {"", "a", 0, kCFCompareLessThan},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    CFStringRef a = CFStringCreateWithCString(nullptr, c.a, kCFStringEncodingUTF8);
    CFStringRef b = CFStringCreateWithCString(nullptr, c.b, kCFStringEncodingUTF8);
    EXPECT_EQ(CFStringCompare(a, b, c.flags), c.result);
    // CFEqual is case-sensitive, so it agrees with strcmp on the UTF-8 bytes in every case, and
    // equal strings must hash alike.
    EXPECT_EQ(bool(CFEqual(a, b)), std::strcmp(c.a, c.b) == 0);
    if (CFEqual(a, b)) {
      EXPECT_EQ(CFHash(a), CFHash(b));
    }
    CFRelease(a);
    CFRelease(b);
  }
}

TEST(CFString, ConstantStringsAreSharedAndNeverFreed) {
  // CFSTR and CFStringMakeConstantString with the same text return one shared object.
  CFStringRef first = CFSTR("CFBundleVersion");
  CFStringRef again = CFStringMakeConstantString("CFBundleVersion");
  EXPECT_EQ(first, again);
  EXPECT_EQ(CFGetTypeID(first), CFStringGetTypeID());
  // Releasing the constant twice leaves it usable, as the read through CFSTR just after shows.
  CFRelease(first);
  CFRelease(first);
  EXPECT_EQ(CString(CFSTR("CFBundleVersion"), kCFStringEncodingASCII), "CFBundleVersion");

  CFStringRef made = CFStringCreateWithCString(nullptr, "CFBundleVersion", kCFStringEncodingASCII);
  // The created string equals the constant by content, although it is a separate object that
  // starts with one retain.
  EXPECT_TRUE(CFEqual(made, first));
  EXPECT_EQ(CFGetRetainCount(made), 1);
  CFRetain(made);
  EXPECT_EQ(CFGetRetainCount(made), 2);
  CFRelease(made);
  CFRelease(made);
}

}  // namespace
