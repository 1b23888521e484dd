/*
 * Self-tests in three CppUnit fixtures. CATSUStyleTest builds styles empty, from a missing
 * resource and from a text traits resource, then reads ATSUI attributes back through helpers that
 * fail on unset attributes and wrong values. Copy and assignment must both give distinct style
 * handles with equal attributes. CPacketDocumentTest checks that a document refuses a null setup
 * and builds a window when given a test setup. CDecodeManagerTest starts the decode manager fresh
 * and decodes one fixed Ethernet frame to tags and to plain text.
 */
#include "selftest/CATSUStyleTest.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include <cppunit/TestSuite.h>

#include "app/RegisterClasses.h"
#include "decode/CDecodeManager.h"
#include "foundation/ULog4Cpp.h"
#include "foundation/UFileLocator.h"
#include "packets/CPacket.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/CTestQuibSetup.h"
#include "selftest/SelfTestAssert.h"
#include "selftest/UTestRegistrar.h"
#include "ui/CATSUStyle.h"
#include "windows/CPacketDocument.h"

namespace {

// The text traits resource that both style tests load; compareToTextTraits lists the underline,
// size and color it must yield.
constexpr short kTextTraitsID = 9900;

bool SameValue(const long& a, const long& b) { return a == b; }
// RGBColor has no ==, so its components are compared one by one.
bool SameValue(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

// ---- CATSUStyleTest ----

CppUnit::Test* CATSUStyleTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CATSUStyleTest");
  suite->addTest(SELFTEST_CASE(CATSUStyleTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CATSUStyleTest, testCopy));
  // Ownership passes to the caller; the unique_ptr only guards the suite while tests are added.
  return suite.release();
}

void CATSUStyleTest::testOneBooleanAttributeValue(ATSUStyle inStyle, unsigned long inTag, unsigned char inExpected,
                                                  const char* inName) {
  unsigned char value = 0;
  const OSStatus err = ATSUGetAttribute(inStyle, ATSUAttributeTag(inTag), sizeof value, &value, nullptr);
  // An unset attribute fails the test, naming the attribute; any other error is thrown as an
  // exception.
  if (err == kATSUNotSetErr) SELFTEST_FAIL(std::string("did not set ") + inName);
  if (err != noErr) ULog4Cpp::Throw(err, PP_FAIL_WHERE__);
  if (value != inExpected) {
    SELFTEST_FAIL(std::string("set ") + inName + " got=" + std::to_string(int(value)) +
                  " expected=" + std::to_string(int(inExpected)));
  }
}

template <class T>
void CATSUStyleTest::testOneAttributeValue(ATSUStyle inStyle, unsigned long inTag, const T& inExpected,
                                           const char* inName) {
  // The attribute has the size of its ATSUI type, which for a long is 4 bytes.
  constexpr ByteCount kSize = std::is_same_v<T, long> ? 4 : sizeof(T);
  std::array<UInt8, kSize> bytes{};
  const OSStatus err = ATSUGetAttribute(inStyle, ATSUAttributeTag(inTag), kSize, bytes.data(), nullptr);
  if (err == kATSUNotSetErr) SELFTEST_FAIL(std::string("did not set ") + inName);
  // Unlike the boolean helper, this one fails the test on other errors rather than throwing.
  if (err != noErr) {
    SELFTEST_FAIL("ATSUGetAttribute() returned err=" + std::to_string(long(err)) + " for " + inName);
  }
  T value{};
  if constexpr (std::is_same_v<T, long>) {
    // The 4 bytes are read as an SInt32 and widened, so the check holds where long has 8 bytes.
    SInt32 v = 0;
    std::memcpy(&v, bytes.data(), sizeof v);
    value = v;
  } else {
    std::memcpy(&value, bytes.data(), sizeof value);
  }
  if (!SameValue(value, inExpected)) SELFTEST_FAIL(std::string("value mismatch for ") + inName);
}

void CATSUStyleTest::compareToTextTraits(ATSUStyle inStyle) {
  ATSUFontID fontID = 0;
  // The font is only checked to be set; its ID is logged together with the error before any throw.
  const OSStatus err = ATSUGetAttribute(inStyle, kATSUFontTag, sizeof fontID, &fontID, nullptr);
  if (err == kATSUNotSetErr) SELFTEST_FAIL("did not set font ID");
  log4cpp::Category::getInstance("CATSUStyleTest")
      .debug(std::string("compareToTextTraits") + " fontID=" + std::to_string(fontID) +
             " err=" + std::to_string(long(err)));
  if (err != noErr) ULog4Cpp::Throw(err, PP_FAIL_WHERE__);
  testOneBooleanAttributeValue(inStyle, kATSUQDUnderlineTag, 1, "underline");
  // ATSUI keeps size as 16.16 fixed point, so 18 points is 18 * 65536.
  testOneAttributeValue<long>(inStyle, kATSUSizeTag, 18L * 65536L, "size");
  testOneAttributeValue<RGBColor>(inStyle, kATSUColorTag, RGBColor{0xCCCC, 0x6666, 0xFFFF}, "color");
}

void CATSUStyleTest::testConstructor() {
  log4cpp::Category::getInstance("CATSUStyleTest").debug("testConstructor");
  {
    // The default style lives only in this block and is destroyed before the resource cases run.
    CATSUStyle style;
    SELFTEST_ASSERT_MESSAGE("void constructor must create a default style", style.get() != nullptr);
    SELFTEST_ASSERT_MESSAGE("operator ATSUStyle must == get()", static_cast<ATSUStyle>(style) == style.get());
  }
  bool threw = false;
  // A nonexistent resource ID must throw; an exception of any type counts.
  try {
    CATSUStyle missing(-1);
  } catch (...) {
    threw = true;
  }
  if (!threw) SELFTEST_FAIL("constructor must throw on non-existent resource");
  CATSUStyle style(kTextTraitsID);
  SELFTEST_ASSERT_MESSAGE("Txtr constructor must create a style", style.get() != nullptr);
  compareToTextTraits(style);
}

void CATSUStyleTest::testCopy() {
  CATSUStyle source(kTextTraitsID);
  // Copy and assignment must each give a style with the same attributes but its own ATSUStyle
  // handle.
  CATSUStyle copy(source);
  CATSUStyle assigned;
  assigned = source;
  compareToTextTraits(copy);
  compareToTextTraits(assigned);
  SELFTEST_ASSERT_MESSAGE("copy constructor did not create new ATSUStyle", copy.get() != source.get());
  SELFTEST_ASSERT_MESSAGE("operator = did not create new ATSUStyle", assigned.get() != source.get());
}

// ---- CPacketDocumentTest ----

CppUnit::Test* CPacketDocumentTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CPacketDocumentTest");
  suite->addTest(SELFTEST_CASE(CPacketDocumentTest, testConstructor));
  return suite.release();
}

void CPacketDocumentTest::testConstructor() {
  UTestRegistrar::StUnregisterAll unregister;
  log4cpp::Category::getInstance("CPacketDocumentTest").debug("testConstructor()");
  // Unexpected signals and throws stop in the debugger.
  UDebugging::SetDebugSignal(debugAction_Debugger);
  UDebugging::SetDebugThrow(debugAction_Debugger);
  // Registers the application's classes before any document is built.
  RegisterClasses();
  {
    // Throws are quiet only inside this block, since the null-setup construction below is meant to
    // throw.
    StValueChanger_DebugThrow quietThrow(debugAction_Nothing);
    bool threw = false;
    try {
      std::unique_ptr<CPacketDocument> document(new CPacketDocument(nullptr, nullptr));
    } catch (...) {
      threw = true;
    }
    if (!threw) SELFTEST_FAIL("__ct() didn't throw on null inSetup");
  }
  auto setup = std::make_unique<CTestQuibSetup>();
  auto document = std::make_unique<CPacketDocument>(setup.get(), nullptr);
  SELFTEST_ASSERT_MESSAGE("__ct() didn't create a window", document->GetWindow() != nullptr);
  // The document was given the raw setup pointer, so it is destroyed first.
  document.reset();
  setup.reset();
}

// ---- CDecodeManagerTest ----

CppUnit::Test* CDecodeManagerTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CDecodeManagerTest");
  suite->addTest(SELFTEST_CASE(CDecodeManagerTest, testSomething));
  return suite.release();
}

void CDecodeManagerTest::testSomething() {
  log4cpp::Category::getInstance("CDecodeManagerTest").debug("testSomething");
  // A manager made by Init is let go through Kill; one made otherwise stays its maker's.
  if (CDecodeManager::GetDecodeManager() != nullptr) CDecodeManager::Kill();
  FSSpec folder{};
  UFileLocator::FSRefToFSSpec(UFileLocator::DecoderDirectory(), folder);
  // Init is given the decoder directory as an FSSpec; a nonzero result is thrown.
  const SInt32 result = CDecodeManager::Init(folder);
  if (result != 0) ULog4Cpp::Throw(result, PP_FAIL_WHERE__);

  // An ICMP echo request from host 100 to host 99 of 192.168.1.0/24.
  static const UInt8 kFrame[98] = {
      0x00, 0x03, 0x93, 0x03, 0xD2, 0x38, 0x00, 0x03, 0x93, 0x4C, 0x81, 0x54, 0x08, 0x00,  // Ethernet II
      0x45, 0x00, 0x00, 0x54, 0x90, 0xEC, 0x00, 0x00, 0xFF, 0x01, 0xA6, 0xA4,              // IPv4
      192,  168,  1,    100,  192,  168,  1,    99,                                        //
      0x08, 0x00, 0xFB, 0xD6, 0x02, 0x05, 0x00, 0x02,                                      // ICMP echo
      0x3B, 0xAB, 0xA0, 0x94, 0x00, 0x08, 0x32, 0xD7,                                      //
      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
      0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27,
      0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
  QuibPacket7 record{};
  record.fTierkey = 0;
  // The length matches the 98 bytes of kFrame; every other field stays zero apart from the time
  // stamp.
  record.fPacketLength = 98;
  record.fSliceLength = 0;
  record.fFlags = 0;
  record.fStatus = 0;
  record.fTimeStamp = 409804800;
  CPacket packet;
  // The frame is const, but SetPacket takes a non-const pointer.
  packet.SetPacket(0, 0, &record, const_cast<UInt8*>(kFrame), false, 0, nullptr);
  DECODE_TAG_STREAM stream{};
  const SInt32 tagResult = CDecodeManager::PacketToTagStream(packet, &stream, 0);
  // The result is taken before FreeTagStream, and the asserts come after it, so the stream is
  // freed whether or not they pass.
  const bool hasTags = stream.pData != nullptr && stream.nLength > 0;
  CDecodeManager::FreeTagStream(&stream);
  SELFTEST_ASSERT(tagResult == 0);
  SELFTEST_ASSERT(hasTags);
  // The decoders name the frame's layers in its plain-text decode.
  DECODE_TEXT_STREAM text{};
  const SInt32 textResult = CDecodeManager::PacketToText(packet, kDecodeTextPlain, &text, 0);
  // The text is copied into a std::string before the stream is freed; a null buffer gives an empty
  // string, which then fails both searches.
  const std::string decoded = text.pData != nullptr ? std::string(text.pData) : std::string();
  CDecodeManager::FreeTextStream(&text);
  SELFTEST_ASSERT(textResult == 0);
  SELFTEST_ASSERT_MESSAGE("no IP layer in: " + decoded, decoded.find("192.168.1.100") != std::string::npos);
  SELFTEST_ASSERT_MESSAGE("no ICMP layer in: " + decoded, decoded.find("ICMP") != std::string::npos);
}
