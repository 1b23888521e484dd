/*
 * Drives CRingBufferContiguous over a 96-byte ring carved from the fixture's storage. Records are
 * written through AcquireWriteBuffer/ReleaseWriteBuffer or the StWriteBuffer helper, and read back
 * through AcquireReadBuffer/ReleaseReadBuffer or StReadBuffer. setUp builds a fresh ring and
 * letter pattern before each case and tearDown destroys the ring, so no case sees another's
 * records. writeRead checks a single record's round trip, while write and read move numbered
 * 4-byte blocks so ordering across wraparound can be checked. On a mismatch, the ring's state is
 * logged before the case fails.
 */
#include "selftest/CRingBufferContiguousTest.h"

#include <cstring>
#include <memory>
#include <sstream>

#include <cppunit/TestSuite.h>
#include <log4cpp/Category.hh>

#include "capture/CRingBufferContiguous.h"
#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/SelfTestAssert.h"

namespace {
// Fetched once during static initialization; every helper and case logs through this pointer.
log4cpp::Category* gRingBufferContiguousTestLog = &log4cpp::Category::getInstance("CRingBufferContiguousTest");
}  // namespace

CRingBufferContiguousTest::CRingBufferContiguousTest() = default;
CRingBufferContiguousTest::~CRingBufferContiguousTest() = default;

CppUnit::Test* CRingBufferContiguousTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CRingBufferContiguousTest");
  suite->addTest(SELFTEST_CASE(CRingBufferContiguousTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CRingBufferContiguousTest, testWrite));
  suite->addTest(SELFTEST_CASE(CRingBufferContiguousTest, testMaxWrite));
  suite->addTest(SELFTEST_CASE(CRingBufferContiguousTest, testZeroWrite));
  suite->addTest(SELFTEST_CASE(CRingBufferContiguousTest, testTooBigWrite));
  suite->addTest(SELFTEST_CASE(CRingBufferContiguousTest, testTwoTooBigWrite));
  suite->addTest(SELFTEST_CASE(CRingBufferContiguousTest, testManyWrite));
  suite->addTest(SELFTEST_CASE(CRingBufferContiguousTest, testRingWrite));
  suite->addTest(SELFTEST_CASE(CRingBufferContiguousTest, testEmptyRead));
  suite->addTest(SELFTEST_CASE(CRingBufferContiguousTest, testPicketishWrite));
  suite->addTest(SELFTEST_CASE(CRingBufferContiguousTest, testStXXXBuffer));
  return suite.release();
}

void CRingBufferContiguousTest::setUp() {
  std::memset(mStorage, 0, sizeof mStorage);
  // Fills all 192 pattern bytes with A to Z repeating (byte 27 is 'B', for example), so a copy at
  // the wrong offset fails the compare.
  for (unsigned long i = 0; i < kStorageByteCount; ++i) {
    mPattern[i] = UInt8('A' + i % 26);
  }
  std::memset(mSpare, 0, sizeof mSpare);
  // The ring gets only the first kRingByteCount bytes of the 192-byte storage.
  mRing = std::make_unique<CRingBufferContiguous>(mStorage, kRingByteCount);
}

void CRingBufferContiguousTest::tearDown() { mRing.reset(); }

void CRingBufferContiguousTest::writeRead(unsigned long inByteCount) {
  void* writeBuffer = mRing->AcquireWriteBuffer(inByteCount);
  if (writeBuffer == nullptr) {
    // A null write buffer ends the case with an exception before any copy.
    ULog4Cpp::ThrowNull("writeBuffer", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  // For zero bytes nothing is copied, but a record is still released. It must come back with a
  // byte count of zero and a non-null pointer, which is how a zero-length record differs from an
  // empty ring.
  if (inByteCount > 0) {
    std::memcpy(writeBuffer, mPattern, inByteCount);
  }
  mRing->ReleaseWriteBuffer();
  unsigned long byteCount = 0;
  void* readBuffer = mRing->AcquireReadBuffer(byteCount);
  if (byteCount != inByteCount) {
    gRingBufferContiguousTestLog->error("writeRead() expected byteCount=%lu received=%lu", inByteCount, byteCount);
    mRing->Log(*gRingBufferContiguousTestLog);
    SELFTEST_FAIL("AcquireReadBuffer() did not return proper size");
  }
  SELFTEST_ASSERT_MESSAGE("did not read what we wrote",
                          readBuffer != nullptr &&
                              (byteCount == 0 || std::memcmp(readBuffer, mPattern, byteCount) == 0));
  mRing->ReleaseReadBuffer();
}

const UInt8* CRingBufferContiguousTest::getBlockData(UInt32 inBlock) {
  for (UInt32 i = 0; i < 4; ++i) {
    // Block b holds the bytes 16b+1 to 16b+4; block 2, for example, gives 33, 34, 35 and 36. One
    // shared buffer is rewritten on each call.
    mBlockData[i] = UInt8(16 * inBlock + i + 1);
  }
  return mBlockData;
}

void CRingBufferContiguousTest::write(UInt32 inBlock) {
  // The write is committed when block leaves scope at the end of this function.
  CRingBufferContiguous::StWriteBuffer block(*mRing, 4);
  std::memcpy(block.get(), getBlockData(inBlock), 4);
}

void CRingBufferContiguousTest::read(UInt32 inBlock) {
  CRingBufferContiguous::StReadBuffer block(*mRing);
  // Each block must come back whole as a single 4-byte record.
  SELFTEST_ASSERT_MESSAGE("byte count mismatch", block.getByteCount() == 4);
  if (std::memcmp(block.get(), getBlockData(inBlock), 4) != 0) {
    gRingBufferContiguousTestLog->error("read() block %u", inBlock);
    mRing->Log(*gRingBufferContiguousTestLog);
    SELFTEST_FAIL("data mismatch");
  }
}

void CRingBufferContiguousTest::testConstructor() {
  { CRingBufferContiguous ring(mStorage, kRingByteCount); }
  {
    // The throw debug action is set to nothing for this scope, so the expected exception is simply
    // caught.
    StValueChanger_DebugThrow noThrowAction(debugAction_Nothing);
    bool threw = false;
    try {
      // Null storage and zero capacity must each make the constructor throw.
      CRingBufferContiguous ring(nullptr, kRingByteCount);
    } catch (...) {
      threw = true;
    }
    SELFTEST_ASSERT_MESSAGE("__ct() didn't throw on\tNULL buffer", threw);
  }
  {
    StValueChanger_DebugThrow noThrowAction(debugAction_Nothing);
    bool threw = false;
    try {
      CRingBufferContiguous ring(mStorage, 0);
    } catch (...) {
      threw = true;
    }
    SELFTEST_ASSERT_MESSAGE("__ct() didn't throw on 0 capacity", threw);
  }
}

void CRingBufferContiguousTest::testWrite() { writeRead(4); }

// 56 bytes (kRingByteCount less 40) is the largest single request the tests expect to succeed;
// testTooBigWrite asks for one byte more.
void CRingBufferContiguousTest::testMaxWrite() { writeRead(kRingByteCount - 40); }

void CRingBufferContiguousTest::testZeroWrite() { writeRead(0); }

void CRingBufferContiguousTest::testTooBigWrite() {
  const unsigned long tooBig = kRingByteCount - 40 + 1;
  bool threw = false;
  {
    // The silencer quiets the test log during the expected throw.
    StLogSilencer silence(*gRingBufferContiguousTestLog);
    try {
      mRing->AcquireWriteBuffer(tooBig);
    } catch (...) {
      threw = true;
    }
  }
  if (!threw) {
    gRingBufferContiguousTestLog->error("testTooBigWrite() byteCount=%lu", tooBig);
    mRing->Log(*gRingBufferContiguousTestLog);
    SELFTEST_FAIL("AcquireWriteBuffer() did not throw on too-large request");
  }
}

void CRingBufferContiguousTest::testTwoTooBigWrite() {
  {
    // The first 28-byte record is written and left unread.
    CRingBufferContiguous::StWriteBuffer first(*mRing, 28);
    std::memcpy(first.get(), mPattern, 28);
  }
  bool threw = false;
  {
    StLogSilencer silence(*gRingBufferContiguousTestLog);
    try {
      // 28 + 28 equals the 56-byte single-record limit, yet this second request must throw, so two
      // records take more room than one record of the same total size.
      mRing->AcquireWriteBuffer(28);
    } catch (...) {
      threw = true;
    }
  }
  SELFTEST_ASSERT_MESSAGE("AcquireWriteBuffer() did not throw on too-large second request",
                          threw);
}

void CRingBufferContiguousTest::testManyWrite() {
  // 60 records of 8 bytes move 480 bytes, five times the ring's size, so writes wrap repeatedly.
  // Each record is read back before the next is written, and byte values wrap past 255 as UInt8.
  for (UInt32 offset = 0; offset < 480; offset += 8) {
    UInt8 data[8];
    for (UInt32 i = 0; i < 8; ++i) {
      data[i] = UInt8(offset + i);
    }
    {
      CRingBufferContiguous::StWriteBuffer block(*mRing, sizeof data);
      std::memcpy(block.get(), data, sizeof data);
    }
    CRingBufferContiguous::StReadBuffer block(*mRing);
    SELFTEST_ASSERT_MESSAGE("byte count mismatch", block.getByteCount() == sizeof data);
    SELFTEST_ASSERT_MESSAGE("data mismatch", std::memcmp(block.get(), data, sizeof data) == 0);
  }
}

void CRingBufferContiguousTest::testRingWrite() {
  // Writes run one block ahead of reads: w1, w2, w3, r1, r2, w4, w5, r3, r4, w6, w7, r5, r6, then
  // r7. Up to three blocks are pending at once, and each must come out in write order.
  write(1);
  for (UInt32 i = 0; i < 3; ++i) {
    write(2 * i + 2);
    write(2 * i + 3);
    read(2 * i + 1);
    read(2 * i + 2);
  }
  read(7);
}

void CRingBufferContiguousTest::testEmptyRead() {
  unsigned long byteCount = 0;
  // A fresh ring, and one whose only record has been consumed, must both report no record by
  // returning null.
  SELFTEST_ASSERT_MESSAGE("empty read returned non-null",
                          mRing->AcquireReadBuffer(byteCount) == nullptr);
  writeRead(4);
  SELFTEST_ASSERT_MESSAGE("post write/read, empty read returned non-null",
                          mRing->AcquireReadBuffer(byteCount) == nullptr);
}

void CRingBufferContiguousTest::testPicketishWrite() {
  {
    // A maximum-size record is filled with kTagBegin words, so its payload looks like the ring's
    // own record markers.
    CRingBufferContiguous::StWriteBuffer block(*mRing, kRingByteCount - 40);
    UInt8* bytes = static_cast<UInt8*>(block.get());
    for (unsigned long i = 0; i < kRingByteCount - 40; i += 4) {
      const UInt32 tag = CRingBufferContiguous::kTagBegin;
      std::memcpy(bytes + i, &tag, 4);
    }
  }
  { CRingBufferContiguous::StReadBuffer block(*mRing); }
  write(1);
  read(1);
  unsigned long byteCount = 0;
  // The ring is now empty, so any non-null result means leftover payload bytes were taken for a
  // record. The failure log shows the word 8 bytes before the returned pointer.
  void* tricked = mRing->AcquireReadBuffer(byteCount);
  if (tricked != nullptr) {
    UInt32 tag = 0;
    std::memcpy(&tag, static_cast<UInt8*>(tricked) - 8, 4);
    gRingBufferContiguousTestLog->error("testPicketishWrite() byteCount=%lu tag=0x%08x", byteCount, tag);
    mRing->Log(*gRingBufferContiguousTestLog);
    SELFTEST_FAIL("AcquireReadBuffer() tricked by picket-looking data");
  }
}

void CRingBufferContiguousTest::testStXXXBuffer() {
  {
    // 10 bytes is not a multiple of 4, so the scoped helpers are checked with an odd-sized record.
    CRingBufferContiguous::StWriteBuffer block(*mRing, 10);
    std::memcpy(block.get(), mPattern, 10);
  }
  CRingBufferContiguous::StReadBuffer block(*mRing);
  SELFTEST_ASSERT_MESSAGE("byte count mismatch", block.getByteCount() == 10);
  SELFTEST_ASSERT_MESSAGE("data mismatch", std::memcmp(block.get(), mPattern, 10) == 0);
}
