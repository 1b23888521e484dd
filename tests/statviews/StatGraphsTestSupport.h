// Shared fixture of the statistics graph tests: the graph windows' resources and the
// protocol tables compiled for the test, the graph and toolkit classes registered, a
// statistics context fed with real Ethernet packets, hand-turned tick and date clocks,
// and helpers to read window pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "platform/ppgui/LRadioGroup.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/LWindowThemeAttachment.h"
#include "stats/CStatContext.h"
#include "stats/IStatPluginHost.h"
#include "stats/StatClock.h"
#include "statviews/UStatGraphsRegistry.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CListScroller.h"
#include "ui/CTableHeader.h"
#include "ui/UToolkitPanesRegistry.h"

namespace statgraphs {

// 1 January 2020 00:00:00 as microseconds and seconds since 1904.
constexpr UInt64 kT0 = UInt64(3660681600u) * 1000000;
// The same instant as kT0, in whole seconds: kT0 = kT0Seconds × kSecond.
constexpr UInt32 kT0Seconds = 3660681600u;
// One second in microseconds, the unit of packet timestamps and of now.
constexpr UInt64 kSecond = 1000000;

// A plugin host whose every call does nothing, so the context runs with no plugins.
class NoPlugins : public IStatPluginHost {
 public:
  void ProcessPacket(CPluginClient*, CPacket*) override {}
  void ResetCounts(CPluginClient*) override {}
  void UpdateSummary(CPluginClient*) override {}
  void StartCapture(CPluginClient*) override {}
  void StopCapture(CPluginClient*) override {}
};

// An Ethernet packet of a length on the wire (frame check sequence included) at a time.
class TestPacket {
 public:
  // Builds an Ethernet II frame carrying IPv4 and UDP with a 20-byte payload, padded.
  TestPacket(UInt64 inTime, UInt16 inLength, const frames::Bytes& inDst = frames::kDst) {
    frames::Bytes frame = frames::Pad(frames::EthernetII(
        0x0800, frames::IPv4(17, frames::Udp(1000, 2000, frames::Bytes(20, 0x42))), inDst, frames::kSrc));
    // The length on the wire counts a 4-byte frame check sequence that is not stored, so the frame
    // grows to inLength − 4. For example, 1242 gives 1238 bytes. A length shorter than the built
    // frame leaves the frame as it is.
    if (frame.size() + 4 < inLength) frame.resize(inLength - 4, 0);
    // The zeroed record holds the header and then room for the larger of the frame and the wire
    // length.
    mRecord.assign(sizeof(QuibPacket7) + std::max<size_t>(frame.size(), inLength), 0);
    auto* header = reinterpret_cast<QuibPacket7*>(mRecord.data());
    std::memcpy(mRecord.data() + sizeof(QuibPacket7), frame.data(), frame.size());
    header->fTierkey = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native, frame.data(),
                                                       UInt16(frame.size()));
    // The header keeps the wire length, while the tier key above is computed from the stored frame
    // bytes.
    header->fPacketLength = inLength;
    header->fTimeStamp = inTime;
    CPacket::FixPacketFlags(kMediaType_Ethernet, kPhysMedium_Native, frame.data(), UInt16(frame.size()), header);
    // The packet points into mRecord. mRecord is declared before mPacket, so it is destroyed after
    // the packet.
    mPacket = std::make_unique<CPacket>(kMediaType_Ethernet, kPhysMedium_Native, header, nullptr, true, 0, nullptr);
  }
  CPacket& Get() { return *mPacket; }

 private:
  std::vector<UInt8> mRecord;
  std::unique_ptr<CPacket> mPacket;
};

struct TurningDispatcher : LEventDispatcher {
  void Turn() { DoEventTurn(nullptr, 1); }
};

// Loads the graph and string resources and registers the pane classes that the layouts create. It
// builds a context on Ethernet at a link speed of 1,250,000 bytes per second, and points the
// statistics clocks at the fields ticks and now.
class StatGraphsTest : public uitest::DialogTest {
 protected:
  std::vector<std::string> ExtraFiles() const override {
    return {"resources/StatGraphs.skr", "resources/Strings.skr", "resources/Tierkey.skr"};
  }
  void SetUp() override {
    DialogTest::SetUp();
    URegistrar::RegisterType<LWindowThemeAttachment>();
    URegistrar::RegisterType<LRadioGroup>();
    UToolkitPanesRegistry::RegisterClasses();
    URegistrar::RegisterType<CTableHeader>();
    URegistrar::RegisterType<CListScroller>();
    UStatGraphsRegistry::RegisterClasses(nullptr);
    // Must succeed before any TestPacket is made, since each packet's tier key comes from these
    // tables.
    ASSERT_TRUE(UTierkeyUtils::InitTierkeyUtils(nullptr));
    StatClockTesting::SetTicks([this] { return ticks; });
    StatClockTesting::SetTimeStamp([this] { return now; });
    // The date clock reads now in whole seconds, so kT0 reads as kT0Seconds.
    StatClockTesting::SetDateTime([this] { return UInt32(now / kSecond); });
    context = std::make_unique<CStatContext>(plugins, 0);
    context->SetMaxBytesPerSecond(1250000);
    context->Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
    // The context's start time is kT0, the same instant as the fixture's initial now.
    context->SetStartTime(kT0);
  }
  void TearDown() override {
    // Windows are closed before the context is freed, because windows were handed context.get().
    CloseAllWindowsFirst();
    context.reset();
    // Empty functions detach the clocks from this fixture, whose fields are about to go.
    StatClockTesting::SetTicks({});
    StatClockTesting::SetTimeStamp({});
    StatClockTesting::SetDateTime({});
    DialogTest::TearDown();
  }
  void CloseAllWindowsFirst() {
    uitest::CloseAllWindows();
    window = nullptr;
  }
  // Shows the new window and runs event turns so it has drawn and idled once; returns null when
  // creation fails.
  LWindow* Open(ResIDT inID) {
    window = LWindow::CreateWindow(inID, nullptr);
    if (window != nullptr) {
      window->Show();
      Turns();
    }
    return window;
  }
  void Turns(int inCount = 6) {
    for (int i = 0; i < inCount; ++i) dispatcher.Turn();
  }
  // count packets of a length spread evenly over one second from inStart, none on a
  // whole second.
  void Feed(UInt64 inStart, int inCount, UInt16 inLength, const frames::Bytes& inDst = frames::kDst) {
    for (int i = 0; i < inCount; ++i) {
      // Packet i of n is stamped at the middle of the i-th of n equal slices: for n = 2, at 0.25 s
      // and 0.75 s. Multiplying before dividing keeps the fraction.
      TestPacket packet(inStart + (2 * UInt64(i) + 1) * kSecond / (2 * UInt64(inCount)), inLength, inDst);
      context->ProcessPacket(packet.Get(), nullptr);
    }
  }
  void Redraw() {
    // Invalidates the whole window, then four turns let the update be drawn.
    window->Refresh();
    Turns(4);
  }
  template <class T>
  T* Pane(PaneIDT inID) {
    return dynamic_cast<T*>(window->FindPaneByID(inID));
  }
  std::string Text(PaneIDT inID) {
    Str255 text;
    window->GetDescriptorForPaneID(inID, text);
    // Str255 is a Pascal string: byte 0 is the length and the text follows.
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  Rect PortFrame(PaneIDT inID) {
    Rect r{0, 0, 0, 0};
    window->FindPaneByID(inID)->CalcPortFrameRect(r);
    return r;
  }
  UInt32 At(int h, int v) { return Pixel(window->GetMacWindow(), h, v); }

  NoPlugins plugins;
  std::unique_ptr<CStatContext> context;
  // The tick clock starts at 1000; tests advance it by hand.
  UInt32 ticks = 1000;
  UInt64 now = kT0;
  TurningDispatcher dispatcher;
  LWindow* window = nullptr;
};

}  // namespace statgraphs
