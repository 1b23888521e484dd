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
#include <csignal>
#include <cstdio>
#include <functional>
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
#include "windows/CPacketListView.h"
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
    // The tool's count of what it sent reaches the adapter at its next timer turn.
    const auto counted = Clock::now() + std::chrono::seconds(10);
    while (adapter->GetSentPackets() == 0 && Clock::now() < counted) {
      EventRecord event;
      WaitNextEvent(everyEvent, &event, 1, nullptr);
    }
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

// Timed sending while the sending end's link is set down for a while: the frames the
// network refused are not counted, the panel's total equals what the peer received, and
// the refusal is told once, in words.
TEST_F(LiveSendPanelTest, PacketsSentCountsOnlyWhatReachedThePeerWhileTheLinkWasDown) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  {
    VethNamespace ns("dd");
    ASSERT_TRUE(ns.Ready());
    FrameReceiver receiver(ns.b);
    ASSERT_TRUE(receiver.OK());
    StAlertScript script;
    auto* adapter = new CLibPCapInterface(ns.a, CLibPCapInterfaceInfo::FetchAuthorizationRef());
    hub->SetInterface(adapter);
    frames::Bytes frame = wintest::TcpFrame(7, 8, 4242, 80);
    for (int i = 0; i < 6; ++i) frame[6 + std::size_t(i)] = UInt8(0x06 + i * 0x11);
    wintest::OwnedPacket packet(frame, wintest::kBaseTime);
    adapter->SetSendPacket(packet.Packet(), 0);
    ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_SendWindow, nullptr));
    auto* panel = dynamic_cast<CSendView*>(LWindow::FindWindowByID(CSendView::kLayoutID)->FindPaneByID(CSendView::kPaneID));
    ASSERT_NE(panel, nullptr);

    UInt64 received = 0;
    // Runs the event loop and counts what the peer receives, until done or the time is up.
    const auto pumpUntil = [&](const std::function<bool()>& done, int seconds) {
      const auto end = Clock::now() + std::chrono::seconds(seconds);
      while (!done() && Clock::now() < end) {
        EventRecord event;
        WaitNextEvent(everyEvent, &event, 1, nullptr);
        frames::Bytes next;
        while (receiver.Next(next, 0)) {
          received += next.size() >= 12 && std::equal(frame.begin() + 6, frame.begin() + 12, next.begin() + 6) ? 1 : 0;
        }
      }
      return done();
    };
    panel->SetValueForPaneID(CSendView::kPeriodField, 10);
    panel->SetValueForPaneID(CSendView::kCountField, 2);
    panel->ListenToMessage(CSendView::msg_StartStop, nullptr);
    ASSERT_TRUE(adapter->IsSending());
    ASSERT_TRUE(pumpUntil([&] { return received >= 40; }, 20)) << "nothing reached the peer";
    const std::size_t shown = script.Shown().size();

    // Down until the tool has been given 100 frames more.
    ASSERT_EQ(windowstest::RunQuietly("ip link set " + ns.a + " down"), 0);
    const UInt64 handed = adapter->GetHandedPacketCount();
    const bool given = pumpUntil([&] { return adapter->GetHandedPacketCount() >= handed + 100; }, 20);
    ASSERT_EQ(windowstest::RunQuietly("ip link set " + ns.a + " up"), 0);
    ASSERT_TRUE(given) << "timed sending stopped while the link was down";
    const UInt64 before = received;
    ASSERT_TRUE(pumpUntil([&] { return received >= before + 40; }, 20)) << "nothing reached the peer after the link came up";
    panel->ListenToMessage(CSendView::msg_StartStop, nullptr);
    ASSERT_FALSE(adapter->IsSending());
    // Every frame handed to the tool was either sent or refused, and the peer has all
    // that was sent.
    EXPECT_TRUE(pumpUntil([&] {
      return adapter->GetSentPackets() + adapter->GetRefusedPacketCount() == adapter->GetHandedPacketCount() &&
             received >= adapter->GetSentPackets();
    }, 10)) << "handed " << adapter->GetHandedPacketCount() << ", sent " << adapter->GetSentPackets()
            << ", refused " << adapter->GetRefusedPacketCount() << ", received " << received;
    EXPECT_EQ(adapter->GetSentPackets(), received);
    EXPECT_EQ(adapter->GetSentBytes(), received * (frame.size() + 4));
    EXPECT_GE(adapter->GetRefusedPacketCount(), 90u) << "frames given while the link was down were refused";
    panel->UpdateSendValues();
    EventRecord idle{};
    panel->SpendTime(idle);
    EXPECT_EQ(PaneText(panel->FindPaneByID(CSendView::kTotalPane)), std::to_string(received));

    ASSERT_EQ(script.Shown().size(), shown + 1) << "the refusal is told once";
    const std::string& said = script.Shown()[shown].message;
    EXPECT_NE(said.find("not sent"), std::string::npos) << said;
    EXPECT_NE(said.find("the link " + ns.a + " is down"), std::string::npos) << said;
    EXPECT_EQ(said.find("err="), std::string::npos) << said;
    std::printf("sent %llu, refused %llu, received %llu\n", (unsigned long long)adapter->GetSentPackets(),
                (unsigned long long)adapter->GetRefusedPacketCount(), (unsigned long long)received);
    hub.reset();
  }
  SkelvarSetMainBundlePath(nullptr);
}

// Send Packet of the packet list once the capture tool has ended (the capture stopped by
// itself): the command is dimmed, and obeyed anyway it says why nothing was sent.
TEST_F(LiveSendPanelTest, SendPacketWithTheToolGoneIsDimmedAndSaysWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  SkelvarSetMainBundlePath(fs::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  {
    VethNamespace ns("dg");
    ASSERT_TRUE(ns.Ready());
    StAlertScript script;
    auto* adapter = new CLibPCapInterface(ns.a, CLibPCapInterfaceInfo::FetchAuthorizationRef());
    hub->SetInterface(adapter);
    const auto pumpUntil = [](const std::function<bool()>& done, int seconds) {
      const auto end = Clock::now() + std::chrono::seconds(seconds);
      while (!done() && Clock::now() < end) {
        EventRecord event;
        WaitNextEvent(everyEvent, &event, 1, nullptr);
      }
      return done();
    };
    ASSERT_TRUE(pumpUntil([&] { return adapter->GetCaptureToolCommunicator().GetToolPID() > 0; }, 15));
    OpenWindow();
    Write(wintest::TcpFrame(7, 8, 4242, 80), wintest::kBaseTime);
    Idle();
    ASSERT_EQ(List().GetCount(), 1);
    LCommander::SwitchTarget(&List());
    List().SelectCell(1);
    const auto enabled = [&] {
      Boolean on = false, usesMark = false;
      UInt16 mark = 0;
      Str255 name = {0};
      List().FindCommandStatus(CPacketListView::cmd_SendSelected, on, usesMark, mark, name);
      return bool(on);
    };
    EXPECT_TRUE(enabled()) << "offered while the capture runs";

    ASSERT_EQ(::kill(adapter->GetCaptureToolCommunicator().GetToolPID(), SIGKILL), 0);
    ASSERT_TRUE(pumpUntil([&] { return adapter->GetState() != CInterface::kStateCollecting; }, 10));
    const std::size_t shown = script.Shown().size();
    EXPECT_FALSE(enabled()) << "Send Packet is offered with no capture to send through";
    EXPECT_NO_THROW(List().ObeyCommand(CPacketListView::cmd_SendSelected, nullptr));
    ASSERT_EQ(script.Shown().size(), shown + 1) << "a send that cannot happen said nothing";
    const std::string& said = script.Shown()[shown].message;
    EXPECT_NE(said.find("not sent"), std::string::npos) << said;
    EXPECT_NE(said.find("start a capture"), std::string::npos) << said;
    EXPECT_EQ(adapter->GetSentPackets(), 0u);
    CloseWindow();
    hub->SetInterface(nullptr);
  }
  SkelvarSetMainBundlePath(nullptr);
}

}  // namespace
