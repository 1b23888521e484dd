// The op families, each run as a one-decoder library over a small packet.
#include <cstring>

#include "tests/decode/DecodeTestSupport.h"

using namespace decodetest;

namespace {

// Runs ops as "Ether Main" over the bytes; the tags, and the library for its globals.
struct OpRun {
  // Each run gets its own library holding one file, "t.dcd", whose Main decoder is built from ops.
  // The more text goes into the same file, which is how the extra decoders and string lists below
  // are added.
  OpRun(const std::string& ops, const Bytes& bytes, const std::string& more = "")
      : data(bytes), lib({{"t.dcd", MainDecoder(ops, more)}}) {
    // The globals live in the library's shared state, not in any one decoder, so they are zeroed
    // here. Each case therefore starts from all-zero globals and sets only the ones it needs
    // through SetGlobal before calling Tags.
    std::memset(lib.Get()->m_State.m_nGlobals, 0, sizeof(lib.Get()->m_State.m_nGlobals));
  }
  // Decodes the held bytes and splits the resulting tag stream into Tag records. When result is
  // given, it receives the decode's status, which the error cases check. Calling Tags again on the
  // same run decodes again with whatever the globals hold by then.
  std::vector<Tag> Tags(DECODE_RESULT* result = nullptr, UInt32 options = 0) {
    return ParseTags(lib.Tags(Packet(data), options, result));
  }
  // Reads straight from the shared state, so it shows what the last Tags call left behind. The
  // index is not range-checked here.
  SInt32 Global(int index) const { return lib.Get()->m_State.m_nGlobals[index]; }
  void SetGlobal(int index, SInt32 value) { lib.Get()->m_State.m_nGlobals[index] = value; }
  // The last tag that is not a label or line end.
  static const Tag* Field(const std::vector<Tag>& tags) {
    // Walks backwards so that the field written last is the one returned. A label is recognised
    // only when it is a string tag with no packet bytes and inline text exactly "L", so labels
    // with any other text count as fields.
    for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
      if (it->m_Header.nTagClass != DECODE_TAG_CLASS_ENDLINE &&
          !(it->m_Header.nTagClass == DECODE_TAG_CLASS_STRING && it->m_Header.nDataSize == 0 &&
            it->m_Header.nDataOffset == 0 && it->m_Inline == "L")) {
        return &*it;
      }
    }
    return nullptr;
  }

  Bytes data;
  Library lib;
};

// The text of a whole decode, plain, line ends as LF.
std::string PlainText(const std::string& ops, const Bytes& bytes, UInt32 options = 0) {
  Library lib({{"t.dcd", MainDecoder(ops)}});
  std::memset(lib.Get()->m_State.m_nGlobals, 0, sizeof(lib.Get()->m_State.m_nGlobals));
  return Lines(lib.Text(Packet(bytes), options));
}

}  // namespace

TEST(DecodeFieldOps, BitFields) {
  // The cursor is set with a leading 6-bit field where the case asks for bit position 6.
  struct {
    const char* ops;
    UInt8 type;
    UInt16 offset;
    UInt16 size;
    UInt32 mask;
    SInt32 global;
    UInt8 flags;
    UInt8 display;
  } cases[] = {
      {"DBIT 3 1 0 0 L;", DECODE_TAG_TYPE_INT8, 0, 1, 0xE0, 0x5, 0, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL},
      {"DBIT 6;\nDBIT 3 1 0 0 L;", DECODE_TAG_TYPE_INT16, 0, 2, 0x0380, 0x6, 0, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL},
      {"DBIT 20000003 1 0 0 L;", DECODE_TAG_TYPE_INT8, 0, 1, 0x07, 0x7, 0, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL},
      {"DBIT 0 1 0 0 L;", DECODE_TAG_TYPE_INT8, 0, 1, 0x00, 0, 0, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL},
      {"DBIT 6;\nDBIT 1F 1 0 0 L;", DECODE_TAG_TYPE_INT32, 0, 4, 0, 0, 0, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL},
      {"DBIT 4000000C 1 0 0 L;", DECODE_TAG_TYPE_INT16, 0, 2, 0xFFF0, 0x5EB, kDecodeFlagLittleEndian, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL},
      {"BBIT 4000000C 1 0 0 L;", DECODE_TAG_TYPE_INT16, 0, 2, 0xFFF0, 0x5EB, 0, DECODE_DISPLAY_TYPE_BINARY},
      {"HBIT 6000000C 1 0 0 L;", DECODE_TAG_TYPE_INT16, 0, 2, 0xFFF0, 0xBF5, 0, DECODE_DISPLAY_TYPE_HEX},
      {"DBIT 80000004 1 0 0 L;", DECODE_TAG_TYPE_INT8, 0, 1, 0xF0, 0xB, 0, DECODE_DISPLAY_TYPE_SIGNED_DECIMAL},
  };
  // Take the packet BF 5E. BF is 1011 1111, so its top 3 bits under mask 0xE0 are 101 = 5. After
  // DBIT 6, the next 3 bits straddle bytes 0 and 1, so the tag widens to a word with mask 0x0380,
  // and 0xBF5E gives 110 = 6. Under 0x20000003 the mask is 0x07, the low bits of BF, giving 7.
  // DBIT 4000000C reads BF 5E low byte first as 0x5EBF, whose top 12 bits are 0x5EB. 0x80000004
  // keeps 0xB unextended in global 1.
  for (const auto& c : cases) {
    OpRun run(c.ops, Hex("BF 5E 12 34 56"));
    std::vector<Tag> tags = run.Tags();
    const Tag* field = OpRun::Field(tags);
    ASSERT_NE(field, nullptr) << c.ops;
    EXPECT_EQ(field->m_Header.nTagType, c.type) << c.ops;
    EXPECT_EQ(field->m_Header.nDataOffset, c.offset) << c.ops;
    EXPECT_EQ(field->m_Header.nDataSize, c.size) << c.ops;
    EXPECT_EQ(field->m_Header.nDataMask, c.mask) << c.ops;
    EXPECT_EQ(field->m_Header.nDisplayFlags, c.flags) << c.ops;
    EXPECT_EQ(field->m_Header.nDisplayType, c.display) << c.ops;
    // Every case also checks global 1, including the zero-width and 31-bit cases where the value
    // is 0. Each case builds a fresh OpRun, so nothing carries over between cases.
    EXPECT_EQ(run.Global(1), c.global) << c.ops;
  }
}

TEST(DecodeFieldOps, BitFieldsMoveByBits) {
  // 3 bits at position 6 leave the cursor one byte on at position 1; the word of the
  // next 7 bits is then the low 7 bits of byte 1.
  OpRun run("DBIT 6;\nDBIT 3;\nDBIT 7 2;\nGBYT 0 3;", Hex("00 7F 99"));
  run.Tags();
  // Position 6 plus 3 bits is bit 9, which is byte 1, bit 1. The 7 bits from there end exactly at
  // the byte boundary, and global 3 holding 0x99 shows the cursor then sits on byte 2.
  EXPECT_EQ(run.Global(2), 0x7F);
  EXPECT_EQ(run.Global(3), 0x99);
}

TEST(DecodeFieldOps, Integers) {
  struct {
    const char* op;
    Bytes bytes;
    UInt8 type;
    UInt8 display;
    UInt8 flags;
    UInt32 mask;
    SInt32 global;
  } cases[] = {
      {"HBYT 0 1 0 0 L;", Hex("FE"), DECODE_TAG_TYPE_INT8, DECODE_DISPLAY_TYPE_HEX, 0, 0xFF, 0xFE},
      {"HBYT 80000000 1 0 0 L;", Hex("FE"), DECODE_TAG_TYPE_INT8, DECODE_DISPLAY_TYPE_HEX, kDecodeFlagNoRadixPrefix, 0xFF, 0xFE},
      {"DBYT 80000000 1 0 0 L;", Hex("FE"), DECODE_TAG_TYPE_INT8, DECODE_DISPLAY_TYPE_SIGNED_DECIMAL, 0, 0xFF, 0xFE},
      {"BBYT 0 1 0 0 L;", Hex("05"), DECODE_TAG_TYPE_INT8, DECODE_DISPLAY_TYPE_BINARY, 0, 0xFF, 5},
      {"HWRD 40000000 1 0 0 L;", Hex("34 12"), DECODE_TAG_TYPE_INT16, DECODE_DISPLAY_TYPE_HEX, kDecodeFlagLittleEndian, 0xFFFF, 0x1234},
      {"DWRD 80000000 1 0 0 L;", Hex("FF FE"), DECODE_TAG_TYPE_INT16, DECODE_DISPLAY_TYPE_SIGNED_DECIMAL, 0, 0xFFFF, 0xFFFE},
      {"BWRD C0000000 1 0 0 L;", Hex("34 12"), DECODE_TAG_TYPE_INT16, DECODE_DISPLAY_TYPE_BINARY, kDecodeFlagLittleEndian, 0xFFFF, 0x1234},
      {"HLNG 40000000 1 0 0 L;", Hex("78 56 34 12"), DECODE_TAG_TYPE_INT32, DECODE_DISPLAY_TYPE_HEX, kDecodeFlagLittleEndian, 0xFFFFFFFF, 0x12345678},
      {"DLNG 0 1 0 0 L;", Hex("12 34 56 78"), DECODE_TAG_TYPE_INT32, DECODE_DISPLAY_TYPE_UNSIGNED_DECIMAL, 0, 0xFFFFFFFF, 0x12345678},
      {"BLNG 40000000 1 0 0 L;", Hex("12 34 56 78"), DECODE_TAG_TYPE_INT32, DECODE_DISPLAY_TYPE_BINARY, 0, 0xFFFFFFFF, 0x12345678},
  };
  // HWRD and HLNG with 0x40000000 read the low byte first and set kDecodeFlagLittleEndian.
  // 0x80000000 turns D ops into signed decimal and H ops into hex without the radix prefix. The
  // stored global is the raw operand either way: 0xFE stays 0xFE, not -2.
  for (const auto& c : cases) {
    OpRun run(c.op, c.bytes);
    std::vector<Tag> tags = run.Tags();
    // Each op writes its label and then one value tag, whose data size is the whole operand of 1,
    // 2 or 4 bytes.
    ASSERT_EQ(tags.size(), 2u) << c.op;
    EXPECT_EQ(tags[0].m_Inline, "L");
    const DECODE_TAG& field = tags[1].m_Header;
    EXPECT_EQ(field.nTagClass, DECODE_TAG_CLASS_VALUE) << c.op;
    EXPECT_EQ(field.nTagType, c.type) << c.op;
    EXPECT_EQ(field.nDisplayType, c.display) << c.op;
    EXPECT_EQ(field.nDisplayFlags, c.flags) << c.op;
    EXPECT_EQ(field.nDataMask, c.mask) << c.op;
    EXPECT_EQ(field.nDataSize, c.bytes.size()) << c.op;
    EXPECT_EQ(run.Global(1), c.global) << c.op;
  }
  // Fixed-size fields write nothing when their bytes are missing.
  OpRun shortRun("HLNG 0 1 0 0 L;", Hex("01 02 03"));
  EXPECT_TRUE(shortRun.Tags().empty());
}

TEST(DecodeFieldOps, SixtyFourBitValuesShowTheirDigits) {
  // The bytes 00 00 01 00 00 00 00 05 are 2^40 + 5 = 1099511627776 + 5. The same eight bytes
  // reversed under 0x40000000 give the same number, and FF..FE under 0x80000000 is -2.
  EXPECT_EQ(PlainText("D64B 0 0 0 0 n:;", Hex("00 00 01 00 00 00 00 05")), "n:1099511627781");
  EXPECT_EQ(PlainText("D64B 80000000 0 0 0 n:;", Hex("FF FF FF FF FF FF FF FE")), "n:-2");
  EXPECT_EQ(PlainText("D64B 40000000 0 0 0 n:;", Hex("05 00 00 00 00 01 00 00")), "n:1099511627781");
}

TEST(DecodeFieldOps, GlobalValues) {
  OpRun run("HGLB 80000000 7 0 0 L;", Hex("00"));
  // HGLB with 0x80000000 writes global 7's four bytes inline, most significant first, and marks
  // the tag with kDecodeFlagNoRadixPrefix.
  run.SetGlobal(7, 0x0A0B0C0D);
  std::vector<Tag> tags = run.Tags();
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[1].m_Inline, std::string("\x0A\x0B\x0C\x0D"));
  EXPECT_EQ(tags[1].m_Header.nDisplayFlags, kDecodeFlagNoRadixPrefix);

  // Global index 0 is refused with kDecodeErrBadGlobal, and not even the label is written.
  OpRun missing("DGLB 0 0 0 0 L;", Hex("00"));
  DECODE_RESULT result = 0;
  EXPECT_TRUE(missing.Tags(&result).empty());
  EXPECT_EQ(result, kDecodeErrBadGlobal);
}

TEST(DecodeFieldOps, StringsAndRuns) {
  // The length byte claims 200 characters but only 50 follow, so the text is cut at the packet's
  // end.
  Bytes pascal(1 + 50, 'a');
  pascal[0] = 200;
  struct {
    const char* ops;
    Bytes bytes;
    std::string text;
  } cases[] = {
      {"HEX# 3 0 0 0 h:;", Hex("0A 1B 2C 3D"), "h:0x0A1B2C"},
      {"HEX# 80000003 0 0 0 h:;", Hex("0A 1B 2C 3D"), "h:0A1B2C"},
      {"HEX# 0 0 0 0 h:;", Hex("0A"), "h:"},
      {"CHR# 9 0 0 0 c:;", Hex("41 42 00 7F"), "c:AB.."},
      {"CHR# 80000002 0 0 0 c:;", Hex("C1 C2"), "c:AB"},
      {"EBC# 2 0 0 0 e:;", Hex("C8 C9"), "e:HI"},
      {"PSTR 0 1 0 0 p:;\nBREM 0 2;", pascal, "p:" + std::string(50, 'a')},
      {"CSTR 0 1 0 0 s:;\nGBYT 0 2;", Hex("41 42 00 43"), "s:AB"},
      {"CSTR 40000000 1 0 0 u:;", Hex("41 00 42 00 00 00 01"), "u:AB"},
      // The op's line end, then the dump's own.
      {"FTPL 0 0 0 0 f:;", Hex("47 45 54 20 2F 0D 0A 00 00 00 00"),
       "f:\n\n  GET               47 45 54 20"},
      {"FTPL 4 0 0 0 f:;", Hex("47 45 54 20 2F 0D 0A 00 00 00 00"),
       "f:\n\n  GET /..           47 45 54 20 2F 0D 0A"},
  };
  // HEX# 3 shows three of the four bytes, with a 0x prefix that 0x80000000 drops; a count of 0
  // leaves only the label. CHR# 9 stops at the packet's fourth byte and shows 00 and 7F as dots.
  // 0x80000002 clears bit 7, so C1 C2 show as A B. CSTR with 0x40000000 reads two-byte units and
  // stops at the 00 00 unit.
  for (const auto& c : cases) {
    EXPECT_EQ(PlainText(c.ops, c.bytes), c.text) << c.ops;
  }
  OpRun pascalRun("PSTR 0 1 0 0 p:;\nBREM 0 2;", pascal);
  pascalRun.Tags();
  // Global 1 holds the claimed length of 200, not the 50 characters actually shown.
  EXPECT_EQ(pascalRun.Global(1), 200);
  EXPECT_EQ(pascalRun.Global(2), 0) << "the string moved the cursor 51 bytes";

  OpRun cstr("CSTR 0 1 0 0 s:;\nGBYT 0 2;", Hex("41 42 00 43"));
  std::vector<Tag> tags = cstr.Tags();
  // The C string's length, 2, goes to global 1. The cursor and the tag's data size of 3 both
  // include the terminating zero, which is why GBYT then reads 0x43.
  EXPECT_EQ(cstr.Global(1), 2);
  EXPECT_EQ(cstr.Global(2), 0x43);
  EXPECT_EQ(tags.back().m_Header.nDataSize, 3u);
}

TEST(DecodeFieldOps, LinesCoverBytesWithoutTextAndShowBytesWithoutCoveringThem) {
  // INCR with value flag 1 puts the bytes it passes over in the line's range; a run with
  // value flag 1 shows its bytes but leaves them out of the range. The first byte is
  // passed over plainly, as a line's range cannot start at offset 0.
  struct {
    const char* ops;
    std::string text;
  } cases[] = {
      {"INCR 1;\nCHR# 2 0 0 0 n:;", "n:.A  [1-2]"},
      {"INCR 1;\nINCR 40000001;\nCHR# 2 0 0 0 n:;", "n:AB  [1-3]"},
      {"INCR 1;\nCHR# 40000002 0 0 0 n:;", "n:.A"},
      // Value flag 0 puts a dot before the characters shown.
      {"INCR 2;\nCHR# 60000002 0 0 0 n:;", "n:.AB"},
      {"INCR 1;\nINCR 40000001;\nCHR# 40000002 0 0 0 n:;", "n:AB  [1]"},
      {"INCR 1;\nINCR 40000003;\nLABL 0 0 0 0 n:;", "n:  [1-3]"},
      {"INCR 1;\nHEX# 40000002 0 0 0 h:;", "h:0x0241"},
  };
  // Over FF 02 41 42, a plain INCR 1 puts the cursor at 1, so CHR# 2 shows 02 as a dot, then A,
  // with range [1-2]. Adding INCR 40000001 covers byte 1 and moves on to 2, so the text becomes AB
  // and the range grows to [1-3]. HEX# 40000002 shows 0x0241 with no range.
  for (const auto& c : cases) {
    EXPECT_EQ(PlainText(c.ops, Hex("FF 02 41 42"), kDecodeOptionByteRanges), c.text) << c.ops;
  }

  // The cover is a tag of no text; it stops at the packet's end, and a move back covers
  // nothing.
  OpRun tail("INCR 2;\nINCR 40000005;", Hex("FF 02 41 42"));
  std::vector<Tag> tags = tail.Tags();
  // INCR 2 leaves 2 bytes, so the covering move of 5 is cut to offset 2, size 2, and that cover is
  // the only tag written.
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].m_Header.nTagClass, DECODE_TAG_CLASS_UNINIT);
  EXPECT_EQ(tags[0].m_Header.nTagLength, 0u);
  EXPECT_EQ(tags[0].m_Header.nDataOffset, 2u);
  EXPECT_EQ(tags[0].m_Header.nDataSize, 2u);
  // The move ends at offset 1, three back by two, where GBYT reads the 02. No cover tag is written
  // for it.
  OpRun back("INCR 3;\nINCR 4000FFFE;\nGBYT 0 1;", Hex("FF 02 41 42"));
  EXPECT_TRUE(back.Tags().empty());
  EXPECT_EQ(back.Global(1), 0x02);
}

TEST(DecodeFieldOps, NetBIOSNames) {
  // "FRED" padded to 15 characters with spaces, suffix 0x20.
  std::string encoded;
  std::string name = "FRED           ";
  name.push_back(' ');
  for (char ch : name) {
    // Each character becomes two letters, 'A' plus its high nibble and 'A' plus its low nibble.
    // For example, 'F' (0x46) gives "EG" and the suffix ' ' (0x20) gives "CA".
    encoded.push_back(char('A' + ((UInt8(ch) >> 4) & 0x0F)));
    encoded.push_back(char('A' + (UInt8(ch) & 0x0F)));
  }
  // The leading 32 is the count of encoded letters and the trailing zero ends the name, so the
  // field spans 1 + 32 + 1 = 34 bytes.
  Bytes bytes{32};
  bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  bytes.push_back(0);
  OpRun run("NBNM 0 1 0 0 n:;", bytes);
  std::vector<Tag> tags = run.Tags();
  ASSERT_EQ(tags.size(), 2u);
  // The padding spaces are dropped, and the 16th character, the suffix, is shown in angle brackets
  // as hex and stored in global 1.
  EXPECT_EQ(tags[1].m_Inline, "FRED <20>");
  EXPECT_EQ(tags[1].m_Header.nDataSize, 34u);
  EXPECT_EQ(run.Global(1), 0x20);
}

TEST(DecodeFieldOps, Dumps) {
  struct {
    const char* ops;
    size_t bytes;
    UInt16 dumped;  // 0: no dump tag
    bool noMoreData;
  } cases[] = {
      {"DUMP 1 0 0 0 d:;", 10, 6, false},  {"DUMP 1 0 0 0 d:;", 3, 0, false},
      {"DUMP 0 0 0 0 d:;", 10, 10, false}, {"INCR A;\nDUMP 0 0 0 0 d:;", 10, 0, true},
      {"DUMP 5 0 0 0 d:;", 3, 3, false},   {"DMPE 0 1 0 0 d:;", 10, 4, false},
  };
  // Global 1 is 4 in every case. The counts fit dumping the bytes left less the value of the
  // global the first argument names. So 10 - 4 = 6; with 3 bytes less 4, nothing is written;
  // global 5 is 0, so all 3 go. DMPE 0 1 dumps exactly global 1's 4 bytes. After INCR A nothing is
  // left, and "No more data." stands in.
  for (const auto& c : cases) {
    OpRun run(c.ops, Bytes(c.bytes, 0x41));
    run.SetGlobal(1, 4);
    std::vector<Tag> tags = run.Tags();
    const Tag* field = OpRun::Field(tags);
    if (c.dumped > 0) {
      ASSERT_NE(field, nullptr) << c.ops;
      EXPECT_EQ(field->m_Header.nTagClass, DECODE_TAG_CLASS_DATADUMP) << c.ops;
      EXPECT_EQ(field->m_Header.nDataSize, c.dumped) << c.ops;
    } else if (c.noMoreData) {
      ASSERT_NE(field, nullptr) << c.ops;
      EXPECT_EQ(field->m_Inline, "No more data.") << c.ops;
    } else {
      EXPECT_TRUE(tags.empty()) << c.ops;
    }
  }
}

TEST(DecodeAddressOps, FieldTypes) {
  struct {
    const char* op;
    UInt8 tagClass;
    UInt8 type;
    UInt16 size;
    UInt32 mask;
  } cases[] = {
      {"IPLG 0 0 0 0 L;", DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_IPV4, 4, 0xFFFFFFFF},
      {"IPV6 0 0 0 0 L;", DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_IPV6, 16, 0xFFFFFFFF},
      {"ATLG 0 0 0 0 L;", DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_ATALK2, 4, 0xFFFFFFFF},
      {"AT01 0 0 0 0 L;", DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_ATALK1, 1, 0xFF},
      {"AT01 1 0 0 0 L;", DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_ATALK3, 1, 0xFF},
      {"AT01 2 0 0 0 L;", DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_ATALK4, 1, 0xFF},
      {"AT03 0 0 0 0 L;", DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_ATALK2, 3, 0xFFFFFF},
      {"ETHR 0 0 0 0 L;", DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_ETHERNET, 6, 0xFFFFFFFF},
      {"TRNG 0 0 0 0 L;", DECODE_TAG_CLASS_ADDRESS, DECODE_TAG_TYPE_ADDR_TOKENRING, 6, 0xFFFFFFFF},
      {"TIME 0 0 0 0 L;", DECODE_TAG_CLASS_TIME, DECODE_TAG_TYPE_ANSITIME, 4, 0xFFFFFFFF},
      {"TIME 1 0 0 0 L;", DECODE_TAG_CLASS_TIME, DECODE_TAG_TYPE_AFPTIME, 4, 0xFFFFFFFF},
      {"TIME 2 0 0 0 L;", DECODE_TAG_CLASS_TIME, DECODE_TAG_TYPE_IPTIME, 4, 0xFFFFFFFF},
      {"TIME 3 0 0 0 L;", DECODE_TAG_CLASS_TIME, DECODE_TAG_TYPE_NTPTIME, 4, 0xFFFFFFFF},
      {"OSTP 0 0 0 0 L;", DECODE_TAG_CLASS_VALUE, DECODE_TAG_TYPE_OSTYPE, 4, 0xFFFFFFFF},
      {"PRTO 0 0 0 0 L;", DECODE_TAG_CLASS_PROTOCOL, DECODE_TAG_TYPE_PROTO_ETHERNET, 2, 0xFFFF},
      {"PRTO 2 0 0 0 L;", DECODE_TAG_CLASS_PROTOCOL, DECODE_TAG_TYPE_PROTO_LSAP, 1, 0xFF},
      {"PRTO 3 0 0 0 L;", DECODE_TAG_CLASS_PROTOCOL, DECODE_TAG_TYPE_PROTO_SNAP, 5, 0xFFFFFFFF},
      {"PORT 0 0 0 0 L;", DECODE_TAG_CLASS_PORT, DECODE_TAG_TYPE_IPPORT, 2, 0xFFFF},
      {"PORT 1 0 0 0 L;", DECODE_TAG_CLASS_PORT, DECODE_TAG_TYPE_NWPORT, 2, 0xFFFF},
  };
  // Sixteen bytes of 1 are enough for every size, so each op writes its label and one tag. The
  // first argument picks the kind within a family, as AT01, TIME and PRTO show. IPv6 and SNAP,
  // wider than four bytes, keep the mask 0xFFFFFFFF.
  for (const auto& c : cases) {
    OpRun run(c.op, Bytes(16, 1));
    std::vector<Tag> tags = run.Tags();
    ASSERT_EQ(tags.size(), 2u) << c.op;
    EXPECT_EQ(tags[1].m_Header.nTagClass, c.tagClass) << c.op;
    EXPECT_EQ(tags[1].m_Header.nTagType, c.type) << c.op;
    EXPECT_EQ(tags[1].m_Header.nDataSize, c.size) << c.op;
    EXPECT_EQ(tags[1].m_Header.nDataMask, c.mask) << c.op;
  }
}

TEST(DecodeAddressOps, ProtocolsAndPortsWriteTheirLabelFirst) {
  // Too short: the label stands, the decoder ends out of data.
  OpRun snap("SEQU 0 0A;\nPRTO 3 1 0 0 L;", Hex("08 00 07 80"));
  std::vector<Tag> tags = snap.Tags();
  // SNAP needs five bytes and only four are there, so the label is written and no value tag
  // follows.
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].m_Inline, "L");
  // An unknown kind: only the label, and the previous test is cleared.
  OpRun other("SEQU 0 1;\nPRTO 7 0 0 0 L;\nCLSE 0 0 0 0 cleared;", Hex("08 00"));
  tags = other.Tags();
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[1].m_Inline, "cleared");
  // The SNAP identifier's global is the four bytes after the first.
  OpRun full("PRTO 3 1 0 0 L;", Hex("08 00 07 80 9B"));
  full.Tags();
  // After the first byte 08, the bytes 00 07 80 9B read big-endian give 0x0007809B.
  EXPECT_EQ(full.Global(1), 0x0007809B);
}

TEST(DecodeAddressOps, Checksums) {
  // An IPv4 header whose checksum is 0x66E7 when right.
  Bytes frame = Hex("FFFFFFFFFFFF 001122334455 0800"
                    "45000014 0000 0000 4001 66E7 0A000001 0A000002 00000000");
  std::string ops = "CKSM 2 0 0 0 should be ;";
  EXPECT_EQ(PlainText(ops, frame), "");
  // The checksum bytes sit at offsets 24 and 25: the 14-byte Ethernet header plus the IPv4
  // checksum offset of 10. A correct checksum shows nothing, while 0x66E6 shows the expected
  // 0x66E7.
  frame[25] = 0xE6;
  EXPECT_EQ(PlainText(ops, frame), "should be 0x66E7");
  frame[24] = 0;
  frame[25] = 0;
  EXPECT_EQ(PlainText(ops, frame), "should be 0x66E7") << "0 is no \"none\" for an IPv4 header";

  // With a global, the header at the offset it holds: here behind a VLAN tag, which the
  // frame's own layout does not reach; an offset of 0 checks nothing.
  Bytes tagged = Hex("FFFFFFFFFFFF 001122334455 8100 0064 0800"
                     "45000014 0000 0000 4001 66E6 0A000001 0A000002 00000000");
  EXPECT_EQ(PlainText(ops, tagged), "");
  // MOVE 12 1 sets global 1 to 0x12 = 18, the 14-byte header plus the 4-byte tag, where the IPv4
  // header starts. Its stored 0x66E6 is then reported.
  EXPECT_EQ(PlainText("MOVE 12 1;\nCKSM 2 1 0 0 should be ;", tagged), "should be 0x66E7");
  EXPECT_EQ(PlainText("MOVE 0 1;\nCKSM 2 1 0 0 should be ;", tagged), "");

  // The frame check sequence is the CRC-32 of the frame before it.
  Bytes fcsFrame = Hex("31 32 33 34 35 36 37 38 39 26 39 F4 CB");
  // Nine data bytes are followed by their frame check sequence, and FCSC leaves the check bytes
  // read from the frame in global 1.
  OpRun fcs("FCSC 0 1;", fcsFrame);
  fcs.Tags();
  EXPECT_EQ(UInt32(fcs.Global(1)), 0x2639F4CBu) << "the check bytes read as a big-endian long";
  Library sliced({{"t.dcd", MainDecoder("FCSC 0 1;")}});
  sliced.Get()->m_State.m_nGlobals[1] = 5;
  DECODE_PACKET packet = Packet(fcsFrame);
  // The packet claims 100 bytes while only 13 are held, so the frame's end is not in hand. FCSC
  // then sets global 1 to 0, replacing the 5 set before.
  packet.nPacketLength = 100;
  sliced.Tags(packet);
  EXPECT_EQ(sliced.Get()->m_State.m_nGlobals[1], 0);
}

TEST(DecodeAddressOps, PacketRecordValues) {
  Library lib({{"t.dcd", MainDecoder("PRV1 0 0 0 0 time:;\nPRV2 0 1 0 0 flags:;\nPRV3 0 2 0 0 status:;\n"
                                     "PRV4 0 3 0 0 length:;\nPRV5 0 4 0 0 slice:;\nPRV6 0 5 0 0 word:;\n"
                                     "PRV7;\nPRV8;")}});
  Bytes bytes = Hex("01 02 03 04");
  DECODE_PACKET packet = Packet(bytes);
  // Each PRV op copies one field of the packet record into its global and labels it. Flags 0x80 go
  // to global 1, the length 64 to global 3, and the 4 of 64 bytes held go to global 4 as the
  // slice. PRV6 reads the first word, 01 02 = 0x0102 = 258, into global 5.
  packet.nFlags = 0x80;
  packet.nStatus = 0x01;
  packet.nPacketLength = 64;
  // 2000-01-02 03:04:05.000006 as seconds since 1904.
  packet.nTimeStamp = (UInt64(3029627045u) * 1000000u) + 6;
  EXPECT_EQ(Lines(lib.Text(packet)),
            "time:03:04:05.000006 01/02/2000flags:0x80status:0x01length:64slice:4word:258");
  CDecodeGlobalState& state = lib.Get()->m_State;
  EXPECT_EQ(state.m_nGlobals[1], 0x80);
  EXPECT_EQ(state.m_nGlobals[3], 64);
  EXPECT_EQ(state.m_nGlobals[4], 4);
  EXPECT_EQ(state.m_nGlobals[5], 0x0102);

  // With the packet's length equal to the 4 bytes held, the slice is 0, replacing the 9. PRV6
  // writes no text here and leaves the cursor alone, so BREM still counts all 4 bytes.
  packet.nPacketLength = 4;
  packet.nMediaType = kDecodeMediaTokenRing;
  Library token({{"t.dcd", "dcod Token Main; PRV5 0 4 0 0 slice:;\nPRV6 0 5 0 0 word:;\nBREM 0 6;\n"
                           "dcod Token Dump;"}});
  token.Get()->m_State.m_nGlobals[4] = 9;
  EXPECT_EQ(Lines(token.Text(packet)), "");
  EXPECT_EQ(token.Get()->m_State.m_nGlobals[4], 0);
  EXPECT_EQ(token.Get()->m_State.m_nGlobals[6], 4) << "PRV6 reads only Ethernet packets";
}

TEST(DecodeTestOps, CompareAndLabel) {
  struct {
    const char* ops;
    SInt32 global;
    bool labelled;
  } cases[] = {
      {"CEQU 6 1 0 0 yes;", 6, true},
      {"CEQU 6 1 0 0 yes;", 7, false},
      {"CNEQ 6 1 0 0 yes;", 7, true},
      {"CGTE A 1 0 0 yes;", 5, true},
      {"CGTE A 1 0 0 yes;", 10, true},
      {"CGTE A 1 0 0 yes;", 11, false},
      {"CLTE A 1 0 0 yes;", 11, true},
      {"CGTE FFFFFFFF 1 0 0 yes;", -2, true},
      {"CBIT 3 1 0 0 yes;", 8, true},
      {"CBIT 20 1 0 0 yes;", -1, false},
      {"CBIT 40 1 0 0 yes;", 1, true},
      {"SEQU 0 2;\nCEQU 6 81 0 0 yes;", 6, false},
      {"SEQU 1 2;\nCEQU 6 81 0 0 yes;", 6, true},
      {"SEQU 0 1;\nCLSE 0 0 0 0 yes;", 6, true},
      {"SEQU 6 1;\nCLSE 0 0 0 0 yes;", 6, false},
  };
  // Global 1 is the value compared, and global 2 is 1 throughout. CGTE A labels when 10 ≥ global,
  // so 5 and 10 pass and 11 fails. The compare is signed, so FFFFFFFF (-1) ≥ -2. CBIT 3 finds bit
  // 3 set in 8. With 0x80 on the global index, CEQU labels only after a passing SEQU, as SEQU 1 2
  // passes while global 2 is 1.
  for (const auto& c : cases) {
    OpRun run(c.ops, Hex("00"));
    run.SetGlobal(1, c.global);
    run.SetGlobal(2, 1);
    std::vector<Tag> tags = run.Tags();
    EXPECT_EQ(!tags.empty() && tags.back().m_Inline == "yes", c.labelled) << c.ops << " " << c.global;
  }
  // Global index 0 is rejected with kDecodeErrBadGlobal here too.
  OpRun missing("CEQU 6 0 0 0 yes;", Hex("00"));
  DECODE_RESULT result = 0;
  missing.Tags(&result);
  EXPECT_EQ(result, kDecodeErrBadGlobal);
}

TEST(DecodeTestOps, StringListsNameValuesAndTargets) {
  std::string lists = "dcod To One; LABL 0 0 0 0 one;\n"
                      "dcod To Two; LABL 0 0 0 0 two;\n"
                      "str# Kinds; first; second;\n"
                      "str# Targets; To One; To Two;\n";
  // The extra text adds two decoders and two string lists to the same file, so CST# and TST# can
  // name them.
  OpRun label("CST# F 1 0 0 Kinds;", Hex("00"), lists);
  label.SetGlobal(1, 0x11);
  std::vector<Tag> tags = label.Tags();
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].m_Inline, "second");

  // TST# uses global 1 as an index into Targets and jumps to the decoder named there. An index of
  // 1 picks "To One", whose label is then the only output, and the line after TST# is never
  // reached. An index of 3 is past both entries, so the op falls through to the next line.
  OpRun jump("TST# 0 1 0 0 Targets;\nLABL 0 0 0 0 not jumped;", Hex("00"), lists);
  jump.SetGlobal(1, 1);
  tags = jump.Tags();
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].m_Inline, "one");
  // The same run decodes a second time. Only global 1 is changed; the constructor's zeroing is not
  // repeated.
  jump.SetGlobal(1, 3);
  tags = jump.Tags();
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].m_Inline, "not jumped");
}

TEST(DecodeTestOps, StringCompare) {
  struct {
    const char* ops;
    Bytes bytes;
    bool equal;
  } cases[] = {
      {"SCMP 0 0 0 0 GET ;", Hex("47 45 54 20 2F"), true},
      {"SCMP 0 0 0 0 GET ;", Hex("47 45 54 2F"), false},
      {"SCMP 3 0 0 0 GET ;", Hex("47 45 54 2F"), true},
      {"SCMP 0 0 0 0 GET ;", Hex("47 45 54"), false},
      {"SCMP 8 0 0 0 AB;", Hex("41 42 00 00 00 00 00 00 00"), true},
  };
  // CLSE writes "different" only when SCMP fails, so an empty tag list means the strings were
  // equal. A first argument of 0 compares the whole label, trailing space included, while 3
  // compares only "GET". Three bytes are too few for "GET ". With 8, "AB" matches AB followed by
  // zero bytes.
  for (const auto& c : cases) {
    OpRun run(std::string(c.ops) + "\nCLSE 0 0 0 0 different;", c.bytes);
    std::vector<Tag> tags = run.Tags();
    EXPECT_EQ(tags.empty(), c.equal) << c.ops;
  }
  // An SCMP with no label text fails the decode with kDecodeErrBadArgument.
  OpRun noLabel("SCMP;", Hex("41"));
  DECODE_RESULT result = 0;
  noLabel.Tags(&result);
  EXPECT_EQ(result, kDecodeErrBadArgument);
}

TEST(DecodeTestOps, ListItemsNumberAndRestart) {
  OpRun run("LSTS 0 0 0 0 Item;\nLSTS 0 0 0 0 Item;\nLSTS 0 0 0 0 Item;\nLSTE 0 1;\n"
          "LSTS 0 0 0 0 Item;",
          Hex("00"));
  // Each LSTS writes its label and then its number as a separate tag. LSTE ends the list, so the
  // fifth item starts again at 1.
  run.SetGlobal(1, 3);
  std::vector<Tag> tags = run.Tags();
  std::vector<std::string> texts;
  for (const Tag& tag : tags) {
    texts.push_back(tag.m_Inline);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Item", " 1", "Item", " 2", "Item", " 3", "Item", " 1"}));
}

TEST(DecodeGlobalOps, Arithmetic) {
  struct {
    const char* op;
    SInt32 g1;
    SInt32 g3;
    SInt32 expected;
    DECODE_RESULT result;
  } cases[] = {
      {"ADDG FFFFFFFF 1;", 5, 0, 4, kDecodeNoErr},
      {"ADDG 7FFFFFFF 1;", 1, 0, SInt32(0x80000000u), kDecodeNoErr},
      {"SUBG 3 81;", 10, 4, 6, kDecodeNoErr},
      {"SUBG 40 81;", 10, 4, 10, kDecodeErrBadGlobal},
      {"MULG 3 81;", 10, 4, 40, kDecodeNoErr},
      {"DIVG FFFFFFF9 1;", 20, 0, -2, kDecodeNoErr},
      {"MODG FFFFFFF9 1;", 20, 0, 6, kDecodeNoErr},
      {"MODG 7 1;", -20, 0, -6, kDecodeNoErr},
      {"DIVG 0 1;", 20, 0, 20, kDecodeErrDivideByZero},
      {"DIVG FFFFFFFF 1;", SInt32(0x80000000u), 0, SInt32(0x80000000u), kDecodeNoErr},
      {"MODG FFFFFFFF 1;", SInt32(0x80000000u), 0, 0, kDecodeNoErr},
      {"ANDG F0 1;", 0x1234, 0, 0x30, kDecodeNoErr},
      {"ORRG F0 1;", 0x1204, 0, 0x12F4, kDecodeNoErr},
      {"MOVE 3 81;", 1, 9, 9, kDecodeNoErr},
      {"NOTG 5 1;", 0, 9, -1, kDecodeNoErr},
      {"NOTG 3 81;", 0, 9, ~9, kDecodeNoErr},
      {"MOVE 3 0;", 1, 9, 1, kDecodeErrBadGlobal},
  };
  // result starts at 1, so a case expecting kDecodeNoErr proves the decode wrote it. Constants are
  // signed 32-bit: FFFFFFFF adds -1 (5 → 4), and 0x7FFFFFFF + 1 wraps to 0x80000000. With 0x80 on
  // the target, the first argument names a global, so SUBG 3 81 gives 10 - 4 = 6 and index 0x40 is
  // rejected. Division truncates: 20 / -7 = -2, 20 % -7 = 6, -20 % 7 = -6. Dividing by 0 fails and
  // keeps 20. INT_MIN / -1 stays INT_MIN with remainder 0.
  for (const auto& c : cases) {
    OpRun run(c.op, Hex("00"));
    run.SetGlobal(1, c.g1);
    // Global 3 is 9 in the NOT and MOVE cases, so NOTG 3 81 stores ~9. NOTG 5 1 with global 1 at 0
    // yields -1, not ~5. MOVE into global 0 is rejected and global 1 keeps its 1.
    run.SetGlobal(3, c.g3);
    DECODE_RESULT result = 1;
    run.Tags(&result);
    EXPECT_EQ(result, c.result) << c.op;
    EXPECT_EQ(run.Global(1), c.expected) << c.op;
  }
}

TEST(DecodeGlobalOps, LoadsAndCursorMoves) {
  struct {
    const char* ops;
    SInt32 expected;  // global 2
  } cases[] = {
      {"GWRD 0 1;\nHWRD 0 2;", 0x1234},
      {"GBIT 4 2;\nGBYT 0 3;", 0x1},
      {"GLNG 40000000 2;", 0x78563412},
      {"INCR 3;\nBREM 0 2;", 1},
      {"INCR 3;\nDECR 2;\nGBYT 0 2;", 0x34},
      {"INCR 0 4;\nGBYT 0 2;", 0x12},
      {"INCR 4;\nBREM 0 2;", 0},
  };
  // GBIT 4 2 takes the top 4 bits of 0x12, which is 1. GLNG with 0x40000000 reads 12 34 56 78 low
  // byte first. INCR 3 leaves one byte, and INCR 3 then DECR 2 reads byte 1, 0x34. Moving by
  // global 4's 0x10000 leaves the cursor at 0, where 0x12 is read.
  for (const auto& c : cases) {
    OpRun run(c.ops, Hex("12 34 56 78"));
    run.SetGlobal(4, 0x10000);
    run.Tags();
    EXPECT_EQ(run.Global(2), c.expected) << c.ops;
  }
  // GWRD does not move the cursor, so HWRD then reads the same two bytes into global 2.
  OpRun same("GWRD 0 1;\nHWRD 0 2;", Hex("12 34"));
  same.Tags();
  EXPECT_EQ(same.Global(1), same.Global(2));

  // Bytes remaining are counted whole, also beyond 32767.
  OpRun large("BREM 0 2;", Bytes(40000, 0));
  large.Tags();
  EXPECT_EQ(large.Global(2), 40000);
}

TEST(DecodeGlobalOps, AnUnterminatedStringAtTheLargestPacketEndsTheDecode) {
  // The cursor stops at the last offset instead of wrapping to the packet's start.
  OpRun run("CSTR 0 0 0 0 s:;\nLABL 0 0 0 0 after;", Bytes(65535, 'x'), "dcod Ether Dump; BREM 0 1;");
  run.SetGlobal(1, 7);
  DECODE_RESULT result = 1;
  std::vector<Tag> tags = run.Tags(&result);
  EXPECT_EQ(result, kDecodeNoErr);
  EXPECT_EQ(run.Global(1), 0);
  for (const Tag& tag : tags) {
    EXPECT_NE(tag.m_Inline, "after");
  }
}
