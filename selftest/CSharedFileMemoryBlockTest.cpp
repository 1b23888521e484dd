/*
 * Checks that CSharedFileMemoryBlock gives a file-backed block of kBlockByteCount bytes, that it
 * throws on an empty path or a zero size, and that it can be written and read back at its first
 * and last bytes. The suite has one case. The path comes from a private folder and is handed to a
 * StFileDeleter for the length of the case.
 */
#include "selftest/CSharedFileMemoryBlockTest.h"

#include <memory>

#include <cppunit/TestSuite.h>
#include <log4cpp/Category.hh>

#include "capture/CSharedFileMemoryBlock.h"
#include "capture/CToolLinkFolder.h"
#include "foundation/StFileDeleter.h"
#include "selftest/SelfTestAssert.h"

namespace {
log4cpp::Category* gSharedFileMemoryBlockTestLog = &log4cpp::Category::getInstance("CSharedFileMemoryBlockTest");
// 10485760 is 10 × 1024 × 1024, so the case writes to byte 0 and to byte 10485759, the last valid
// index.
constexpr unsigned long kBlockByteCount = 10485760;
}  // namespace

CppUnit::Test* CSharedFileMemoryBlockTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CSharedFileMemoryBlockTest");
  suite->addTest(SELFTEST_CASE(CSharedFileMemoryBlockTest, testConstructor));
  return suite.release();
}

// Passes only if constructing the block throws, and any exception type counts. If it does not
// throw, the block is destroyed at the end of the try, the inputs are logged, and the case fails.
void CSharedFileMemoryBlockTest::constructorMustThrow(const std::string& inPath,
                                                      unsigned long inByteCount) {
  try {
    CSharedFileMemoryBlock block(inPath, inByteCount);
  } catch (...) {
    return;
  }
  gSharedFileMemoryBlockTestLog->error("constructorMustThrow() path=\"%s\" byteCount=%lu", inPath.c_str(), inByteCount);
  SELFTEST_FAIL("constructor must throw on bogus input");
}

void CSharedFileMemoryBlockTest::testConstructor() {
  // A fresh path in a private folder of this process.
  const std::string path = CToolLinkFolder::FreshPath("CSharedFileMemoryBlockTest");
  StFileDeleter deleter(path);
  { CSharedFileMemoryBlock block(path, kBlockByteCount); }
  // An empty path must be refused even with a valid size.
  constructorMustThrow("", kBlockByteCount);
  constructorMustThrow(path, 0);

  CSharedFileMemoryBlock block(path, kBlockByteCount);
  UInt8* bytes = static_cast<UInt8*>(block.get());
  SELFTEST_ASSERT_MESSAGE("block.get() returns NULL", bytes != nullptr);
  bytes[0] = 'A';
  SELFTEST_ASSERT_MESSAGE("write-read-test to buffer[0] mismatched", bytes[0] == 'A');
  // The write at kBlockByteCount - 1 checks that the block reaches the full requested length, not
  // just its start.
  bytes[kBlockByteCount - 1] = 'Z';
  SELFTEST_ASSERT_MESSAGE("write-read-test to buffer[end] mismatched",
                          bytes[kBlockByteCount - 1] == 'Z');
}
