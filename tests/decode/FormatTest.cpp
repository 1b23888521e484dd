// Value texts, the EBCDIC table, the tag dump and the tag reader.
#include <cstring>

#include "decode/DecodeFormat.h"
#include "tests/decode/DecodeTestSupport.h"

using namespace decodetest;

TEST(DecodeFormat, Values) {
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
  for (const auto& c : cases) {
    char out[64] = "stale";
    EXPECT_EQ(DcodFormatValue(out, c.value, c.mask, c.size, c.display, c.flags), kDecodeNoErr);
    EXPECT_STREQ(out, c.text) << c.value << " " << int(c.display);
  }
  EXPECT_EQ(DcodFormatValue(nullptr, 1, 1, 1, 1, 0), kDecodeErrBadArgument);
}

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
    char out[64] = "";
    EXPECT_EQ(DcodFormatOffset(out, c.offset, c.size, c.mask), kDecodeNoErr);
    EXPECT_STREQ(out, c.text);
  }
  char untouched[8] = "same";
  EXPECT_EQ(DcodFormatOffset(untouched, 1, 0, 0), kDecodeErrBadArgument);
  EXPECT_STREQ(untouched, "same");
}

TEST(DecodeFormat, TimeStamps) {
  // 2000-01-02 03:04:05.000006, seconds counted from 1904 in local time.
  UInt64 stamp = UInt64(3029627045u) * 1000000u + 6;
  char out[64] = "stale";
  EXPECT_EQ(DcodFormatTimeStampToTime(out, 3, UInt32(stamp >> 32), UInt32(stamp)), kDecodeNoErr);
  EXPECT_STREQ(out, "03:04:05.000006");
  EXPECT_EQ(DcodFormatTimeStampToDate(out, 3, UInt32(stamp >> 32), UInt32(stamp)), kDecodeNoErr);
  EXPECT_STREQ(out, "01/02/2000");
  EXPECT_EQ(DcodFormatTimeStampToTime(out, 2, UInt32(stamp >> 32), UInt32(stamp)), kDecodeNoErr);
  EXPECT_STREQ(out, "");
}

TEST(DecodeFormat, Ebcdic) {
  EXPECT_EQ(EbcdicToAscii(0xC1), 'A');
  EXPECT_EQ(EbcdicToAscii(0x40), ' ');
  EXPECT_EQ(EbcdicToAscii(0x4A), '.');
  EXPECT_EQ(EbcdicToAscii(0xF9), '9');
  EXPECT_EQ(EbcdicToAscii(0x81), 'a');
  EXPECT_EQ(EbcdicToAscii(0x62), 0x81);
}

TEST(DecodeFormat, TagDump) {
  Library lib({});
  CDecodeStream stream;
  stream.Write(CDecodeTag(DECODE_TAG_CLASS_ENDLINE, 0, 0));
  CDecodeTag odd(12, 13, 9);
  odd.nDataOffset = 300;
  odd.nDataMask = 0xABCDEF01;
  odd.nStyle = 7;
  stream.Write(odd, "abc", 3);
  DECODE_TAG_STREAM tags{};
  tags.nLength = stream.GetLength();
  tags.pData = static_cast<UInt8*>(stream.AcquireData());
  DECODE_TEXT_STREAM text{};
  DECODE_PACKET packet = Packet(Bytes{});
  ASSERT_EQ(DcodInterpretTagStream(lib.Get(), kDecodeTextTagDump, &packet, 0, &tags, &text), kDecodeNoErr);
  EXPECT_EQ(std::string(text.pData),
            "nTagClass nTagType nTagLength nDataOffset nDataSize nDataMask nStyle nDisplayType\r\n"
            "ENDLINE   UNINIT    0          0           0         $00000000 $00   UNSPEC    \r\n"
            "?         FOURCC    3          300         0         $ABCDEF01 $07   ?         \r\n");
  EXPECT_EQ(text.nLength, std::strlen(text.pData) + 1);
  DcodFreeTextStream(&text);
  DcodFreeTagStream(&tags);
}

TEST(DecodeFormat, TheTagReaderNeverLeavesTheStream) {
  CDecodeStream stream;
  CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII);
  stream.Write(tag, "abc", 3);
  stream.Write(tag, "defg", 4);
  Bytes bytes(static_cast<const UInt8*>(stream.GetData()),
              static_cast<const UInt8*>(stream.GetData()) + stream.GetLength());
  ASSERT_EQ(bytes.size(), 19u + 20u) << "a tag with 3 inline bytes is followed 19 bytes on";

  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    Bytes part(bytes.begin(), bytes.begin() + cut);
    size_t expected = cut >= 39 ? 2 : (cut >= 19 ? 1 : 0);
    EXPECT_EQ(ParseTags(part).size(), expected) << cut;
  }
  // A length that points beyond the stream ends the walk.
  bytes[0] = 0xFF;
  EXPECT_TRUE(ParseTags(bytes).empty());
}
