// Plain text, RTF and XHTML renderings of tag streams.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "decode/CTextStream.h"
#include "foundation/XMLDoc.h"
#include "foundation/XMLParser.h"
#include "tests/decode/DecodeTestSupport.h"

using namespace decodetest;

namespace {

// A tag stream built tag by tag, rendered against a packet.
class Stream {
 public:
  // Writes a raw ASCII string tag whose text travels inline after the tag, not in the packet. The
  // column, taken as absolute when kDecodeFlagAbsoluteColumn is set, places it on the line.
  Stream& Label(const char* text, UInt8 style = 0, UInt8 column = 0, UInt8 flags = 0) {
    CDecodeTag tag(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII);
    tag.nStyle = style;
    tag.nColumn = column;
    tag.nDisplayFlags = flags;
    mStream.Write(tag, text, UInt32(std::strlen(text)));
    return *this;
  }
  // The tag only points into the packet by offset, size and mask, so its text is made at render
  // time from whatever packet Render is given.
  Stream& Field(UInt8 tagClass, UInt8 type, UInt8 display, UInt16 offset, UInt16 size, UInt32 mask,
                UInt8 style = 0, UInt8 column = 1, UInt8 flags = 0) {
    CDecodeTag tag(tagClass, type, display);
    tag.nDataOffset = offset;
    tag.nDataSize = size;
    tag.nDataMask = mask;
    tag.nStyle = style;
    tag.nColumn = column;
    tag.nDisplayFlags = flags;
    mStream.Write(tag);
    return *this;
  }
  // The value's bytes are carried in the stream itself, which is how the 64-bit values are given;
  // no packet bytes are read.
  Stream& Inline(UInt8 tagClass, UInt8 type, UInt8 display, const std::string& data, UInt8 style = 0,
                 UInt8 column = 1) {
    CDecodeTag tag(tagClass, type, display);
    tag.nStyle = style;
    tag.nColumn = column;
    mStream.Write(tag, data.data(), UInt32(data.size()));
    return *this;
  }
  // Plain text renders this end-line tag as a carriage return.
  Stream& End() {
    mStream.Write(CDecodeTag(DECODE_TAG_CLASS_ENDLINE, 0, 0));
    return *this;
  }

  // Points the tag stream at mStream's own buffer, so the same tags can be rendered again with
  // other packets, formats and options.
  std::string Render(const Bytes& packetBytes, UInt8 format = kDecodeTextPlain, UInt32 options = 0,
                     UInt8 media = kDecodeMediaEthernet) {
    DECODE_TAG_STREAM tags{};
    tags.pData = static_cast<UInt8*>(const_cast<void*>(mStream.GetData()));
    tags.nLength = mStream.GetLength();
    DECODE_PACKET packet = Packet(packetBytes, media);
    return mLib.Render(packet, tags, options, format);
  }

  Library& Lib() { return mLib; }

 private:
  CDecodeStream mStream;
  // A library with no decoder files. It serves only to render and to hold the callbacks that the
  // name-lookup test replaces.
  Library mLib{std::initializer_list<std::pair<std::string, std::string>>{}};
};

// True when the text parses as XML.
bool WellFormedXml(const std::string& text, std::string& error) {
  XXMLParser parser;
  try {
    // The root is needed only to learn that parsing produced one, so it is deleted at once. A
    // parse error arrives as an exception whose line and column fill error.
    XXMLElement* root = parser.DoParse(text.data(), long(text.size()));
    delete root;
    return root != nullptr;
  } catch (const XParseException& e) {
    error = "line " + std::to_string(e.GetLine()) + " column " + std::to_string(e.GetColumn());
    return false;
  }
}

// Every lookup succeeds. Addresses get a name full of XML and RTF special characters, and
// everything else gets a name ending in byte 0xA5, so each format's escaping can be checked.
UInt8 NameEverything(UInt8 tagClass, UInt8, const UInt8*, UInt32*, char* name) {
  std::strcpy(name, tagClass == DECODE_TAG_CLASS_ADDRESS ? "R&D <lab> \"one\" {x} \\" : "web\xA5");
  return 1;
}

}  // namespace

TEST(DecodeRenderer, PlainTextOfALine) {
  Stream stream;
  stream.Label("Version:").Field(DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT8,
                                 DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 0, 1, 0xFF).End();
  // The value's column of 1 puts one space after the label.
  EXPECT_EQ(stream.Render(Hex("04")), "Version: 4\r");
}

TEST(DecodeRenderer, ByteRangesAndSkippedDumpStyle) {
  Stream stream;
  stream.Label("Nibble:")
      .Field(DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT8, DECODE_DISPLAY_TYPE_HEX, 14, 1, 0xF0)
      .End()
      .Label("No data")
      .End()
      .Label("hidden", kDecodeStyleDump)
      .Field(DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT8, DECODE_DISPLAY_TYPE_HEX, 2, 1, 0xFF,
             kDecodeStyleDump)
      .End();
  Bytes bytes(16, 0);
  bytes[14] = 0xA5;
  // Byte 14 is 0xA5, and mask 0xF0 takes its A, shown as 0x0A with "[14 Mask 0xF0]". Dump-styled
  // tags are left out, so their line renders empty.
  EXPECT_EQ(Lines(stream.Render(bytes, kDecodeTextPlain, kDecodeOptionByteRanges)),
            "Nibble: 0x0A  [14 Mask 0xF0]\nNo data\n\n");
  EXPECT_EQ(Lines(stream.Render(bytes)), "Nibble: 0x0A\nNo data\n\n");
}

TEST(DecodeRenderer, Columns) {
  Stream stream;
  stream.Label("ab", 0, 2)
      .Label("at ten", 0, 10, kDecodeFlagAbsoluteColumn)
      .Label("at four", 0, 4, kDecodeFlagAbsoluteColumn)
      .End();
  // "ab" gets 2 spaces and ends at column 4. "at ten" is padded by six spaces to absolute column
  // 10 and ends at 16, so column 4 is already passed and "at four" follows directly.
  EXPECT_EQ(stream.Render(Bytes{}), "  ab      at tenat four\r");
}

TEST(DecodeRenderer, DumpsSixteenBytesALine) {
  Stream stream;
  stream.Label("Data:").Field(DECODE_TAG_CLASS_DATADUMP, 5, 0, 0, 20, 0).End();
  Bytes bytes;
  for (int i = 0; i < 20; ++i) {
    bytes.push_back(UInt8(0x41 + i));
  }
  bytes[19] = 0xC1;
  // The 20 bytes split into lines of 16 and 4, each with its own range. 0xC1 has no ASCII
  // character and shows as a dot.
  EXPECT_EQ(Lines(stream.Render(bytes, kDecodeTextPlain, kDecodeOptionByteRanges)),
            "Data:\n"
            "  ABCDEFGHIJKLMNOP  41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  [0-15]\n"
            "  QRS.              51 52 53 C1  [16-19]\n");
  std::string ebcdic = Lines(stream.Render(bytes, kDecodeTextPlain, kDecodeOptionEbcdicDumps));
  EXPECT_NE(ebcdic.find("\n  ...A  "), std::string::npos) << "0xC1 is the letter A:\n" << ebcdic;
}

TEST(DecodeRenderer, ValueTexts) {
  // Setting the zone first makes the calendar texts the same everywhere.
  setenv("TZ", "UTC", 1);
  tzset();
  Bytes bytes = Hex("0A000001 FE800000000000000000000000000001 00112233 4455 809B 1234 50 4F 53 54 "
                    "00 12 34 80 00000000 65ADE8B0 E9C0F101 80000000");
  struct {
    UInt8 tagClass, type;
    UInt16 offset, size;
    const char* text;
  } cases[] = {
      {DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_IPV4, 0, 4, "10.0.0.1"},
      {DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_IPV6, 4, 16,
       "FE80:0000:0000:0000:0000:0000:0000:0001"},
      {DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_ETHERNET, 20, 6, "00:11:22:33:44:55"},
      {DECODE_TAG_CLASS_PROTOCOL, DECODE_TAG_TYPE_PROTO_ETHERNET, 26, 2, "0x809B"},
      {DECODE_TAG_CLASS_PORT, DECODE_TAG_TYPE_IPPORT, 28, 2, "4660"},
      {DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_OSTYPE, 30, 4, "POST"},
      {DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_ATALK2, 34, 4, "4660.128"},
      {DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_ATALK2, 35, 3, "4660.128"},
      {DECODE_TAG_CLASS_TIME, DECODE_TAG_TYPE_ANSITIME, 38, 4, "0x00000000"},
      {DECODE_TAG_CLASS_TIME, DECODE_TAG_TYPE_ANSITIME, 42, 4, "0x65ADE8B0 Mon Jan 22 04:01:52 2024"},
      {DECODE_TAG_CLASS_TIME, DECODE_TAG_TYPE_NTPTIME, 46, 4, "0xE9C0F101 Wed Apr 10 11:05:37 2024"},
      {DECODE_TAG_CLASS_TIME, DECODE_TAG_TYPE_IPTIME, 50, 4, "0x80000000 Non-standard"},
      {DECODE_TAG_CLASS_TIME, DECODE_TAG_TYPE_IPTIME, 42, 4, "0x65ADE8B0 17:51:36.112"},
      // Bytes beyond the packet give no text at all.
      {DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_IPV6, 50, 16, ""},
      {DECODE_TAG_CLASS_DATADUMP, 5, 60, 100, ""},
  };
  // IPv4 is at 0, IPv6 at 4, Ethernet at 20, the type at 26, the port at 28 (0x1234 = 4660) and
  // "POST" at 30. Then 00 12 34 80 at 34 read as ATALK2 is network 4660, node 0x80 = 128, from all
  // four bytes or the last three. A zero time shows only its hex. An IP timestamp of 0x80000000
  // has the high bit set, which marks it non-standard. The packet is 54 bytes, so IPv6 at 50 and a
  // dump at 60 render nothing.
  for (const auto& c : cases) {
    Stream stream;
    stream.Field(c.tagClass, c.type, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, c.offset, c.size, 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(stream.Render(bytes), c.text) << int(c.type);
  }
  // Removing TZ returns later tests to the system zone.
  unsetenv("TZ");
  tzset();
}

// NTP seconds since 1900 run out in 2036 and start again: values below the 1970 point
// are the dates after 2036, up to 2106.
TEST(DecodeRenderer, NtpTimesPast2036) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct {
    const char* hex;
    const char* text;
  } cases[] = {
      {"E9C0F101", "0xE9C0F101 Wed Apr 10 11:05:37 2024"},
      {"FFFFFFFF", "0xFFFFFFFF Thu Feb  7 06:28:15 2036"},
      {"00000001", "0x00000001 Thu Feb  7 06:28:17 2036"},
      {"081D5400", "0x081D5400 Thu May 31 23:04:32 2040"},
      {"83AA7E7F", "0x83AA7E7F Sun Feb  7 06:28:15 2106"},
      {"83AA7E80", "0x83AA7E80"},  // the 1970 point itself shows no date
      {"00000000", "0x00000000"},
  };
  // FFFFFFFF is the last second before the count wraps, and 00000001 is two seconds after it,
  // 06:28:17.
  for (const auto& c : cases) {
    Stream stream;
    stream.Field(DECODE_TAG_CLASS_TIME, DECODE_TAG_TYPE_NTPTIME, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 0, 4,
                 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(stream.Render(Hex(c.hex)), c.text) << c.hex;
  }
  unsetenv("TZ");
  tzset();
}

TEST(DecodeRenderer, StringsAndSixtyFourBitValues) {
  Stream stream;
  stream.Field(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_PSTRING, DECODE_DISPLAY_TYPE_ASCII, 0, 4, 0, 0, 0)
      .Field(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_CSTRING, DECODE_DISPLAY_TYPE_EBCDIC, 4, 3, 0)
      .Field(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_HEX, 7, 2, 0)
      .Field(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII, 9, 2, 0,
             0, 1, kDecodeFlagClearBit7)
      .Inline(DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT64, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL,
              std::string("\x00\x00\x00\x01\x00\x00\x00\x02", 8))
      .Inline(DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_INT64, DECODE_DISPLAY_TYPE_SIGNED_DECIMAL,
              std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xF6", 8));
  // Column 1 puts one space between values. The Pascal length byte 3 gives ABC. C8 C9 up to the
  // zero read as EBCDIC give HI. C1 with bit 7 cleared is A, and 0A shows as a dot. The bytes
  // 0x0000000100000002 are 2^32 + 2 = 4294967298, and FF..F6 read signed is -10.
  EXPECT_EQ(stream.Render(Hex("03 41 42 43 C8 C9 00 AB CD C1 0A")), "ABC HI 0xABCD A. 4294967298 -10");
}

TEST(DecodeRenderer, NameLookupsFollowProtocolsAddressesAndPorts) {
  Stream stream;
  stream.Field(DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_IPV4, 0, 0, 4, 0xFFFFFFFF, 0, 0)
      .Field(DECODE_TAG_CLASS_PORT, DECODE_TAG_TYPE_IPPORT, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 2, 2, 0xFFFF)
      .Field(DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_IPV6, 0, 0, 16, 0xFFFFFFFF)
      .End();
  // The current callbacks are fetched first, so only the name lookup is replaced when they are set
  // back.
  DECODE_CALLBACKS callbacks{};
  DcodGetCallbacks(stream.Lib().Get(), &callbacks);
  callbacks.pNameLookupProc = NameEverything;
  DcodSetCallbacks(stream.Lib().Get(), &callbacks);
  // The port at offset 2 reads 00 01 and shows as 1. Each looked-up name follows its value after
  // two spaces.
  EXPECT_EQ(stream.Render(Hex("0A 00 00 01")),
            "10.0.0.1  R&D <lab> \"one\" {x} \\ 1  web\xA5\r")
      << "the IPv6 address is not in the packet and is not looked up";

  std::string xhtml = stream.Render(Hex("0A 00 00 01"), kDecodeTextXHTML | kDecodeTextWithHeader |
                                                            kDecodeTextWithFooter);
  EXPECT_NE(xhtml.find("R&amp;D &lt;lab&gt; &quot;one&quot;"), std::string::npos) << xhtml;
  EXPECT_NE(xhtml.find("web\xE2\x80\xA2"), std::string::npos) << "Mac Roman 0xA5 is a bullet in UTF-8";
  std::string error;
  EXPECT_TRUE(WellFormedXml(xhtml, error)) << error << "\n" << xhtml;

  std::string rtf = stream.Render(Hex("0A 00 00 01"), kDecodeTextRTF);
  EXPECT_NE(rtf.find("\\{x\\} \\\\"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("web\\u8226?"), std::string::npos) << rtf;
}

TEST(DecodeRenderer, RichTextMarkup) {
  Stream stream;
  stream.Label("IP", kDecodeStyleLayer).End().Label("x", kDecodeStyleMessage);
  DECODE_TEXT_STREAM header{};
  ASSERT_EQ(DcodFormatTextHeader(kDecodeTextRTF, &header), kDecodeNoErr);
  std::string rtf = stream.Render(Bytes{}, kDecodeTextRTF | kDecodeTextWithHeader | kDecodeTextWithFooter);
  // Layer style is underlined bold in color 4 at size 18, and message style is italic in color 7
  // at size 16. The footer is the single closing brace.
  EXPECT_EQ(rtf, std::string(header.pData) +
                     "\\plain\\ul\\b\\cf4\\fs18 IP\r\\plain\\cf1\\fs18 \\par \\plain\\i\\cf7\\fs16 x}");
  EXPECT_EQ(std::string(header.pData).substr(0, 17), "{\\rtf1\\ansi\\deff0");
  // The header text is allocated by the library and is released through DcodFreeTextStream.
  DcodFreeTextStream(&header);
}

TEST(DecodeRenderer, XhtmlHeaderAndFooterOnlyWhenAsked) {
  Stream stream;
  stream.Label("a<b", kDecodeStyleHeader).End().Label("plain");
  // Without the header and footer flags, only the styled spans come out, with < escaped and each
  // line end as a newline.
  EXPECT_EQ(stream.Render(Bytes{}, kDecodeTextXHTML),
            "<span class=\"header\">a&lt;b</span>\n<span class=\"plain\">plain</span>");
  std::string whole = stream.Render(Bytes{}, kDecodeTextXHTML | kDecodeTextWithHeader | kDecodeTextWithFooter);
  EXPECT_EQ(whole.substr(0, 39), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  EXPECT_NE(whole.find("\t.plain   { color : black  ; background-color : white; }\n"), std::string::npos);
  EXPECT_EQ(whole.substr(whole.size() - 23), "</pre>\n</body>\n</html>\n");
  std::string error;
  EXPECT_TRUE(WellFormedXml(whole, error)) << error;

  DECODE_TEXT_STREAM footer{};
  ASSERT_EQ(DcodFormatTextFooter(kDecodeTextXHTML, &footer), kDecodeNoErr);
  EXPECT_STREQ(footer.pData, "</pre>\n</body>\n</html>\n");
  // The reported length counts the terminating zero.
  EXPECT_EQ(footer.nLength, std::strlen(footer.pData) + 1);
  DcodFreeTextStream(&footer);
}

TEST(DecodeRenderer, BinaryPacketBytesStayWellFormed) {
  // Every byte value through every kind of text a packet can reach in XHTML.
  Bytes bytes;
  for (int i = 0; i < 256; ++i) {
    bytes.push_back(UInt8(i));
  }
  Stream stream;
  stream.Field(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_ASCII, 0, 256, 0)
      .Field(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_EBCDIC, 0, 256, 0)
      .Field(DECODE_TAG_CLASS_STRING, DECODE_TAG_TYPE_RAW_STRING, DECODE_DISPLAY_TYPE_UNICODE, 0, 256, 0)
      .Field(DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_OSTYPE, 0, 0, 4, 0xFFFFFFFF)
      .Field(DECODE_TAG_CLASS_DATADUMP, 5, 0, 0, 256, 0)
      .End();
  // Both dump encodings are rendered, since EBCDIC dumps map bytes to characters other than the
  // ones ASCII dumps use.
  for (UInt32 options : {0u, UInt32(kDecodeOptionEbcdicDumps)}) {
    std::string xhtml = stream.Render(bytes, kDecodeTextXHTML | kDecodeTextWithHeader |
                                                 kDecodeTextWithFooter, options);
    std::string error;
    EXPECT_TRUE(WellFormedXml(xhtml, error)) << error;
    std::string plain = stream.Render(bytes, kDecodeTextPlain, options);
    // No zero byte from the packet may reach the plain text.
    EXPECT_EQ(plain.find('\0'), std::string::npos);
  }
}
