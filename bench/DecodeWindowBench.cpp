// The decode window at speed, in shown windows of the application's own layouts with the
// stock decoders (headless with QT_QPA_PLATFORM=offscreen):
//   - opening a decode window on a 1514-byte TCP packet of a capture window's list: built,
//     decoded, shown and drawn, then closed;
//   - stepping to the next and the previous packet in the same window (decode and redraw),
//     with 1,000,000 packets in the buffer (full-size packets where the windows are).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/CPrefsFile.h"
#include "app/CQuibSetup.h"
#include "app/RegisterClasses.h"
#include "bench/BenchScratch.h"
#include "decode/CDecodeManager.h"
#include "decode/ui/CDecodeTreeView.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/Tkyr.h"
#include "packets/handlers/CCapturePacketHandler.h"
#include "platform/files/Files.h"
#include "platform/resources/Resources.h"
#include "windows/CCaptureWindow.h"
#include "windows/CPacketBufferView.h"
#include "windows/CPacketListView.h"
#include "windows/CPacketWindow.h"

namespace {

using Clock = std::chrono::steady_clock;

// Stepping starts here, the middle of the 1,000,000 packets Fill writes; Fill makes the packets
// around it full size.
constexpr UInt32 kMiddle = 500000;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Store : CPrefsFile {
  Store() {
    // The leading byte is the name's length: 10, the characters of "Bench.pref".
    const unsigned char name[] = "\x0A" "Bench.pref";
    InitPrefsFile(name, 'zkSV', 'pref');
  }
};

// A TCP frame of `size` bytes (frame check sequence included) with a text payload.
std::vector<UInt8> Frame(UInt32 n, size_t size) {
  // Bytes not set below stay zero, including the last 4, which stand for the frame check sequence.
  std::vector<UInt8> f(size, 0);
  // Ethernet header: destination, source, then type 0x0800 (IPv4).
  const UInt8 head[] = {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0x08, 0x00};
  std::copy(std::begin(head), std::end(head), f.begin());
  UInt8* ip = &f[14];
  // The IPv4 total length leaves out the 14-byte Ethernet header and the 4 check bytes: 1514 gives
  // 1496, 90 gives 72.
  const size_t ipLength = size - 14 - 4;
  ip[0] = 0x45;
  ip[2] = UInt8(ipLength >> 8), ip[3] = UInt8(ipLength);
  ip[8] = 64;
  ip[9] = 6;
  ip[12] = 10, ip[15] = UInt8(1 + n % 8);
  ip[16] = 10, ip[19] = UInt8(1 + (n + 3) % 8);
  // TCP starts at 34 (14 Ethernet + 20 IPv4); source port 1024 + n % 500, destination 80, header
  // length 20, flags PSH and ACK.
  UInt8* tcp = &f[34];
  tcp[0] = UInt8((1024 + n % 500) >> 8), tcp[1] = UInt8(1024 + n % 500);
  tcp[3] = 80;
  tcp[12] = 0x50;
  tcp[13] = 0x18;
  // The payload starts at 54 and stops 4 bytes short of the end, so the check bytes stay zero.
  for (size_t i = 54; i + 4 < size; ++i) f[i] = UInt8('a' + i % 26);
  return f;
}

class Bench {
 public:
  Bench() {
    // Home and config directories point into the scratch folder, which the destructor removes.
    std::filesystem::create_directories(mHome);
    ::setenv("HOME", mHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (mHome + "/config").c_str(), 1);
    const std::string rsrc = std::string(SKELVAR_BUNDLE_DIR) + "/Resources/Skelvar.rsrc";
    if (OpenResFile(rsrc.c_str(), 1) <= 0) {
      std::fprintf(stderr, "cannot open %s\n", rsrc.c_str());
      std::exit(1);
    }
    RegisterClasses();
    UTierkeyUtils::InitTierkeyUtils(nullptr);
    mPrefs = std::make_unique<Store>();
    mPrefs->SetValueByKey("ask buffer options on new", false);
    mHub = std::make_unique<CQuibSetup>(nullptr, mPrefs.get(), nullptr);
    const std::string decoders = std::string(SKELVAR_BUNDLE_DIR) + "/decoders";
    FSSpec folder{};
    Boolean isDirectory = false;
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(decoders.c_str()), &folder, &isDirectory);
    if (CDecodeManager::Init(folder) != 0) {
      std::fprintf(stderr, "cannot load the decoders of %s\n", decoders.c_str());
      std::exit(1);
    }
    CDecodeManager::SetContext(mHub.get());
  }
  // The window is detached from the buffer and handler and deleted while both members still exist;
  // they are destroyed after this body, and mScratch, declared first, last of all.
  ~Bench() {
    if (mWindow != nullptr) {
      mWindow->SetBufferAndHandler(nullptr, nullptr);
      delete mWindow;
    }
    mHub.reset();
    mPrefs.reset();
    std::filesystem::remove_all(mHome);
  }

  void Fill(UInt32 count) {
    mBuffer = std::make_unique<CHandlePacketBuffer>(0, 320 << 20);
    mHandler = std::make_unique<CCapturePacketHandler>(mBuffer.get());
    mWindow = dynamic_cast<CCaptureWindow*>(CCaptureWindow::BuildWindow(mHub.get(), mHandler.get(), mBuffer.get(), mHub.get()));
    mWindow->Show();
    for (UInt32 i = 0; i < count; ++i) {
      // Full-size packets where the windows open and step, small ones elsewhere.
      const bool full = i < 100 || (i > kMiddle - 300 && i < kMiddle + 300);
      // Full-size covers packets 0–99 and 499701–500299: OpenWindows opens odd numbers 1 to 79,
      // and Step moves 200 either side of 500000.
      std::vector<UInt8> frame = Frame(i, full ? 1514 : 90);
      QuibPacket7 record{};
      record.fTierkey = UTierkeyUtils::GetPacketTierkey(0, 0, frame.data(), UInt16(frame.size()));
      record.fPacketLength = UInt16(frame.size());
      // Each packet is stamped 100 microseconds after the one before.
      record.fTimeStamp = 3850070400ull * 1000000ull + i * 100ull;
      CPacket packet(0, 0, &record, frame.data(), false, 0, nullptr);
      mBuffer->WritePacket(&packet, 0, 0);
    }
    EventRecord event{};
    mWindow->GetPacketBufferView()->SpendTime(event);
  }
  CPacketListView& List() { return *mWindow->GetPacketBufferView()->GetPacketListView(); }

  void OpenWindows() {
    const int rounds = 40;
    Clock::duration spent{};
    long rows = 0;
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      // Numbers run 1, 3, …, 79 over the 40 rounds, all full-size packets.
      CPacketWindow* w = CPacketWindow::DecodePacketInNewWindow(&List(), &List(), 1 + 2 * (i % 50), mHub.get());
      // Drawing is inside the timed span; reading the line count and deleting the window are not.
      w->UpdatePort();
      spent += Clock::now() - start;
      // Only the last round's line count is kept for the report.
      rows = w->GetTreeView()->GetCount();
      delete w;
    }
    std::printf("decode window on a 1514-byte packet: %.2f ms to open and draw (%ld decoded lines), mean of %d\n",
                Milliseconds(spent) / rounds, rows, rounds);
  }

  void Step() {
    CPacketWindow* w = CPacketWindow::DecodePacketInNewWindow(&List(), &List(), SInt32(kMiddle), mHub.get());
    const int steps = 200;
    // Each step is a message and a redraw; run returns the mean milliseconds per step over 200
    // steps.
    auto run = [&](MessageT message) {
      const auto start = Clock::now();
      for (int i = 0; i < steps; ++i) {
        w->ListenToMessage(message, nullptr);
        w->UpdatePort();
      }
      return Milliseconds(Clock::now() - start) / steps;
    };
    // Next runs first, then previous; if each message moves one packet, the window ends back at
    // 500000, which the printed number shows.
    const double next = run(CPacketWindow::msg_NextPacket);
    const double previous = run(CPacketWindow::msg_PreviousPacket);
    std::printf("stepping among %ld packets: next %.2f ms, previous %.2f ms per step (decode and redraw), now at #%d\n",
                long(List().GetCount()), next, previous, int(w->GetPacketNumber()));
    delete w;
  }

 private:
  BenchScratch mScratch{"skelvar-decodewindow-bench"};
  // mHome is initialised from mScratch, so mScratch must stay declared before it.
  std::string mHome = mScratch.Path();
  std::unique_ptr<Store> mPrefs;
  std::unique_ptr<CQuibSetup> mHub;
  std::unique_ptr<CHandlePacketBuffer> mBuffer;
  std::unique_ptr<CCapturePacketHandler> mHandler;
  CCaptureWindow* mWindow = nullptr;
};

}  // namespace

int main() {
  Bench bench;
  // Fill must run first: OpenWindows and Step use the window and list it builds.
  bench.Fill(1000000);
  bench.OpenWindows();
  bench.Step();
  return 0;
}
