// Media specifications and their text forms.
#include "packets/MediaSpec.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ByteStream.h"
#include "packets/MediaSpecUtil.h"

namespace {

CMediaSpec Ip(UInt8 a, UInt8 b, UInt8 c, UInt8 d, UInt32 mask = 0) {
  const UInt8 data[4] = {a, b, c, d};
  return CMediaSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, mask, data);
}

// Formats a spec into a buffer of the maximum text size. A failed conversion is recorded by
// EXPECT_TRUE without stopping the test, and the buffer's contents are still returned.
std::string Text(const CMediaSpec& spec) {
  char out[UMediaSpecUtils::kMaxSpecStringSize];
  EXPECT_TRUE(UMediaSpecUtils::SpecToString(spec, out));
  return out;
}

}  // namespace

// Both hash expectations equal the sum of the four data bytes: 10+0+0+1 = 11, and 192+216+124+99 =
// 631 = 0x277.
TEST(MediaSpec, ConstructionValidityHashAndWildcards) {
  const CMediaSpec ip = Ip(10, 0, 0, 1);
  // Passing 0 as the mask through Ip yields the type's full mask, 0xFFFFFFFF for an IP address.
  EXPECT_EQ(ip.fMask, 0xFFFFFFFFu);
  EXPECT_EQ(ip.GetDataLength(), 4);
  EXPECT_TRUE(ip.IsValid());
  EXPECT_FALSE(ip.IsWildcard());
  EXPECT_EQ(ip.CalculateHash(), 11u);
  EXPECT_EQ(Ip(192, 216, 124, 99).CalculateHash(), 0x277u);

  // Any IP mask short of 0xFFFFFFFF, such as this alternating bit pattern, makes the spec a
  // wildcard.
  EXPECT_TRUE(Ip(10, 0, 0, 1, 0x11111111).IsWildcard());
  const UInt8 port[2] = {0, 80};
  // For this two-byte port, the top two mask bits give a non-wildcard. The top bit alone gives a
  // wildcard, as the next line checks.
  EXPECT_FALSE(CMediaSpec(3, kMediaSpecType_IPPort, 0xC0000000, port).IsWildcard());
  EXPECT_TRUE(CMediaSpec(3, kMediaSpecType_IPPort, 0x80000000, port).IsWildcard());
  // A bit beyond the type's full mask does not make a wildcard.
  EXPECT_FALSE(CMediaSpec(3, kMediaSpecType_IPPort, 0xE0000000, port).IsWildcard());

  // Restoring only class and type makes the spec equal the original again, so Invalidate leaves
  // the mask and data bytes untouched.
  CMediaSpec spec = ip;
  spec.Invalidate();
  EXPECT_FALSE(spec.IsValid());
  spec.fClass = kMediaSpecClass_Address;
  spec.fType = kMediaSpecType_IPAddr;
  EXPECT_EQ(spec, ip);  // Invalidate kept the data
  // Clear zeroes the mask and the data, unlike Invalidate.
  spec.Clear();
  EXPECT_EQ(spec.fMask, 0u);
  EXPECT_EQ(spec.fData[0], 0);
}

// Each data byte owns one high mask bit: two bytes give 0xC0000000, five give 0xF8000000, and
// sixteen give 0xFFFF0000. IP (21) instead sets all 32 bits, one per address bit. Types with no
// data, including 0, 7, 36 and 200, get length 0 and mask 0.
TEST(MediaSpec, TypeMasksAndLengths) {
  struct Row {
    UInt8 type;
    UInt16 length;
    UInt32 mask;
  };
  const Row rows[] = {
      {0, 0, 0},           {1, 2, 0xC0000000},  {2, 1, 0x80000000},  {3, 5, 0xF8000000},
      {4, 1, 0x80000000},  {7, 0, 0},           {9, 2, 0xC0000000},  {10, 6, 0xFC000000},
      {12, 6, 0xFC000000}, {20, 3, 0xE0000000}, {21, 4, 0xFFFFFFFF}, {22, 2, 0xC0000000},
      {24, 16, 0xFFFF0000}, {32, 1, 0x80000000}, {35, 2, 0xC0000000}, {36, 0, 0},
      {200, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.type));
    EXPECT_EQ(CMediaSpec::DataLength(r.type), r.length);
    EXPECT_EQ(CMediaSpec::TypeMask(r.type), r.mask);
  }
}

// Equality compares class, type, mask and only the first DataLength bytes of fData. fReserved and
// fData[10] of a four-byte IP therefore do not count, while fData[3] does.
TEST(MediaSpec, EqualityIgnoresBytesBeyondTheType) {
  CMediaSpec a = Ip(1, 2, 3, 4);
  CMediaSpec b = a;
  b.fReserved[0] = 9;
  b.fData[10] = 9;
  EXPECT_EQ(a, b);
  b.fData[3] = 5;
  EXPECT_NE(a, b);
  // Types above 35 have no data: equal when class, type and mask are.
  CMediaSpec c(2, 40, 5, nullptr);
  CMediaSpec d(2, 40, 5, nullptr);
  // Type 40 has data length 0, so this byte is outside the compared range.
  c.fData[0] = 1;
  EXPECT_EQ(c, d);
}

TEST(MediaSpec, CompareOrdersTypesThenMasksThenData) {
  const CMediaSpec base = Ip(192, 216, 124, 99);
  CMediaSpec other = base;
  EXPECT_EQ(base.Compare(other), 0);
  CMediaSpec lower = base;
  lower.fMask = 0x0FFFFFFF;
  // The expected value is base's mask minus lower's mask, 0xFFFFFFFF − 0x0FFFFFFF = 0xF0000000.
  // Read as a signed 32-bit number it is negative.
  EXPECT_EQ(lower.Compare(base), SInt32(0xF0000000));
  EXPECT_LT(lower.Compare(base), 0);
  // Type is compared before mask. Once lower's type is 20 against base's 21, the mask difference
  // no longer matters and the result is 1.
  lower.fType = 20;
  EXPECT_EQ(lower.Compare(base), 1);
  // With type and mask equal, the data decides. Base, whose first byte 192 is below other's 200,
  // is expected to compare greater.
  other.fData[0] = 200;
  EXPECT_GT(base.Compare(other), 0);
  EXPECT_LT(other.Compare(base), 0);
}

TEST(MediaSpec, CompareWithMask) {
  // Packs area and node as area*1024 + node and stores the low byte first. For example, area 1
  // node 5 is 1029 = 0x0405, stored as {0x05, 0x04}.
  auto decnet = [](UInt8 area, UInt16 node, UInt32 mask) {
    const UInt16 v = UInt16(area * 1024 + node);
    const UInt8 data[2] = {UInt8(v), UInt8(v >> 8)};
    return CMediaSpec(2, kMediaSpecType_DECnetAddr, mask, data);
  };
  // For DECnet, the top mask bit stands for the area and the next bit for the node, not for bytes.
  // With only the area bit, nodes 5 and 7 still match.
  EXPECT_TRUE(decnet(1, 5, 0x80000000).CompareWithMask(decnet(1, 7, 0x80000000)));
  EXPECT_FALSE(decnet(1, 5, 0xC0000000).CompareWithMask(decnet(1, 7, 0xC0000000)));
  // 0x20000000 sets neither the area bit nor the node bit, so differing areas and nodes both
  // match.
  EXPECT_TRUE(decnet(1, 5, 0x20000000).CompareWithMask(decnet(2, 7, 0x20000000)));
  // Only the node bit is set. Equal nodes match despite areas 1 and 2.
  EXPECT_TRUE(decnet(1, 5, 0x40000000).CompareWithMask(decnet(2, 5, 0x40000000)));
  EXPECT_FALSE(decnet(1, 5, 0x40000000).CompareWithMask(decnet(2, 6, 0xC0000000)));

  EXPECT_TRUE(Ip(10, 1, 2, 3, 0xFF000000).CompareWithMask(Ip(10, 9, 9, 9)));
  EXPECT_FALSE(Ip(10, 1, 2, 3, 0xFFFF0000).CompareWithMask(Ip(10, 9, 9, 9)));
  CMediaSpec otherClass = Ip(10, 1, 2, 3);
  otherClass.fClass = kMediaSpecClass_Port;
  // A different class alone is enough to fail the match.
  EXPECT_FALSE(Ip(10, 1, 2, 3).CompareWithMask(otherClass));

  const UInt8 a[6] = {1, 2, 3, 4, 5, 6};
  const UInt8 b[6] = {1, 2, 3, 4, 5, 7};
  // 0xF8000000 covers the first five of the six bytes, so a difference in the last byte is
  // ignored. Under the full mask of the next line, that same difference fails.
  EXPECT_TRUE(CMediaSpec(2, 10, 0xF8000000, a).CompareWithMask(CMediaSpec(2, 10, 0, b)));
  EXPECT_FALSE(CMediaSpec(2, 10, 0, a).CompareWithMask(CMediaSpec(2, 10, 0, b)));
  EXPECT_FALSE(CMediaSpec(2, 11, 0, a).CompareWithMask(CMediaSpec(2, 10, 0, a)));
}

TEST(MediaSpec, DumpWritesTwoLines) {
  CByteStream stream;
  CMediaSpec spec = Ip(1, 2, 3, 4);
  // Dump prints 24 data bytes regardless of type. Zeroing bytes 4 through 23 makes the expected
  // text fixed.
  std::memset(spec.fData + 4, 0, 20);
  spec.Dump(stream);
  const std::string text(static_cast<const char*>(stream.GetData()), stream.GetLength());
  EXPECT_EQ(text,
            "class=kMediaSpecClass_Address,type=kMediaSpecType_IPAddr,mask=0xFFFFFFFF\n"
            "data=01 02 03 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 \n");
  CByteStream odd;
  // A class and type without names are printed as INVALID, and the line is still written.
  CMediaSpec(9, 17, 0, nullptr).Dump(odd);
  const std::string oddText(static_cast<const char*>(odd.GetData()), odd.GetLength());
  EXPECT_EQ(oddText.rfind("class=INVALID,type=INVALID,", 0), 0u);
}

// ---- text forms ----

TEST(MediaSpecText, ParsesAndRefuses) {
  struct Row {
    UInt8 type;
    const char* text;
    bool ok;
  };
  const Row rows[] = {
      {21, "192.216.124.1", true}, {21, "192.0.2.001", true}, {21, "0.0.0.0", true},
      {21, "255.255.255.255", true}, {21, "1.2.*.4", true}, {21, "10.1.2.3/8", true},
      {21, "10.1.2.3/8x", true}, {21, "297.622.237.91", false}, {21, "a.b.c.d", false},
      {21, "ABCDEF", false}, {21, "C0:00:0A:12:34:45", false}, {21, "", false},
      {21, "10.1.2.3/32", false}, {21, "10.1.2.3/0", false}, {21, "10.*.2.3/8", false},
      {21, "1.2.3.4.5", false}, {21, "99999999999999999999.1.1.1", false},
      {10, "C0:00:0A:12:34:45", true}, {10, "FF-FF-FF-FF-FF-FF", true},
      {10, "01:23-45-67:89:90", true}, {10, "aB:Bc:Cd:De:Ef:Fa", true}, {10, "01:02:03:*:05:06", true},
      {10, "192.216.124.1", false}, {10, "GG-FF-FF-FF-FF-FF", false},
      {10, "01!23!45!67!89!90", false}, {10, "ab:bc:cd:de:ef:fz", false}, {10, "", false},
      {20, "1234.123", true}, {20, "1.2", true}, {20, "*.11", true}, {20, "12.*", true},
      {20, "*.*", true}, {20, "65536.123", false}, {20, "a.b", false}, {20, "!", false},
      {20, "192.216.124.1", false}, {20, "00:01:02:03:04:05", false}, {20, "", false},
      {22, "1.5", true}, {22, "*.7", true}, {22, "64.1", false}, {22, "1.1024", false},
      {1, "08-00", true}, {1, "0800", true}, {1, "0x0800", true}, {1, "$0800", true},
      {1, "12-34", true}, {1, "08-*", true}, {1, "192.216.124.1", false},
      {1, "FF-FF-FF-FF-FF-FF", false}, {1, "", false},
      {2, "E0", true}, {2, "*", true}, {2, "E0zz", true}, {2, "", false},
      {3, "00-00-00-08-00", true}, {3, "00-00-00-08", false},
      {33, "255", true}, {33, "256", false}, {34, "80", true}, {34, "0x80", true},
      {34, "65535", true}, {34, "65536", false}, {34, "", false}, {34, "0x", false},
      {35, "04-51", true}, {35, "0451", true}, {35, "045", false},
      {24, "2001:0DB8:0000:0000:0000:0000:0000:0001", true}, {24, "*:*:*:*:*:*:*:*", true},
      {24, "2001:db8:0:0:0:0:0:1", true}, {24, "2001:0DB8", false},
      {24, "12345:0:0:0:0:0:0:0", false}, {24, "", false},
      {9, "IP", false}, {12, "1", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.text) + " as type " + std::to_string(r.type));
    CMediaSpec spec;
    EXPECT_EQ(UMediaSpecUtils::StringToSpec(r.text, r.type, spec), r.ok);
    // The spec's validity always matches the parse result, so a refused string leaves an invalid
    // spec.
    EXPECT_EQ(spec.IsValid(), r.ok);
    if (r.ok) {
      EXPECT_EQ(spec.fType, r.type);
    }
  }
}

TEST(MediaSpecText, ParsedValues) {
  CMediaSpec spec;
  ASSERT_TRUE(UMediaSpecUtils::StringToSpec("10.1.2.3/8", 21, spec));
  EXPECT_EQ(spec.fMask, 0xFF000000u);
  EXPECT_EQ(spec.fData[1], 0);
  EXPECT_EQ(Text(spec), "10.0.0.0/8");

  // 1.5 is 1*1024+5 = 0x0405, stored low byte first.
  ASSERT_TRUE(UMediaSpecUtils::StringToSpec("1.5", 22, spec));
  EXPECT_EQ(spec.fData[0], 0x05);
  EXPECT_EQ(spec.fData[1], 0x04);

  // Plain, "$" and "0x" hex and the dashed byte form all give the same two bytes and the full
  // two-byte mask.
  for (const char* text : {"0800", "$0800", "0x0800", "08-00"}) {
    ASSERT_TRUE(UMediaSpecUtils::StringToSpec(text, 1, spec));
    EXPECT_EQ(spec.fData[0], 0x08);
    EXPECT_EQ(spec.fData[1], 0x00);
    EXPECT_EQ(spec.fMask, 0xC0000000u);
  }
  ASSERT_TRUE(UMediaSpecUtils::StringToSpec("08-*", 1, spec));
  EXPECT_EQ(spec.fMask, 0x80000000u);

  // The expected low byte is 80, not 0x80. Parsing also sets the Port class from the type.
  ASSERT_TRUE(UMediaSpecUtils::StringToSpec("0x80", 34, spec));
  EXPECT_EQ(spec.fData[1], 80);
  EXPECT_EQ(spec.fClass, kMediaSpecClass_Port);

  ASSERT_TRUE(UMediaSpecUtils::StringToSpec("*.*", 20, spec));
  EXPECT_EQ(spec.fMask, 0u);
  // IP wildcards clear the mask bits of their octet, here the third octet's 0x0000FF00.
  ASSERT_TRUE(UMediaSpecUtils::StringToSpec("1.2.*.4", 21, spec));
  EXPECT_EQ(spec.fMask, 0xFFFF00FFu);
}

// Every form the program writes reads back as the same specification.
TEST(MediaSpecText, WrittenFormsReadBack) {
  struct Row {
    UInt8 type;
    const char* text;
  };
  // Each row is the canonical form the writer produces, so text equal to the input shows the
  // writer chose it. NetWare (35) is written as "0x0451", although "04-51" is also accepted.
  const Row rows[] = {
      {21, "192.216.124.1"}, {21, "1.2.3.4"}, {21, "0.0.0.0"}, {21, "10.0.0.0/8"},
      {21, "172.16.0.0/12"}, {21, "1.2.*.4"}, {21, "*.*.*.*"}, {21, "*.2.3.4"},
      {10, "01:02:03:04:05:06"}, {11, "01:02:03:04:05:06"}, {10, "01:02:03:*:05:06"},
      {10, "*:*:*:*:*:*"}, {20, "12.34"}, {20, "1.*"}, {20, "*.12"}, {20, "*.*"},
      {22, "1.5"}, {22, "*.7"}, {22, "3.*"}, {22, "*.*"}, {1, "08-00"}, {1, "12-34"},
      {1, "0F-FF"}, {1, "08-*"}, {2, "E0"}, {2, "*"}, {3, "00-00-0C-20-00"}, {3, "*-00-*-81-37"},
      {24, "2001:0DB8:0000:0000:0000:0000:0000:0001"}, {24, "FE80:*:*:*:0000:0000:0000:0001"},
      {33, "254"}, {34, "8080"}, {35, "0x0451"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    CMediaSpec first;
    ASSERT_TRUE(UMediaSpecUtils::StringToSpec(r.text, r.type, first));
    const std::string written = Text(first);
    EXPECT_EQ(written, r.text);
    CMediaSpec second;
    ASSERT_TRUE(UMediaSpecUtils::StringToSpec(written.c_str(), r.type, second));
    EXPECT_EQ(second, first);
  }
}

TEST(MediaSpecText, FormatsBuiltSpecs) {
  const UInt8 hw[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Text(CMediaSpec(2, 10, 0, hw)), "01:02:03:04:05:06");
  // 0xEC000000 sets bits 31, 30, 29, 27 and 26, covering bytes 0, 1, 2, 4 and 5. Byte 3 is
  // therefore written as '*'.
  EXPECT_EQ(Text(CMediaSpec(2, 10, 0xEC000000, hw)), "01:02:03:*:05:06");
  const UInt8 at[3] = {0, 1, 2};
  // Type 20 reads its first two bytes big-endian as the first number, 0x0001 = 1, and its third
  // byte as the second number.
  EXPECT_EQ(Text(CMediaSpec(2, 20, 0, at)), "1.2");
  EXPECT_EQ(Text(Ip(1, 2, 3, 4)), "1.2.3.4");
  // A mask that is neither a prefix nor whole bytes keeps the prefix-length form.
  EXPECT_EQ(Text(Ip(1, 2, 3, 4, 0xFFF0F000)), "1.0.0.0/12");
  const UInt8 nw[2] = {0x04, 0x51};
  EXPECT_EQ(Text(CMediaSpec(3, 35, 0, nw)), "0x0451");

  char out[UMediaSpecUtils::kMaxSpecStringSize];
  // Writing fails for a default spec, for a type with no text form, for an IP type under class 3,
  // and for a null buffer.
  EXPECT_FALSE(UMediaSpecUtils::SpecToString(CMediaSpec(), out));
  EXPECT_FALSE(UMediaSpecUtils::SpecToString(CMediaSpec(2, 12, 0, hw), out));
  EXPECT_FALSE(UMediaSpecUtils::SpecToString(CMediaSpec(3, 21, 0, hw), out));
  EXPECT_FALSE(UMediaSpecUtils::SpecToString(Ip(1, 2, 3, 4), nullptr));
}

// Each family's text form, masks included, against forms written out by hand.
TEST(MediaSpecText, FormsOfEveryFamily) {
  struct Row {
    UInt8 specClass;
    UInt8 type;
    // The constructor gets mask 0, which it turns into the type's full mask. A nonzero value here
    // replaces it afterwards.
    UInt32 mask;  // 0: every part given
    std::vector<UInt8> data;
    const char* text;
  };
  const Row rows[] = {
      {1, 1, 0, {0x08, 0x00}, "08-00"},
      {1, 1, 0x80000000, {0xAB, 0xCD}, "AB-*"},
      {1, 1, 0x40000000, {0xAB, 0xCD}, "*-CD"},
      {1, 2, 0, {0x0E}, "0E"},
      {1, 2, 0x00000000, {0xFF}, "FF"},
      {1, 3, 0, {0x00, 0x00, 0x0C, 0x20, 0x00}, "00-00-0C-20-00"},
      {1, 3, 0x58000000, {0xFA, 0x01, 0x02, 0x81, 0x37}, "*-01-*-81-37"},
      {2, 10, 0, {0x00, 0x1B, 0x63, 0xA9, 0xF0, 0x0E}, "00:1B:63:A9:F0:0E"},
      {2, 10, 0xA8000000, {0xFF, 0xFE, 0x10, 0x01, 0xA0, 0x0A}, "FF:*:10:*:A0:*"},
      {2, 11, 0, {0x10, 0x00, 0x5A, 0xC1, 0x0D, 0xEF}, "10:00:5A:C1:0D:EF"},
      {2, 20, 0, {0x00, 0x00, 0x00}, "0.0"},
      {2, 20, 0, {0xFF, 0xFF, 0xFF}, "65535.255"},
      {2, 20, 0, {0x04, 0xD2, 0x7B}, "1234.123"},
      {2, 20, 0xC0000000, {0x00, 0x0A, 0x07}, "10.*"},
      {2, 20, 0x20000000, {0x00, 0x0A, 0x07}, "*.7"},
      {2, 20, 0x80000000, {0x00, 0x0A, 0x07}, ""},
      {2, 21, 0, {0, 0, 0, 0}, "0.0.0.0"},
      {2, 21, 0, {192, 168, 10, 255}, "192.168.10.255"},
      {2, 21, 0, {9, 99, 100, 1}, "9.99.100.1"},
      {2, 21, 0xFF00FF00, {10, 20, 30, 40}, "10.*.30.*"},
      {2, 21, 0xFFFFFF00, {10, 20, 30, 40}, "10.20.30.0/24"},
      {2, 21, 0x80000000, {200, 20, 30, 40}, "128.0.0.0/1"},
      {2, 21, 0xFFFFFFFE, {10, 20, 30, 41}, "10.20.30.40/31"},
      {2, 21, 0xFFF0F000, {1, 255, 3, 4}, "1.240.0.0/12"},
      {2, 21, 0x0000FFFF, {1, 2, 3, 4}, "*.*.3.4"},
      {2, 22, 0, {0x05, 0x04}, "1.5"},
      {2, 22, 0, {0xFF, 0xFF}, "63.1023"},
      {2, 22, 0x80000000, {0x0A, 0x0C}, "3.*"},
      {2, 22, 0x40000000, {0x0A, 0x0C}, "*.10"},
      {2, 24, 0, {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
       "2001:0DB8:0000:0000:0000:0000:0000:0001"},
      {2, 24, 0xC0FF0000, {0xFE, 0x80, 1, 2, 3, 4, 5, 6, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89},
       "FE80:*:*:*:ABCD:EF01:2345:6789"},
      {3, 33, 0, {0}, "0"},
      {3, 33, 0, {255}, "255"},
      {3, 34, 0, {0x00, 0x00}, "0"},
      {3, 34, 0, {0x1F, 0x90}, "8080"},
      {3, 34, 0, {0xFF, 0xFF}, "65535"},
      {3, 35, 0, {0x04, 0x51}, "0x0451"},
      {3, 35, 0, {0xFF, 0x0A}, "0xFF0A"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    UInt8 data[16] = {};
    std::memcpy(data, r.data.data(), r.data.size());
    CMediaSpec spec(r.specClass, r.type, 0, data);
    if (r.mask != 0) spec.fMask = r.mask;
    char out[UMediaSpecUtils::kMaxSpecStringSize];
    // Filling the buffer with 'x' first makes a missing or misplaced terminator show up in the
    // compared string.
    std::memset(out, 'x', sizeof out);
    EXPECT_TRUE(UMediaSpecUtils::SpecToString(spec, out));
    EXPECT_EQ(std::string(out), r.text);
  }
}

// Every value of each decimal and hex part, against the library's own conversions.
TEST(MediaSpecText, EveryPartValue) {
  char out[UMediaSpecUtils::kMaxSpecStringSize];
  const auto hex = [](unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return std::string(text);
  };
  for (unsigned v = 0; v < 256; ++v) {
    const std::string d = std::to_string(v);
    const std::string h = hex(v, 2);
    const UInt8 same[16] = {UInt8(v), UInt8(v), UInt8(v), UInt8(v), UInt8(v), UInt8(v), UInt8(v), UInt8(v),
                            UInt8(v), UInt8(v), UInt8(v), UInt8(v), UInt8(v), UInt8(v), UInt8(v), UInt8(v)};
    EXPECT_EQ(Text(Ip(UInt8(v), UInt8(v), UInt8(v), UInt8(v))), d + "." + d + "." + d + "." + d);
    EXPECT_EQ(Text(CMediaSpec(2, 10, 0, same)), h + ":" + h + ":" + h + ":" + h + ":" + h + ":" + h);
    EXPECT_EQ(Text(CMediaSpec(1, 2, 0, same)), h);
    EXPECT_EQ(Text(CMediaSpec(3, 33, 0, same)), d);
    const std::string group = h + h;
    EXPECT_EQ(Text(CMediaSpec(2, 24, 0, same)),
              group + ":" + group + ":" + group + ":" + group + ":" + group + ":" + group + ":" + group + ":" + group);
  }
  for (unsigned v = 0; v < 65536; ++v) {
    // The third byte runs through v % 251, so type 20's second number varies independently of the
    // first.
    const UInt8 be[3] = {UInt8(v >> 8), UInt8(v), UInt8(v % 251)};
    EXPECT_EQ(Text(CMediaSpec(3, 34, 0, be)), std::to_string(v));
    EXPECT_EQ(Text(CMediaSpec(3, 35, 0, be)), "0x" + hex(v, 4));
    EXPECT_EQ(Text(CMediaSpec(2, 20, 0, be)), std::to_string(v) + "." + std::to_string(v % 251));
    const UInt8 le[2] = {UInt8(v), UInt8(v >> 8)};
    // The expected DECnet text splits the little-endian value into area v>>10 and node v&0x3FF.
    // For example, 0x0405 gives 1.5.
    EXPECT_EQ(Text(CMediaSpec(2, 22, 0, le)), std::to_string(v >> 10) + "." + std::to_string(v & 0x3FF));
    // Stops at the first failing value so one fault does not report up to 65536 times.
    if (HasFailure()) break;
  }
  for (UInt32 ones = 1; ones < 32; ++ones) {
    const UInt32 mask = ~0u << (32 - ones);
    const CMediaSpec spec = Ip(255, 255, 255, 255, mask);
    ASSERT_TRUE(UMediaSpecUtils::SpecToString(spec, out));
    const std::string expected = std::to_string((mask >> 24) & 0xFF) + "." + std::to_string((mask >> 16) & 0xFF) +
                                 "." + std::to_string((mask >> 8) & 0xFF) + "." + std::to_string(mask & 0xFF) + "/" +
                                 std::to_string(ones);
    // Prefixes of whole bytes keep the prefix form too.
    EXPECT_EQ(std::string(out), expected);
  }
}

TEST(MediaSpecText, TypeTables) {
  // Name lookup maps a type to its name and returns null for types without one, such as 7 and 36.
  // The reverse lookup ignores case and returns 0 for an unknown or empty name.
  EXPECT_STREQ(UMediaSpecUtils::GetMediaTypeString(21), "IP");
  EXPECT_EQ(UMediaSpecUtils::GetMediaTypeString(7), nullptr);
  EXPECT_EQ(UMediaSpecUtils::GetMediaTypeString(36), nullptr);
  EXPECT_STREQ(UMediaSpecUtils::GetMediaTypePrefix(35), "NW-");
  EXPECT_EQ(UMediaSpecUtils::GetMediaTypePrefix(10), nullptr);
  EXPECT_STREQ(UMediaSpecUtils::GetMediaTypeDefault(24), "0000:0000:0000:0000:0000:0000:0000:0000");
  EXPECT_EQ(UMediaSpecUtils::GetMediaTypeFromString("ip"), 21);
  EXPECT_EQ(UMediaSpecUtils::GetMediaTypeFromString("tcp-udp port"), 34);
  EXPECT_EQ(UMediaSpecUtils::GetMediaTypeFromString("nothing"), 0);
  EXPECT_EQ(UMediaSpecUtils::GetMediaTypeFromString(""), 0);
}

TEST(MediaSpecText, ByteOrderOfStoredRecords) {
  // The Tierkey ID is copied in host byte order, so only the conversion below decides the stored
  // order.
  UInt16 id = 0x1234;
  UInt8 data[2];
  std::memcpy(data, &id, 2);
  TMediaSpec spec = CMediaSpec(1, kMediaSpecType_Tierkey, 0, data);
  TMediaSpec ip = Ip(1, 2, 3, 4, 0xFFFF0000);
  UMediaSpecUtils::HostToNetworkMediaSpec(spec);
  UMediaSpecUtils::HostToNetworkMediaSpec(ip);
  const auto* bytes = reinterpret_cast<const UInt8*>(&spec);
  // The mask starts at byte offset 4 of the record and the data at offset 8. After conversion, the
  // mask's most significant byte, 0xC0, comes first.
  EXPECT_EQ(bytes[4], 0xC0);  // mask, most significant byte first
  EXPECT_EQ(bytes[7], 0x00);
  EXPECT_EQ(bytes[8], 0x12);  // Tierkey ID, big-endian
  EXPECT_EQ(bytes[9], 0x34);
  // IP address bytes are already in network order and are left unchanged by the conversion.
  EXPECT_EQ(reinterpret_cast<const UInt8*>(&ip)[8], 1);  // other data untouched
  // Converting back restores the host-order mask and ID, so the two calls are inverses for these
  // types.
  UMediaSpecUtils::NetworkToHostMediaSpec(spec);
  EXPECT_EQ(spec.fMask, 0xC0000000u);
  std::memcpy(&id, spec.fData, 2);
  EXPECT_EQ(id, 0x1234);
}
