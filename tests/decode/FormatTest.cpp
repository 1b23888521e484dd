// Value texts, the EBCDIC table, the tag dump and the tag reader.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "decode/DecodeFormat.h"
#include "foundation/TimeStamp.h"
#include "tests/decode/DecodeTestSupport.h"

using namespace decodetest;

// Each row gives a value, a mask, a field size in bytes, a display type and flags, and the exact
// text DcodFormatValue must write. The mask is applied before formatting: 0x0F & 0xF7 = 0x07, so
// that row prints "%111". Signed decimal extends the sign from the field's own size: 0xFF at one
// byte is -1 and 0xFFFE at two bytes is -2. A size of 3 and the ASCII and unspecified display
// types succeed but give an empty text.
TEST(DecodeFormat, Values) {
  // One expected formatting per row; text is compared as a whole string.
  struct {
    SInt32 value;
    UInt32 mask;
    UInt8 size;
    UInt8 display;
    UInt8 flags;
    const char* text;
  } cases[] = {
      {5, 7, 1, DECODE_DISPLAY_TYPE_BINARY, 0, "%101"},
      {5, 7, 1, DECODE_DISPLAY_TYPE_BINARY, kDecodeFlagNoRadixPrefix, "101"},
      {0xFF, 0xFF, 1, DECODE_DISPLAY_TYPE_BINARY, 0, "%11111111"},
      {0x0F, 0xF7, 1, DECODE_DISPLAY_TYPE_BINARY, 0, "%111"},
      {0xFF, 0xFF, 1, DECODE_DISPLAY_TYPE_SIGNED_DECIMAL, 0, "-1"},
      {0xFFFE, 0xFFFF, 2, DECODE_DISPLAY_TYPE_SIGNED_DECIMAL, 0, "-2"},
      {-5, 0xFFFFFFFF, 4, DECODE_DISPLAY_TYPE_SIGNED_DECIMAL, 0, "-5"},
      {0xFF, 0xFF, 3, DECODE_DISPLAY_TYPE_SIGNED_DECIMAL, 0, ""},
      {-1, 0xFFFFFFFF, 4, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 0, "4294967295"},
      {0x1234, 0xFFFF, 2, DECODE_DISPLAY_TYPE_HEX, 0, "0x1234"},
      {0x1234, 0xFFFF, 1, DECODE_DISPLAY_TYPE_HEX, 0, "0x34"},
      {0xAB, 0xFF, 4, DECODE_DISPLAY_TYPE_HEX, kDecodeFlagNoRadixPrefix, "000000AB"},
      {65, 0xFF, 1, DECODE_DISPLAY_TYPE_ASCII, 0, ""},
      {65, 0xFF, 1, DECODE_DISPLAY_TYPE_UNSPECIFIED, 0, ""},
  };
  // Hex text has two digits per byte of size, so 0x1234 at size 1 loses its high byte ("0x34"),
  // and 0xAB at size 4 is padded to eight digits.
  for (const auto& c : cases) {
    // Seeded with "stale" so that an expected empty text proves the call cleared the buffer rather
    // than leaving it alone.
    char out[64] = "stale";
    EXPECT_EQ(DcodFormatValue(out, c.value, c.mask, c.size, c.display, c.flags), kDecodeNoErr);
    // The value and display type are streamed into the failure message to tell the rows apart.
    EXPECT_STREQ(out, c.text) << c.value << " " << int(c.display);
  }
  // A null output buffer is refused with kDecodeErrBadArgument.
  EXPECT_EQ(DcodFormatValue(nullptr, 1, 1, 1, 1, 0), kDecodeErrBadArgument);
}

// Offsets print as "[first-last]" with last = offset + size - 1, so 14 and 2 give "[14-15]"; one
// byte prints only its offset. In these rows a mask is added with two hex digits per byte only for
// sizes 1, 2 and 4 when it is neither zero nor all ones. The three-byte row with 0x12 shows no
// mask.
TEST(DecodeFormat, Offsets) {
  struct {
    UInt16 offset, size;
    UInt32 mask;
    const char* text;
  } cases[] = {
      {14, 2, 0xFFFF, "[14-15]"},     {14, 1, 0xF0, "[14 Mask 0xF0]"}, {14, 1, 0xFF, "[14]"},
      {14, 2, 0x0FF0, "[14-15 Mask 0x0FF0]"}, {0, 4, 0x00FFFF00, "[0-3 Mask 0x00FFFF00]"},
      {7, 3, 0x12, "[7-9]"},          {7, 1, 0, "[7]"},
  };
  for (const auto& c : cases) {
    // Cleared first so that each row's text stands alone.
    char out[64] = "";
    EXPECT_EQ(DcodFormatOffset(out, c.offset, c.size, c.mask), kDecodeNoErr);
    EXPECT_STREQ(out, c.text);
  }
  // A size of zero is refused, and the buffer must keep its old text.
  char untouched[8] = "same";
  EXPECT_EQ(DcodFormatOffset(untouched, 1, 0, 0), kDecodeErrBadArgument);
  EXPECT_STREQ(untouched, "same");
}

TEST(DecodeFormat, TimeStamps) {
  // 2000-01-02 03:04:05.000006, seconds counted from 1904 in local time.
  UInt64 stamp = UInt64(3029627045u) * 1000000u + 6;
  // Seeded so that a call that writes nothing would show up as "stale".
  char out[64] = "stale";
  // The 64-bit count of microseconds is passed as its high and low 32-bit halves.
  EXPECT_EQ(DcodFormatTimeStampToTime(out, 3, UInt32(stamp >> 32), UInt32(stamp)), kDecodeNoErr);
  EXPECT_STREQ(out, "03:04:05.000006");
  EXPECT_EQ(DcodFormatTimeStampToDate(out, 3, UInt32(stamp >> 32), UInt32(stamp)), kDecodeNoErr);
  EXPECT_STREQ(out, "01/02/2000");
  EXPECT_EQ(DcodFormatTimeStampToTime(out, 2, UInt32(stamp >> 32), UInt32(stamp)), kDecodeNoErr);
  // Format code 2 still returns kDecodeNoErr but writes an empty text, overwriting the date left
  // by the previous call.
  EXPECT_STREQ(out, "");
}

namespace {

// Runs the body with the time zone zone and the program's start-up offset from GMT at
// offset seconds east, and puts both back afterwards.
template <typename Body>
void InZone(const char* zone, SInt32 offset, Body body) {
  // getenv's pointer may refer to storage that setenv replaces, so its text is copied into saved
  // before TZ is changed.
  const char* old = std::getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  // Both the offset and its valid flag are saved, so that the body may rely on the forced offset
  // and later code sees the program's own state again.
  const SInt32 savedOffset = CTimeStamp::gGMTOffsetSeconds.load();
  const bool savedValid = CTimeStamp::gGMTOffsetSecondsValid.load();
  setenv("TZ", zone, 1);
  // tzset makes the C library's local-time calls read the new TZ value.
  tzset();
  CTimeStamp::gGMTOffsetSeconds.store(offset);
  CTimeStamp::gGMTOffsetSecondsValid.store(true);
  body();
  // An unset TZ is unset again rather than set to an empty string, which the C library may read
  // differently.
  if (old != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  // The offset values go back last, after the zone they belong to is restored.
  CTimeStamp::gGMTOffsetSeconds.store(savedOffset);
  CTimeStamp::gGMTOffsetSecondsValid.store(savedValid);
}

// Formats a full 64-bit stamp as a time of day through the 1904 microsecond format; "stale" would
// come back if nothing were written.
std::string StampTime(UInt64 stamp) {
  char out[64] = "stale";
  EXPECT_EQ(DcodFormatTimeStampToTime(out, kDecodeTimeFormatMicroseconds1904, UInt32(stamp >> 32),
                                      UInt32(stamp)),
            kDecodeNoErr);
  return out;
}

// Same as StampTime, but for the date text.
std::string StampDate(UInt64 stamp) {
  char out[64] = "stale";
  EXPECT_EQ(DcodFormatTimeStampToDate(out, kDecodeTimeFormatMicroseconds1904, UInt32(stamp >> 32),
                                      UInt32(stamp)),
            kDecodeNoErr);
  return out;
}

}  // namespace

// Packet dates from the first second of 1904 to the end of 2106, past the second at which
// the seconds since 1904 no longer fit 32 bits (2040-02-06 06:28:16).
TEST(DecodeFormat, PacketDatesAtTheEdgesOfTheCalendar) {
  // UTC with a zero start-up offset makes local time equal GMT, so the expected texts are plain
  // calendar values. 2082844800 is the count of seconds from 1904 to 1970. The 0x100000000 +
  // 11300000 row adds 130 days and 18:53:20 to 06:28:16 on 2040-02-06, giving 01:21:36 on
  // 06/16/2040.
  InZone("UTC", 0, [] {
    struct {
      UInt64 seconds1904;
      UInt32 micro;
      const char* time;
      const char* date;
    } cases[] = {
        {0, 0, "00:00:00.000000", "01/01/1904"},
        {86399, 999999, "23:59:59.999999", "01/01/1904"},
        {2082844800u, 500000, "00:00:00.500000", "01/01/1970"},
        {2082844800u + 2147483647u, 0, "03:14:07.000000", "01/19/2038"},
        {2082844800u + 2147483648u, 1, "03:14:08.000001", "01/19/2038"},
        {0xFFFFFFFFu, 0, "06:28:15.000000", "02/06/2040"},
        {0x100000000u, 0, "06:28:16.000000", "02/06/2040"},
        {0x100000000u + 11300000u, 250, "01:21:36.000250", "06/16/2040"},
        {4294967296u + 2082844800u, 0, "06:28:16.000000", "02/07/2106"},
        {4323283199u + 2082844800u, 999999, "23:59:59.999999", "12/31/2106"},
    };
    for (const auto& c : cases) {
      // Seconds are scaled to microseconds in 64 bits; the largest row, about 6.4e9 seconds, gives
      // about 6.4e15 and does not overflow.
      const UInt64 stamp = c.seconds1904 * 1000000u + c.micro;
      EXPECT_EQ(StampTime(stamp), c.time) << c.seconds1904;
      EXPECT_EQ(StampDate(stamp), c.date) << c.seconds1904;
    }
  });
}

// A packet stamped at the offset the program took when it started shows the time of day
// and date of its own instant, whether daylight saving time was in force then or not.
TEST(DecodeFormat, PacketDatesKeepTheirOwnDaylightSavingTime) {
  struct {
    UInt64 unixSeconds;
    const char* time;
    const char* date;
  } cases[] = {
      {1797328800u, "11:00:00.000000", "12/15/2026"},  // 10:00 GMT in winter (CET)
      {1781517600u, "12:00:00.000000", "06/15/2026"},  // 10:00 GMT in summer (CEST)
      {1774745999u, "01:59:59.000000", "03/29/2026"},  // the last second of winter time
      {1774746000u, "03:00:00.000000", "03/29/2026"},  // the first of summer time
      {1792888200u, "02:30:00.000000", "10/25/2026"},  // 00:30 GMT, still summer time
      {1792891800u, "02:30:00.000000", "10/25/2026"},  // 01:30 GMT, winter time again
      {1782858600u, "00:30:00.000000", "07/01/2026"},  // 22:30 GMT on 30 June: the next day
  };
  // The program started in winter (+1 hour) or in summer (+2 hours): the same texts.
  for (SInt32 startOffset : {3600, 7200}) {
    // The same expectations hold for both start offsets, so the texts may not depend on which
    // offset the program started with.
    InZone("Europe/Berlin", startOffset, [&] {
      for (const auto& c : cases) {
        // Unix seconds are turned into the library's own stamp, so each row names an exact
        // instant.
        const UInt64 stamp = CTimeStamp::GMTSeconds1970ToTimeStamp(c.unixSeconds);
        EXPECT_EQ(StampTime(stamp), c.time) << c.unixSeconds << " started at " << startOffset;
        EXPECT_EQ(StampDate(stamp), c.date) << c.unixSeconds << " started at " << startOffset;
      }
    });
  }
}

// Spot-checks the conversion table: an upper-case letter, space, a digit, a lower-case letter, a
// code that maps to a full stop and one that maps to a byte above 0x7F.
TEST(DecodeFormat, Ebcdic) {
  EXPECT_EQ(EbcdicToAscii(0xC1), 'A');
  EXPECT_EQ(EbcdicToAscii(0x40), ' ');
  EXPECT_EQ(EbcdicToAscii(0x4A), '.');
  EXPECT_EQ(EbcdicToAscii(0xF9), '9');
  EXPECT_EQ(EbcdicToAscii(0x81), 'a');
  EXPECT_EQ(EbcdicToAscii(0x62), 0x81);
}

TEST(DecodeFormat, TagDump) {
  // An empty library suffices, because the dump reads only the tags it is given.
  Library lib({});
  CDecodeStream stream;
  stream.Write(CDecodeTag(DECODE_TAG_CLASS_ENDLINE, 0, 0));
  // Class 12 and display type 9 are values the dump has no names for, so they print as "?"; type
  // 13 prints as FOURCC.
  CDecodeTag odd(12, 13, 9);
  odd.nDataOffset = 300;
  odd.nDataMask = 0xABCDEF01;
  odd.nStyle = 7;
  stream.Write(odd, "abc", 3);
  // The stream's buffer is handed to tags, which is released through DcodFreeTagStream at the end.
  DECODE_TAG_STREAM tags{};
  tags.nLength = stream.GetLength();
  tags.pData = static_cast<UInt8*>(stream.AcquireData());
  DECODE_TEXT_STREAM text{};
  // The packet is empty; the dump reads only the tag stream.
  DECODE_PACKET packet = Packet(Bytes{});
  ASSERT_EQ(DcodInterpretTagStream(lib.Get(), kDecodeTextTagDump, &packet, 0, &tags, &text), kDecodeNoErr);
  // One header row, then one fixed-width row per tag, each ending in CR LF. Mask and style are
  // printed with a "$" and eight or two hex digits.
  EXPECT_EQ(std::string(text.pData),
            "nTagClass nTagType nTagLength nDataOffset nDataSize nDataMask nStyle nDisplayType\r\n"
            "ENDLINE   UNINIT    0          0           0         $00000000 $00   UNSPEC    \r\n"
            "?         FOURCC    3          300         0         $ABCDEF01 $07   ?         \r\n");
  // The length counts the terminating NUL as well as the characters.
  EXPECT_EQ(text.nLength, std::strlen(text.pData) + 1);
  DcodFreeTextStream(&text);
  DcodFreeTagStream(&tags);
}

TEST(DecodeFormat, TheTagReaderNeverLeavesTheStream) {
  CDecodeStream stream;
  CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII);
  stream.Write(tag, "abc", 3);
  stream.Write(tag, "defg", 4);
  // GetData only reads the stream's buffer, so the bytes are copied out to be cut into prefixes.
  Bytes bytes(static_cast<const UInt8*>(stream.GetData()),
              static_cast<const UInt8*>(stream.GetData()) + stream.GetLength());
  // Inline bytes add one byte each to a tag here: 3 give 19 bytes and 4 give 20, so the stream is
  // 39 bytes.
  ASSERT_EQ(bytes.size(), 19u + 20u) << "a tag with 3 inline bytes is followed 19 bytes on";

  // Every prefix length, from empty to complete, is tried.
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    Bytes part(bytes.begin(), bytes.begin() + cut);
    // A tag counts only when all its bytes are present: a prefix of 18 bytes gives no tags, 19 to
    // 38 give one and 39 gives two.
    size_t expected = cut >= 39 ? 2 : (cut >= 19 ? 1 : 0);
    EXPECT_EQ(ParseTags(part).size(), expected) << cut;
  }
  // A length that points beyond the stream ends the walk.
  bytes[0] = 0xFF;
  // Once the first byte is changed, even the first tag's length runs past the end, so no tag is
  // returned.
  EXPECT_TRUE(ParseTags(bytes).empty());
}
