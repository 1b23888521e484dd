// The real SkelvarCaptureTool, started by the application's communicator, in a network
// namespace of the test's own: on a quiet loopback, on a device that is down, and on
// the two ends of a veth pair, one tool capturing and one sending.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "capture/CCaptureToolCommunicator.h"
#include "capture/CLibPCapInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "capture/CSendToolCommunicator.h"
#include "capture/CToolLinkFolder.h"
#include "foundation/UFileLocatorTesting.h"
#include "foundation/UReporter.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/toolbox/Timing.h"
#include "capturetool/ToolGuard.h"
#include "tests/capturetool/ToolTestSupport.h"
#include "tests/support/ForkedChild.h"

namespace {

namespace fs = std::filesystem;
using tooltest::Bytes;
using tooltest::NetworkNamespace;
using tooltest::ToolPath;
using tooltest::Texts;
using tooltest::WaitForStatus;

constexpr UInt16 kTestEtherType = 0x88B5;  // local experimental

// The nice values of every thread of a process, from /proc (field 19 of each task's stat).
std::vector<int> ThreadNiceValues(pid_t pid) {
  std::vector<int> values;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream in(task.path() / "stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = all.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(all.substr(close + 2));
    std::vector<std::string> items;
    for (std::string field; fields >> field;) items.push_back(field);
    if (items.size() > 16) values.push_back(std::stoi(items[16]));
  }
  return values;
}

// State and exit code of a child that has ended but is not reaped yet, from /proc.
bool EndedWith(pid_t pid, int& outExitStatus) {
  for (int i = 0; i < 100; ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    if (close != std::string::npos && close + 2 < all.size() && all[close + 2] == 'Z') {
      std::istringstream fields(all.substr(close + 2));
      std::string field;
      std::vector<std::string> values;
      while (fields >> field) {
        values.push_back(field);
      }
      // Field 52 of the line is the exit code; values start at field 3.
      if (values.size() >= 50) {
        outExitStatus = (std::stoi(values[49]) >> 8) & 0xFF;
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

Bytes TestFrame(UInt32 sequence, size_t length) {
  Bytes frame(length, 0);
  std::memset(frame.data(), 0xFF, 6);
  const UInt8 source[6] = {0x02, 0, 0, 0, 0x5C, 0x01};
  std::memcpy(frame.data() + 6, source, 6);
  frame[12] = kTestEtherType >> 8;
  frame[13] = kTestEtherType & 0xFF;
  std::memcpy(frame.data() + 14, "SKV", 3);
  std::memcpy(frame.data() + 17, &sequence, 4);
  for (size_t i = 21; i < length; ++i) {
    frame[i] = UInt8(sequence + i);
  }
  return frame;
}

// Keeps what would be shown to the user while it lives.
class RecordingReporter : public IReporter {
 public:
  RecordingReporter() : mOuter(UReporter::Install(this)) {}
  ~RecordingReporter() override { UReporter::Install(mOuter); }
  SInt32 Alert(short, const unsigned char* message, short, short) override {
    mShown.emplace_back(message != nullptr
                            ? std::string(reinterpret_cast<const char*>(message + 1), message[0])
                            : std::string());
    return UReporter::kFirstChoice;
  }
  std::vector<std::string> mShown;

 private:
  IReporter* mOuter;
};

struct Captured {
  UInt32 sequence;
  Bytes frame;
};

// Takes every block of the packet ring, checks its record and keeps the test frames.
void Drain(CRingBufferContiguous& ring, std::vector<Captured>& out, double seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    Bytes block = tooltest::NextBlock(ring, 0.05);
    if (block.empty()) {
      continue;
    }
    ASSERT_GE(block.size(), 20u);
    UInt32 caplen, len;
    SInt32 seconds;
    std::memcpy(&seconds, &block[0], 4);
    std::memcpy(&caplen, &block[8], 4);
    std::memcpy(&len, &block[12], 4);
    ASSERT_EQ(len, block.size() - 16) << "length field and block disagree";
    ASSERT_EQ(caplen + 4, len);
    ASSERT_EQ(Bytes(block.end() - 4, block.end()), Bytes(4, 0)) << "fake FCS";
    EXPECT_LT(std::abs(long(seconds) - long(::time(nullptr))), 60);
    Bytes frame(block.begin() + 16, block.end() - 4);
    if (frame.size() >= 21 && frame[12] == (kTestEtherType >> 8) &&
        frame[13] == (kTestEtherType & 0xFF) && std::memcmp(&frame[14], "SKV", 3) == 0) {
      UInt32 sequence;
      std::memcpy(&sequence, &frame[17], 4);
      out.push_back({sequence, frame});
    }
  }
}

class ToolProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    network.emplace();
    // A normal user skips; as root a namespace that cannot be made fails the test.
    if (!network->IsReady() && ::geteuid() != 0) {
      GTEST_SKIP() << network->GetError();
    }
    ASSERT_TRUE(network->IsReady()) << "as root: " << network->GetError();
    SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  }
  void TearDown() override {
    SkelvarSetMainBundlePath(nullptr);
    network.reset();
  }

  // Starts a tool on the device and waits for its start record.
  std::unique_ptr<CCaptureToolCommunicator> StartTool(const std::string& device) {
    auto tool = std::make_unique<CCaptureToolCommunicator>("SkelvarCaptureTool", device, nullptr);
    std::vector<SToolStatus> read;
    EXPECT_TRUE(WaitForStatus(tool->GetCaptureFeedbackBuffer(), SToolStatus::kStarted, 5, read))
        << Texts(read);
    return tool;
  }

  // Sends probes until one comes through: capture on the other end is running.
  bool WaitUntilCapturing(CSendToolCommunicator& sender, CRingBufferContiguous& packets) {
    for (UInt32 probe = 0; probe < 50; ++probe) {
      Bytes frame = TestFrame(0xFFFF0000u + probe, 60);
      sender.SendOnePacket(frame.data(), frame.size());
      std::vector<Captured> got;
      Drain(packets, got, 0.5);
      if (!got.empty()) {
        return true;
      }
    }
    return false;
  }

  std::optional<NetworkNamespace> network;
};

TEST_F(ToolProcess, WatchdogEndsTheToolOnAQuietNetwork) {
  ASSERT_TRUE(network->SetUp("lo", true));
  auto tool = StartTool("lo");
  const pid_t pid = tool->GetToolPID();
  // Let the capture loop open the device and wait: no frame ever arrives on this lo.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  tool->GetMemory().SetWatchdogTimer(TickCount() + 30);
  std::vector<SToolStatus> read;
  EXPECT_TRUE(WaitForStatus(tool->GetCaptureFeedbackBuffer(), SToolStatus::kWatchdogExpired, 5, read))
      << Texts(read);
  int exitStatus = -1;
  ASSERT_TRUE(EndedWith(pid, exitStatus));
  EXPECT_EQ(exitStatus, 1);
}

TEST_F(ToolProcess, DeviceThatIsDownIsReportedAndEndsCapture) {
  ASSERT_TRUE(network->SetUp("lo", false));
  auto tool = StartTool("lo");
  const pid_t pid = tool->GetToolPID();
  std::string problem;
  std::optional<SToolStatus> error = tooltest::NextStatus(tool->GetCaptureFeedbackBuffer(), 5, problem);
  ASSERT_TRUE(error) << problem;
  EXPECT_EQ(error->mKind, SToolStatus::kFailure);
  EXPECT_NE(error->mDetail.find("lo"), std::string::npos) << error->mDetail;
  int exitStatus = -1;
  ASSERT_TRUE(EndedWith(pid, exitStatus));
  EXPECT_EQ(exitStatus, 0);
}

TEST_F(ToolProcess, CapturesWhatTheSendToolSendsOnAVethPair) {
  std::string a, b;
  ASSERT_TRUE(network->AddVethPair(a, b));
  std::string captureFolder, sendFolder;
  pid_t capturePid = 0, sendPid = 0;
  {
    auto capture = StartTool(a);
    auto sending = StartTool(b);
    captureFolder = fs::path(capture->GetShareFilePath()).parent_path();
    sendFolder = fs::path(sending->GetShareFilePath()).parent_path();
    capturePid = capture->GetToolPID();
    sendPid = sending->GetToolPID();
    CRingBufferContiguous& packets = capture->GetPacketBuffer();
    CSendToolCommunicator sender(sending->GetPipePath(), sending->GetSendFeedbackBuffer());
    ASSERT_TRUE(WaitUntilCapturing(sender, packets));
    // Started by root, every thread of the tool runs ahead of ordinary programs.
    const std::vector<int> nice = ThreadNiceValues(capturePid);
    ASSERT_FALSE(nice.empty());
    for (int value : nice) {
      EXPECT_LT(value, 0);
    }

    // Frames of every size from the smallest to the largest, in order and complete.
    std::map<UInt32, Bytes> sent;
    for (UInt32 i = 0; i < 60; ++i) {
      Bytes frame = TestFrame(i, 60 + (i * 1454) / 59);
      sender.SendOnePacket(frame.data(), frame.size());
      sent[i] = frame;
    }
    std::vector<Captured> got;
    for (int round = 0; round < 10 && got.size() < sent.size(); ++round) {
      Drain(packets, got, 0.5);
    }
    ASSERT_EQ(got.size(), sent.size());
    for (UInt32 i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].sequence, i);
      EXPECT_EQ(got[i].frame, sent[i]) << "frame " << i;
    }
    EXPECT_EQ(capture->GetMemory().GetDroppedPacketCount(), 0u);

    // Periodic sending: two frames every 100 ms for about a second.
    Bytes periodic = TestFrame(1000, 100);
    const auto began = std::chrono::steady_clock::now();
    sender.StartSending(periodic.data(), periodic.size(), 100, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    sender.StopSending();
    // A busy machine may sleep longer than asked: never more than two a period.
    const auto periods = (std::chrono::steady_clock::now() - began) / std::chrono::milliseconds(100);
    got.clear();
    Drain(packets, got, 1.0);
    EXPECT_GE(got.size(), 14u);
    EXPECT_LE(got.size(), size_t(2 * (periods + 3)));
    for (const Captured& c : got) {
      EXPECT_EQ(c.frame, periodic);
    }
    std::vector<SToolStatus> read;
    for (std::string problem;;) {
      std::optional<SToolStatus> status = tooltest::NextStatus(sender.GetFeedbackBuffer(), 0.2, problem);
      ASSERT_TRUE(status || problem.empty()) << problem;
      if (!status) {
        break;
      }
      read.push_back(*status);
    }
    // The 1024-byte feedback ring holds about twenty-five records; the application drains
    // it every tenth of a second, this test only now.
    EXPECT_GE(read.size(), 20u);
    for (const SToolStatus& status : read) {
      EXPECT_EQ(status.mKind, SToolStatus::kSent) << status.GetText();
    }

    // Reopening the capturing tool's device: capture goes on, and the reopen is no error.
    CSendToolCommunicator captureControl(capture->GetPipePath(),
                                         capture->GetSendFeedbackBuffer());
    captureControl.ResetPromiscuousMode();
    EXPECT_TRUE(WaitForStatus(capture->GetSendFeedbackBuffer(), SToolStatus::kReopened, 5, read))
        << Texts(read);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_TRUE(WaitUntilCapturing(sender, packets));
    EXPECT_TRUE(tooltest::NextBlock(capture->GetCaptureFeedbackBuffer(), 0).empty())
        << "no error record for a reopen";
  }
  // Both tools are gone, and so are their files.
  for (const std::string& folder : {captureFolder, sendFolder}) {
    EXPECT_FALSE(fs::exists(folder)) << folder;
  }
  for (pid_t pid : {capturePid, sendPid}) {
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))) << pid;
  }
}

// Sends numbered test frames from a raw socket on a link until told to stop.
class PacedSender {
 public:
  PacedSender(const std::string& inLink, UInt32 inPerSecond) {
    mSocket = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = int(::if_nametoindex(inLink.c_str()));
    if (mSocket < 0 || address.sll_ifindex == 0 ||
        ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return;
    }
    mThread = std::thread([this, inPerSecond] {
      const auto start = std::chrono::steady_clock::now();
      while (!mStop) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        while (mSent < UInt32(elapsed * inPerSecond)) {
          const Bytes frame = TestFrame(mSent, 60);
          if (::send(mSocket, frame.data(), frame.size(), 0) != ssize_t(frame.size())) {
            break;
          }
          ++mSent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~PacedSender() {
    Stop();
    if (mSocket >= 0) {
      ::close(mSocket);
    }
  }
  bool OK() const { return mThread.joinable(); }
  UInt32 Sent() const { return mSent; }
  UInt32 Stop() {
    mStop = true;
    if (mThread.joinable()) {
      mThread.join();
    }
    return mSent;
  }

 private:
  int mSocket = -1;
  std::atomic<bool> mStop{false};
  std::atomic<UInt32> mSent{0};
  std::thread mThread;
};

size_t CountOf(const std::string& inText, const std::string& inWhat) {
  size_t count = 0;
  for (size_t at = inText.find(inWhat); at != std::string::npos; at = inText.find(inWhat, at + 1)) {
    ++count;
  }
  return count;
}

// Re-arming promiscuous mode keeps the capture open: frames arriving meanwhile are all
// captured, none is dropped, and the device is opened (and logged) once.
TEST_F(ToolProcess, RearmingLosesNoFrameAndOpensTheDeviceOnce) {
  std::string a, b;
  ASSERT_TRUE(network->AddVethPair(a, b, "toollink"));
  auto capture = StartTool(a);
  CRingBufferContiguous& packets = capture->GetPacketBuffer();
  CSendToolCommunicator control(capture->GetPipePath(), capture->GetSendFeedbackBuffer());
  std::vector<Captured> got;
  std::atomic<bool> draining{true};
  std::thread drain([&] {
    while (draining) {
      Drain(packets, got, 0.1);
    }
  });
  // A rate a loaded two-core machine keeps up with: what goes missing is the re-arming's.
  PacedSender sender(b, 5000);
  ASSERT_TRUE(sender.OK());
  constexpr int kRearms = 8;
  for (int i = 0; i < kRearms; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    control.ResetPromiscuousMode();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const UInt32 sent = sender.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  draining = false;
  drain.join();

  std::vector<bool> seen(sent, false);
  for (const Captured& c : got) {
    if (c.sequence < sent) {
      seen[c.sequence] = true;
    }
  }
  const size_t missing = size_t(std::count(seen.begin(), seen.end(), false));
  EXPECT_GT(sent, 4000u);
  EXPECT_EQ(missing, 0u) << "of " << sent << " frames";
  EXPECT_EQ(capture->GetMemory().GetDroppedPacketCount(), 0u);
  std::vector<SToolStatus> read;
  for (int i = 0; i < kRearms; ++i) {
    EXPECT_TRUE(WaitForStatus(capture->GetSendFeedbackBuffer(), SToolStatus::kReopened, 2, read)) << i;
  }
  std::ifstream log(capture->BuildArgV()[5]);
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(CountOf(text, "capturing on " + a), 1u) << text;
}

// Asked to deliver right after a burst, the tool has every frame of the burst in the ring
// when its delivered record comes, well within the device's read time-out: frames the
// device still held at the request are handed over, not left for its time-out.
TEST_F(ToolProcess, AskedToDeliverTheToolWritesEveryFrameTakenBeforeItsRecord) {
  std::string a, b;
  ASSERT_TRUE(network->AddVethPair(a, b, "toollink"));
  auto capture = StartTool(a);
  CRingBufferContiguous& packets = capture->GetPacketBuffer();
  {
    // Probes until capture runs; the ring is emptied of them.
    PacedSender probe(b, 100);
    ASSERT_TRUE(probe.OK());
    std::vector<Captured> got;
    for (int round = 0; round < 20 && got.empty(); ++round) Drain(packets, got, 0.5);
    ASSERT_FALSE(got.empty()) << "no frame came through";
    probe.Stop();
    Drain(packets, got, 0.5);
  }
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PacedSender sender(b, 20000);
    ASSERT_TRUE(sender.OK());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sender.Sent() < UInt32(2000 + 800 * round) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const UInt32 sent = sender.Stop();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const UInt64 asked = UInt64(now.tv_sec) * 1000000 + UInt64(now.tv_nsec) / 1000;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(capture->AskToolToDeliver(asked));
    std::vector<SToolStatus> read;
    ASSERT_TRUE(WaitForStatus(capture->GetCaptureFeedbackBuffer(), SToolStatus::kDelivered, 3, read))
        << Texts(read);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, 1.0);
    EXPECT_EQ(read.back().GetDeliveredMicroseconds(), asked) << "the promise is for the request's time";
    // Everything is there at once, without waiting for more.
    std::set<UInt32> numbers;
    for (Bytes block = tooltest::NextBlock(packets, 0); !block.empty(); block = tooltest::NextBlock(packets, 0)) {
      UInt32 sequence;
      if (block.size() >= 16 + 21 && std::memcmp(&block[16 + 14], "SKV", 3) == 0) {
        std::memcpy(&sequence, &block[16 + 17], 4);
        numbers.insert(sequence);
      }
    }
    EXPECT_GT(sent, 1000u);
    EXPECT_EQ(numbers.size(), sent) << "of " << sent << " frames; dropped "
                                    << capture->GetMemory().GetDroppedPacketCount();
  }
}

// A capture device that goes away is reported once, as gone, and the tool ends.
TEST_F(ToolProcess, VanishedDeviceIsReportedOnceAndEndsTheTool) {
  std::string a, b;
  ASSERT_TRUE(network->AddVethPair(a, b, "toollink"));
  auto capture = StartTool(a);
  const pid_t pid = capture->GetToolPID();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(tooltest::Run("ip link del " + a), 0);
  std::vector<SToolStatus> read;
  for (std::string problem;;) {
    std::optional<SToolStatus> status = tooltest::NextStatus(capture->GetCaptureFeedbackBuffer(), 3, problem);
    ASSERT_TRUE(status || problem.empty()) << problem;
    if (!status) {
      break;
    }
    if (status->IsError()) {
      read.push_back(*status);
    }
  }
  ASSERT_EQ(read.size(), 1u) << Texts(read);
  EXPECT_EQ(read[0].mKind, SToolStatus::kDeviceGone);
  EXPECT_EQ(read[0].mDetail, a);
  int exitStatus = -1;
  ASSERT_TRUE(EndedWith(pid, exitStatus));
  EXPECT_EQ(exitStatus, 0);
}

// A ring too small for a full-size frame: every such frame is counted as dropped on a full
// ring, logged and reported, and the tool goes on capturing what fits.
TEST_F(ToolProcess, FramesATinyRingCannotHoldAreCountedAndLogged) {
  std::string a, b;
  ASSERT_TRUE(network->AddVethPair(a, b));
  CCaptureToolCommunicator capture("SkelvarCaptureTool", a, nullptr,
                                   CCaptureToolMemory::kMinByteCount);
  std::vector<SToolStatus> read;
  ASSERT_TRUE(WaitForStatus(capture.GetCaptureFeedbackBuffer(), SToolStatus::kStarted, 5, read))
      << Texts(read);
  auto sending = StartTool(b);
  CRingBufferContiguous& packets = capture.GetPacketBuffer();
  CSendToolCommunicator sender(sending->GetPipePath(), sending->GetSendFeedbackBuffer());
  ASSERT_TRUE(WaitUntilCapturing(sender, packets));

  constexpr UInt32 kBig = 20;
  for (UInt32 i = 0; i < kBig; ++i) {
    Bytes frame = TestFrame(i, 1514);
    sender.SendOnePacket(frame.data(), frame.size());
  }
  const Bytes small = TestFrame(kBig, 60);
  sender.SendOnePacket(small.data(), small.size());
  std::vector<Captured> got;
  for (int round = 0; round < 10 && got.empty(); ++round) {
    Drain(packets, got, 0.5);
  }
  ASSERT_EQ(got.size(), 1u) << "the frame that fits still comes through";
  EXPECT_EQ(got[0].frame, small);
  // Reported once the link is quiet: the application's adapter reads the counts from the
  // tool's records, and nothing is shown to the user. The shared count is their sum.
  {
    RecordingReporter reporter;
    AuthorizationRef authorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();
    CLibPCapInterface reader(a, authorization);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (reader.GetRingDroppedCount() < kBig && std::chrono::steady_clock::now() < end) {
      reader.DrainFeedbackBuffer(capture.GetCaptureFeedbackBuffer());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(reader.GetRingDroppedCount(), kBig);
    EXPECT_EQ(reader.GetDeviceDroppedCount(), 0u);
    EXPECT_TRUE(reporter.mShown.empty()) << reporter.mShown.front();
    AuthorizationFree(authorization, kAuthorizationFlagDefaults);
  }
  EXPECT_EQ(capture.GetMemory().GetDroppedPacketCount(), kBig);
  // The tool's log names the drops, with the tool's process ID.
  std::ifstream log(capture.BuildArgV()[5]);
  const std::string pid = "[" + std::to_string(capture.GetToolPID()) + "]";
  bool logged = false;
  for (std::string line; std::getline(log, line);) {
    logged |= line.find(pid) != std::string::npos &&
              line.find("packet ring full") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

// The tool is started with privileges: it must not drag in the user interface libraries.
// A user of the machine captures with a copy of the tool that was given the two network
// capabilities, as the README says, while XDG_STATE_HOME names a folder of its own
// elsewhere and HOME is not the home of the user database. The user's account is seen
// only inside the user's own processes: copies of the user and group files holding it
// are mounted over the machine's in a mount namespace of their own, so that the machine's
// files stay as they are.
class ToolAsUser : public ToolProcess {
 protected:
  void SetUp() override {
    ToolProcess::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_EQ(tooltest::Run("command -v setcap >/dev/null"), 0) << "as root: setcap is missing";
    user = "ca-" + std::to_string(::getpid());
    // Ids that no account or group of the machine holds.
    for (uid_t candidate = 420000 + uid_t(::getpid() % 100000); uid == 0 && candidate < 620000; ++candidate) {
      if (::getpwuid(candidate) == nullptr && ::getgrgid(gid_t(candidate)) == nullptr) uid = candidate;
    }
    ASSERT_NE(uid, 0u) << "no free user id";
    gid = gid_t(uid);
    char pattern[] = "/tmp/ca-user-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    scratch = pattern;
    ::chmod(scratch.c_str(), 0755);
    // The machine's user and group files with the user's lines added.
    const auto withLine = [this](const std::string& system, const std::string& line) {
      std::ifstream in(system);
      std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!all.empty() && all.back() != '\n') all += '\n';
      const std::string copy = scratch + "/" + fs::path(system).filename().string();
      std::ofstream(copy) << all << line << '\n';
      ::chmod(copy.c_str(), 0644);
      return copy;
    };
    const std::string ids = std::to_string(uid) + ":" + std::to_string(gid);
    accounts = {
        {withLine("/etc/passwd", user + ":x:" + ids + "::/nonexistent:/usr/sbin/nologin"), "/etc/passwd"},
        {withLine("/etc/group", user + ":x:" + std::to_string(gid) + ":"), "/etc/group"}};
    // The bundle with a copy of the tool, readable and runnable by everyone.
    bundle = scratch + "/Skelvar.app";
    tool = bundle + "/Contents/SkelvarCaptureTool.app/Contents/MacOS/SkelvarCaptureTool";
    fs::create_directories(fs::path(tool).parent_path());
    fs::copy_file(ToolPath(), tool);
    for (fs::path p = tool; p != scratch; p = p.parent_path()) ::chmod(p.c_str(), 0755);
    // Folders of the user's own, away from where the user database points.
    state = scratch + "/elsewhere-state";
    home = scratch + "/elsewhere-home";
    for (const std::string& folder : {state, home}) {
      fs::create_directory(folder);
      ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
    }
  }
  void TearDown() override {
    if (!scratch.empty()) fs::remove_all(scratch);
    ToolProcess::TearDown();
  }

  // Runs inBody in a child process as the user, in this network namespace, with the
  // environment of a user who keeps state elsewhere; the child's exit status.
  int AsUser(const std::function<int()>& inBody) {
    const pid_t child = forked::Fork([&]() -> int {
      if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return 91;
      }
      for (const auto& [copy, system] : accounts) {
        if (::mount(copy.c_str(), system.c_str(), nullptr, MS_BIND, nullptr) != 0) return 92;
      }
      if (::getpwuid(uid) == nullptr) return 93;
      if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
          ::setresuid(uid, uid, uid) != 0) {
        return 90;
      }
      // A program the user started is dumpable (its change of user above made it not).
      ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
      ::setenv("XDG_STATE_HOME", state.c_str(), 1);
      ::setenv("HOME", home.c_str(), 1);
      ::unsetenv("TMPDIR");
      UFileLocatorTesting::ForgetLogDirectory();  // an earlier test of this process found one
      SkelvarSetMainBundlePath(bundle.c_str());
      return inBody();
    });
    if (child < 0) return 98;
    return forked::Wait(child, std::chrono::minutes(3)).value_or(99);
  }

  std::string user, scratch, bundle, tool, state, home;
  // The copies of the account files, each with the file it is mounted over.
  std::vector<std::pair<std::string, std::string>> accounts;
  uid_t uid = 0;
  gid_t gid = 0;
};

TEST_F(ToolAsUser, CapturesOnAVethPairWithFileCapabilities) {
  const std::string a = "ca-" + std::to_string(::getpid()) + "a";
  const std::string b = "ca-" + std::to_string(::getpid()) + "b";
  ASSERT_EQ(tooltest::Run("ip link add " + a + " type veth peer name " + b), 0);
  ASSERT_TRUE(network->SetUp(a, true) && network->SetUp(b, true) && network->WaitRunning(a) &&
              network->WaitRunning(b));
  ASSERT_EQ(tooltest::Run("setcap cap_net_raw,cap_net_admin+ep " + tool), 0);

  const int result = AsUser([&]() -> int {
    auto capture = std::make_unique<CCaptureToolCommunicator>("SkelvarCaptureTool", a, nullptr);
    auto sending = std::make_unique<CCaptureToolCommunicator>("SkelvarCaptureTool", b, nullptr);
    std::vector<SToolStatus> read;
    if (!WaitForStatus(capture->GetCaptureFeedbackBuffer(), SToolStatus::kStarted, 5, read)) return 10;
    if (!WaitForStatus(sending->GetCaptureFeedbackBuffer(), SToolStatus::kStarted, 5, read)) return 11;
    CSendToolCommunicator sender(sending->GetPipePath(), sending->GetSendFeedbackBuffer());
    bool captured = false;
    for (UInt32 probe = 0; probe < 50 && !captured; ++probe) {
      Bytes frame = TestFrame(probe, 60);
      sender.SendOnePacket(frame.data(), frame.size());
      std::vector<Captured> got;
      Drain(capture->GetPacketBuffer(), got, 0.5);
      captured = !got.empty();
    }
    if (!captured) return 12;
    // Without the right to raise it, the tool keeps the ordinary priority and captures.
    const int ordinary = ::getpriority(PRIO_PROCESS, 0);
    for (int value : ThreadNiceValues(capture->GetToolPID())) {
      if (value != ordinary) return 17;
    }
    // The tool runs as the user, holding cap_net_raw alone, in every thread.
    for (const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(capture->GetToolPID()) + "/task")) {
      std::ifstream status(task.path() / "status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) == 0) {
          std::istringstream ids(line.substr(4));
          for (long id; ids >> id;) {
            if (id != long(uid)) return 13;
          }
        }
        if (line.rfind("CapPrm:", 0) == 0 &&
            std::stoull(line.substr(7), nullptr, 16) != (1ull << 13)) {
          return 14;
        }
      }
    }
    // The tool's log lies in the link folder while it runs.
    if (fs::path(capture->BuildArgV()[5]).parent_path() !=
        fs::path(capture->GetShareFilePath()).parent_path()) {
      return 15;
    }
    capture.reset();
    sending.reset();
    // Afterwards it is in the user's log, in the state folder the user named.
    std::ifstream log(state + "/Skelvar/skelvartool.log.txt");
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    if (all.find("capturing on " + a) == std::string::npos) return 16;
    return 0;
  });
  EXPECT_EQ(result, 0) << "99 exception, 90-93 the user not made, 10/11 no greeting, 12 nothing captured, 13 wrong user, "
                          "14 other capabilities, 15 log elsewhere, 16 log not kept, 17 priority changed";
}

// The application killed (as kill -9 does) while its tool runs as the user: the tool
// ends and removes the shared file and the pipe, but leaves its log, with a last line
// saying why it ended, in the link folder; the next start's sweep appends that log to
// the user's tool log and removes the folder.
TEST_F(ToolAsUser, KilledApplicationLeavesTheToolLogForTheNextStart) {
  ASSERT_TRUE(network->SetUp("lo", true));
  ASSERT_EQ(tooltest::Run("setcap cap_net_raw,cap_net_admin+ep " + tool), 0);
  const int result = AsUser([&]() -> int {
    // The tool, orphaned, comes to this process, which can then wait for its end.
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return 10;
    int launched[2];
    if (::pipe(launched) != 0) return 11;
    const pid_t application = forked::Fork([&]() -> int {
      ::close(launched[0]);
      CCaptureToolCommunicator capture("SkelvarCaptureTool", "lo", nullptr);
      std::vector<SToolStatus> read;
      if (!WaitForStatus(capture.GetCaptureFeedbackBuffer(), SToolStatus::kStarted, 10, read)) return 1;
      char folder[PATH_MAX] = {};
      const std::string path = fs::path(capture.GetShareFilePath()).parent_path().string();
      std::memcpy(folder, path.c_str(), std::min(path.size(), sizeof folder - 1));
      const pid_t pid = capture.GetToolPID();
      if (::write(launched[1], &pid, sizeof pid) != ssize_t(sizeof pid) ||
          ::write(launched[1], folder, sizeof folder) != ssize_t(sizeof folder)) {
        return 2;
      }
      ::pause();
      return 3;
    });
    ::close(launched[1]);
    pid_t toolPid = 0;
    char folderText[PATH_MAX] = {};
    const bool told = forked::ReadWithin(launched[0], &toolPid, sizeof toolPid, std::chrono::seconds(20)) &&
                      forked::ReadWithin(launched[0], folderText, sizeof folderText);
    ::close(launched[0]);
    ::kill(application, SIGKILL);
    ::waitpid(application, nullptr, 0);
    if (!told || toolPid <= 0) return 12;
    const std::optional<int> ended = forked::Wait(toolPid, std::chrono::seconds(15));
    if (!ended) return 13;
    if (*ended != ToolGuard::kParentGoneStatus) return 14;
    const fs::path folder = folderText;
    const fs::path log = folder / CCaptureToolCommunicator::kToolLogName;
    std::error_code error;
    if (!fs::is_regular_file(log, error)) return 15;
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder, error)) left.insert(entry.path().filename().string());
    if (left != std::set<std::string>{CCaptureToolCommunicator::kToolLogName}) return 16;
    const std::string kept = state + "/kept-tool.log";
    if (CToolLinkFolder::SweepStale(CCaptureToolCommunicator::kToolLogName, kept) < 1) return 17;
    if (fs::exists(folder, error)) return 18;
    std::ifstream in(kept);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.find("capturing on lo") == std::string::npos) return 19;
    if (all.find("the application has ended") == std::string::npos) return 20;
    return 0;
  });
  EXPECT_EQ(result, 0) << "90-93 the user not made, 10 no subreaper, 12 no tool, 13 tool outlived its application, 14 other status, "
                          "15 log gone, 16 other files left, 17/18 not swept, 19 log not kept, 20 no last line";
}

TEST(ToolBinary, LinksNoUserInterfaceLibraries) {
  FILE* pipe = ::popen(("readelf -d " + ToolPath() + " 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  ::pclose(pipe);
  if (output.empty()) {
    GTEST_SKIP() << "readelf is not available";
  }
  EXPECT_NE(output.find("libpcap"), std::string::npos);
  EXPECT_EQ(output.find("libQt"), std::string::npos) << output;
}

}  // namespace
