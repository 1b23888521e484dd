// Self-test suites of the styled-text holder, the packet document's construction and
// the decode manager's start.
#pragma once

#include <cppunit/TestCase.h>

#include "platform/quickdraw/ATSUnicode.h"

class CATSUStyleTest : public CppUnit::TestCase {
 public:
  static CppUnit::Test* suite();

  void testConstructor();
  void testCopy();

  // The style carries the values of text traits 9900.
  void compareToTextTraits(ATSUStyle inStyle);
  void testOneBooleanAttributeValue(ATSUStyle inStyle, unsigned long inTag, unsigned char inExpected,
                                    const char* inName);
  template <class T>
  void testOneAttributeValue(ATSUStyle inStyle, unsigned long inTag, const T& inExpected, const char* inName);
};

class CPacketDocumentTest : public CppUnit::TestCase {
 public:
  static CppUnit::Test* suite();

  void testConstructor();
};

// Not in the master suite.
class CDecodeManagerTest : public CppUnit::TestCase {
 public:
  static CppUnit::Test* suite();

  void testSomething();
};
