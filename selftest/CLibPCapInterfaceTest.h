// Self-test suite of the live capture adapter: the refused authorization, opening as
// root, the capture header translation and the hand-over of a packet to the send side.
#pragma once

#include <cppunit/TestCase.h>

class CLibPCapInterfaceTest : public CppUnit::TestCase {
 public:
  static CppUnit::Test* suite();

  void testConstructor();
  void testOpen();
  void testTranslateHeader();
  void testInternalSendPacket();
};
