// The capture window's main-thread work at speed, in a shown window of the application's
// own layout (headless with QT_QPA_PLATFORM=offscreen):
//   - per arriving packet at 10,000 and 100,000 packets per second: idle turns run at
//     their real pace (60 a second); before each, the packets of 1/60 s are written into
//     the buffer (the adapter's part, not timed), then the idle turn of the window and of
//     the packet-buffer view and the redraw of what changed are timed in thread CPU time,
//     with automatic scrolling on. The statistics fed at idle time (another engine's
//     work) are timed apart, so that the list's own figure is list append plus visible-row
//     update. Each rate runs several rounds; the medians are given;
//   - one screen of rows redrawn with 1,000,000 packets in the buffer;
//   - scrolling the list by one row at 100,000 rows (the pixels already drawn move and
//     the one new row is drawn);
//   - with "open FILE": opening a packet file as a document (time and peak memory);
//   - with "paints N": N paints of a screen of new rows alone (for instruction counts);
//   - with "dump FILE": the window's pixels, the list showing the end of a fixed set of
//     packets with one row selected, as a binary PPM image (to compare drawings).
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/CPrefsFile.h"
#include "app/CQuibSetup.h"
#include "app/RegisterClasses.h"
#include "bench/BenchScratch.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/Tkyr.h"
#include "packets/files/CSkelvarFileBuffer.h"
#include "packets/handlers/CCapturePacketHandler.h"
#include "platform/files/Files.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/quickdraw/QDWindowPort.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/resources/Resources.h"
#include "ui/UAlertUtilsTesting.h"
#include "windows/CCaptureWindow.h"
#include "windows/CPacketBufferView.h"
#include "windows/CPacketDocument.h"
#include "windows/CPacketListView.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the calling thread: what the main thread spends, whatever else runs.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The packet-buffer view with its statistics work timed: the same view, registered in
// place of the application's.
double gStatisticsSeconds = 0;

class TimedBufferView : public CPacketBufferView {
 public:
  using CPacketBufferView::CPacketBufferView;
  void ProcessPackets(long inTickBudget) override {
    const double start = ThreadSeconds();
    CPacketBufferView::ProcessPackets(inTickBudget);
    gStatisticsSeconds += ThreadSeconds() - start;
  }
  void UpdateSummaryStats() override {
    const double start = ThreadSeconds();
    CPacketBufferView::UpdateSummaryStats();
    gStatisticsSeconds += ThreadSeconds() - start;
  }
};

long PeakRSSKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Store : CPrefsFile {
  Store() {
    const unsigned char name[] = "\x0A" "Bench.pref";
    InitPrefsFile(name, 'zkSV', 'pref');
  }
};

// A TCP frame of 74 bytes between two of eight hosts.
std::vector<UInt8> Frame(UInt32 n) {
  std::vector<UInt8> f(74 + 4, 0);
  const UInt8 head[] = {0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0x08, 0x00};
  std::copy(std::begin(head), std::end(head), f.begin());
  UInt8* ip = &f[14];
  ip[0] = 0x45;
  ip[3] = 60;
  ip[8] = 64;
  ip[9] = 6;
  ip[12] = 10, ip[15] = UInt8(1 + n % 8);
  ip[16] = 10, ip[19] = UInt8(1 + (n + 3) % 8);
  UInt8* tcp = &f[34];
  tcp[0] = UInt8((1024 + n % 500) >> 8), tcp[1] = UInt8(1024 + n % 500);
  tcp[3] = 80;
  tcp[12] = 0x50;
  return f;
}

class Bench {
 public:
  Bench() {
    std::filesystem::create_directories(mHome);
    ::setenv("HOME", mHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (mHome + "/config").c_str(), 1);
    const std::string rsrc = std::string(SKELVAR_BUNDLE_DIR) + "/Resources/Skelvar.rsrc";
    if (OpenResFile(rsrc.c_str(), 1) <= 0) {
      std::fprintf(stderr, "cannot open %s\n", rsrc.c_str());
      std::exit(1);
    }
    RegisterClasses();
    URegistrar::RegisterType<TimedBufferView>(CPacketBufferView::class_ID);
    UTierkeyUtils::InitTierkeyUtils(nullptr);
    mPrefs = std::make_unique<Store>();
    mPrefs->SetValueByKey("ask buffer options on new", false);
    mHub = std::make_unique<CQuibSetup>(nullptr, mPrefs.get(), nullptr);
  }
  ~Bench() {
    CloseWindow();
    mHub.reset();
    mPrefs.reset();
    std::filesystem::remove_all(mHome);
  }

  void OpenWindow(SInt32 size) {
    mBuffer = std::make_unique<CHandlePacketBuffer>(0, size);
    mHandler = std::make_unique<CCapturePacketHandler>(mBuffer.get());
    mWindow = dynamic_cast<CCaptureWindow*>(CCaptureWindow::BuildWindow(mHub.get(), mHandler.get(), mBuffer.get(), mHub.get()));
    mWindow->Show();
    List().SetAutoScroll(true);
  }
  void CloseWindow() {
    if (mWindow == nullptr) return;
    mWindow->SetBufferAndHandler(nullptr, nullptr);
    delete mWindow;
    mWindow = nullptr;
  }
  CPacketListView& List() { return *mWindow->GetPacketBufferView()->GetPacketListView(); }

  void Write(UInt32 count) {
    for (UInt32 i = 0; i < count; ++i) {
      std::vector<UInt8> frame = Frame(mNext);
      QuibPacket7 record{};
      record.fTierkey = UTierkeyUtils::GetPacketTierkey(0, 0, frame.data(), UInt16(frame.size()));
      record.fPacketLength = UInt16(frame.size());
      record.fTimeStamp = 3850070400ull * 1000000ull + mNext * 100ull;
      CPacket packet(0, 0, &record, frame.data(), false, 0, nullptr);
      mBuffer->WritePacket(&packet, 0, 0);
      ++mNext;
    }
  }
  // One idle turn: the window's and the view's work and the redraw of what changed.
  void Turn() {
    EventRecord event{};
    mWindow->SpendTime(event);
    mWindow->GetPacketBufferView()->SpendTime(event);
    mWindow->UpdatePort();
  }

  void PerPacket(UInt32 rate) {
    const UInt32 perTurn = rate / 60;
    const int rounds = 5;
    const int turns = 120;
    std::vector<double> total, statistics, list, draw, turn;
    for (int round = 0; round < rounds; ++round) {
      OpenWindow(256 << 20);
      mWindow->UpdatePort();
      double spent = 0;
      double drawn = 0;
      gStatisticsSeconds = 0;
      const auto begin = Clock::now();
      for (int t = 0; t < turns; ++t) {
        std::this_thread::sleep_until(begin + std::chrono::microseconds(1000000 * t / 60));
        Write(perTurn);
        EventRecord event{};
        const double start = ThreadSeconds();
        mWindow->SpendTime(event);
        mWindow->GetPacketBufferView()->SpendTime(event);
        const double idle = ThreadSeconds();
        mWindow->UpdatePort();
        const double end = ThreadSeconds();
        spent += end - start;
        drawn += end - idle;
      }
      const double packets = double(perTurn) * turns;
      total.push_back(spent / packets * 1e6);
      statistics.push_back(gStatisticsSeconds / packets * 1e6);
      list.push_back((spent - gStatisticsSeconds) / packets * 1e6);
      draw.push_back(drawn / packets * 1e6);
      turn.push_back(spent / turns * 1e3);
      CloseWindow();
    }
    std::printf("%6u packets/s: %u packets per idle turn; per packet, thread CPU, median of %d rounds: "
                "list append and visible-row update %.3f us (%.3f..%.3f; redraw %.3f), statistics %.3f us, "
                "all %.3f us; %.3f ms per turn\n",
                rate, perTurn, rounds, Median(list), *std::min_element(list.begin(), list.end()),
                *std::max_element(list.begin(), list.end()), Median(draw), Median(statistics), Median(total),
                Median(turn));
  }

  // The paint of rows arriving faster than a screen a paint, alone: each turn a thousand
  // new rows, a paint due, the list following the end. Deterministic enough to count
  // instructions with callgrind (--toggle-collect='*Bench::Turn*').
  void Paints(int inPaints) {
    OpenWindow(64 << 20);
    Write(2000);
    Turn();
    mWindow->UpdatePort();
    std::vector<double> spent;
    for (int i = 0; i < inPaints; ++i) {
      Write(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(1000 * (CPacketListView::kNewRowsPaintTicks + 1) / 60));
      const double start = ThreadSeconds();
      Turn();
      spent.push_back((ThreadSeconds() - start) * 1e3);
    }
    std::printf("%d paints of a screen of new rows: median %.3f ms thread CPU per idle turn with its paint\n",
                inPaints, Median(spent));
    CloseWindow();
  }

  void Dump(const std::string& inPath) {
    OpenWindow(16 << 20);
    Write(3000);
    Turn();
    List().ScrollCellIntoFrame(CListView::kLastRow);
    List().SelectCell(SInt32(List().GetCount() - 3));
    mWindow->UpdatePort();
    CGrafPtr port = GetWindowPort(mWindow->GetMacWindow());
    Rect bounds{};
    GetPortBounds(port, &bounds);
    CGrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(port);
    const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    std::string image = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int v = bounds.top; v < bounds.bottom; ++v) {
      for (int h = bounds.left; h < bounds.right; ++h) {
        RGBColor c{};
        GetCPixel(SInt16(h), SInt16(v), &c);
        image += char(c.red >> 8);
        image += char(c.green >> 8);
        image += char(c.blue >> 8);
      }
    }
    SetPort(saved);
    if (FILE* out = std::fopen(inPath.c_str(), "wb")) {
      std::fwrite(image.data(), 1, image.size(), out);
      std::fclose(out);
      std::printf("%d x %d pixels written to %s\n", width, height, inPath.c_str());
    }
    CloseWindow();
  }

  void OneScreenAtAMillion() {
    OpenWindow(256 << 20);
    Write(1000000);
    Turn();
    std::printf("1,000,000 packets in the buffer, %d rows\n", int(List().GetCount()));
    List().SetAutoScroll(false);
    List().ScrollCellIntoFrame(500000);
    mWindow->UpdatePort();
    const int draws = 50;
    auto start = Clock::now();
    for (int i = 0; i < draws; ++i) {
      List().Refresh();
      mWindow->UpdatePort();
    }
    std::printf("one screen redrawn, the same rows: %.2f ms\n", Seconds(Clock::now() - start) / draws * 1e3);
    // Rows never drawn before: every draw shows another stretch of the buffer.
    start = Clock::now();
    for (int i = 0; i < draws; ++i) {
      List().ScrollCellIntoFrame(SInt32(100000 + i * 15000));
      List().Refresh();
      mWindow->UpdatePort();
    }
    std::printf("one screen redrawn, rows not drawn before: %.2f ms\n", Seconds(Clock::now() - start) / draws * 1e3);
    const std::string path = mHome + "/million.pkt";
    FSSpec spec{};
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
    if (mWindow->GetPacketBufferView()->SaveBuffer(spec)) {
      std::printf("saved the million packets (%.1f MB)\n", double(std::filesystem::file_size(path)) / 1e6);
    }
    CloseWindow();
  }

  void ScrollByOneRow() {
    OpenWindow(64 << 20);
    Write(100000);
    Turn();
    List().SetAutoScroll(false);
    List().ScrollCellIntoFrame(50000);
    mWindow->UpdatePort();
    SPoint32 scrollUnit{};
    List().GetScrollUnit(scrollUnit);
    const int steps = 200;
    const auto start = Clock::now();
    for (int i = 0; i < steps; ++i) {
      List().ScrollPinnedImageBy(0, i % 2 == 0 ? scrollUnit.v : -scrollUnit.v, true);
      mWindow->UpdatePort();
    }
    std::printf("%d rows, scroll by one row (%d pixels): %.3f ms\n", int(List().GetCount()), int(scrollUnit.v),
                Seconds(Clock::now() - start) / steps * 1e3);
    CloseWindow();
  }

  void Open(const std::string& path) {
    const long before = PeakRSSKilobytes();
    FSSpec spec{};
    FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
    const auto start = Clock::now();
    // No one can answer an alert here: each one is answered with its default and printed.
    StAlertScript alerts;
    std::unique_ptr<LModelObject> document(CPacketDocument::MakeDocument(mHub.get(), &spec));
    for (const SShownAlert& alert : alerts.Shown()) {
      std::printf("alert %d: %s\n", int(alert.alertID), alert.message.c_str());
    }
    if (document == nullptr) {
      std::printf("the file did not open\n");
      return;
    }
    auto& doc = static_cast<CPacketDocument&>(*document);
    EventRecord event{};
    doc.GetPacketBufferView()->SpendTime(event);
    doc.GetWindow()->UpdatePort();
    std::printf("opened %s: %d packets, %d rows, %.2f s; peak RSS %.1f MB (%.1f MB before), file %.1f MB\n",
                path.c_str(), int(doc.GetPacketBuffer()->GetPacketCount()),
                int(doc.GetPacketBufferView()->GetPacketListView()->GetCount()), Seconds(Clock::now() - start),
                double(PeakRSSKilobytes()) / 1024, double(before) / 1024,
                double(std::filesystem::file_size(path)) / 1e6);
  }

 private:
  BenchScratch mScratch{"skelvar-packetlist-bench"};
  std::string mHome = mScratch.Path();
  std::unique_ptr<Store> mPrefs;
  std::unique_ptr<CQuibSetup> mHub;
  std::unique_ptr<CHandlePacketBuffer> mBuffer;
  std::unique_ptr<CCapturePacketHandler> mHandler;
  CCaptureWindow* mWindow = nullptr;
  UInt32 mNext = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Bench bench;
  if (argc == 3 && std::string(argv[1]) == "open") {
    bench.Open(argv[2]);
    return 0;
  }
  // "rate N": the per-packet figures at N packets per second alone.
  if (argc == 3 && std::string(argv[1]) == "rate") {
    bench.PerPacket(UInt32(std::strtoul(argv[2], nullptr, 10)));
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "dump") {
    bench.Dump(argv[2]);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "paints") {
    bench.Paints(std::atoi(argv[2]));
    return 0;
  }
  // One part alone: "rate", "screen" or "scroll".
  const std::string only = argc == 2 ? argv[1] : "";
  if (only.empty() || only == "rate") {
    bench.PerPacket(10000);
    bench.PerPacket(100000);
  }
  if (only.empty() || only == "screen") bench.OneScreenAtAMillion();
  if (only.empty() || only == "scroll") bench.ScrollByOneRow();
  return 0;
}
