/*
 * Tests CSendTool through a real FIFO: the fixture makes the FIFO, the test writes frames to it as
 * the application would, and Recorder, set as the communication or the send hook, records what the
 * listener thread or the timer task passes on. A frame is a four-byte count, then a four-byte
 * command, then the payload, with the count covering the command and the payload. Feedback the
 * tool reports is read back from a small ring buffer through NextText. StartTool sets the hook
 * before opening the write end and before calling StartListening.
 */
#include "capturetool/CSendTool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "capture/CToolLinkFolder.h"
#include "tests/capturetool/ToolTestSupport.h"

namespace {

using tooltest::Bytes;

struct Call {
  UInt32 command;
  Bytes data;
};

// Records what reaches the hooks, from the listener thread or the timer task.
class Recorder : public CSendTool::ICommTestHook, public CSendTool::ISendTestHook {
 public:
  void SendOne(const void* data, unsigned long n) override { Add('one!', data, n); }
  void Start(const NSendToolComm::StartParam& param, const void* data,
             unsigned long n) override {
    // The recorded bytes are the StartParam struct followed by the packet, so the listener test's
    // expectation holds only if the struct's memory layout matches the eight bytes written on the
    // pipe.
    Bytes bytes(sizeof param + n);
    std::memcpy(bytes.data(), &param, sizeof param);
    std::memcpy(bytes.data() + sizeof param, data, n);
    Add('strt', bytes.data(), bytes.size());
  }
  void Stop() override { Add('stop', nullptr, 0); }

  // Waits up to five seconds for at least n calls.
  std::vector<Call> WaitFor(size_t n) {
    std::unique_lock lock(mMutex);
    // On timeout this returns fewer calls than asked for, and the caller's size assertion reports
    // it; WaitFor(0) returns at once.
    mChanged.wait_for(lock, std::chrono::seconds(5), [&] { return mCalls.size() >= n; });
    return mCalls;
  }
  size_t Count() {
    std::lock_guard lock(mMutex);
    return mCalls.size();
  }

 private:
  void Add(UInt32 command, const void* data, unsigned long n) {
    std::lock_guard lock(mMutex);
    const UInt8* bytes = static_cast<const UInt8*>(data);
    mCalls.push_back({command, n == 0 ? Bytes() : Bytes(bytes, bytes + n)});
    mChanged.notify_all();
  }
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<Call> mCalls;
};

Bytes Frame(UInt32 command, const Bytes& payload) {
  Bytes frame(8 + payload.size());
  // The count covers the command as well as the payload: a four-byte payload gives count 8 and a
  // twelve-byte frame.
  const UInt32 count = UInt32(4 + payload.size());
  std::memcpy(frame.data(), &count, 4);
  std::memcpy(frame.data() + 4, &command, 4);
  std::copy(payload.begin(), payload.end(), frame.begin() + 8);
  return frame;
}

const Bytes kPayload = {0xFE, 0xE0, 0xED, 0xD1};

class SendToolFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    pipe = folder.GetFilePath("pipe");
    // Each test gets its own FIFO in a fresh link folder, readable and writable by the owner only.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (writer >= 0) {
      ::close(writer);
    }
  }

  // Makes the tool, opens the application's end of the pipe and starts listening.
  void StartTool(bool withCommHook) {
    tool = std::make_unique<CSendTool>("en0xx", pipe, ring, nullptr);
    if (withCommHook) {
      tool->SetCommTestHook(&recorder);
    } else {
      tool->SetSendTestHook(&recorder);
    }
    // A blocking write-only open of a FIFO does not return until the FIFO has a reader.
    writer = ::open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    tool->StartListening();
  }

  void Write(const Bytes& bytes) {
    const ssize_t written = tooltest::WriteWithoutSigPipe(writer, bytes.data(), bytes.size());
    // errno is saved at once, before the assertion machinery can change it.
    const int error = errno;
    ASSERT_EQ(written, ssize_t(bytes.size())) << std::strerror(error);
  }

  // The text of the next record of the feedback ring, "error: " before it for an error;
  // empty when none came. A block that is no record fails the test.
  std::string NextText(double seconds = 5) {
    std::string problem;
    std::optional<SToolStatus> status = tooltest::NextStatus(ring, seconds, problem);
    EXPECT_EQ(problem, "");
    if (!status) {
      return {};
    }
    return (status->IsError() ? "error: " : "") + status->GetText();
  }

  CToolLinkFolder folder;
  std::string pipe;
  // 128 eight-byte words give the ring 1024 bytes of eight-byte-aligned storage.
  UInt64 storage[128] = {};
  CRingBufferContiguous ring{storage, sizeof storage};
  Recorder recorder;
  std::unique_ptr<CSendTool> tool;
  int writer = -1;
};

TEST_F(SendToolFixture, ConstructorChecksAndKeepsItsArguments) {
  EXPECT_THROW(CSendTool("", pipe, ring, nullptr), std::invalid_argument);
  EXPECT_THROW(CSendTool("en0xx", "", ring, nullptr), std::invalid_argument);
  CSendTool sendTool("en0xx", pipe, ring, nullptr);
  EXPECT_EQ(&sendTool.GetFeedbackBuffer(), &ring);
  EXPECT_EQ(sendTool.GetDeviceName(), "en0xx");
  // Opened from another thread because a blocking open of a FIFO waits until the other end is
  // opened too.
  std::thread app([&] { writer = ::open(pipe.c_str(), O_WRONLY); });
  EXPECT_GE(sendTool.GetPipe(), 0);
  app.join();
  sendTool.StartListening();
  // Listening may be started only once.
  EXPECT_THROW(sendTool.StartListening(), std::runtime_error);
}

// Frames as they come off the pipe: whole, in pieces, several in one write.
TEST_F(SendToolFixture, ListenerParsesFramesHoweverTheyArrive) {
  StartTool(true);
  Write(Frame('one!', kPayload));
  Bytes start(8);
  const UInt32 period = 1234, count = 5678;
  std::memcpy(start.data(), &period, 4);
  std::memcpy(start.data() + 4, &count, 4);
  start.insert(start.end(), kPayload.begin(), kPayload.end());
  Write(Frame('strt', start));
  Write(Frame('stop', {}));
  Bytes split = Frame('one!', kPayload);
  // The twelve-byte frame goes out as three four-byte writes with pauses between them, so the
  // listener has to put the frame together from partial reads.
  for (size_t at = 0; at < split.size(); at += 4) {
    Write(Bytes(split.begin() + at, split.begin() + at + 4));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Bytes three;
  for (int i = 0; i < 3; ++i) {
    Bytes frame = Frame('one!', Bytes{UInt8(i)});
    three.insert(three.end(), frame.begin(), frame.end());
  }
  Write(three);

  // Seven calls: one each for the whole 'one!', 'strt' and 'stop' frames, one for the split frame,
  // and three for the frames sent in a single write.
  std::vector<Call> calls = recorder.WaitFor(7);
  ASSERT_EQ(calls.size(), 7u);
  EXPECT_EQ(calls[0].command, UInt32('one!'));
  EXPECT_EQ(calls[0].data, kPayload);
  EXPECT_EQ(calls[1].command, UInt32('strt'));
  EXPECT_EQ(calls[1].data, start);
  EXPECT_EQ(calls[2].command, UInt32('stop'));
  EXPECT_TRUE(calls[2].data.empty());
  EXPECT_EQ(calls[3].data, kPayload);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[4 + i].data, Bytes{UInt8(i)});
  }
  EXPECT_EQ(NextText(0), "") << "hooks report nothing";
}

TEST_F(SendToolFixture, OversizedShortAndUnknownFrames) {
  StartTool(true);
  // 20000 bytes are read and dropped whole; the next frame is read correctly.
  Bytes big(4 + 20000, 0x77);
  const UInt32 bigCount = 20000;
  std::memcpy(big.data(), &bigCount, 4);
  // Written on its own thread so that a write blocking until the listener drains the pipe cannot
  // stall the test thread.
  std::thread bigWriter([&] { Write(big); });
  // A count of 2 cannot hold a four-byte command; the test expects no call for this frame, only
  // for the one after it.
  Bytes shortFrame = {2, 0, 0, 0, 'x', 'y'};
  bigWriter.join();
  Write(shortFrame);
  Write(Frame('one!', kPayload));
  std::vector<Call> calls = recorder.WaitFor(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].data, kPayload);

  Write(Frame('abcd', {}));
  // The message gives the command in decimal, in hex, and as four characters.
  EXPECT_EQ(NextText(), "error: unknown command: 1633837924 0x61626364 abcd");
  tool->DispatchCommand(305419896, nullptr, 0);
  // A byte shown as '?' stands for 0x12 here, while 0x34, 0x56 and 0x78 appear as '4', 'V' and
  // 'x'.
  EXPECT_EQ(NextText(), "error: unknown command: 305419896 0x12345678 ?4Vx");
}

TEST_F(SendToolFixture, CommandErrorsBecomeFeedback) {
  // With only the send hook set, commands pass through the tool's own argument checks before
  // anything would be sent.
  StartTool(false);
  Write(Frame('one!', {}));
  EXPECT_EQ(NextText(), "error: inByteCount <= 0");
  Write(Frame('strt', {1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(NextText(), "error: inByteCount < sizeof( NSendToolComm::StartParam )");
  // Eight zero bytes give a StartParam with period 0, followed by a one-byte packet.
  Bytes zeroPeriod(8, 0);
  zeroPeriod.push_back(1);
  Write(Frame('strt', zeroPeriod));
  // Only the prefix is checked, as the rest of the message is not fixed here.
  EXPECT_EQ(NextText().rfind("error: period", 0), 0u);
  Write(Frame('prom', {}));
  EXPECT_EQ(NextText(), "OK: promiscuous mode reopened");
  tool->ReportStatus(SToolStatus::SendFailure("alpha"));
  EXPECT_EQ(NextText(), "error: alpha");
  // None of these commands got as far as the send hook.
  EXPECT_EQ(recorder.Count(), 0u);
}

// Periodic sending: about ten periods of three in a second, the packet as it was when
// sending started, and at most one more period after Stop.
TEST_F(SendToolFixture, PeriodicSending) {
  StartTool(false);
  UInt32 value = 12345678;
  tool->SendOne(&value, 4);
  // SendOne reaches the hook before it returns.
  ASSERT_EQ(recorder.Count(), 1u);
  const auto began = std::chrono::steady_clock::now();
  tool->Start(NSendToolComm::StartParam(100, 3), &value, 4);
  // Clearing the caller's value checks that sending uses the packet as it was at Start.
  value = 0;
  // About a second of sending; on a busy machine it may take longer, never send faster.
  const auto until = began + std::chrono::seconds(30);
  while (recorder.Count() - 1 < 24u && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto periods = (std::chrono::steady_clock::now() - began) / std::chrono::milliseconds(100);
  const size_t sent = recorder.Count() - 1;
  EXPECT_GE(sent, 24u) << "24 sends did not come";
  // The upper bound allows three sends per elapsed 100 ms period plus two spare periods: after 800
  // ms, at most 3 * (8 + 2) = 30.
  EXPECT_LE(sent, size_t(3 * (periods + 2)));
  tool->Stop();
  const size_t stopped = recorder.Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(recorder.Count(), stopped) << "Stop returns after the last send";
  std::vector<Call> calls = recorder.WaitFor(0);
  const UInt32 original = 12345678;
  Bytes expected(4);
  std::memcpy(expected.data(), &original, 4);
  EXPECT_EQ(calls.back().data, expected);
  EXPECT_THROW(tool->SendOne(nullptr, 4), std::invalid_argument);
  EXPECT_THROW(tool->SendOne(&value, 0), std::invalid_argument);
}

// The listener ends when the application closes its end, and the tool can always be
// destroyed at once, also while it still waits for the application to open the pipe.
TEST_F(SendToolFixture, EndsPromptly) {
  const auto started = std::chrono::steady_clock::now();
  {
    // Destroyed while its listener still waits for a writer to open the pipe.
    CSendTool waiting("en0xx", pipe, ring, nullptr);
    waiting.StartListening();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  StartTool(true);
  ::close(writer);
  writer = -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  tool.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(NextText(0), "") << "the end of the pipe is not an error";
}

TEST_F(SendToolFixture, SocketNeedsAnInterfaceNameThatFits) {
  // The name is longer than the 15 characters an interface name may have.
  CSendTool longName("a-device-name-too-long", pipe, ring, nullptr);
  try {
    longName.OpenSocket();
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("longer than the 15 characters"), std::string::npos)
        << e.what();
  }
  // The attempt with an interface that does not exist is made only when running as root.
  if (::geteuid() == 0) {
    CSendTool missing("skvnosuchif0", pipe, ring, nullptr);
    EXPECT_THROW(missing.OpenSocket(), std::runtime_error);
  }
}

}  // namespace
