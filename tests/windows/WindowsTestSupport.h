// Fixture of the capture and packet window tests: the application's resources and
// classes, a real setup hub over a scratch preferences folder, a capture buffer and
// handler like the hub makes them, and frames written into the buffer as the adapter
// would deliver them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CPrefsFile.h"
#include "app/CQuibSetup.h"
#include "app/RegisterClasses.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "packets/handlers/CCapturePacketHandler.h"
#include "tests/app/ScratchHome.h"
#include "tests/packets/FrameBuilder.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/UAlertUtilsTesting.h"
#include "windows/CCaptureWindow.h"
#include "windows/CPacketBufferView.h"
#include "windows/CPacketListView.h"

namespace wintest {

using frames::Bytes;

struct TestStore : CPrefsFile {
  TestStore() { InitPrefsFile(uitest::PStr("Windows.prefs"), 'zkSV', 'pref'); }
};

// 1 January 2026, 00:00:00 local, in microseconds since 1904.
constexpr UInt64 kBaseTime = UInt64(3850070400u) * 1000000ull;

// A TCP frame between 10.0.0.a:sport and 10.0.0.b:dport.
inline Bytes TcpFrame(UInt8 a, UInt8 b, UInt16 sport, UInt16 dport) {
  return frames::EthernetII(0x0800, frames::IPv4(6, frames::Tcp(sport, dport), {10, 0, 0, a}, {10, 0, 0, b}));
}

// A packet over its own copy of the record and bytes (the length counts 4 bytes of
// frame check sequence, as the adapter delivers it).
class OwnedPacket {
 public:
  OwnedPacket(const Bytes& frame, UInt64 time, UInt8 flags = 0) : mData(frame) {
    mData.resize(frame.size() + 4, 0);
    mRecord.fTierkey = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native, mData.data(),
                                                       UInt16(mData.size()));
    mRecord.fPacketLength = UInt16(mData.size());
    mRecord.fSliceLength = 0;
    mRecord.fFlags = flags;
    mRecord.fStatus = 0;
    mRecord.fTimeStamp = time;
    mPacket.SetPacket(kMediaType_Ethernet, kPhysMedium_Native, &mRecord, mData.data(), false, 0, nullptr);
  }
  CPacket& Packet() { return mPacket; }

 private:
  Bytes mData;
  QuibPacket7 mRecord{};
  CPacket mPacket;
};

class WindowsTest : public uitest::DialogTest {
 protected:
  std::vector<std::string> ExtraFiles() const override {
    return {"resources/Strings.skr", "resources/Tables.skr", "resources/CaptureWindows.skr",
            "resources/Filters.skr", "resources/Tierkey.skr", "resources/Names.skr",
            "resources/StatLists.skr", "resources/StatGraphs.skr", "resources/SettingsWindows.skr",
            "resources/PacketWindows.skr", "resources/DeviceWindows.skr"};
  }

  void SetUp() override {
    uitest::DialogTest::SetUp();
    // No alert waits for a person; a test that looks at its alerts opens its own script.
    alerts = std::make_unique<StAlertScript>();
    RegisterClasses();
    ASSERT_TRUE(UTierkeyUtils::InitTierkeyUtils(nullptr));
    home = std::make_unique<StScratchHome>("capture-windows");
    prefs = std::make_unique<TestStore>();
    prefs->SetValueByKey("ask buffer options on new", false);
    // Packets not saved go without a question; a test of the question turns it on.
    prefs->SetValueByKey("ask discard", 0L);
    hub = std::make_unique<CQuibSetup>(nullptr, prefs.get(), nullptr);
  }

  void TearDown() override {
    CloseWindow();
    uitest::CloseAllWindows();
    hub.reset();
    prefs.reset();
    home.reset();
    alerts.reset();
    uitest::DialogTest::TearDown();
  }

  // A capture window over a new buffer of the size, as the hub builds one.
  CCaptureWindow& OpenWindow(SInt32 bufferSize = 1 << 20) {
    buffer = std::make_unique<CHandlePacketBuffer>(kMediaType_Ethernet, bufferSize);
    handler = std::make_unique<CCapturePacketHandler>(buffer.get());
    LWindow* made = CCaptureWindow::BuildWindow(hub.get(), handler.get(), buffer.get(), hub.get());
    window = dynamic_cast<CCaptureWindow*>(made);
    EXPECT_NE(window, nullptr);
    return *window;
  }

  void CloseWindow() {
    if (window == nullptr) return;
    window->SetBufferAndHandler(nullptr, nullptr);
    delete window;
    window = nullptr;
    handler.reset();
    buffer.reset();
  }

  CPacketBufferView& View() { return *window->GetPacketBufferView(); }
  CPacketListView& List() { return *View().GetPacketListView(); }

  // Writes a frame into the buffer as the capture handler would.
  void Write(const Bytes& frame, UInt64 time, UInt8 flags = 0, UInt16 filterID = 0) {
    OwnedPacket packet(frame, time, flags);
    ASSERT_EQ(buffer->WritePacket(&packet.Packet(), filterID, 0), noErr);
  }

  // One idle turn of the view and the window; a save of the full buffer that the turn
  // started is waited for and finished, as if it had been quick.
  void Idle() {
    EventRecord event{};
    View().SpendTime(event);
    window->SpendTime(event);
    window->WaitForSave();
  }

  std::string Cell(long row, UInt8 column) { return List().GetTableCellString(row, column); }

  std::unique_ptr<StAlertScript> alerts;
  std::unique_ptr<StScratchHome> home;
  std::unique_ptr<TestStore> prefs;
  std::unique_ptr<CQuibSetup> hub;
  std::unique_ptr<CHandlePacketBuffer> buffer;
  std::unique_ptr<CCapturePacketHandler> handler;
  CCaptureWindow* window = nullptr;
};

}  // namespace wintest
