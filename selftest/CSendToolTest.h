// Self-test suite of the capture tool's send side CSendTool: a writer thread opens the
// pipe, the suite writes command frames into it, and test hooks stand in for sending.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <cppunit/TestCase.h>

#include "capturetool/CSendTool.h"

class CSendToolTest : public CppUnit::TestCase {
 public:
  static constexpr unsigned long kStorageByteCount = 1024;

  class CommTestHook;
  class SendTestHook;

  CSendToolTest();
  ~CSendToolTest() override;

  static CppUnit::Test* suite();

  void setUp() override;
  void tearDown() override;

  void testConstructor();
  void testComm();
  void testSend();
  void testFeedback();

 private:
  void constructorMustThrow(const std::string& inDeviceName, const std::string& inPipePath,
                            CRingBufferContiguous& ioRing);
  void spawnWriterThread(const std::string& inPath);
  int waitForWriterPipe();
  void joinWriterThread();

  UInt64* mStorage;
  unsigned long mStorageByteCount;
  std::unique_ptr<CRingBufferContiguous> mRing;
  std::atomic<int> mWriterPipe{-1};
  std::string mWriterPath;
  std::unique_ptr<pthread_t> mWriterThread;
};
