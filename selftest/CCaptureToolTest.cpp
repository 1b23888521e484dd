/*
 * Exercises CCaptureTool inside this process. setUp maps a fresh shared file of kByteCount bytes,
 * views it through CCaptureToolMemory and builds a tool from a five-entry argument list naming
 * that file, so each case reads what the tool writes into the feedback and packet rings of that
 * same block. testConstructor instead builds its own 10240-byte block and probes argument
 * checking. testErrorReporting drives ReportStatus and PCapCallback into the feedback ring and the
 * drop counter, and testPacketCapture checks the byte layout of one captured record. tearDown
 * releases tool, view and block in that order before the file is deleted.
 */
#include "selftest/CCaptureToolTest.h"

#include <unistd.h>

#include <cstring>
#include <sstream>
#include <vector>

#include <cppunit/TestSuite.h>
#include <log4cpp/Category.hh>

#include "capture/CCaptureToolMemory.h"
#include "capture/CSharedFileMemoryBlock.h"
#include "capture/CToolLinkFolder.h"
#include "capture/SToolStatus.h"
#include "capturetool/CCaptureTool.h"
#include "foundation/StFileDeleter.h"
#include "foundation/StringUtils.h"
#include "platform/powerplant/UDebugging.h"
#include "selftest/SelfTestAssert.h"

namespace {

// Receives the detail lines logged just before a case fails.
log4cpp::Category* gCaptureToolTestLog = &log4cpp::Category::getInstance("CCaptureToolTest");

// Size of the block mapped in setUp; the tool's argv passes the same value as the text "4096", and
// testErrorReporting relies on a 4096-byte packet not fitting in it.
constexpr unsigned long kByteCount = 4096;

// The 16-byte header of a packet record as the tool writes it.
std::vector<UInt8> RecordHeader(const pcap_pkthdr& header, UInt32 length) {
  // Fields are copied in host byte order: seconds at 0, microseconds at 4, caplen at 8 and the
  // caller's length at 12. Each timestamp part is narrowed to 32 bits, so tv_sec 1007600354, being
  // below 2^31, is stored unchanged.
  std::vector<UInt8> bytes(16);
  const SInt32 seconds = SInt32(header.ts.tv_sec);
  const SInt32 microseconds = SInt32(header.ts.tv_usec);
  std::memcpy(&bytes[0], &seconds, 4);
  std::memcpy(&bytes[4], &microseconds, 4);
  std::memcpy(&bytes[8], &header.caplen, 4);
  std::memcpy(&bytes[12], &length, 4);
  return bytes;
}

}  // namespace

CCaptureToolTest::CCaptureToolTest() = default;
CCaptureToolTest::~CCaptureToolTest() = default;

CppUnit::Test* CCaptureToolTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CCaptureToolTest");
  suite->addTest(SELFTEST_CASE(CCaptureToolTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CCaptureToolTest, testErrorReporting));
  suite->addTest(SELFTEST_CASE(CCaptureToolTest, testPacketCapture));
  return suite.release();
}

void CCaptureToolTest::setUp() {
  mSharedFilePath = CToolLinkFolder::FreshPath("CCaptureToolTest");
  mPipePath = CToolLinkFolder::FreshPath("CCaptureToolTest-pipe");
  mSharedMemory = std::make_unique<CSharedFileMemoryBlock>(mSharedFilePath, kByteCount);
  mMemory = std::make_unique<CCaptureToolMemory>(mSharedMemory->get(), kByteCount);
  // Five arguments plus a null end: the shared file, its size as text matching kByteCount, a
  // device path and the pipe path; argc below is 5, so the null is not counted.
  const char* argv[6] = {"ignored", mSharedFilePath.c_str(), "4096", "/dev/bleah",
                         mPipePath.c_str(), nullptr};
  mTool = std::make_unique<CCaptureTool>(5, argv);
  // The tool's process ID: every case starts with empty rings.
  CRingBufferContiguous::StReadBuffer pid(mMemory->GetCaptureFeedbackBuffer());
}

void CCaptureToolTest::tearDown() {
  // mMemory wraps the pointer from mSharedMemory->get(), so the tool and then mMemory are released
  // before the block that backs them.
  mTool.reset();
  mMemory.reset();
  mSharedMemory.reset();
  // The scoped deleter removes the file when tearDown returns, after the block is gone.
  StFileDeleter deleter(mSharedFilePath);
  mSharedFilePath.clear();
}

// Fills only the first five slots; argv[5] keeps whatever the caller put there, which in
// testConstructor stays null.
void CCaptureToolTest::buildArgv(const char* a0, const char* a1, const char* a2,
                                 const char* a3, const char* a4, const char** argv) {
  argv[0] = a0;
  argv[1] = a1;
  argv[2] = a2;
  argv[3] = a3;
  argv[4] = a4;
}

// Returns as soon as construction throws anything; if it succeeds, the tool is destroyed at the
// inner brace, the arguments are logged and the case fails.
void CCaptureToolTest::constructorMustThrow(int argc, const char** argv) {
  {
    // Scoped to the try block, so the debug-throw action is restored before logging or failing.
    StValueChanger_DebugThrow noThrowAction(debugAction_Nothing);
    try {
      CCaptureTool tool(argc, argv);
    } catch (...) {
      return;
    }
  }
  std::ostringstream text;
  text << "constructor did not throw " << "argc=" << argc;
  if (argv == nullptr) {
    text << " argv=NULL";
  } else {
    // Prints five slots whatever argc is, so callers must pass an array of at least five entries.
    for (int i = 0; i < 5; ++i) {
      text << " argv[ " << i << " ]=";
      if (argv[i] == nullptr) {
        text << "NULL";
      } else {
        text << '"' << argv[i] << '"';
      }
    }
  }
  gCaptureToolTestLog->error(text.str());
  SELFTEST_FAIL("constructor did not throw");
}

// Uses its own 10240-byte block, with s2 giving the same size, so the tool has a feedback ring to
// write its process ID into.
void CCaptureToolTest::testConstructor() {
  const std::string s0 = "/does/not/matter/really/because/it/is/ignore.d";
  const std::string s1 = CToolLinkFolder::FreshPath("CCaptureToolTest-constructor");
  const std::string s2 = "10240";
  const std::string s3 = "/dev/blorp";
  const std::string s4 = CToolLinkFolder::FreshPath("CCaptureToolTest-constructor-pipe");
  StFileDeleter deleter(s1);
  CSharedFileMemoryBlock block(s1, 10240);
  CCaptureToolMemory memory(block.get(), 10240);

  // Fills argv one slot at a time, each step leaving the next slot null or empty, and every
  // partial list must be rejected.
  const char* argv[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  constructorMustThrow(5, nullptr);
  constructorMustThrow(5, argv);
  buildArgv("", nullptr, nullptr, nullptr, nullptr, argv);
  constructorMustThrow(5, argv);
  buildArgv(s0.c_str(), nullptr, nullptr, nullptr, nullptr, argv);
  constructorMustThrow(5, argv);
  buildArgv(s0.c_str(), "", nullptr, nullptr, nullptr, argv);
  constructorMustThrow(5, argv);
  buildArgv(s0.c_str(), s1.c_str(), nullptr, nullptr, nullptr, argv);
  constructorMustThrow(5, argv);
  buildArgv(s0.c_str(), s1.c_str(), "", nullptr, nullptr, argv);
  constructorMustThrow(5, argv);
  buildArgv(s0.c_str(), s1.c_str(), s2.c_str(), nullptr, nullptr, argv);
  constructorMustThrow(5, argv);
  buildArgv(s0.c_str(), s1.c_str(), s2.c_str(), "", nullptr, argv);
  constructorMustThrow(5, argv);
  buildArgv(s0.c_str(), s1.c_str(), s2.c_str(), s3.c_str(), nullptr, argv);
  constructorMustThrow(5, argv);
  buildArgv(s0.c_str(), s1.c_str(), s2.c_str(), s3.c_str(), s4.c_str(), argv);
  // With all five valid strings, argc of 0 to 4, and of 6, must still throw.
  for (int argc = 0; argc < 5; ++argc) {
    constructorMustThrow(argc, argv);
  }
  constructorMustThrow(6, argv);
  // Non-numeric size text and a size of 1023 must throw as well.
  buildArgv(s0.c_str(), s1.c_str(), "twelve", s3.c_str(), s4.c_str(), argv);
  constructorMustThrow(6, argv);
  buildArgv(s0.c_str(), s1.c_str(), "1023", s3.c_str(), s4.c_str(), argv);
  constructorMustThrow(6, argv);

  buildArgv(s0.c_str(), s1.c_str(), s2.c_str(), s3.c_str(), s4.c_str(), argv);
  // Succeeds only with these exact arguments; the tool runs in this process, so the ID it writes
  // must equal getpid().
  CCaptureTool tool(5, argv);
  CRingBufferContiguous::StReadBuffer read(memory.GetCaptureFeedbackBuffer());
  SELFTEST_ASSERT_MESSAGE("must write process id to shared memory buffer",
                          read.getByteCount() != 0);
  SInt32 pid = 0;
  std::memcpy(&pid, read.get(), sizeof pid);
  SELFTEST_ASSERT_MESSAGE("process ID mismatch", pid == SInt32(::getpid()));
}

void CCaptureToolTest::testErrorReporting() {
  const std::string report = "This is an error report";
  mTool->ReportStatus(SToolStatus::Failure(report));
  {
    CRingBufferContiguous::StReadBuffer read(mMemory->GetCaptureFeedbackBuffer());
    SELFTEST_ASSERT_MESSAGE("did not store feedback, byteCount==0", read.getByteCount() != 0);
    SELFTEST_ASSERT_MESSAGE("did not store feedback, read.get()==NULL", read.get() != nullptr);
    SToolStatus status;
    std::string problem;
    SToolStatus::Decode(read.get(), read.getByteCount(), status, problem);
    const std::string got = status.mDetail;
    if (got != report) {
      gCaptureToolTestLog->error("testErrorReporting() expected \"%s\" received \"%s\"", report.c_str(),
                  got.c_str());
      SELFTEST_FAIL("feedback mismatch");
    }
  }
  // Drains every remaining feedback record so the next check sees only what PCapCallback writes.
  for (;;) {
    CRingBufferContiguous::StReadBuffer rest(mMemory->GetCaptureFeedbackBuffer());
    if (rest.get() == nullptr) {
      break;
    }
  }

  // A null header with null data must be reported as an error through the feedback ring.
  CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(mTool.get()), nullptr, nullptr);
  {
    CRingBufferContiguous::StReadBuffer read(mMemory->GetCaptureFeedbackBuffer());
    SELFTEST_ASSERT_MESSAGE("PCapCallback() did not report error to feedback",
                            read.getByteCount() != 0);
  }

  pcap_pkthdr header{};
  header.ts.tv_sec = 12;
  header.ts.tv_usec = 34;
  header.caplen = 4096;
  header.len = 4096;
  std::vector<u_char> data(4096, 'Z');
  // This record needs a 16-byte header, 4096 data bytes and 4 trailing bytes, 4116 in all, more
  // than the whole 4096-byte block, so the tool must count it as dropped.
  CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(mTool.get()), &header, data.data());
  SELFTEST_ASSERT_MESSAGE("PCapCallback() did not report dropped packet due to buffer overflow",
                          mMemory->GetStatistics()->mDroppedPacketCount != 0);
}

void CCaptureToolTest::testPacketCapture() {
  const char data[] = "This is the packet data";
  const UInt32 length = UInt32(std::strlen(data));
  pcap_pkthdr header{};
  header.ts.tv_sec = 1007600354;
  header.ts.tv_usec = 123;
  header.caplen = length;
  header.len = length;
  CCaptureTool::PCapCallback(reinterpret_cast<u_char*>(mTool.get()), &header,
                             reinterpret_cast<const u_char*>(data));
  CRingBufferContiguous::StReadBuffer read(mMemory->GetPacketBuffer());
  SELFTEST_ASSERT_MESSAGE("must report packets to packet buffer", read.getByteCount() != 0);
  // For the 23-byte string the record is 16 + 23 + 4 = 43 bytes: header, data, then four zero
  // bytes.
  if (read.getByteCount() != 16 + length + 4) {
    gCaptureToolTestLog->error("testPacketCapture() expected byteCount=%u received=%lu", 16 + length + 4,
                read.getByteCount());
    SELFTEST_FAIL("byte count mismatch");
  }
  const UInt8* bytes = static_cast<const UInt8*>(read.get());
  // The expected header keeps caplen (23) in its third field and length + 4 (27) in its fourth.
  const std::vector<UInt8> expected = RecordHeader(header, length + 4);
  if (std::memcmp(bytes, expected.data(), 16) != 0) {
    gCaptureToolTestLog->error("testPacketCapture() expected\n%s\nreceived\n%s",
                hexDump(expected.data(), 16, 16).c_str(), hexDump(bytes, 16, 16).c_str());
    SELFTEST_FAIL("packet header mismatch");
  }
  SELFTEST_ASSERT_MESSAGE("packet data mismatch", std::memcmp(bytes + 16, data, length) == 0);
  const UInt8 zeros[4] = {0, 0, 0, 0};
  SELFTEST_ASSERT_MESSAGE("fake FCS mismatch", std::memcmp(bytes + 16 + length, zeros, 4) == 0);
}
