/*
 * Checks the receiving side, CSendTool, which reads framed commands from a pipe, passes them to
 * test hooks and reports status into a ring. Each case makes a fresh pipe in the tool link folder
 * and builds a tool on it. A separate pthread then opens the write end, because on a pipe that
 * open waits for the reader, and the tool's read-end open would otherwise have no partner. The
 * cases write frames by hand: a length word counting the command word plus its data, the command
 * word, then the data. CommTestHook and SendTestHook record what the tool passes on. Each waits
 * for or checks one call, so every expectation is tied to the write that caused it.
 */
#include "selftest/CSendToolTest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include <cppunit/TestSuite.h>
#include <log4cpp/Category.hh>

#include "capture/CToolLinkFolder.h"
#include "foundation/StFileDeleter.h"
#include "foundation/StringUtils.h"
#include "foundation/XErrno.h"
#include "selftest/SelfTestAssert.h"

namespace {

log4cpp::Category* gSendToolTestLog = &log4cpp::Category::getInstance("CSendToolTest");

const std::string kDeviceName = "en0xx";
const UInt8 kPayload[4] = {0xFE, 0xE0, 0xED, 0xD1};

// A short write counts as a failure as well as an error, so a case never goes on with a
// half-written frame.
void Write(int fd, const void* data, unsigned long n) {
  if (::write(fd, data, n) != ssize_t(n)) {
    throw XErrno();
  }
}

void Append(UInt8* buffer, unsigned long& length, const void* data, unsigned long n) {
  std::memcpy(buffer + length, data, n);
  length += n;
}

// Mode 0600 keeps the pipe to the current user. An existing file at the path makes mkfifo fail,
// and this throws.
std::string MakeFifo(const std::string& path) {
  if (::mkfifo(path.c_str(), 0600) != 0) {
    throw XErrno();
  }
  return path;
}

std::string Dump(const std::vector<UInt8>& bytes) {
  return bytes.empty() ? std::string(" data=NULL")
                       : hexDump(bytes.data(), UInt32(bytes.size()), 16);
}

}  // namespace

// Records the calls that reach the send side's hook; each call has a number, so that the
// suite can wait for the call it caused.
class CSendToolTest::CommTestHook : public CSendTool::ICommTestHook {
 public:
  // Only the last call's command and data are kept. A check on call N compares whichever call is
  // latest once at least N have arrived.
  void SendOne(const void* data, unsigned long n) override { Record('one!', data, n); }
  void Start(const NSendToolComm::StartParam& param, const void* data,
             unsigned long n) override {
    // The start parameters come first and the data after, in one record. expectCommand therefore
    // compares a single byte block, such as the 12 bytes built in testComm.
    std::vector<UInt8> bytes(sizeof param + n);
    std::memcpy(bytes.data(), &param, sizeof param);
    if (n > 0) {
      std::memcpy(bytes.data() + sizeof param, data, n);
    }
    Record('strt', bytes.data(), bytes.size());
  }
  void Stop() override { Record('stop', nullptr, 0); }

  // Waits up to five seconds for call number inCall (1-based), then compares it.
  void expectCommand(unsigned inCall, UInt32 inCommand, const void* inData, unsigned long n) {
    std::unique_lock lock(mMutex);
    // The predicate guards against spurious wakeups and against calls that arrived before the
    // wait. After five seconds the check goes on and reports the shortfall as a command mismatch.
    mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mCalls >= inCall; });
    const std::vector<UInt8> expected =
        n == 0 ? std::vector<UInt8>()
               : std::vector<UInt8>(static_cast<const UInt8*>(inData),
                                    static_cast<const UInt8*>(inData) + n);
    const char* failure = nullptr;
    if (mCalls < inCall || mCommand != inCommand) {
      failure = "command mismatch";
    } else if (mData.size() != n) {
      failure = "byteCount mismatch";
    } else if (mData != expected) {
      failure = "data mismatch";
    }
    if (failure != nullptr) {
      std::ostringstream text;
      text << failure << " expected command=" << char4(inCommand) << " byteCount=" << n
           << Dump(expected) << "got command=" << char4(mCommand)
           << " byteCount=" << mData.size() << Dump(mData);
      SELFTEST_FAIL(text.str());
    }
  }

 private:
  void Record(UInt32 command, const void* data, unsigned long n) {
    gSendToolTestLog->debug("CommTestHook %s byteCount=%lu", char4(command).c_str(), n);
    std::lock_guard lock(mMutex);
    mCommand = command;
    // A null data pointer is stored as empty whatever the count, so Stop compares equal to an
    // expectation of nothing.
    mData.assign(static_cast<const UInt8*>(data),
                 static_cast<const UInt8*>(data) + (data == nullptr ? 0 : n));
    ++mCalls;
    mChanged.notify_all();
  }
  std::mutex mMutex;
  std::condition_variable mChanged;
  UInt32 mCommand = NSendToolComm::Command_None;
  std::vector<UInt8> mData;
  unsigned mCalls = 0;
};

class CSendToolTest::SendTestHook : public CSendTool::ISendTestHook {
 public:
  void SendOne(const void* data, unsigned long n) override {
    std::lock_guard lock(mMutex);
    mData.assign(static_cast<const UInt8*>(data),
                 static_cast<const UInt8*>(data) + (data == nullptr ? 0 : n));
    // The count lets testSend measure the sending rate without timing each send.
    ++mSendCount;
  }
  void Reset() {
    std::lock_guard lock(mMutex);
    mData.clear();
    mSendCount = 0;
  }
  UInt32 SendCount() {
    std::lock_guard lock(mMutex);
    return mSendCount;
  }
  void expectData(const void* inData, unsigned long n) {
    std::lock_guard lock(mMutex);
    const std::vector<UInt8> expected(static_cast<const UInt8*>(inData),
                                      static_cast<const UInt8*>(inData) + n);
    const char* failure = mData.size() != n ? "byteCount mismatch"
                          : mData != expected ? "data mismatch"
                                              : nullptr;
    if (failure != nullptr) {
      std::ostringstream text;
      text << failure << "expect byteCount=" << n << Dump(expected)
           << "got byteCount=" << mData.size() << Dump(mData);
      SELFTEST_FAIL(text.str());
    }
  }

 private:
  std::mutex mMutex;
  std::vector<UInt8> mData;
  UInt32 mSendCount = 0;
};

namespace {

// The next block of the ring must contain the text.
void ExpectFeedback(const std::string& text, CRingBufferContiguous& ring) {
  // The read buffer releases its block when it goes out of scope, so each call consumes one block.
  CRingBufferContiguous::StReadBuffer read(ring);
  if (read.get() == nullptr) {
    SELFTEST_FAIL("got no data at all, expected \"" + text + "\"");
  }
  const std::string got(static_cast<const char*>(read.get()), read.getByteCount());
  // Only a substring is required, so the check holds whatever else the tool puts into the status
  // text.
  if (got.find(text) == std::string::npos) {
    SELFTEST_FAIL("feedback does not contain expected string. Expected=\"" + text + "\" got=\"" +
                  got + "\"");
  }
}

}  // namespace

CSendToolTest::CSendToolTest()
    : mStorage(new UInt64[kStorageByteCount / sizeof(UInt64)]),
      mStorageByteCount(kStorageByteCount) {}

CSendToolTest::~CSendToolTest() { delete[] mStorage; }

CppUnit::Test* CSendToolTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CSendToolTest");
  suite->addTest(SELFTEST_CASE(CSendToolTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CSendToolTest, testComm));
  suite->addTest(SELFTEST_CASE(CSendToolTest, testSend));
  // This case is registered under a different name than its method.
  suite->addTest(new CppUnit::TestCaller<CSendToolTest>("CSendToolTest::testErrorFeedback",
                                                        &CSendToolTest::testFeedback));
  return suite.release();
}

void CSendToolTest::setUp() {
  std::memset(mStorage, 0, mStorageByteCount);
  mRing = std::make_unique<CRingBufferContiguous>(mStorage, mStorageByteCount);
  // -1 marks the writer pipe as not yet open. joinWriterThread and tearDown rely on that.
  mWriterPipe = -1;
}

void CSendToolTest::tearDown() {
  // The join has to come first: the writer thread sets mWriterPipe, and only after the join is its
  // value final and safe to close.
  joinWriterThread();
  if (mWriterPipe >= 0) {
    ::close(mWriterPipe);
    mWriterPipe = -1;
  }
  mRing.reset();
}

void CSendToolTest::constructorMustThrow(const std::string& inDeviceName,
                                         const std::string& inPipePath,
                                         CRingBufferContiguous& ioRing) {
  try {
    CSendTool tool(inDeviceName, inPipePath, ioRing, nullptr);
  } catch (...) {
    return;
  }
  SELFTEST_FAIL("__ct() must throw on stupid input");
}

void CSendToolTest::spawnWriterThread(const std::string& inPath) {
  mWriterPath = inPath;
  mWriterPipe = -1;
  // The handle is only stored once the thread is running, so a failed start leaves mWriterThread
  // as it was and joinWriterThread has nothing to join.
  auto thread = std::make_unique<pthread_t>();
  auto body = [](void* arg) -> void* {
    CSendToolTest* that = static_cast<CSendToolTest*>(arg);
    // This blocks until the tool opens the read end. The descriptor is handed back through the
    // fixture.
    that->mWriterPipe = ::open(that->mWriterPath.c_str(), O_WRONLY, 0666);
    return nullptr;
  };
  if (::pthread_create(thread.get(), nullptr, body, this) != 0) {
    throw std::runtime_error("could not start the writer thread");
  }
  mWriterThread = std::move(thread);
}

void CSendToolTest::joinWriterThread() {
  if (mWriterThread == nullptr) {
    return;
  }
  // A writer still waiting for a reader is let through.
  if (mWriterPipe < 0) {
    // A non-blocking read open lets the writer's pending open return. This reader is closed only
    // after the join, so the writer's open has already succeeded.
    int fd = ::open(mWriterPath.c_str(), O_RDONLY | O_NONBLOCK);
    ::pthread_join(*mWriterThread, nullptr);
    if (fd >= 0) {
      ::close(fd);
    }
  } else {
    ::pthread_join(*mWriterThread, nullptr);
  }
  mWriterThread.reset();
}

int CSendToolTest::waitForWriterPipe() {
  // Polls once a second, five times at most. If the writer never got the pipe, the result is still
  // -1.
  for (int i = 0; i < 5 && mWriterPipe < 0; ++i) {
    ::sleep(1);
  }
  return mWriterPipe;
}

void CSendToolTest::testConstructor() {
  const std::string p1 = MakeFifo(CToolLinkFolder::FreshPath("CSendToolTest"));
  StFileDeleter deleter(p1);
  // p2 is a fresh path that is never created, so every call below has at least one bad argument.
  const std::string p2 = CToolLinkFolder::FreshPath("CSendToolTest");
  constructorMustThrow("", p2, *mRing);
  constructorMustThrow(kDeviceName, "", *mRing);
  constructorMustThrow("", "", *mRing);
  // The writer thread is spawned after construction, so the tool's constructor must not wait for a
  // writer.
  CSendTool tool(kDeviceName, p1, *mRing, nullptr);
  spawnWriterThread(p1);
  SELFTEST_ASSERT_MESSAGE("did not open pipe", tool.GetPipe() >= 0);
  SELFTEST_ASSERT_MESSAGE("did not return same feedback buffer",
                          &tool.GetFeedbackBuffer() == mRing.get());
  SELFTEST_ASSERT_MESSAGE("did not retain device name", tool.GetDeviceName() == kDeviceName);
  joinWriterThread();
}

void CSendToolTest::testComm() {
  const std::string path = MakeFifo(CToolLinkFolder::FreshPath("CSendToolTest"));
  StFileDeleter deleter(path);
  CommTestHook hook;
  CSendTool tool(kDeviceName, path, *mRing, nullptr);
  spawnWriterThread(path);
  // The hook is installed before listening starts, so the first frame cannot reach the tool
  // without a hook.
  tool.SetCommTestHook(&hook);
  tool.StartListening();
  const int pipe = waitForWriterPipe();
  if (pipe <= 0) {
    throw std::runtime_error("could not open pipe for write");
  }
  // The writer thread's only work was the open, which is done, so the join returns at once. The
  // descriptor stays open for the writes below.
  joinWriterThread();

  UInt8 buffer[64];
  unsigned long length = 0;
  const UInt32 eight = 8, sixteen = 16, four = 4;
  const UInt32 sendOne = NSendToolComm::Command_SendOne;
  const UInt32 start = NSendToolComm::Command_Start;
  const UInt32 stop = NSendToolComm::Command_Stop;
  const NSendToolComm::StartParam param(1234, 5678);

  // Length 8 is the 4-byte command word plus 4 payload bytes.
  Append(buffer, length, &eight, 4);
  Append(buffer, length, &sendOne, 4);
  Append(buffer, length, kPayload, 4);
  Write(pipe, buffer, length);
  hook.expectCommand(1, sendOne, kPayload, 4);

  length = 0;
  // Length 16 is the command word (4), the start parameters (8, as startData's 12 bytes show) and
  // the payload (4).
  Append(buffer, length, &sixteen, 4);
  Append(buffer, length, &start, 4);
  Append(buffer, length, &param, sizeof param);
  Append(buffer, length, kPayload, 4);
  Write(pipe, buffer, length);
  UInt8 startData[12];
  std::memcpy(startData, &param, sizeof param);
  std::memcpy(startData + sizeof param, kPayload, 4);
  hook.expectCommand(2, start, startData, sizeof startData);

  length = 0;
  Append(buffer, length, &four, 4);
  Append(buffer, length, &stop, 4);
  Write(pipe, buffer, length);
  hook.expectCommand(3, stop, nullptr, 0);

  // One frame in three writes.
  Write(pipe, &eight, 4);
  // These writes split one frame, so the tool has to hold a partial frame until the rest arrives.
  Write(pipe, &sendOne, 4);
  Write(pipe, kPayload, 4);
  hook.expectCommand(4, sendOne, kPayload, 4);

  // Three frames in one write.
  length = 0;
  for (int i = 0; i < 3; ++i) {
    Append(buffer, length, &eight, 4);
    Append(buffer, length, &sendOne, 4);
    Append(buffer, length, kPayload, 4);
  }
  Write(pipe, buffer, length);
  for (unsigned call = 5; call <= 7; ++call) {
    // The three frames are identical, so comparing only the latest recorded call still checks each
    // count.
    hook.expectCommand(call, sendOne, kPayload, 4);
  }
}

void CSendToolTest::testSend() {
  const std::string path = MakeFifo(CToolLinkFolder::FreshPath("CSendToolTest"));
  StFileDeleter deleter(path);
  SendTestHook hook;
  CSendTool tool(kDeviceName, path, *mRing, nullptr);
  spawnWriterThread(path);
  tool.SetSendTestHook(&hook);

  UInt32 value = 12345678;
  const UInt32 original = value;
  // The data is given straight to the tool, and the hook sees the same bytes in one send.
  tool.SendOne(&value, 4);
  hook.expectData(&original, 4);
  hook.Reset();

  // About a second of sending three a period. A busy machine may make the periods late, so
  // the case waits for 24 sends (within a generous bound) and then holds the count to the
  // time that passed: never more than three a period.
  const auto began = std::chrono::steady_clock::now();
  // Per the comment above, 100 ms periods with three sends each. Zeroing value right after shows
  // that the tool kept its own copy, because the later check still expects original.
  tool.Start(NSendToolComm::StartParam(100, 3), &value, 4);
  value = 0;
  const auto until = began + std::chrono::seconds(30);
  while (hook.SendCount() < 24 && std::chrono::steady_clock::now() < until) {
    ::usleep(10000);
  }
  const UInt32 sendCount = hook.SendCount();
  const auto periods = (std::chrono::steady_clock::now() - began) / std::chrono::milliseconds(100);
  // A worked case: if 850 ms have passed, periods is 8 and the bound is 3 × 10 = 30, so 24 to 30
  // sends pass. The two extra periods allow for a period that was only partly counted.
  if (sendCount < 24 || sendCount > 3 * (periods + 2)) {
    std::ostringstream text;
    text << " did not send enough packets, count=" << sendCount << " expected " << 24 << "-"
         << 3 * (periods + 2);
    SELFTEST_FAIL(text.str());
  }
  hook.expectData(&original, 4);

  tool.Stop();
  ::sleep(1);
  const UInt32 stoppedSendCount = hook.SendCount();
  // Up to three more sends are allowed, one period's worth already under way when Stop arrived.
  if (stoppedSendCount < sendCount || stoppedSendCount > sendCount + 3) {
    std::ostringstream text;
    text << "did not stop sending upon Stop() expected counter to stop at sendCount="
         << sendCount << ", got stoppedSendCount=" << stoppedSendCount;
    SELFTEST_FAIL(text.str());
  }
  joinWriterThread();
}

void CSendToolTest::testFeedback() {
  // The pipe lies in a private folder of this process, not at a fixed name in /tmp that
  // anybody could have made first.
  const std::string path = MakeFifo(CToolLinkFolder::FreshPath("CSendToolTest-testFeedback"));
  StFileDeleter deleter(path);
  CSendTool tool(kDeviceName, path, *mRing, nullptr);
  CRingBufferContiguous& feedback = tool.GetFeedbackBuffer();
  spawnWriterThread(path);
  // This opens the read end that pairs with the writer thread, so the thread's open returns and
  // the final join does not hang.
  tool.GetPipe();
  tool.ReportStatus(SToolStatus::SendFailure("alpha"));
  ExpectFeedback("alpha", feedback);
  // A command value not used by the frames above, with no data. The tool must report it through
  // the feedback ring, and the text must contain "command".
  tool.DispatchCommand(305419896, nullptr, 0);
  ExpectFeedback("command", feedback);
  joinWriterThread();
}
