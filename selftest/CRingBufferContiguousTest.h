// Self-test suite of the shared-memory ring CRingBufferContiguous, over a small private
// buffer.
#pragma once

#include <memory>

#include <cppunit/TestCase.h>

#include "platform/toolbox/MacTypes.h"

// Used only through the mRing pointer, so a declaration suffices here.
class CRingBufferContiguous;

class CRingBufferContiguousTest : public CppUnit::TestCase {
 public:
  // Size of each of the three fixture byte arrays.
  static constexpr unsigned long kStorageByteCount = 192;
  // Ring capacity, half the storage; the tests derive the 56-byte largest record from it.
  static constexpr unsigned long kRingByteCount = 96;

  CRingBufferContiguousTest();
  ~CRingBufferContiguousTest() override;

  static CppUnit::Test* suite();

  void setUp() override;
  void tearDown() override;

  void testConstructor();
  void testWrite();
  void testMaxWrite();
  void testZeroWrite();
  void testTooBigWrite();
  void testTwoTooBigWrite();
  void testManyWrite();
  void testRingWrite();
  void testEmptyRead();
  void testPicketishWrite();
  void testStXXXBuffer();

 private:
  void writeRead(unsigned long inByteCount);
  void write(UInt32 inBlock);
  void read(UInt32 inBlock);
  const UInt8* getBlockData(UInt32 inBlock);

  // 8-byte aligned, as the shared block is.
  alignas(8) UInt8 mStorage[kStorageByteCount];
  // Reference bytes written into the ring and compared on read; filled by setUp.
  UInt8 mPattern[kStorageByteCount];
  UInt8 mSpare[kStorageByteCount];
  std::unique_ptr<CRingBufferContiguous> mRing;
  // Scratch returned by getBlockData; each call overwrites it.
  UInt8 mBlockData[4];
};
