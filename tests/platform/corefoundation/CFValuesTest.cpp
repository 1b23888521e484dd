/*
 * Tests the CFNumber, CFData and CFBoolean value types and checks that type IDs are distinct. The
 * CFNumber table creates numbers from several source types and reads each back as another type.
 * For each read it checks the exactness flag from CFNumberGetValue and the value written out,
 * including the wrapped or clamped result when the conversion is not exact. Further tests cover
 * equality and hashing across number types, the form of descriptions, the copying of data bytes
 * and the constant booleans.
 */
#include "platform/corefoundation/CoreFoundation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string Text(CFStringRef str) {
  char buffer[256];
  return CFStringGetCString(str, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "<failed>";
}

TEST(CFNumber, ConversionsReportLossOfRangeOrFraction) {
  struct Case {
    const char* name;
    CFNumberRef number;
    CFNumberType as;
    bool exact;
    double value;  // what lands in the out value (integers wrap, as a C cast does)
  };
  // 2^32 does not fit in SInt32; its low 32 bits are all zero, so the table expects 0 there.
  SInt64 big = 4294967296LL;
  SInt64 minus = -1;
  SInt32 small = 1000;
  double half = 2.5;
  double huge = 1e300;
  double nan = std::nan("");
  CFNumberRef bigNumber = CFNumberCreate(nullptr, kCFNumberSInt64Type, &big);
  CFNumberRef minusNumber = CFNumberCreate(nullptr, kCFNumberLongLongType, &minus);
  CFNumberRef smallNumber = CFNumberCreate(nullptr, kCFNumberIntType, &small);
  CFNumberRef halfNumber = CFNumberCreate(nullptr, kCFNumberDoubleType, &half);
  CFNumberRef hugeNumber = CFNumberCreate(nullptr, kCFNumberFloat64Type, &huge);
  CFNumberRef nanNumber = CFNumberCreate(nullptr, kCFNumberFloat64Type, &nan);
  // Expected values: 1000 as SInt8 keeps the low byte, 1000 - 1024 = -24; 2.5 truncates to 2;
  // 1e300 clamps to the SInt64 maximum; 1e300 as float overflows to infinity; NaN as SInt32 gives
  // 0.
  const Case cases[] = {
      {"2^32 as SInt32", bigNumber, kCFNumberSInt32Type, false, 0},
      {"2^32 as SInt64", bigNumber, kCFNumberSInt64Type, true, 4294967296.0},
      {"2^32 as double", bigNumber, kCFNumberFloat64Type, true, 4294967296.0},
      {"-1 as SInt8", minusNumber, kCFNumberSInt8Type, true, -1},
      {"1000 as SInt8", smallNumber, kCFNumberSInt8Type, false, -24},
      {"1000 as short", smallNumber, kCFNumberShortType, true, 1000},
      {"2.5 as SInt32", halfNumber, kCFNumberSInt32Type, false, 2},
      {"2.5 as float", halfNumber, kCFNumberFloat32Type, true, 2.5},
      {"1e300 as SInt64", hugeNumber, kCFNumberSInt64Type, false, 9223372036854775807.0},
      {"1e300 as float", hugeNumber, kCFNumberFloatType, false, INFINITY},
      {"NaN as SInt32", nanNumber, kCFNumberSInt32Type, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    union {
      SInt8 s8;
      SInt16 s16;
      SInt32 s32;
      SInt64 s64;
      float f32;
      double f64;
    } out{};
    EXPECT_EQ(bool(CFNumberGetValue(c.number, c.as, &out)), c.exact);
    switch (c.as) {
      case kCFNumberSInt8Type: EXPECT_EQ(out.s8, c.value); break;
      case kCFNumberShortType: EXPECT_EQ(out.s16, c.value); break;
      case kCFNumberSInt32Type: EXPECT_EQ(out.s32, c.value); break;
      // The SInt64 result is compared as a double; 2^32 and the clamped maximum both convert to
      // the double listed in the table.
      case kCFNumberSInt64Type: EXPECT_EQ(double(out.s64), c.value); break;
      case kCFNumberFloat32Type:
      // Both float types are read into the float member, so the expected double is narrowed before
      // comparing.
      case kCFNumberFloatType: EXPECT_EQ(out.f32, float(c.value)); break;
      default: EXPECT_EQ(out.f64, c.value); break;
    }
  }
  // A number made from an int reports SInt32 as its type.
  EXPECT_EQ(CFNumberGetType(smallNumber), kCFNumberSInt32Type);
  EXPECT_TRUE(CFNumberIsFloatType(halfNumber));
  EXPECT_FALSE(CFNumberIsFloatType(bigNumber));
  for (CFNumberRef n : {bigNumber, minusNumber, smallNumber, halfNumber, hugeNumber, nanNumber}) {
    CFRelease(n);
  }
}

TEST(CFNumber, EqualValuesOfDifferentTypesAreEqual) {
  SInt16 a = 42;
  double b = 42.0;
  double c = 42.5;
  CFNumberRef na = CFNumberCreate(nullptr, kCFNumberSInt16Type, &a);
  CFNumberRef nb = CFNumberCreate(nullptr, kCFNumberFloat64Type, &b);
  CFNumberRef nc = CFNumberCreate(nullptr, kCFNumberFloat64Type, &c);
  // SInt16 42 and double 42.0 are equal and must therefore hash alike; 42.5 differs in value.
  EXPECT_TRUE(CFEqual(na, nb));
  EXPECT_EQ(CFHash(na), CFHash(nb));
  EXPECT_FALSE(CFEqual(na, nc));
  // A null value pointer gives no number.
  EXPECT_EQ(CFNumberCreate(nullptr, kCFNumberSInt32Type, nullptr), nullptr);
  CFRelease(na);
  CFRelease(nb);
  CFRelease(nc);
}

TEST(CFNumber, DescriptionOfALargeValueIsNotPlainDecimal) {
  SInt64 big = 4294967296LL;
  CFNumberRef number = CFNumberCreate(nullptr, kCFNumberSInt64Type, &big);
  CFStringRef description = CFCopyDescription(number);
  std::string text = Text(description);
  // The description contains the digits but is not just the digits.
  EXPECT_NE(text, "4294967296");
  EXPECT_NE(text.find("4294967296"), std::string::npos) << text;
  CFRelease(description);
  CFRelease(number);
}

TEST(CFData, CopiesTheBytes) {
  UInt8 mac[] = {0x00, 0x0A, 0x95, 0x9D, 0x68, 0x16};
  // The bytes are copied at creation, so changing mac afterwards leaves the first byte of data at
  // 0x00.
  CFDataRef data = CFDataCreate(nullptr, mac, sizeof mac);
  mac[0] = 0xFF;
  ASSERT_EQ(CFDataGetLength(data), 6);
  EXPECT_EQ(CFDataGetBytePtr(data)[0], 0x00);
  EXPECT_EQ(CFDataGetBytePtr(data)[5], 0x16);
  EXPECT_EQ(CFGetTypeID(data), CFDataGetTypeID());
  CFStringRef description = CFCopyDescription(data);
  // The description shows the bytes as one run of lowercase hex.
  EXPECT_NE(Text(description).find("000a959d6816"), std::string::npos) << Text(description);
  CFRelease(description);

  // A null pointer with length zero still makes a valid empty object.
  CFDataRef empty = CFDataCreate(nullptr, nullptr, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(CFDataGetLength(empty), 0);
  EXPECT_FALSE(CFEqual(data, empty));
  CFRelease(empty);
  CFRelease(data);
}

TEST(CFBoolean, ConstantsAndTypes) {
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
  EXPECT_FALSE(CFBooleanGetValue(kCFBooleanFalse));
  EXPECT_EQ(CFGetTypeID(kCFBooleanTrue), CFBooleanGetTypeID());
  CFRelease(kCFBooleanTrue);  // constants outlive any number of releases
  EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));

  // Type IDs tell every kind apart.
  CFTypeID ids[] = {CFStringGetTypeID(), CFArrayGetTypeID(), CFDictionaryGetTypeID(),
                    CFDataGetTypeID(),   CFNumberGetTypeID(), CFBooleanGetTypeID(),
                    CFURLGetTypeID(),    CFBundleGetTypeID()};
  // Each pair is compared once, with j starting past i, so all eight IDs must differ from one
  // another.
  for (size_t i = 0; i < std::size(ids); ++i) {
    for (size_t j = i + 1; j < std::size(ids); ++j) {
      EXPECT_NE(ids[i], ids[j]);
    }
  }
}

}  // namespace
