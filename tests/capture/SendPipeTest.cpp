#include "capture/CPipeOpener.h"
#include "capture/CSendToolCommunicator.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poll.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "capture/CRingBufferContiguous.h"
#include "capture/CToolLinkFolder.h"
#include "capture/NSendToolComm.h"

namespace {

using Bytes = std::vector<UInt8>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The tool's end of the pipe, opened at once without waiting for a writer, as the tool
// opens it. A thread of its own reads what the writers write until the last of them has
// closed its end; it ends with the object, so a test that fails leaves nothing waiting.
class ToolEnd {
 public:
  explicit ToolEnd(const std::string& inPath)
      : mFd(::open(inPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (mFd >= 0) {
      mReader = std::thread([this] { Read(); });
    }
  }
  ~ToolEnd() {
    mStop.store(true);
    if (mReader.joinable()) {
      mReader.join();
    }
    if (mFd >= 0) {
      ::close(mFd);
    }
  }
  bool IsOpen() const { return mFd >= 0; }

  // Everything read up to the end of the stream, waiting for it at most inWait; nothing
  // when the stream did not end by then.
  std::optional<Bytes> Take(Clock::duration inWait) {
    std::unique_lock lock(mMutex);
    if (!mEnded.wait_for(lock, inWait, [this] { return mDone; })) {
      return std::nullopt;
    }
    return mBytes;
  }

 private:
  void Read() {
    Bytes all;
    // A FIFO read end reports a hang-up only once a writer has come and gone.
    while (!mStop.load()) {
      pollfd ready{mFd, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) {
        continue;
      }
      UInt8 buffer[4096];
      const ssize_t got = ::read(mFd, buffer, sizeof buffer);
      if (got > 0) {
        all.insert(all.end(), buffer, buffer + got);
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        break;
      }
    }
    std::lock_guard lock(mMutex);
    mBytes = std::move(all);
    mDone = !mStop.load();
    mEnded.notify_all();
  }

  int mFd;
  std::atomic<bool> mStop{false};
  std::mutex mMutex;
  std::condition_variable mEnded;
  bool mDone = false;
  Bytes mBytes;
  std::thread mReader;
};

void AppendWord(Bytes& bytes, UInt32 word) {
  const UInt8* p = reinterpret_cast<const UInt8*>(&word);
  bytes.insert(bytes.end(), p, p + 4);
}

class SendPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.GetFilePath("pipe");
    CSendToolCommunicator::CreatePipe(path);
  }
  CToolLinkFolder folder;
  std::string path;
  UInt64 ringStorage[128] = {};
  CRingBufferContiguous ring{ringStorage, sizeof ringStorage};
};

TEST_F(SendPipe, CreatePipeMakesAPrivateFifo) {
  struct stat info;
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_THROW(CSendToolCommunicator::CreatePipe(path), std::runtime_error);
  EXPECT_THROW(CSendToolCommunicator::CreatePipe(std::string()), std::invalid_argument);

  const std::string fresh = CSendToolCommunicator::CreatePipe();
  ASSERT_EQ(::lstat(fresh.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ::unlink(fresh.c_str());
}

TEST_F(SendPipe, FramesOnThePipe) {
  ToolEnd tool(path);
  ASSERT_TRUE(tool.IsOpen());
  Bytes expected;
  {
    CSendToolCommunicator communicator(path, ring);
    EXPECT_EQ(&communicator.GetFeedbackBuffer(), &ring);
    Bytes frame(60);
    for (size_t i = 0; i < frame.size(); ++i) {
      frame[i] = UInt8(i);
    }
    communicator.SendOnePacket(frame.data(), frame.size());
    AppendWord(expected, 64);
    AppendWord(expected, 'one!');
    expected.insert(expected.end(), frame.begin(), frame.end());

    const UInt8 payload[4] = {0xFE, 0xE0, 0xED, 0xD1};
    communicator.StartSending(payload, 4, 1234, 5678);
    AppendWord(expected, 16);
    AppendWord(expected, 'strt');
    AppendWord(expected, 1234);
    AppendWord(expected, 5678);
    expected.insert(expected.end(), payload, payload + 4);

    communicator.StopSending();
    AppendWord(expected, 4);
    AppendWord(expected, 'stop');
    communicator.ResetPromiscuousMode();
    AppendWord(expected, 4);
    AppendWord(expected, 'prom');
    communicator.Write(payload, 4);
    AppendWord(expected, 4);
    expected.insert(expected.end(), payload, payload + 4);
  }
  // Destroying the communicator closes its end: the reader sees the end of the stream.
  const std::optional<Bytes> got = tool.Take(seconds(30));
  ASSERT_TRUE(got) << "the stream did not end";
  EXPECT_EQ(*got, expected);
}

// The CPUs this process may run on.
std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &set)) {
        cpus.push_back(cpu);
      }
    }
  }
  return cpus;
}

void RunOn(pthread_t inThread, const cpu_set_t& inSet) {
  ASSERT_EQ(::pthread_setaffinity_np(inThread, sizeof inSet, &inSet), 0);
}

void RunOn(pthread_t inThread, int inCpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(inCpu, &set);
  RunOn(inThread, set);
}

// Keeps one CPU to itself for a while at real-time priority: threads of normal priority
// that may run only there do not run meanwhile, as on a machine whose cores are busy.
class CpuHog {
 public:
  CpuHog(int inCpu, Clock::duration inFor)
      : mThread([this, inCpu, inFor] {
          cpu_set_t set;
          CPU_ZERO(&set);
          CPU_SET(inCpu, &set);
          const sched_param priority{1};
          const bool hogging = ::pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0 &&
                               ::pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
          {
            std::lock_guard lock(mMutex);
            mState = hogging ? kHogging : kRefused;
          }
          mStarted.notify_all();
          const auto until = Clock::now() + inFor;
          while (hogging && Clock::now() < until) {
          }
        }) {}
  ~CpuHog() { mThread.join(); }

  // Whether it has the CPU; false when real-time priority is not granted here.
  bool Hogging() {
    std::unique_lock lock(mMutex);
    mStarted.wait(lock, [this] { return mState != kStarting; });
    return mState == kHogging;
  }

 private:
  enum { kStarting, kHogging, kRefused } mState = kStarting;
  std::mutex mMutex;
  std::condition_variable mStarted;
  std::thread mThread;
};

// Frames handed over reach a tool that has its end open, however late the communicator's
// own threads get to run: the close waits for them rather than for a fixed time. Its
// threads run on one CPU, which a real-time thread then keeps for a second, first from
// before the tool opens its end (the open is late) and then from after the open (the
// writing is late).
TEST_F(SendPipe, FramesReachTheToolHoweverLateTheWriterRuns) {
  const std::vector<int> cpus = AllowedCpus();
  if (cpus.size() < 2) {
    GTEST_SKIP() << "needs two CPUs";
  }
  cpu_set_t allowed;
  ASSERT_EQ(::pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
  struct Restore {
    const cpu_set_t& set;
    ~Restore() { ::pthread_setaffinity_np(pthread_self(), sizeof set, &set); }
  } restore{allowed};
  for (const bool opensLate : {true, false}) {
    SCOPED_TRACE(opensLate ? "the open is late" : "the writing is late");
    std::optional<ToolEnd> tool;
    if (!opensLate) {
      tool.emplace(path);
      ASSERT_TRUE(tool->IsOpen());
    }
    // The communicator's threads start on the CPU its constructor runs on.
    RunOn(pthread_self(), cpus[1]);
    auto communicator = std::make_unique<CSendToolCommunicator>(path, ring);
    RunOn(pthread_self(), cpus[0]);
    if (!opensLate) {
      ASSERT_GE(communicator->GetPipe(), 0);
    }
    CpuHog hog(cpus[1], std::chrono::seconds(1));
    if (!hog.Hogging()) {
      GTEST_SKIP() << "real-time priority not granted";
    }
    if (opensLate) {
      tool.emplace(path);
      ASSERT_TRUE(tool->IsOpen());
    }
    Bytes expected;
    for (UInt8 i = 0; i < 20; ++i) {
      const Bytes frame(60 + i, i);
      communicator->SendOnePacket(frame.data(), frame.size());
      AppendWord(expected, UInt32(frame.size() + 4));
      AppendWord(expected, 'one!');
      expected.insert(expected.end(), frame.begin(), frame.end());
    }
    communicator->StopSending();
    AppendWord(expected, 4);
    AppendWord(expected, 'stop');
    communicator.reset();
    const std::optional<Bytes> got = tool->Take(seconds(30));
    ASSERT_TRUE(got) << "the stream did not end";
    EXPECT_EQ(*got, expected);
  }
}

TEST_F(SendPipe, RefusedCallsWriteNothing) {
  ToolEnd tool(path);
  ASSERT_TRUE(tool.IsOpen());
  {
    CSendToolCommunicator communicator(path, ring);
    const UInt8 data[4] = {1, 2, 3, 4};
    Bytes tooLong(NSendToolComm::kMaxCommandByteCount);
    EXPECT_THROW(communicator.SendOnePacket(nullptr, 4), std::invalid_argument);
    EXPECT_THROW(communicator.SendOnePacket(data, 0), std::invalid_argument);
    EXPECT_THROW(communicator.SendOnePacket(tooLong.data(), tooLong.size()),
                 std::invalid_argument);
    // What an unsigned length below the frame check sequence would turn into.
    EXPECT_THROW(communicator.SendOnePacket(data, static_cast<unsigned long>(-2)),
                 std::invalid_argument);
    EXPECT_THROW(communicator.StartSending(nullptr, 4, 10, 1), std::invalid_argument);
    EXPECT_THROW(communicator.StartSending(data, 4, 0, 1), std::invalid_argument);
    EXPECT_THROW(communicator.StartSending(data, 4, 10, 0), std::invalid_argument);
    EXPECT_THROW(communicator.StartSending(tooLong.data(), tooLong.size(), 10, 1),
                 std::invalid_argument);
    EXPECT_THROW(communicator.Write(nullptr, 4), std::invalid_argument);
    EXPECT_THROW(communicator.Write(data, 0), std::invalid_argument);
    // The largest frame the tool takes passes.
    Bytes largest(NSendToolComm::kMaxCommandByteCount - 4);
    communicator.SendOnePacket(largest.data(), largest.size());
  }
  const std::optional<Bytes> got = tool.Take(seconds(30));
  ASSERT_TRUE(got) << "the stream did not end";
  EXPECT_EQ(got->size(), 4 + NSendToolComm::kMaxCommandByteCount);
}

// Frames sent from two threads at once arrive whole, one after the other.
TEST_F(SendPipe, FramesOfTwoThreadsDoNotInterleave) {
  constexpr int kFrames = 300;
  ToolEnd tool(path);
  ASSERT_TRUE(tool.IsOpen());
  {
    CSendToolCommunicator communicator(path, ring);
    auto sender = [&](UInt8 mark) {
      for (int i = 0; i < kFrames; ++i) {
        Bytes frame(100 + (i * 37) % 3000, mark);
        communicator.SendOnePacket(frame.data(), frame.size());
      }
    };
    std::thread a(sender, UInt8(0xAA));
    std::thread b(sender, UInt8(0xBB));
    a.join();
    b.join();
    EXPECT_TRUE(communicator.Flush(60000)) << "the reader did not take every frame";
  }
  const std::optional<Bytes> got = tool.Take(seconds(30));
  ASSERT_TRUE(got) << "the stream did not end";
  const Bytes& all = *got;
  std::map<UInt8, int> frames;
  size_t at = 0;
  while (at + 8 <= all.size()) {
    UInt32 count, command;
    std::memcpy(&count, &all[at], 4);
    std::memcpy(&command, &all[at + 4], 4);
    ASSERT_EQ(command, UInt32('one!')) << "at " << at;
    ASSERT_LE(at + 4 + count, all.size());
    const UInt8 mark = all[at + 8];
    for (size_t i = at + 8; i < at + 4 + count; ++i) {
      ASSERT_EQ(all[i], mark) << "frame at " << at << " mixed with another";
    }
    ++frames[mark];
    at += 4 + count;
  }
  EXPECT_EQ(at, all.size());
  EXPECT_EQ(frames[0xAA], kFrames);
  EXPECT_EQ(frames[0xBB], kFrames);
}

// No caller waits for the tool: frames wait in the communicator until the tool opens its
// end, then arrive whole and in order.
TEST_F(SendPipe, FramesSentBeforeTheToolOpensWaitForItNotTheCaller) {
  Bytes expected;
  std::optional<ToolEnd> tool;
  {
    CSendToolCommunicator communicator(path, ring);
    const auto started = Clock::now();
    for (UInt32 i = 0; i < 50; ++i) {
      communicator.ResetPromiscuousMode();
      AppendWord(expected, 4);
      AppendWord(expected, 'prom');
      const UInt8 frame[3] = {UInt8(i), 1, 2};
      communicator.SendOnePacket(frame, sizeof frame);
      AppendWord(expected, 7);
      AppendWord(expected, 'one!');
      expected.insert(expected.end(), frame, frame + sizeof frame);
    }
    // A send that waited for the tool would wait the open time-out of 10 s.
    EXPECT_LT(Clock::now() - started, seconds(2)) << "a send waited for the tool";
    EXPECT_FALSE(communicator.Flush(0)) << "written with no tool there";
    tool.emplace(path);
    ASSERT_TRUE(tool->IsOpen());
    EXPECT_TRUE(communicator.Flush(30000));
  }
  const std::optional<Bytes> got = tool->Take(seconds(30));
  ASSERT_TRUE(got) << "the stream did not end";
  EXPECT_EQ(*got, expected);
}

// A tool that never opens its end costs the callers nothing: sends return at once, the
// frames are given up after the open time-out with the reason, and the communicator goes
// at once.
TEST_F(SendPipe, ToolThatNeverOpensHoldsNobodyUp) {
  const UInt32 command = 'stop';
  for (const UInt32 timeout : {UInt32(200), CSendToolCommunicator::kOpenTimeoutMilliseconds}) {
    SCOPED_TRACE(timeout);
    const auto started = Clock::now();
    {
      CSendToolCommunicator communicator(path, ring);
      communicator.SetOpenTimeout(timeout);
      communicator.Write(&command, 4);
      communicator.ResetPromiscuousMode();
      if (timeout >= 1000) {
        EXPECT_LT(Clock::now() - started, seconds(2)) << "a send waited for the tool";
      } else {
        try {
          communicator.Flush(5000);
          ADD_FAILURE() << "frames that were never written reported as written";
        } catch (const std::runtime_error& e) {
          EXPECT_NE(std::string(e.what()).find("did not open"), std::string::npos) << e.what();
        }
        EXPECT_THROW(communicator.Write(&command, 4), std::runtime_error);
      }
    }
    // Waiting for the tool would take the open time-out of 10 s.
    EXPECT_LT(Clock::now() - started, seconds(5)) << "the close waited for the tool";
  }
}

// A frame to send counts as sent once the tool has it, not when it is queued; other
// commands never count. A tool that never opens its end takes nothing: nothing counts, and
// the communicator says why it sends no more.
TEST_F(SendPipe, AFrameCountsAsSentOnlyOnceTheToolHasIt) {
  for (const bool opens : {true, false}) {
    SCOPED_TRACE(opens ? "the tool opens" : "the tool never opens");
    std::mutex mutex;
    std::vector<unsigned long> sent;
    std::optional<ToolEnd> tool;
    {
      CSendToolCommunicator communicator(path, ring);
      communicator.SetOpenTimeout(opens ? CSendToolCommunicator::kOpenTimeoutMilliseconds : 200);
      communicator.SetSentHandler([&](unsigned long inByteCount) {
        std::lock_guard lock(mutex);
        sent.push_back(inByteCount);
      });
      const Bytes small(60, 0x11), large(1500, 0x22);
      communicator.SendOnePacket(small.data(), small.size());
      communicator.ResetPromiscuousMode();
      communicator.StartSending(small.data(), small.size(), 100, 1);
      communicator.StopSending();
      communicator.SendOnePacket(large.data(), large.size());
      {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(sent.empty()) << "counted before the tool had it";
      }
      EXPECT_EQ(communicator.GetFailure(), "");
      if (opens) {
        tool.emplace(path);
        ASSERT_TRUE(tool->IsOpen());
        EXPECT_TRUE(communicator.Flush(30000));
        std::lock_guard lock(mutex);
        EXPECT_EQ(sent, (std::vector<unsigned long>{60, 1500}));
      } else {
        EXPECT_THROW(communicator.Flush(5000), std::runtime_error);
        EXPECT_NE(communicator.GetFailure().find("did not open"), std::string::npos) << communicator.GetFailure();
        std::lock_guard lock(mutex);
        EXPECT_TRUE(sent.empty());
      }
    }
    if (opens) {
      const std::optional<Bytes> got = tool->Take(seconds(30));
      ASSERT_TRUE(got) << "the stream did not end";
      EXPECT_FALSE(got->empty());
    }
  }
}

// A tool that opens its end and reads nothing fills the pipe: sends still return at once,
// and once too much waits they are refused; the communicator still goes at once. A send
// that waited on the full pipe would never return: the bounds leave room for a busy machine.
TEST_F(SendPipe, ToolThatDoesNotReadHoldsNobodyUp) {
  const int toolEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(toolEnd, 0);
  const auto started = Clock::now();
  {
    CSendToolCommunicator communicator(path, ring);
    Bytes largest(NSendToolComm::kMaxCommandByteCount - 4, 0x5A);
    bool refused = false;
    for (int i = 0; i < 400 && !refused; ++i) {
      const auto before = Clock::now();
      try {
        communicator.SendOnePacket(largest.data(), largest.size());
      } catch (const std::runtime_error& e) {
        refused = true;
        EXPECT_NE(std::string(e.what()).find("does not read"), std::string::npos) << e.what();
      }
      EXPECT_LT(Clock::now() - before, seconds(2)) << "send " << i << " waited for the tool";
    }
    EXPECT_TRUE(refused);
  }
  EXPECT_LT(Clock::now() - started, milliseconds(5000)) << "the close waited for the tool";
  ::close(toolEnd);
}

TEST_F(SendPipe, ToolThatWentAwayGivesAnErrorNotASignal) {
  const int toolEnd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(toolEnd, 0);
  CSendToolCommunicator communicator(path, ring);
  ASSERT_GE(communicator.GetPipe(), 0);
  ::close(toolEnd);
  const UInt32 command = 'stop';
  communicator.Write(&command, 4);
  EXPECT_THROW(communicator.Flush(30000), std::runtime_error);
  EXPECT_THROW(communicator.Write(&command, 4), std::runtime_error);
}

TEST(PipeOpener, OpensOnlyFifos) {
  CToolLinkFolder folder;
  EXPECT_THROW(CPipeOpener("", O_RDONLY), std::invalid_argument);
  {
    CPipeOpener missing(folder.GetFilePath("missing"), O_WRONLY);
    EXPECT_EQ(missing.GetPipe(), -1);
  }
  const std::string regular = folder.GetFilePath("regular");
  { std::ofstream(regular) << "x"; }
  CPipeOpener notFifo(regular, O_WRONLY);
  EXPECT_EQ(notFifo.GetPipe(), -1);

  const std::string fifo = folder.GetFilePath("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  CPipeOpener reading(fifo, O_RDONLY);
  EXPECT_FALSE(reading.WaitForOpen(50)) << "the open waits for a writer";
  CPipeOpener writing(fifo, O_WRONLY);
  EXPECT_GE(writing.GetPipe(), 0);
  EXPECT_GE(reading.GetPipe(), 0);
  EXPECT_TRUE(reading.WaitForOpen(0));
}

}  // namespace
