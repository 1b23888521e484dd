// As root: a capture window on one end of a veth pair in a network namespace of the
// test's own captures what is sent from the other end, shows every frame as a row, and
// its saved buffer opens as a document with the same rows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/CCaptureToolCommunicator.h"
#include "capture/CLibPCapInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "foundation/TimeStamp.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/files/Files.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LAttachable.h"
#include "tests/windows/VethNamespace.h"
#include "tests/windows/WindowsTestSupport.h"
#include "ui/ModifierAttachment.h"
#include "ui/UKitchenSink.h"
#include "windows/CPacketDocument.h"

namespace {

using windowstest::VethNamespace;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class FrameSender {
 public:
  explicit FrameSender(const std::string& device) {
    mSocket = ::socket(AF_PACKET, SOCK_RAW, 0);
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = int(::if_nametoindex(device.c_str()));
    mOK = mSocket >= 0 && address.sll_ifindex != 0 &&
          ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~FrameSender() {
    if (mSocket >= 0) ::close(mSocket);
  }
  bool OK() const { return mOK; }
  bool Send(const frames::Bytes& frame) { return ::send(mSocket, frame.data(), frame.size(), 0) == ssize_t(frame.size()); }

 private:
  int mSocket = -1;
  bool mOK = false;
};

// Now as a packet's time stamp.
UInt64 StampNow() {
  timeval time{};
  ::gettimeofday(&time, nullptr);
  return CTimeStamp::TimevalToTimestamp(time);
}

// Sends a frame over and over on a thread of its own, a millisecond's pause after each
// burst, noting when each was sent: the times just before and just after the send, as the
// thread may be held between the send and either (a veth end stamps a frame as it is sent,
// between the two; 0 after: refused).
// A numbered frame carries its number in 8 bytes after the frame. The scope's end lets
// the held tool run again and stops the sending.
class PacedFrames {
 public:
  PacedFrames(FrameSender& sender, frames::Bytes frame, bool numbered, int burst, pid_t heldTool)
      : mTool(heldTool), mThread([this, &sender, frame = std::move(frame), numbered, burst]() mutable {
          const std::size_t at = frame.size();
          if (numbered) frame.resize(at + 8);
          for (UInt64 number = 0; mSending.load(); ++number) {
            if (numbered) std::memcpy(frame.data() + at, &number, 8);
            mSentFrom.push_back(StampNow());
            mSentAt.push_back(sender.Send(frame) ? StampNow() : 0);
            if (number % burst == UInt64(burst - 1))
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~PacedFrames() {
    ::kill(mTool, SIGCONT);
    Stop();
  }
  PacedFrames(const PacedFrames&) = delete;
  PacedFrames& operator=(const PacedFrames&) = delete;

  void Stop() {
    mSending = false;
    if (mThread.joinable()) mThread.join();
  }
  // The times after and before each send, once stopped.
  const std::vector<UInt64>& SentAt() const { return mSentAt; }
  const std::vector<UInt64>& SentFrom() const { return mSentFrom; }

 private:
  pid_t mTool;
  std::atomic<bool> mSending{true};
  std::vector<UInt64> mSentAt;
  std::vector<UInt64> mSentFrom;
  std::thread mThread;
};

// Holds one thread of a child process (the capture tool's capture loop, its main thread)
// through ptrace, stopped at the entry of a chosen system call: there it does nothing until
// it is run on, let go or killed. Every step returns with the thread stopped and its stop
// taken here, so that no other wait of this process (the adapter's for its tool's end) sees
// it. The end of the hold lets the thread go. To be used from one thread only.
class ThreadHold {
 public:
  using Call = __ptrace_syscall_info;

  explicit ThreadHold(pid_t inThread) : mThread(inThread) {
    if (::ptrace(PTRACE_SEIZE, inThread, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
      mWhy = std::string("ptrace could not seize the thread: ") + std::strerror(errno);
      return;
    }
    mSeized = true;
    if (::ptrace(PTRACE_INTERRUPT, inThread, nullptr, nullptr) != 0) {
      mWhy = std::string("ptrace could not interrupt the thread: ") + std::strerror(errno);
      return;
    }
    mStopped = TakeStop();
  }
  ~ThreadHold() {
    if (mSeized && mStopped) ::ptrace(PTRACE_DETACH, mThread, nullptr, StopSignal());
  }
  ThreadHold(const ThreadHold&) = delete;
  ThreadHold& operator=(const ThreadHold&) = delete;

  // Runs the thread on, stop by stop, until it stops at the entry of a call that inAt
  // accepts. False, with the reason, when it ends first or has not got there within
  // inSeconds (it is then stopped wherever it was).
  bool RunTo(const std::function<bool(const Call&)>& inAt, double inSeconds) {
    const auto end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(inSeconds));
    while (mStopped) {
      if (mStatus >> 8 == (SIGTRAP | 0x80)) {
        Call call{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, mThread, sizeof call, &call) <= 0) {
          mWhy = std::string("ptrace could not tell the system call: ") + std::strerror(errno);
          return false;
        }
        if (call.op == PTRACE_SYSCALL_INFO_ENTRY && inAt(call)) return true;
      }
      if (Clock::now() > end) {
        char text[80];
        std::snprintf(text, sizeof text, "the thread did not reach the system call within %.1f s", inSeconds);
        mWhy = text;
        return false;
      }
      if (::ptrace(PTRACE_SYSCALL, mThread, nullptr, StopSignal()) != 0) {
        mWhy = std::string("ptrace could not run the thread on: ") + std::strerror(errno);
        return false;
      }
      mStopped = TakeStop();
    }
    if (mWhy.empty()) mWhy = "the thread is not held";
    return false;
  }
  const std::string& Why() const { return mWhy; }

 private:
  // The signal the thread was about to take at its stop, to go on with it; a stop of
  // ptrace's own carries none.
  int StopSignal() const {
    return WSTOPSIG(mStatus) != (SIGTRAP | 0x80) && mStatus >> 16 == 0 ? WSTOPSIG(mStatus) : 0;
  }
  // Takes the thread's next stop; false when it ended (left to whoever waits for it). One
  // that does not come within 10 s is brought about.
  bool TakeStop() {
    bool interrupted = false;
    auto end = Clock::now() + std::chrono::seconds(10);
    for (;;) {
      siginfo_t info{};
      if (::waitid(P_PID, id_t(mThread), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == mThread) {
        if (info.si_code != CLD_TRAPPED && info.si_code != CLD_STOPPED) {
          mWhy = "the thread ended";
          return false;
        }
        return ::waitpid(mThread, &mStatus, __WALL | WNOHANG) == mThread;
      }
      if (Clock::now() > end) {
        if (interrupted) {
          mWhy = "the thread did not stop";
          return false;
        }
        ::ptrace(PTRACE_INTERRUPT, mThread, nullptr, nullptr);
        interrupted = true;
        end = Clock::now() + std::chrono::seconds(10);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  pid_t mThread;
  bool mSeized = false;
  bool mStopped = false;
  int mStatus = 0;  // of the stop it is held at
  std::string mWhy;
};

class LiveCaptureWindowTest : public wintest::WindowsTest {};

TEST_F(LiveCaptureWindowTest, FramesSentOnAVethPairBecomeRowsAndTheSavedBufferOpensWithTheSameRows) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  VethNamespace ns("cw");
  ASSERT_TRUE(ns.Ready());
  AuthorizationRef authorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();
  OpenWindow();
  List().ObeyCommand(CPacketListView::cmd_ShowNames, nullptr);
  {
    CLibPCapInterface adapter(ns.a, authorization);
    adapter.AddPacketHandler(handler.get());
    adapter.Open();
    adapter.StartCollection();
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    ASSERT_TRUE(handler->IsCapturing());
    FrameSender sender(ns.b);
    ASSERT_TRUE(sender.OK());
    auto pump = [&](double seconds) {
      const auto end = Clock::now() + std::chrono::duration<double>(seconds);
      while (Clock::now() < end) {
        EventRecord event;
        WaitNextEvent(everyEvent, &event, 1, nullptr);
        Idle();
      }
    };
    // The tool needs a moment to open the device.
    const auto ready = Clock::now() + std::chrono::seconds(10);
    while (List().GetCount() == 0 && Clock::now() < ready) {
      sender.Send(wintest::TcpFrame(1, 2, 999, 80));
      pump(0.2);
    }
    ASSERT_GT(List().GetCount(), 0) << "no frame came through";
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);  // a new capture: empty again
    pump(0.3);
    window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);

    constexpr int kFrames = 300;
    for (int n = 0; n < kFrames; ++n) {
      frames::Bytes frame = wintest::TcpFrame(UInt8(1 + n % 2), UInt8(2 - n % 2), UInt16(10000 + n), 80);
      frame.resize(60 + size_t(n % 5) * 100, 0xEE);
      ASSERT_TRUE(sender.Send(frame));
    }
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (List().GetCount() < kFrames && Clock::now() < end) pump(0.1);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    EXPECT_FALSE(handler->IsCapturing());
    adapter.Cleanup();

    ASSERT_EQ(List().GetCount(), kFrames);
    for (int n = 0; n < kFrames; ++n) {
      const long row = n + 1;
      SCOPED_TRACE("row " + std::to_string(row));
      EXPECT_EQ(Cell(row, 1), std::to_string(row));
      EXPECT_NE(Cell(row, 2).find("10.0.0." + std::to_string(1 + n % 2)), std::string::npos) << Cell(row, 2);
      EXPECT_NE(Cell(row, 6).find("10.0.0." + std::to_string(2 - n % 2)), std::string::npos) << Cell(row, 6);
      EXPECT_EQ(Cell(row, 11), std::to_string(60 + (n % 5) * 100 + 4));
      EXPECT_NE(Cell(row, 5).find(std::to_string(10000 + n)), std::string::npos) << Cell(row, 5);
      EXPECT_FALSE(Cell(row, 16).empty());
    }
  }
  AuthorizationFree(authorization, kAuthorizationFlagDefaults);

  const std::string path = dir + "/live.pkt";
  FSSpec spec{};
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
  ASSERT_TRUE(View().SaveBuffer(spec));
  std::unique_ptr<LModelObject> document(CPacketDocument::MakeDocument(hub.get(), &spec));
  ASSERT_NE(document, nullptr);
  CPacketBufferView& view = *static_cast<CPacketDocument&>(*document).GetPacketBufferView();
  EventRecord event{};
  view.SpendTime(event);
  CPacketListView& rows = *view.GetPacketListView();
  ASSERT_EQ(rows.GetCount(), List().GetCount());
  for (long row = 1; row <= rows.GetCount(); ++row) EXPECT_EQ(rows.GetCellString(row), List().GetCellString(row)) << row;
  SkelvarSetMainBundlePath(nullptr);
}


// The capture tool of a capturing window ends: after one alert the window leaves
// capturing, and its Start runs a new tool and captures again.
TEST_F(LiveCaptureWindowTest, WindowLeavesCapturingWhenTheToolEndsAndStartCapturesAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  VethNamespace ns("tlk");
  ASSERT_TRUE(ns.Ready());
  AuthorizationRef authorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();
  CCaptureWindow& captureWindow = OpenWindow();
  auto made = std::make_unique<CLibPCapInterface>(ns.a, authorization);
  CLibPCapInterface& adapter = *made;
  hub->SetInterface(made.release());
  adapter.AddPacketHandler(handler.get());
  FrameSender sender(ns.b);
  ASSERT_TRUE(sender.OK());
  auto pumpUntil = [&](const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < end) {
      EventRecord event;
      WaitNextEvent(everyEvent, &event, 1, nullptr);
      Idle();
    }
    return done();
  };
  auto framesArrive = [&] {
    return pumpUntil([&] {
      sender.Send(wintest::TcpFrame(1, 2, 999, 80));
      return List().GetCount() > 0;
    }, 10);
  };
  captureWindow.ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  ASSERT_TRUE(framesArrive()) << "no frame came through";
  const std::size_t shown = alerts->Shown().size();

  ASSERT_EQ(::kill(adapter.GetCaptureToolCommunicator().GetToolPID(), SIGKILL), 0);
  EXPECT_TRUE(pumpUntil([&] { return !handler->IsCapturing(); }, 5)) << "the window still captures";
  EXPECT_EQ(alerts->Shown().size(), shown + 1);

  captureWindow.ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  EXPECT_TRUE(handler->IsCapturing());
  EXPECT_EQ(adapter.GetState(), CInterface::kStateCollecting);
  EXPECT_TRUE(framesArrive()) << "Start captures again";
  captureWindow.ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  hub->SetInterface(nullptr);
  AuthorizationFree(authorization, kAuthorizationFlagDefaults);
  SkelvarSetMainBundlePath(nullptr);
}

// A live capture window on the hub's adapter, and the way to run the event loop.
class LiveWindowOnHub : public LiveCaptureWindowTest {
 protected:
  void SetUp() override {
    LiveCaptureWindowTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
    ns = std::make_unique<VethNamespace>("lw");
    ASSERT_TRUE(ns->Ready());
    authorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();
    OpenWindow(128 << 20);
    auto made = std::make_unique<CLibPCapInterface>(ns->a, authorization);
    adapter = made.get();
    hub->SetInterface(made.release());
    adapter->AddPacketHandler(handler.get());
    sender = std::make_unique<FrameSender>(ns->b);
    ASSERT_TRUE(sender->OK());
  }
  void TearDown() override {
    if (window != nullptr && handler != nullptr && handler->IsCapturing()) {
      window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    }
    sender.reset();
    if (adapter != nullptr) hub->SetInterface(nullptr);
    if (authorization != nullptr) AuthorizationFree(authorization, kAuthorizationFlagDefaults);
    ns.reset();
    SkelvarSetMainBundlePath(nullptr);
    LiveCaptureWindowTest::TearDown();
  }
  bool PumpUntil(const std::function<bool()>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && Clock::now() < end) {
      EventRecord event;
      WaitNextEvent(everyEvent, &event, 1, nullptr);
      Idle();
    }
    return done();
  }
  // Pumps until the window gives up its wait for the late frames of the capture it
  // stopped, as it must once the adapter has counted the held tool's silence up to the
  // stall time. A busy machine that keeps the main thread from looking at the rings puts
  // that count, and so the give-up, off: the verdict rests on the count, not on the
  // clock. Fails once the count has passed the stall time by as much again with the wait
  // still on, or, a count that never gets there, after kGiveUpSeconds.
  ::testing::AssertionResult PumpUntilGivenUp() {
    constexpr UInt32 kPastStall = 2 * CLibPCapInterface::kFlushStallTicks;
    const auto start = Clock::now();
    UInt32 counted = 0;
    PumpUntil([&] {
      if (!window->IsFinishing()) return true;
      counted = std::max(counted, adapter->GetCountedSilenceTicks());
      return counted >= kPastStall;
    }, kGiveUpSeconds);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    if (!window->IsFinishing()) {
      std::printf("[ figures  ] the wait given up after %.1f s\n", took);
      return ::testing::AssertionSuccess();
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "the wait was not given up after %.1f s, the adapter having counted %.1f s of the tool's "
                  "silence (the stall time is %.1f s)",
                  took, counted / 60.0, CLibPCapInterface::kFlushStallTicks / 60.0);
    return ::testing::AssertionFailure() << text;
  }
  static constexpr double kGiveUpSeconds = 300;
  // Starts a capture, waits for the first frame, and starts a new, empty one.
  bool StartCapturing() {
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    const bool came = PumpUntil([&] {
      sender->Send(wintest::TcpFrame(1, 2, 999, 80));
      return List().GetCount() > 0;
    }, 10);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    const bool flushed = PumpUntil([&] { return !handler->IsKeepingLatePackets(); }, 30);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    return came && flushed && List().GetCount() == 0 && handler->IsCapturing();
  }
  std::string Shown(PaneIDT pane) { return UKitchenSink::GetDescriptorForPaneID(*window, pane); }
  // Frames the kernel refused on the sending end never reach any capture.
  UInt64 Refused() {
    std::ifstream file("/sys/class/net/" + ns->b + "/statistics/tx_dropped");
    UInt64 value = 0;
    file >> value;
    return value;
  }

  std::unique_ptr<VethNamespace> ns;
  AuthorizationRef authorization = nullptr;
  CLibPCapInterface* adapter = nullptr;  // the hub's
  std::unique_ptr<FrameSender> sender;
};

// Stop pressed 0.1 s after a 3,000-frame burst keeps all 3,000 rows, and Lost stays 0;
// frames sent after the Stop are not kept.
TEST_F(LiveWindowOnHub, StopSoonAfterABurstKeepsEveryFrameOfIt) {
  ASSERT_TRUE(StartCapturing());
  constexpr int kBurst = 3000;
  const UInt64 refusedBefore = Refused();
  std::atomic<bool> done{false};
  std::thread burst([&] {
    for (int n = 0; n < kBurst; ++n) {
      sender->Send(wintest::TcpFrame(UInt8(1 + n % 2), 3, UInt16(10000 + n), 80));
      if (n % 10 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
  });
  PumpUntil([&] { return done.load(); }, 30);
  burst.join();
  PumpUntil([] { return false; }, 0.1);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  ASSERT_FALSE(handler->IsCapturing());
  const long atStop = List().GetCount();
  for (int n = 0; n < 20; ++n) sender->Send(wintest::TcpFrame(7, 8, 999, 80));
  const UInt64 refused = Refused() - refusedBefore;
  EXPECT_EQ(refused, 0u) << "the test's link refused frames";
  PumpUntil([&] { return !handler->IsKeepingLatePackets(); }, 3);
  EXPECT_FALSE(handler->IsKeepingLatePackets()) << "the adapter flushed within the wait";
  // The rows and captions catch up with what was kept.
  PumpUntil([&] {
    return List().GetCount() == long(kBurst - refused) &&
           Shown(CCaptureWindow::kPacketsSeenCaption) == std::to_string(kBurst - refused);
  }, 10);
  EXPECT_EQ(List().GetCount(), long(kBurst - refused)) << atStop << " rows at the Stop";
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "0");
  EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), std::to_string(kBurst - refused));
}

// A capture tool stopped for a second in a burst larger than its device's buffer: what
// the device dropped meanwhile is shown as lost (and seen), so that rows and losses
// together are every frame that reached the capture end.
TEST_F(LiveWindowOnHub, AToolStoppedForASecondInABurstShowsItsDropsAsLost) {
  ASSERT_TRUE(StartCapturing());
  const pid_t tool = adapter->GetCaptureToolCommunicator().GetToolPID();
  ASSERT_GT(tool, 0);
  const UInt64 refusedBefore = Refused();
  const UInt64 droppedBefore = adapter->GetDroppedPacketCount();
  constexpr int kBurst = 80000;  // 120 MB, more than the largest device buffer the tool asks for
  ASSERT_EQ(::kill(tool, SIGSTOP), 0);
  const auto stopped = Clock::now();
  frames::Bytes frame = wintest::TcpFrame(1, 2, 999, 80);
  frame.resize(1514, 0xAA);
  for (int n = 0; n < kBurst; ++n) {
    sender->Send(frame);
    if (n % 100 == 99) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  std::this_thread::sleep_until(stopped + std::chrono::seconds(1));
  ASSERT_EQ(::kill(tool, SIGCONT), 0);
  const UInt64 arrived = kBurst - (Refused() - refusedBefore);
  auto accounted = [&] {
    return UInt64(List().GetCount()) + (adapter->GetDroppedPacketCount() - droppedBefore) + buffer->GetLostCount();
  };
  ASSERT_TRUE(PumpUntil([&] { return accounted() >= arrived; }, 120))
      << "rows and drops came to " << accounted() << " of the " << arrived << " frames that arrived";
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !handler->IsKeepingLatePackets(); }, 30)) << "the adapter did not flush";
  const UInt64 dropped = adapter->GetDroppedPacketCount() - droppedBefore;
  const UInt64 lost = dropped + buffer->GetLostCount();
  // The captions catch up with the counts.
  PumpUntil([&] {
    return Shown(CCaptureWindow::kLostCaption) == std::to_string(lost) &&
           Shown(CCaptureWindow::kPacketsSeenCaption) == std::to_string(arrived);
  }, 10);
  EXPECT_GT(dropped, 0u) << "the device's buffer held the whole burst";
  EXPECT_EQ(UInt64(List().GetCount()) + lost, arrived);
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), std::to_string(lost));
  EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), std::to_string(arrived));
}

// Stop pressed while the capture tool is held (SIGSTOP) with a burst still in its device,
// the tool going on a while after the Stop, 1 s or longer than any fixed wait: every
// frame sent before the Stop is kept, or shown as lost, and those sent after it are not
// kept; Packets seen is kept + Lost. A burst after the Stop that overflows the device's
// buffer while the tool is held loses frames of no capture: Lost does not count them.
TEST_F(LiveWindowOnHub, AToolBehindAtStopKeepsEveryFrameStampedBeforeItOrShowsItLost) {
  const struct {
    double heldAfterStop;
    int sentAfterStop;
  } cases[] = {{1.0, 200}, {2.5, 200}, {1.0, 80000}};
  for (const auto& c : cases) {
    const double heldAfterStop = c.heldAfterStop;
    SCOPED_TRACE("held " + std::to_string(heldAfterStop) + " s after the Stop, " + std::to_string(c.sentAfterStop) +
                 " frames after it");
    ASSERT_TRUE(StartCapturing());
    const pid_t tool = adapter->GetCaptureToolCommunicator().GetToolPID();
    ASSERT_GT(tool, 0);
    const UInt64 refusedBefore = Refused();
    constexpr int kBurst = 12500;  // 0.5 s at 25,000 a second, 19 MB: the device holds it
    frames::Bytes frame = wintest::TcpFrame(1, 2, 999, 80);
    frame.resize(1514, 0xAA);
    ASSERT_EQ(::kill(tool, SIGSTOP), 0);
    for (int n = 0; n < kBurst; ++n) {
      sender->Send(frame);
      if (n % 25 == 24) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const UInt64 arrived = kBurst - (Refused() - refusedBefore);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    const auto stopped = Clock::now();
    ASSERT_FALSE(handler->IsCapturing());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    frames::Bytes after = wintest::TcpFrame(7, 8, 999, 80);
    if (c.sentAfterStop > 200) after.resize(1514, 0xBB);  // more than the device's buffer holds
    for (int n = 0; n < c.sentAfterStop; ++n) {
      sender->Send(after);
      if (n % 100 == 99) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    PumpUntil([&] { return Clock::now() - stopped >= std::chrono::duration<double>(heldAfterStop); },
              heldAfterStop + 1);
    ASSERT_EQ(::kill(tool, SIGCONT), 0);
    EXPECT_TRUE(PumpUntil([&] { return !handler->IsKeepingLatePackets(); }, 60)) << "the flush never ended";
    PumpUntil([] { return false; }, 0.5);
    const long kept = List().GetCount();
    const UInt64 lost = std::stoull(Shown(CCaptureWindow::kLostCaption));
    EXPECT_EQ(UInt64(kept) + lost, arrived) << kept << " kept";
    EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), std::to_string(UInt64(kept) + lost));
    // The next round starts with a capture of its own.
    window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
  }
}

// With the tool held at a Stop until the window gives the wait up (its 5-second stall),
// the next capture, Start again in the same window or a new window on the same adapter,
// begins and stops while the tool still holds the earlier frames, which come once it
// runs again: it keeps only frames stamped inside its own Start..Stop, each once, and
// its kept + Lost is every frame sent inside that span.
TEST_F(LiveWindowOnHub, AfterAWaitGivenUpOnTheNextCaptureKeepsOnlyItsOwnFrames) {
  const auto now = StampNow;
  for (const bool newWindow : {false, true}) {
    SCOPED_TRACE(newWindow ? "a new window" : "Start again in the same window");
    ASSERT_TRUE(StartCapturing());
    const pid_t tool = adapter->GetCaptureToolCommunicator().GetToolPID();
    ASSERT_GT(tool, 0);
    const UInt64 refusedBefore = Refused();
    // Numbered frames at about 5,000 a second, each with the time it was sent (a veth
    // end stamps a frame as it is sent).
    PacedFrames paced(*sender, wintest::TcpFrame(1, 2, 999, 80), true, 5, tool);
    PumpUntil([] { return false; }, 0.3);
    ASSERT_EQ(::kill(tool, SIGSTOP), 0);
    PumpUntil([] { return false; }, 0.2);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    ASSERT_TRUE(PumpUntilGivenUp());
    ASSERT_TRUE(handler->GetBuffer() != nullptr);
    // The second capture.
    std::unique_ptr<CHandlePacketBuffer> secondBuffer;
    std::unique_ptr<CCapturePacketHandler> secondHandler;
    CCaptureWindow* second = window;
    if (newWindow) {
      secondBuffer = std::make_unique<CHandlePacketBuffer>(kMediaType_Ethernet, 128 << 20);
      secondHandler = std::make_unique<CCapturePacketHandler>(secondBuffer.get());
      second = dynamic_cast<CCaptureWindow*>(
          CCaptureWindow::BuildWindow(hub.get(), secondHandler.get(), secondBuffer.get(), hub.get()));
      ASSERT_NE(second, nullptr);
      adapter->AddPacketHandler(secondHandler.get());
    }
    CCapturePacketHandler& capture = newWindow ? *secondHandler : *handler;
    CPacketBuffer& kept = newWindow ? static_cast<CPacketBuffer&>(*secondBuffer) : *buffer;
    const auto pump = [&](const std::function<bool()>& inDone, double inSeconds) {
      return PumpUntil(
          [&] {
            if (newWindow) {
              EventRecord event{};
              second->GetPacketBufferView()->SpendTime(event);
              second->SpendTime(event);
            }
            return inDone();
          },
          inSeconds);
    };
    const UInt64 beforeStart = now();
    second->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    const UInt64 afterStart = now();
    ASSERT_TRUE(capture.IsCapturing());
    pump([] { return false; }, 1.0);
    const UInt64 beforeStop = now();
    second->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    const UInt64 afterStop = now();
    ASSERT_FALSE(capture.IsCapturing());
    // The tool runs again after this Stop: every frame it held comes late.
    pump([] { return false; }, 0.3);
    ASSERT_EQ(::kill(tool, SIGCONT), 0);
    EXPECT_TRUE(pump([&] { return !capture.IsKeepingLatePackets() && !second->IsFinishing(); }, 30))
        << "the second capture's flush did not end";
    paced.Stop();
    const std::vector<UInt64>& sentAt = paced.SentAt();
    pump([] { return false; }, 0.5);
    const std::string lostText = UKitchenSink::GetDescriptorForPaneID(*second, CCaptureWindow::kLostCaption);
    const UInt64 lost = std::stoull(lostText);
    UInt64 outside = 0;
    std::vector<UInt64> numbers;
    for (SInt32 i = 0; i < kept.GetPacketCount(); ++i) {
      const CPacket packet = kept.GetPacket(i, false);
      const UInt64 stamp = packet.GetTimeStamp();
      if (stamp < beforeStart || stamp > afterStop) ++outside;
      UInt64 number = 0;
      std::memcpy(&number, packet.GetPacketData() + 54, 8);
      numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    const bool unique = std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
    const std::vector<UInt64>& sentFrom = paced.SentFrom();
    UInt64 inside = 0, edges = 0;
    for (size_t i = 0; i < sentAt.size(); ++i) {
      if (sentAt[i] == 0) continue;
      const bool within = sentFrom[i] >= afterStart && sentAt[i] <= beforeStop;
      inside += within ? 1 : 0;
      edges += !within && sentFrom[i] <= afterStop && sentAt[i] >= beforeStart ? 1 : 0;
    }
    const UInt64 all = UInt64(kept.GetPacketCount()) + lost;
    std::printf(
        "[ figures  ] %s: kept %d, Lost %s, sent inside its span %llu (+%llu at its edges), refused %llu\n",
        newWindow ? "new window" : "same window", int(kept.GetPacketCount()), lostText.c_str(),
        (unsigned long long)inside, (unsigned long long)edges,
        (unsigned long long)(Refused() - refusedBefore));
    EXPECT_EQ(outside, 0u) << "kept frames stamped outside the capture's own span";
    EXPECT_TRUE(unique) << "a frame kept twice";
    EXPECT_GE(all + (Refused() - refusedBefore), inside);
    EXPECT_LE(all, inside + edges);
    if (newWindow) {
      adapter->RemovePacketHandler(secondHandler.get());
      second->SetBufferAndHandler(nullptr, nullptr);
      delete second;
    }
    window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
  }
}

// The tool held while the device's buffer overflows, a Stop's wait given up on, then the
// tool runs on until it has told the drops of its hold and is about to read the frames its
// device held (it is asked for them at the Stop), and dies there: Lost is a lower bound
// ("N+") of what the capture lacks, never more than it lacks: kept + N is at most the
// frames sent inside its span, though the device dropped many more, stamped after the
// Stop, meanwhile.
TEST_F(LiveWindowOnHub, ALostLowerBoundAfterTheToolDiesNeverOverstates) {
  // The capture loop looks at its device's counts (and tells their drops) before it waits
  // for the device and reads it.
  const auto atDeviceCounts = [](const ThreadHold::Call& call) {
    return call.entry.nr == SYS_getsockopt && call.entry.args[1] == SOL_PACKET &&
           call.entry.args[2] == PACKET_STATISTICS;
  };
  const auto atDeviceWait = [](const ThreadHold::Call& call) { return call.entry.nr == SYS_ppoll; };
  const auto now = StampNow;
  const UInt64 beforeStart = now();
  ASSERT_TRUE(StartCapturing());
  const pid_t tool = adapter->GetCaptureToolCommunicator().GetToolPID();
  ASSERT_GT(tool, 0);
  const UInt64 refusedBefore = Refused();
  const UInt64 droppedBefore = adapter->GetDroppedPacketCount();
  frames::Bytes full = wintest::TcpFrame(1, 2, 999, 80);
  full.resize(1514, 0xAA);
  PacedFrames paced(*sender, std::move(full), false, 25, tool);
  PumpUntil([] { return false; }, 0.3);
  // Held at its next look at the counts, while the device's buffer fills and overflows.
  ThreadHold hold(tool);
  ASSERT_TRUE(hold.RunTo(atDeviceCounts, 10)) << "the tool was not held: " << hold.Why();
  PumpUntil([] { return false; }, 1.5);
  const UInt64 beforeStop = now();
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  const UInt64 afterStop = now();
  ASSERT_TRUE(PumpUntilGivenUp());
  const UInt64 droppedAtGiveUp = adapter->GetDroppedPacketCount();
  // It tells the drops of its hold and is held again before it reads a frame its device held.
  ASSERT_TRUE(hold.RunTo(atDeviceWait, 10)) << "the tool was not held again: " << hold.Why();
  ASSERT_TRUE(PumpUntil([&] { return adapter->GetDroppedPacketCount() != droppedAtGiveUp; }, 10))
      << "the tool told no drops of its hold";
  ASSERT_EQ(::kill(tool, SIGKILL), 0);
  ASSERT_TRUE(PumpUntil([&] { return adapter->HasEndedByItself() && !handler->IsKeepingLatePackets(); }, 10));
  PumpUntil([] { return false; }, 0.5);
  paced.Stop();
  const std::vector<UInt64>& sentAt = paced.SentAt();
  const std::string lostText = Shown(CCaptureWindow::kLostCaption);
  ASSERT_FALSE(lostText.empty());
  const UInt64 lost = std::stoull(lostText);
  const UInt64 kept = UInt64(buffer->GetPacketCount());
  const UInt64 dropped = adapter->GetDroppedPacketCount() - droppedBefore;
  // Frames sent while Stop was pressed may fall on either side of it.
  const std::vector<UInt64>& sentFrom = paced.SentFrom();
  UInt64 inside = 0, edge = 0;
  for (size_t i = 0; i < sentAt.size(); ++i) {
    if (sentAt[i] == 0 || sentFrom[i] > afterStop || sentAt[i] < beforeStart) continue;
    ++inside;
    edge += sentFrom[i] >= beforeStart && sentAt[i] < beforeStop ? 0 : 1;
  }
  UInt64 outside = 0;
  for (SInt32 i = 0; i < buffer->GetPacketCount(); ++i) {
    const UInt64 stamp = buffer->GetPacket(i, false).GetTimeStamp();
    outside += stamp < beforeStart || stamp > afterStop ? 1 : 0;
  }
  std::printf(
      "[ figures  ] kept %llu, Lost %s, sent up to the Stop %llu (%llu at its edge), the adapter "
      "dropped %llu, refused %llu\n",
      (unsigned long long)kept, lostText.c_str(), (unsigned long long)inside, (unsigned long long)edge,
      (unsigned long long)dropped, (unsigned long long)(Refused() - refusedBefore));
  EXPECT_EQ(outside, 0u);
  EXPECT_EQ(lostText.back(), '+') << lostText << ": the tool died before it had handed over its frames";
  EXPECT_LE(kept + lost, inside) << "Lost overstates what the capture lacks";
  // Otherwise a Lost of every drop told would not overstate.
  EXPECT_GT(kept + dropped, inside) << "the device dropped too few frames for the case";
}

// Resume (Shift+Start) after a wait given up on, once or twice, the tool held from before
// each Stop while its device's buffer overflows, and run again only after the last resume
// or at once at each give-up: while the tool has not told its drops up to a span's stop,
// Lost is a lower bound ("N+"); once it has handed everything over, kept + Lost is every
// frame sent inside the spans, and no kept frame is from outside them.
TEST_F(LiveWindowOnHub, AResumeAfterAGiveUpCountsBothSpansOnceTheToolHasToldItsDrops) {
  struct Case {
    int holds;
    bool heldThroughTheResumes;
  };
  for (const Case c : {Case{1, true}, Case{1, false}, Case{2, true}, Case{2, false}}) {
  SCOPED_TRACE(std::to_string(c.holds) + (c.heldThroughTheResumes ? " hold(s), the tool held through the resumes"
                                                                  : " hold(s), the tool runs again at each give-up"));
  const auto now = StampNow;
  const auto startStop = [&](bool inShift) {
    CModifierAttachment attachment;
    LAttachable host;
    host.AddAttachment(&attachment, nullptr, false);
    EventRecord event{};
    event.modifiers = inShift ? shiftKey : 0;
    host.ExecuteAttachments(msg_Event, &event);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    event.modifiers = 0;
    host.ExecuteAttachments(msg_Event, &event);
    host.RemoveAttachment(&attachment);
  };
  ASSERT_TRUE(StartCapturing());
  const pid_t tool = adapter->GetCaptureToolCommunicator().GetToolPID();
  ASSERT_GT(tool, 0);
  const UInt64 refusedBefore = Refused();
  // Numbered frames at about 25,000 a second.
  PacedFrames paced(*sender, wintest::TcpFrame(1, 2, 999, 80), true, 25, tool);
  PumpUntil([] { return false; }, 0.3);
  // Between the spans: from before a Stop to after its Resume, and surely outside them;
  // the times of each Stop and Resume, when a frame may fall on either side.
  std::vector<std::pair<UInt64, UInt64>> gaps, edges, shut;
  std::string boundText;
  for (int hold = 0; hold < c.holds; ++hold) {
    if (hold == 0 || !c.heldThroughTheResumes) {
      // Held long enough before the Stop for the device's buffer to overflow in the span.
      ASSERT_EQ(::kill(tool, SIGSTOP), 0);
      PumpUntil([] { return false; }, 3.0);
    } else {
      PumpUntil([] { return false; }, 1.0);
    }
    const UInt64 beforeStop = now();
    startStop(false);
    const UInt64 afterStop = now();
    // The frames the tool wrote before it was held are taken in first, slowly on a busy
    // machine; the 5-second stall counts from the last.
    ASSERT_TRUE(PumpUntilGivenUp());
    if (!c.heldThroughTheResumes) {
      ASSERT_EQ(::kill(tool, SIGCONT), 0);
    }
    const UInt64 beforeResume = now();
    startStop(true);
    const UInt64 afterResume = now();
    ASSERT_TRUE(handler->IsCapturing());
    gaps.emplace_back(beforeStop, afterResume);
    shut.emplace_back(afterStop, beforeResume);
    edges.emplace_back(beforeStop, afterStop);
    edges.emplace_back(beforeResume, afterResume);
    PumpUntil([] { return false; }, 0.3);
    boundText = Shown(CCaptureWindow::kLostCaption);
    if (c.heldThroughTheResumes) {
      EXPECT_EQ(boundText.back(), '+') << boundText << ": the drops up to the stop are not told yet";
    }
  }
  ASSERT_EQ(::kill(tool, SIGCONT), 0);
  PumpUntil([] { return false; }, 1.0);
  const UInt64 beforeLastStop = now();
  startStop(false);
  const UInt64 afterLastStop = now();
  EXPECT_TRUE(PumpUntil([&] { return !handler->IsKeepingLatePackets() && !window->IsFinishing(); }, 30))
      << "the last stop's flush did not end";
  paced.Stop();
  PumpUntil([] { return false; }, 0.5);
  const std::vector<UInt64>& sentAt = paced.SentAt();
  const std::string lostText = Shown(CCaptureWindow::kLostCaption);
  const UInt64 lost = std::stoull(lostText);
  const UInt64 kept = UInt64(buffer->GetPacketCount());
  const auto between = [](UInt64 time, const std::pair<UInt64, UInt64>& range) {
    return time > range.first && time < range.second;
  };
  // A send is inside when the whole stretch around it is; one whose stretch meets a Stop or
  // Resume may fall on either side.
  const std::vector<UInt64>& sentFrom = paced.SentFrom();
  UInt64 inside = 0, nearEdges = 0;
  for (size_t i = 0; i < sentAt.size(); ++i) {
    const UInt64 from = sentFrom[i], to = sentAt[i];
    if (to == 0) continue;
    const bool within = to <= beforeLastStop && std::none_of(gaps.begin(), gaps.end(), [&](const auto& gap) {
                          return from < gap.second && to > gap.first;
                        });
    inside += within ? 1 : 0;
    nearEdges += !within && ((to > beforeLastStop && from <= afterLastStop) ||
                             std::any_of(edges.begin(), edges.end(), [&](const auto& edge) {
                               return from <= edge.second && to >= edge.first;
                             }))
                     ? 1
                     : 0;
  }
  UInt64 outside = 0;
  for (SInt32 i = 0; i < buffer->GetPacketCount(); ++i) {
    const UInt64 stamp = buffer->GetPacket(i, false).GetTimeStamp();
    outside += stamp > afterLastStop || std::any_of(shut.begin(), shut.end(), [&](const auto& range) {
                 return between(stamp, range);
               })
                   ? 1
                   : 0;
  }
  const UInt64 refused = Refused() - refusedBefore;
  std::printf("[ figures  ] %d hold(s)%s: kept %llu, Lost %s (%s before the tool ran again), sent inside the "
              "spans %llu (+%llu at their edges), refused %llu, kept + Lost - sent %+.3f %%\n",
              c.holds, c.heldThroughTheResumes ? ", held through" : "", (unsigned long long)kept,
              lostText.c_str(), boundText.c_str(), (unsigned long long)inside, (unsigned long long)nearEdges,
              (unsigned long long)refused,
              inside != 0 ? (double(kept + lost) - double(inside)) * 100.0 / double(inside) : 0.0);
  EXPECT_EQ(outside, 0u) << "kept frames stamped outside the spans";
  EXPECT_NE(lostText.back(), '+') << "the drops are told once the tool has handed everything over";
  EXPECT_GE(kept + lost + refused, inside);
  EXPECT_LE(kept + lost, inside + nearEdges) << "Lost overstates what the capture lacks";
  window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
  }
}

}  // namespace
