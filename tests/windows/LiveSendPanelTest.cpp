// As root: the send panel's Send One button sends the adapter's send packet from one end
// of a veth pair in a network namespace of the test's own, and the other end receives
// exactly those bytes.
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

#include "capture/CLibPCapInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/Events.h"
#include "platform/ppgui/LWindow.h"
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

}  // namespace
