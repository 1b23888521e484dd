/*
 * Checks the sending side of the tool link by reading back everything CSendToolCommunicator writes
 * into a pipe. The fixture owns one ring per case, built in setUp over storage that lives as long
 * as the fixture. Each case creates a fresh pipe, builds a communicator on it and then starts a
 * thread that opens the other end: ReaderThread only opens and closes it, while EchoThread copies
 * every read into the ring. expectData drains that ring and compares the bytes in the order the
 * communicator wrote them. StJoinReader ensures the thread is joined before the pipe file is
 * deleted.
 */
#include "selftest/CSendToolCommunicatorTest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <thread>

#include <cppunit/TestSuite.h>
#include <log4cpp/Category.hh>

#include "capture/CRingBufferContiguous.h"
#include "capture/CSendToolCommunicator.h"
#include "capture/NSendToolComm.h"
#include "foundation/StFileDeleter.h"
#include "foundation/StringUtils.h"
#include "platform/toolbox/Timing.h"
#include "selftest/SelfTestAssert.h"
#include "selftest/UCommunicatorTestUtil.h"

namespace {

log4cpp::Category* gSendToolCommunicatorTestLog = &log4cpp::Category::getInstance("CSendToolCommunicatorTest");

const UInt8 kCommunicatorPayload[4] = {0xFE, 0xE0, 0xED, 0xD1};

// The tool's end of the pipe: opens it for reading, which lets the communicator's open
// complete, and keeps it open until the thread ends.
void ReaderThread(std::string path) {
  // On a pipe this open blocks until some writer opens the other end, so the thread cannot finish
  // before the communicator or StJoinReader opens for writing.
  int fd = ::open(path.c_str(), O_RDONLY, 0666);
  gSendToolCommunicatorTestLog->debug("readerThread() fd=%d err=\"%s\"", fd, fd < 0 ? std::strerror(errno) : "");
  if (fd >= 0) {
    ::close(fd);
  }
}

// Reads the pipe for up to ten seconds and writes every chunk it reads as one block into
// the ring; ends at the end of the stream (the communicator closed its end).
void EchoThread(std::string path, CRingBufferContiguous* ring) {
  int fd = ::open(path.c_str(), O_RDONLY, 0666);
  if (fd < 0) {
    return;
  }
  const UInt32 started = TickCount();
  UInt8 buffer[1024];
  // The bound keeps the thread from running forever if the communicator never closes its end while
  // data keeps arriving.
  while (TickCount() - started < 600) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    // Zero is end of stream, meaning every writer has closed; a negative value is a read error.
    // Both end the loop and close the pipe.
    if (got <= 0) {
      break;
    }
    try {
      // A read may hold several of the communicator's writes or only part of one. expectData
      // therefore treats the ring as a byte stream and ignores where the blocks begin and end.
      CRingBufferContiguous::StWriteBuffer block(*ring, size_t(got));
      std::memcpy(block.get(), buffer, size_t(got));
    } catch (const std::exception& e) {
      // A block that does not fit in the ring is lost. The failure then shows up in expectData as
      // a byte count or data mismatch, not here.
      gSendToolCommunicatorTestLog->error("echoThread() %s", e.what());
    }
  }
  ::close(fd);
}

// Joins a reader or echo thread when the case ends, also when a check failed: a thread
// still waiting for a writer is let through first.
class StJoinReader {
 public:
  StJoinReader(std::thread& thread, const std::string& path) : mThread(thread), mPath(path) {}
  // An unstarted std::thread is not joinable, so a case that failed before starting its thread
  // skips the pipe open and the join.
  ~StJoinReader() {
    if (!mThread.joinable()) {
      return;
    }
    // Opening for writing lets a reader blocked in open() return. With O_NONBLOCK, the open fails
    // instead of hanging when no reader is there, and the join still follows.
    int fd = ::open(mPath.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      ::close(fd);
    }
    mThread.join();
  }
  StJoinReader(const StJoinReader&) = delete;
  StJoinReader& operator=(const StJoinReader&) = delete;

 private:
  std::thread& mThread;
  std::string mPath;
};

// Lays each word out in native byte order with memcpy, the same order the communicator is checked
// against. For example, Words({4, 'stop'}) gives eight bytes.
std::vector<UInt8> Words(std::initializer_list<UInt32> words) {
  std::vector<UInt8> bytes(words.size() * 4);
  size_t at = 0;
  for (UInt32 word : words) {
    std::memcpy(&bytes[at], &word, 4);
    at += 4;
  }
  return bytes;
}

}  // namespace

// 1024 bytes become 128 UInt64 elements, so the ring storage is aligned to eight bytes.
CSendToolCommunicatorTest::CSendToolCommunicatorTest()
    : mStorage(new UInt64[kStorageByteCount / sizeof(UInt64)]),
      mStorageByteCount(kStorageByteCount) {}

CSendToolCommunicatorTest::~CSendToolCommunicatorTest() { delete[] mStorage; }

CppUnit::Test* CSendToolCommunicatorTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CSendToolCommunicatorTest");
  suite->addTest(SELFTEST_CASE(CSendToolCommunicatorTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CSendToolCommunicatorTest, testComm));
  return suite.release();
}

void CSendToolCommunicatorTest::setUp() {
  // Zeroing and rebuilding the ring each case means no block from an earlier case can be read as
  // an echo.
  std::memset(mStorage, 0, mStorageByteCount);
  mRing = std::make_unique<CRingBufferContiguous>(mStorage, mStorageByteCount);
  mEchoed.clear();
}

// The ring goes away here while its storage stays until the destructor, so the ring never points
// at freed memory.
void CSendToolCommunicatorTest::tearDown() { mRing.reset(); }

void CSendToolCommunicatorTest::constructorMustThrow(const std::string& inPipePath,
                                                     CRingBufferContiguous& ioRing) {
  try {
    CSendToolCommunicator communicator(inPipePath, ioRing);
  } catch (...) {
    return;
  }
  SELFTEST_FAIL("__ct() must throw on stupid input");
}

void CSendToolCommunicatorTest::expectData(const void* inExpected, unsigned long inByteCount) {
  // Bytes left over from an earlier call count toward this one. For example, if one block echoes
  // the 4-byte length and the 4 payload bytes together, the first call keeps the payload for the
  // second.
  while (mEchoed.size() < inByteCount) {
    unsigned long byteCount = 0;
    void* data = UCommunicatorTestUtil::WaitForData(*mRing, 5, byteCount);
    // A null result means nothing arrived within the wait. The loop stops and the checks below
    // report the shortfall.
    if (data == nullptr) {
      break;
    }
    const UInt8* bytes = static_cast<const UInt8*>(data);
    mEchoed.insert(mEchoed.end(), bytes, bytes + byteCount);
    mRing->ReleaseReadBuffer();
  }
  const char* failure = nullptr;
  if (mEchoed.empty()) {
    failure = "did not get any data echoed back: Write() didn't, or tool didn't echo";
  } else if (mEchoed.size() < inByteCount) {
    failure = "byteCount mismatch";
  } else if (std::memcmp(mEchoed.data(), inExpected, inByteCount) != 0) {
    failure = "data mismatch";
  }
  if (failure != nullptr) {
    std::ostringstream text;
    text << failure << " expected byteCount=" << inByteCount << " data:"
         << hexDump(inExpected, UInt32(inByteCount), 16) << "got byteCount=" << mEchoed.size();
    if (mEchoed.empty()) {
      text << " data=NULL";
    } else {
      text << hexDump(mEchoed.data(), UInt32(mEchoed.size()), 16);
    }
    SELFTEST_FAIL(text.str());
  }
  // Only the compared bytes are dropped; anything echoed past them stays for the next call.
  mEchoed.erase(mEchoed.begin(), mEchoed.begin() + long(inByteCount));
}

void CSendToolCommunicatorTest::testConstructor() {
  // An empty path must make the constructor throw.
  constructorMustThrow("", *mRing);
  const std::string path = CSendToolCommunicator::CreatePipe();
  StFileDeleter deleter(path);
  std::thread reader;
  StJoinReader joinReader(reader, path);
  {
    CSendToolCommunicator communicator(path, *mRing);
    reader = std::thread(&ReaderThread, path);
    // The reader is already running, so an open of the write end here has a reader to meet.
    SELFTEST_ASSERT_MESSAGE("did not open pipe", communicator.GetPipe() >= 0);
    SELFTEST_ASSERT_MESSAGE("did not return same feedback buffer",
                            &communicator.GetFeedbackBuffer() == mRing.get());
  }
}

void CSendToolCommunicatorTest::testComm() {
  const std::string path = CSendToolCommunicator::CreatePipe();
  StFileDeleter deleter(path);
  std::thread echo;
  StJoinReader joinEcho(echo, path);
  {
    CSendToolCommunicator communicator(path, *mRing);
    echo = std::thread(&EchoThread, path, mRing.get());
    SELFTEST_ASSERT_MESSAGE("did not open pipe", communicator.GetPipe() >= 0);

    communicator.Write(kCommunicatorPayload, 4);
    // Write frames its data with a length word first: 4 for four payload bytes.
    expectData(Words({4}).data(), 4);
    expectData(kCommunicatorPayload, 4);

    communicator.SendOnePacket(kCommunicatorPayload, 4);
    // The length 8 covers the 4-byte 'one!' word and the 4 payload bytes.
    expectData(Words({8}).data(), 4);
    std::vector<UInt8> body = Words({'one!'});
    body.insert(body.end(), kCommunicatorPayload, kCommunicatorPayload + 4);
    expectData(body.data(), body.size());

    communicator.StartSending(kCommunicatorPayload, 4, 1234, 5678);
    // The length 16 is 'strt', the two parameter words 1234 and 5678, and the 4 payload bytes.
    expectData(Words({16}).data(), 4);
    body = Words({'strt', 1234, 5678});
    body.insert(body.end(), kCommunicatorPayload, kCommunicatorPayload + 4);
    expectData(body.data(), body.size());

    communicator.StopSending();
    expectData(Words({4}).data(), 4);
    expectData(Words({'stop'}).data(), 4);

    // Three frames are written before any is read back, so this checks that the frames arrive
    // whole and in order, however the echo thread splits them.
    for (int i = 0; i < 3; ++i) {
      communicator.StopSending();
    }
    for (int i = 0; i < 3; ++i) {
      expectData(Words({4}).data(), 4);
      expectData(Words({'stop'}).data(), 4);
    }
  }
  // The communicator has closed its end: the echo thread sees the end of the stream and
  // ends; joinEcho waits for it.
}
