/*
 * Tests UMediaSpecUtils in both directions between text and CMediaSpec. It covers IP, Ethernet,
 * AppleTalk and (in the round trip) token-ring addresses, and Ethernet protocol numbers.
 * StringToSpec is given strings it must accept and strings it must refuse for each type.
 * SpecToString formats specs filled by hand. StringToSpecToString checks that text parsed and then
 * formatted comes back unchanged.
 */
#include "selftest/UMediaSpecUtilsTestSuite.h"

#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>

#include "packets/MediaSpecUtil.h"
#include "selftest/SelfTestAssert.h"

// The text macros of the suite's assertions, as the failure messages show them.
#define _T(text) text
// With _T as the identity, the comparisons are plain strcmp on narrow char strings.
#define _tcscmp std::strcmp

UMediaSpecUtilsTestSuite::UMediaSpecUtilsTestSuite()
    : CppUnit::TestCase("UMediaSpecUtilsTestSuite") {}

UMediaSpecUtilsTestSuite::UMediaSpecUtilsTestSuite(const std::string& name)
    : CppUnit::TestCase(name) {}

UMediaSpecUtilsTestSuite::~UMediaSpecUtilsTestSuite() = default;

CppUnit::Test* UMediaSpecUtilsTestSuite::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("UMediaSpecUtilsTestSuite");
  suite->addTest(SELFTEST_CASE(UMediaSpecUtilsTestSuite, StringToSpec));
  suite->addTest(SELFTEST_CASE(UMediaSpecUtilsTestSuite, SpecToString));
  suite->addTest(SELFTEST_CASE(UMediaSpecUtilsTestSuite, StringToSpecToString));
  return suite.release();
}

void UMediaSpecUtilsTestSuite::setUp() {}

void UMediaSpecUtilsTestSuite::StringToSpec() {
  CMediaSpec testSpec;

  // Leading zeros such as "001" are accepted. Octets over 255, letters, the empty string and a
  // colon-separated address are refused.
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("192.216.124.1"), kMediaSpecType_IPAddr, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("192.216.124.001"), kMediaSpecType_IPAddr, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("1.2.3.4"), kMediaSpecType_IPAddr, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("0.0.0.0"), kMediaSpecType_IPAddr, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("255.255.255.255"), kMediaSpecType_IPAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("ABCDEF"), kMediaSpecType_IPAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("a.b.c.d"), kMediaSpecType_IPAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("297.622.237.91"), kMediaSpecType_IPAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T(""), kMediaSpecType_IPAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("C0:00:0A:12:34:45"), kMediaSpecType_IPAddr, testSpec ));

  // ':' and '-' are both accepted as separators, even mixed in one address, and hex digits in
  // either case. 'G', 'z', '!' separators, a dotted IP and the empty string are refused.
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("C0:00:0A:12:34:45"), kMediaSpecType_EthernetAddr, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("FF-FF-FF-FF-FF-FF"), kMediaSpecType_EthernetAddr, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("01:23-45-67:89:90"), kMediaSpecType_EthernetAddr, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("aB:Bc:Cd:De:Ef:Fa"), kMediaSpecType_EthernetAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("192.216.124.1"), kMediaSpecType_EthernetAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("GG-FF-FF-FF-FF-FF"), kMediaSpecType_EthernetAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("01!23!45!67!89!90"), kMediaSpecType_EthernetAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("ab:bc:cd:de:ef:fz"), kMediaSpecType_EthernetAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T(""), kMediaSpecType_EthernetAddr, testSpec ));

  // Two dot-separated numbers are accepted, with '*' allowed on either side. A first part of
  // 65536, letters, four parts, six hex bytes and the empty string are refused.
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("1234.123"), kMediaSpecType_AppleTalkAddr, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("1.2"), kMediaSpecType_AppleTalkAddr, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("*.11"), kMediaSpecType_AppleTalkAddr, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("12.*"), kMediaSpecType_AppleTalkAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("65536.123"), kMediaSpecType_AppleTalkAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("a.b"), kMediaSpecType_AppleTalkAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("!"), kMediaSpecType_AppleTalkAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("192.216.124.1"), kMediaSpecType_AppleTalkAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("00:01:02:03:04:05"), kMediaSpecType_AppleTalkAddr, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T(""), kMediaSpecType_AppleTalkAddr, testSpec ));

  // "08-00", "0800" and "0x0800" are all accepted. Six bytes, a dotted IP and the empty string are
  // refused.
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("08-00"), kMediaSpecType_EthernetProto, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("0800"), kMediaSpecType_EthernetProto, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("0x0800"), kMediaSpecType_EthernetProto, testSpec ));
  SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( _T("12-34"), kMediaSpecType_EthernetProto, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("192.216.124.1"), kMediaSpecType_EthernetProto, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T("FF-FF-FF-FF-FF-FF"), kMediaSpecType_EthernetProto, testSpec ));
  SELFTEST_ASSERT(!UMediaSpecUtils::StringToSpec( _T(""), kMediaSpecType_EthernetProto, testSpec ));
}

void UMediaSpecUtilsTestSuite::SpecToString() {
  CMediaSpec testSpec;
  char szTest[UMediaSpecUtils::kMaxSpecStringSize];

  testSpec.Clear();
  // Each case calls Clear, sets class, type and data, and sets fMask from GetTypeMask only after
  // fType is set.
  testSpec.fClass = kMediaSpecClass_Address;
  testSpec.fType = kMediaSpecType_IPAddr;
  testSpec.fData[0] = 1;
  testSpec.fData[1] = 2;
  testSpec.fData[2] = 3;
  testSpec.fData[3] = 4;
  testSpec.fMask = testSpec.GetTypeMask();
  SELFTEST_ASSERT(UMediaSpecUtils::SpecToString( testSpec, szTest ));
  SELFTEST_ASSERT(_tcscmp( szTest, _T("1.2.3.4") ) == 0);

  testSpec.Clear();
  testSpec.fClass = kMediaSpecClass_Address;
  testSpec.fType = kMediaSpecType_EthernetAddr;
  for (int i = 0; i < 6; ++i) {
    testSpec.fData[i] = UInt8(i + 1);
  }
  testSpec.fMask = testSpec.GetTypeMask();
  SELFTEST_ASSERT(UMediaSpecUtils::SpecToString( testSpec, szTest ));
  // The data bytes 1..6 must come out as two-digit hex, separated by colons.
  SELFTEST_ASSERT(_tcscmp( szTest, _T("01:02:03:04:05:06") ) == 0);

  testSpec.Clear();
  testSpec.fClass = kMediaSpecClass_Address;
  testSpec.fType = kMediaSpecType_AppleTalkAddr;
  testSpec.fData[0] = 0;
  testSpec.fData[1] = 1;
  testSpec.fData[2] = 2;
  testSpec.fMask = testSpec.GetTypeMask();
  // The bytes 0, 1, 2 must format as "1.2", so the zero byte adds no digits. This fits the first
  // number spanning two bytes, since StringToSpec accepts 1234 there and refuses 65536.
  SELFTEST_ASSERT(UMediaSpecUtils::SpecToString( testSpec, szTest ));
  SELFTEST_ASSERT(_tcscmp( szTest, _T("1.2") ) == 0);
}

void UMediaSpecUtilsTestSuite::StringToSpecToString() {
  // The fixed char[32] lets each string literal initialise its array in place.
  struct {
    char szString[32];
    UInt8 nType;
  } const theSpecs[] = {
      {"192.216.124.1", kMediaSpecType_IPAddr},
      {"1.2.3.4", kMediaSpecType_IPAddr},
      {"01:02:03:04:05:06", kMediaSpecType_EthernetAddr},
      {"01:02:03:04:05:06", kMediaSpecType_TokenRingAddr},
      {"12.34", kMediaSpecType_AppleTalkAddr},
      {"1.*", kMediaSpecType_AppleTalkAddr},
      {"*.12", kMediaSpecType_AppleTalkAddr},
      {"08-00", kMediaSpecType_EthernetProto},
      {"12-34", kMediaSpecType_EthernetProto},
      {"0F-FF", kMediaSpecType_EthernetProto},
  };
  CMediaSpec testSpec;
  // SpecToString writes into this buffer of kMaxSpecStringSize characters.
  char szTest[UMediaSpecUtils::kMaxSpecStringSize];
  // Each string is parsed with its type, formatted again, and must match byte for byte. The table
  // therefore holds only forms the formatter produces itself: upper-case two-digit hex as in
  // "0F-FF", ':' in hardware addresses, '-' in protocols and '*' kept as is.
  for (std::size_t x = 0; x < sizeof theSpecs / sizeof theSpecs[0]; ++x) {
    SELFTEST_ASSERT(UMediaSpecUtils::StringToSpec( theSpecs[x].szString, theSpecs[x].nType, testSpec ));
    SELFTEST_ASSERT(UMediaSpecUtils::SpecToString( testSpec, szTest ));
    SELFTEST_ASSERT(_tcscmp( theSpecs[x].szString, szTest ) == 0);
  }
}
