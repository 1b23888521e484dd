/*
 * Exercises CCaptureToolCommunicator, which starts a helper tool for a device and receives its
 * packets through a ring buffer. testOneCommSequence constructs a communicator, with or without an
 * Authorization Services reference. It waits for two packets from the tool, the four bytes "Hola"
 * and then the expected uid as a 32-bit value, and records the tool's PID and shared file path. It
 * then destroys the communicator and checks that waitpid on the tool fails and that the shared
 * file can no longer be opened. testAuthorization first obtains the execute right and skips,
 * rather than fails, when that would need user interaction. The constructor cases check that an
 * empty tool or device name makes construction throw.
 */
#include "selftest/CCaptureToolCommunicatorTest.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <cppunit/TestSuite.h>
#include <log4cpp/Category.hh>

#include "capture/CCaptureToolCommunicator.h"
#include "capture/UCaptureAccess.h"
#include "foundation/StringUtils.h"
#include "foundation/ULog4Cpp.h"
#include "selftest/SelfTestAssert.h"
#include "selftest/UCommunicatorTestUtil.h"

namespace {

// Shared log category for every helper and case in this file.
log4cpp::Category* gLog = &log4cpp::Category::getInstance("CCaptureToolCommunicatorTest");

// An administrator account for Authorization Services comes from the environment, never
// from the code; on Linux root needs none, and the platform ignores it anyway.
constexpr const char* kAdminUserSetting = "SKELVAR_TEST_ADMIN_USER";
constexpr const char* kAdminPasswordSetting = "SKELVAR_TEST_ADMIN_PASSWORD";

}  // namespace

const std::string CCaptureToolCommunicatorTest::kToolPath = "Toolmimic";
const std::string CCaptureToolCommunicatorTest::kDeviceName = "/dev/skelvar-no-device";

CppUnit::Test* CCaptureToolCommunicatorTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CCaptureToolCommunicatorTest");
  suite->addTest(SELFTEST_CASE(CCaptureToolCommunicatorTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CCaptureToolCommunicatorTest, testComm));
  suite->addTest(SELFTEST_CASE(CCaptureToolCommunicatorTest, testAuthorization));
  suite->addTest(SELFTEST_CASE(CCaptureToolCommunicatorTest, testGetPipePath));
  return suite.release();
}

// Any exception from the constructor counts as success. Reaching the code after the try logs the
// two names and fails the case.
void CCaptureToolCommunicatorTest::constructorMustThrow(const std::string& inToolName,
                                                        const std::string& inDeviceName) {
  try {
    CCaptureToolCommunicator communicator(inToolName, inDeviceName, nullptr);
  } catch (...) {
    return;
  }
  gLog->error("constructorMustThrow() toolName=\"%s\" deviceName=\"%s\"", inToolName.c_str(),
              inDeviceName.c_str());
  SELFTEST_FAIL("constructor must throw on stupid input");
}

void* CCaptureToolCommunicatorTest::WaitForPacket(CRingBufferContiguous& ioRing,
                                                  unsigned long inSeconds,
                                                  unsigned long& outByteCount) {
  // The caller treats a null pointer or a zero count as no data arriving within the given seconds.
  return UCommunicatorTestUtil::WaitForData(ioRing, inSeconds, outByteCount);
}

void CCaptureToolCommunicatorTest::WaitForExpectedPacket(CRingBufferContiguous& ioRing,
                                                         const void* inExpected,
                                                         unsigned long inByteCount) {
  unsigned long byteCount = 0;
  // Waits up to 5 seconds for the tool to send the packet.
  void* data = WaitForPacket(ioRing, 5, byteCount);
  SELFTEST_ASSERT_MESSAGE("did not read a packet from test tool",
                          data != nullptr && byteCount != 0);
  // The read buffer exposes the waiting packet's bytes and byte count for the two comparisons
  // below.
  CRingBufferContiguous::StReadBuffer read(ioRing);
  // A count mismatch is reported before the bytes are compared.
  if (read.getByteCount() != inByteCount) {
    gLog->error("WaitForExpectedPacket() expected byteCount=%lu received=%lu", inByteCount,
                read.getByteCount());
    SELFTEST_FAIL("packet byte count mismatch");
  }
  if (std::memcmp(read.get(), inExpected, inByteCount) != 0) {
    gLog->error("WaitForExpectedPacket() expected\n%s\nreceived\n%s",
                hexDump(inExpected, UInt32(inByteCount), 16).c_str(),
                hexDump(read.get(), UInt32(inByteCount), 16).c_str());
    SELFTEST_FAIL("packet data mismatch");
  }
}

void CCaptureToolCommunicatorTest::WaitForPacket1(CRingBufferContiguous& ioRing) {
  // The first packet is the four characters of "Hola" with no terminator.
  WaitForExpectedPacket(ioRing, "Hola", 4);
}

void CCaptureToolCommunicatorTest::WaitForPacket2(CRingBufferContiguous& ioRing, uid_t inUid) {
  // The uid is compared as a 4-byte UInt32 in host byte order, exactly as it sits in the packet.
  const UInt32 uid = UInt32(inUid);
  WaitForExpectedPacket(ioRing, &uid, sizeof uid);
}

AuthorizationRef CCaptureToolCommunicatorTest::GetAdminAuthorization() {
  gLog->debug(" calling AuthorizationCreate()...");
  AuthorizationRef ref = nullptr;
  // This creates a reference that holds no rights yet. A failure status throws, and so does a
  // success that leaves the reference null.
  OSStatus err = AuthorizationCreate(nullptr, kAuthorizationEmptyEnvironment,
                                     kAuthorizationFlagDefaults, &ref);
  if (err != errAuthorizationSuccess) {
    ULog4Cpp::Throw(err, __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  if (ref == nullptr) {
    ULog4Cpp::ThrowNull("ref", __func__, UDebugging::FileName(__FILE__), __LINE__);
  }
  gLog->debug(" AuthorizationCreate() returned err=%d", int(err));

  AuthorizationItem right{kAuthorizationRightExecute, 0, nullptr, 0};
  AuthorizationRights rights{1, &right};
  // A missing variable gives a null pointer and a zero length. The environment is passed only when
  // both the user and the password are set, and otherwise null is passed.
  const char* user = std::getenv(kAdminUserSetting);
  const char* password = std::getenv(kAdminPasswordSetting);
  AuthorizationItem account[2] = {
      {kAuthorizationEnvironmentUsername, user ? std::strlen(user) : 0,
       const_cast<char*>(user), 0},
      {kAuthorizationEnvironmentPassword, password ? std::strlen(password) : 0,
       const_cast<char*>(password), 0}};
  AuthorizationEnvironment environment{2, account};
  const bool haveAccount = user != nullptr && password != nullptr;

  gLog->debug(" calling AuthorizationCopyRights()...");
  // Without the interaction flag, a right that would need a prompt fails with
  // errAuthorizationInteractionNotAllowed instead of asking.
  const AuthorizationFlags flags = kAuthorizationFlagExtendRights;
  err = AuthorizationCopyRights(ref, &rights, haveAccount ? &environment : nullptr, flags,
                                nullptr);
  gLog->debug(" AuthorizationCopyRights() returned err=%d", int(err));
  if (err == errAuthorizationInteractionNotAllowed) {
    // Without the right this run cannot test the privileged launch: the case is skipped
    // with what grants it, never passed and never failed.
    AuthorizationFree(ref, kAuthorizationFlagDefaults);
    std::string how = UCaptureAccess::MissingRightsText();
    // Carriage returns in the guidance text become spaces, so the skip message stays on one line.
    std::replace(how.begin(), how.end(), '\r', ' ');
    SELFTEST_SKIP("this run lacks the rights for the privileged launch. " + how);
  }
  // Any other failure is only logged, and the reference is still returned and used for the launch.
  if (err != errAuthorizationSuccess) {
    gLog->debug(" AuthorizationCopyRights() ref=%p flags=%u returned err=%d",
                static_cast<const void*>(ref), flags, int(err));
  }
  return ref;
}

void CCaptureToolCommunicatorTest::testOneCommSequence(AuthorizationRef inAuthorization,
                                                       uid_t inExpectedUid) {
  // The PID and path are copied out of the inner block because the communicator is destroyed at
  // its closing brace, before the checks run.
  SInt32 toolPID = 0;
  std::string sharedFilePath;
  {
    auto communicator =
        std::make_unique<CCaptureToolCommunicator>(kToolPath, kDeviceName, inAuthorization);
    CRingBufferContiguous& packets = communicator->GetPacketBuffer();
    WaitForPacket1(packets);
    WaitForPacket2(packets, inExpectedUid);
    toolPID = communicator->GetToolPID();
    sharedFilePath = communicator->GetShareFilePath();
  }
  // A PID below 2, such as 0 or 1, cannot be the launched child.
  if (toolPID < 2) {
    gLog->error(" toolPID=%d < 2", toolPID);
    SELFTEST_FAIL("toolPID < 2");
  }
  gLog->debug(" checking for child process=%d", toolPID);
  int status = 0;
  SELFTEST_ASSERT_MESSAGE("child process not properly killed by communicator",
                          ::waitpid(toolPID, &status, WUNTRACED) == -1);
  int fd = ::open(sharedFilePath.c_str(), O_RDONLY);
  // If the file still opens, the test closes and deletes it itself before failing.
  if (fd >= 0) {
    ::close(fd);
    ::unlink(sharedFilePath.c_str());
    SELFTEST_FAIL("temp file not removed by communicator");
  }
}

void CCaptureToolCommunicatorTest::testConstructor() {
  { CCaptureToolCommunicator communicator(kToolPath, kDeviceName, nullptr); }
  constructorMustThrow("", "");
  constructorMustThrow(kToolPath, "");
  constructorMustThrow("", kDeviceName);
}

// Without authorization the tool is expected to report the suite's own effective uid.
void CCaptureToolCommunicatorTest::testComm() { testOneCommSequence(nullptr, ::geteuid()); }

void CCaptureToolCommunicatorTest::testAuthorization() {
  gLog->debug("testAuthorization");
  AuthorizationRef authorization = GetAdminAuthorization();
  // The tool started with the right runs as the user who holds it: root when the suite
  // runs as root, else the user, whose tool carries the capture capabilities.
  testOneCommSequence(authorization, ::geteuid());
  // This frees the reference only after the whole sequence has run. On the skip path,
  // GetAdminAuthorization has already freed it before skipping.
  AuthorizationFree(authorization, kAuthorizationFlagDefaults);
}

void CCaptureToolCommunicatorTest::testGetPipePath() {
  CCaptureToolCommunicator communicator(kToolPath, kDeviceName, nullptr);
  // Even without authorization, the communicator must report a non-empty pipe path.
  SELFTEST_ASSERT_MESSAGE("empty path", !communicator.GetPipePath().empty());
}
