// As root: the send panel's Send One button sends the adapter's send packet from one end
// of a veth pair in a network namespace of the test's own, and the other end receives
// exactly those bytes; sending through a capture tool that never takes the frames stops
// and says so.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "capture/CCaptureToolCommunicator.h"
#include "capture/CLibPCapInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "capture/CSendToolCommunicator.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/Events.h"
#include "platform/ppgui/LWindow.h"
#include "platform/resources/Resources.h"
#include "tests/windows/VethNamespace.h"
#include "tests/windows/WindowsTestSupport.h"
#include "windows/CSendView.h"

namespace {

using windowstest::VethNamespace;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Every frame that arrives on a device.
class FrameReceiver {
 public:
  explicit FrameReceiver(const std::string& device) {
    mSocket = ::socket(AF_PACKET, SOCK_RAW, htons(0x0003));  // ETH_P_ALL
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(0x0003);
    address.sll_ifindex = int(::if_nametoindex(device.c_str()));
    mOK = mSocket >= 0 && address.sll_ifindex != 0 &&
          ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~FrameReceiver() {
    if (mSocket >= 0) ::close(mSocket);
  }
  bool OK() const { return mOK; }
  // The next frame within the time, or nothing.
  bool Next(frames::Bytes& out, int milliseconds) {
    pollfd p{mSocket, POLLIN, 0};
    if (::poll(&p, 1, milliseconds) != 1) return false;
    out.resize(65536);
    const ssize_t n = ::recv(mSocket, out.data(), out.size(), 0);
    if (n < 0) return false;
    out.resize(std::size_t(n));
    return true;
  }

 private:
  int mSocket = -1;
  bool mOK = false;
};

class LiveSendPanelTest : public wintest::WindowsTest {
 protected:
  void TearDown() override {
    hub.reset();
    WindowsTest::TearDown();
  }
};

TEST_F(LiveSendPanelTest, SendOneSendsTheSendPacketByteForByte) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  {
    VethNamespace ns("dv");
    ASSERT_TRUE(ns.Ready());
    FrameReceiver receiver(ns.b);
    ASSERT_TRUE(receiver.OK());

    auto* adapter = new CLibPCapInterface(ns.a, CLibPCapInterfaceInfo::FetchAuthorizationRef());
    hub->SetInterface(adapter);
    // A frame no other traffic has: its own source address and payload.
    frames::Bytes frame = wintest::TcpFrame(7, 8, 4242, 80);
    for (int i = 0; i < 6; ++i) frame[6 + std::size_t(i)] = UInt8(0x02 + i * 0x11);
    frame.resize(200);
    for (std::size_t i = 60; i < frame.size(); ++i) frame[i] = UInt8(i * 7);
    wintest::OwnedPacket packet(frame, wintest::kBaseTime);
    adapter->SetSendPacket(packet.Packet(), 0);

    ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_SendWindow, nullptr));
    auto* panel = dynamic_cast<CSendView*>(LWindow::FindWindowByID(CSendView::kLayoutID)->FindPaneByID(CSendView::kPaneID));
    ASSERT_NE(panel, nullptr);

    // The tool needs a moment to open the device: the button is pressed until a frame
    // comes through.
    frames::Bytes got;
    bool arrived = false;
    const auto end = Clock::now() + std::chrono::seconds(15);
    while (!arrived && Clock::now() < end) {
      panel->ListenToMessage(CSendView::msg_SendOne, nullptr);
      const auto wait = Clock::now() + std::chrono::milliseconds(300);
      while (!arrived && Clock::now() < wait) {
        EventRecord event;
        WaitNextEvent(everyEvent, &event, 1, nullptr);
        frames::Bytes next;
        if (receiver.Next(next, 20) && next.size() >= 12 && std::equal(frame.begin() + 6, frame.begin() + 12, next.begin() + 6)) {
          got = next;
          arrived = true;
        }
      }
    }
    ASSERT_TRUE(arrived) << "the sent frame never arrived";
    EXPECT_EQ(got, frame);
    EXPECT_GE(adapter->GetSentPackets(), 1u);
    hub.reset();
  }
  SkelvarSetMainBundlePath(nullptr);
}

std::string PaneText(LPane* pane) {
  Str255 text;
  pane->GetDescriptor(text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::string ListText(SInt16 item) {
  Str255 text;
  GetIndString(text, CSendView::kTitlesStringList, item);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// A capture tool that never opens its send pipe takes no frame: repeated sending stops
// once the writer gives up, an alert says why, the panel counts nothing and its button
// offers to start again; a later Send One says why too. The writer's open time-out is
// made short.
TEST_F(LiveSendPanelTest, SendingToAToolThatNeverOpensItsPipeStopsWithAnAlertAndCountsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  {
    VethNamespace ns("dm");
    ASSERT_TRUE(ns.Ready());
    StAlertScript script;
    const auto pump = [](int milliseconds) {
      const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
      while (Clock::now() < end) {
        EventRecord event;
        WaitNextEvent(everyEvent, &event, 1, nullptr);
      }
    };
    ::setenv("TOOLMIMIC_MODE", "mute", 1);
    auto* adapter = new CLibPCapInterface(ns.a, CLibPCapInterfaceInfo::FetchAuthorizationRef());
    adapter->SetToolName("Toolmimic");
    hub->SetInterface(adapter);
    std::string why;
    for (int i = 0; i < 200 && adapter->GetCaptureToolCommunicator().PollLaunch(why) !=
                                   CCaptureToolCommunicator::kLaunched; ++i) {
      pump(50);
    }
    ::unsetenv("TOOLMIMIC_MODE");
    ASSERT_EQ(adapter->GetCaptureToolCommunicator().PollLaunch(why), CCaptureToolCommunicator::kLaunched) << why;
    auto* sender = dynamic_cast<CSendToolCommunicator*>(&adapter->GetSendToolCommunicator());
    ASSERT_NE(sender, nullptr);
    sender->SetOpenTimeout(300);
    wintest::OwnedPacket packet(wintest::TcpFrame(7, 8, 4242, 80), wintest::kBaseTime);
    adapter->SetSendPacket(packet.Packet(), 0);

    ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_SendWindow, nullptr));
    auto* panel = dynamic_cast<CSendView*>(LWindow::FindWindowByID(CSendView::kLayoutID)->FindPaneByID(CSendView::kPaneID));
    ASSERT_NE(panel, nullptr);
    panel->SetValueForPaneID(CSendView::kPeriodField, 50);
    panel->SetValueForPaneID(CSendView::kCountField, 2);
    panel->ListenToMessage(CSendView::msg_StartStop, nullptr);
    ASSERT_TRUE(adapter->IsSending());
    EXPECT_EQ(PaneText(panel->FindPaneByID(CSendView::kStartStopButton)), ListText(CSendView::kStopTitle));

    for (int i = 0; i < 200 && script.Shown().empty(); ++i) pump(50);
    ASSERT_EQ(script.Shown().size(), 1u) << "no alert said that sending stopped";
    const std::string& said = script.Shown()[0].message;
    EXPECT_NE(said.find("Sending stopped"), std::string::npos) << said;
    EXPECT_NE(said.find("did not open"), std::string::npos) << said;
    EXPECT_FALSE(adapter->IsSending());
    EXPECT_EQ(adapter->GetSentPackets(), 0u) << "frames counted that the tool never took";
    EXPECT_EQ(adapter->GetSentBytes(), 0u);
    panel->UpdateSendValues();
    EventRecord idle{};
    panel->SpendTime(idle);
    EXPECT_EQ(PaneText(panel->FindPaneByID(CSendView::kStartStopButton)), ListText(CSendView::kStartTitle));
    EXPECT_EQ(PaneText(panel->FindPaneByID(CSendView::kTotalPane)), "0");
    EXPECT_EQ(adapter->GetState(), CInterface::kStateCollecting) << "the capture goes on";

    panel->ListenToMessage(CSendView::msg_SendOne, nullptr);
    ASSERT_EQ(script.Shown().size(), 2u) << "Send One said nothing";
    EXPECT_NE(script.Shown()[1].message.find("did not open"), std::string::npos) << script.Shown()[1].message;
    pump(200);
    EXPECT_EQ(script.Shown().size(), 2u) << "the failure is said once";
    // Started again, sending stops again and says so.
    panel->ListenToMessage(CSendView::msg_StartStop, nullptr);
    for (int i = 0; i < 200 && script.Shown().size() < 3; ++i) pump(50);
    ASSERT_EQ(script.Shown().size(), 3u) << "a new start that cannot send said nothing";
    EXPECT_NE(script.Shown()[2].message.find("Sending stopped"), std::string::npos) << script.Shown()[2].message;
    EXPECT_FALSE(adapter->IsSending());
    EXPECT_EQ(adapter->GetSentPackets(), 0u);
    hub.reset();
  }
  SkelvarSetMainBundlePath(nullptr);
}

}  // namespace
