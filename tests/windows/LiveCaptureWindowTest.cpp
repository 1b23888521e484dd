// As root: a capture window on one end of a veth pair in a network namespace of the
// test's own captures what is sent from the other end, shows every frame as a row, and
// its saved buffer opens as a document with the same rows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "capture/CCaptureToolCommunicator.h"
#include "capture/CLibPCapInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/files/Files.h"
#include "platform/hitoolbox/Events.h"
#include "tests/windows/VethNamespace.h"
#include "tests/windows/WindowsTestSupport.h"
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

}  // namespace
