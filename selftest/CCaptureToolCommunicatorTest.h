// Self-test suite of CCaptureToolCommunicator: launches Toolmimic in place of the capture
// tool, by fork and exec and through Authorization Services, and reads what it writes.
#pragma once

#include <string>

#include <sys/types.h>

#include <cppunit/TestCase.h>

#include "platform/system/Authorization.h"

class CRingBufferContiguous;

class CCaptureToolCommunicatorTest : public CppUnit::TestCase {
 public:
  static const std::string kToolPath;
  static const std::string kDeviceName;

  static CppUnit::Test* suite();

  void testConstructor();
  void testComm();
  void testAuthorization();
  void testGetPipePath();

 private:
  void constructorMustThrow(const std::string& inToolName, const std::string& inDeviceName);
  void* WaitForPacket(CRingBufferContiguous& ioRing, unsigned long inSeconds,
                      unsigned long& outByteCount);
  void WaitForExpectedPacket(CRingBufferContiguous& ioRing, const void* inExpected,
                             unsigned long inByteCount);
  void WaitForPacket1(CRingBufferContiguous& ioRing);
  void WaitForPacket2(CRingBufferContiguous& ioRing, uid_t inUid);
  AuthorizationRef GetAdminAuthorization();
  void testOneCommSequence(AuthorizationRef inAuthorization, uid_t inExpectedUid);
};
