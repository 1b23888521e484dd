// Self-test suite of CSendToolCommunicator: an echo thread reads the send pipe and copies
// what it reads into a ring, so the suite can compare the bytes the communicator writes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <cppunit/TestCase.h>

#include "platform/toolbox/MacTypes.h"

class CRingBufferContiguous;

class CSendToolCommunicatorTest : public CppUnit::TestCase {
 public:
  static constexpr unsigned long kStorageByteCount = 1024;

  CSendToolCommunicatorTest();
  ~CSendToolCommunicatorTest() override;

  static CppUnit::Test* suite();

  void setUp() override;
  void tearDown() override;

  void testConstructor();
  void testComm();

 private:
  void constructorMustThrow(const std::string& inPipePath, CRingBufferContiguous& ioRing);
  // Waits up to five seconds until the echoed bytes hold inByteCount more bytes and checks
  // that they are these. Writes may be echoed one by one or together.
  void expectData(const void* inExpected, unsigned long inByteCount);

  UInt64* mStorage;
  unsigned long mStorageByteCount;
  std::unique_ptr<CRingBufferContiguous> mRing;
  std::vector<UInt8> mEchoed;  // echoed bytes not yet compared
};
