// Self-test suite of CSharedFileMemoryBlock.
#pragma once

#include <string>

#include <cppunit/TestCase.h>

// One case, testConstructor, run through the suite that suite() builds.
class CSharedFileMemoryBlockTest : public CppUnit::TestCase {
 public:
  static CppUnit::Test* suite();

  void testConstructor();

 private:
  // Fails the running case unless building a block from these inputs throws.
  void constructorMustThrow(const std::string& inPath, unsigned long inByteCount);
};
