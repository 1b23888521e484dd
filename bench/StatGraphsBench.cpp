// The statistics graph windows with a day of history: how long the history graph takes
// to draw a full frame and to scroll by one column and by one page across 1440 columns
// (a day of 60-second samples) and 1800 columns (half an hour of 1-second samples), and
// how long the size chart and the network window take to refresh.
//
// With --show SECONDS the network, error, history, size and summary windows stay on
// screen for that long while a replay of mixed traffic (web, name lookups, ARP
// broadcasts, multicast, bulk transfers) runs through the statistics engine in real
// time, for looking at them (run under a display; screenshots with an X tool).
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/RegisterClasses.h"
#include "packets/CPacket.h"
#include "packets/Tkyr.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "platform/ppgui/LWindow.h"
#include "platform/resources/Resources.h"
#include "stats/CErrorStats.h"
#include "stats/CStatContext.h"
#include "stats/IStatPluginHost.h"
#include "stats/StatClock.h"
#include "statviews/CErrorStatisticsWindow.h"
#include "statviews/CHistoryGraphView.h"
#include "statviews/CHistoryView.h"
#include "statviews/CNetworkStatisticsWindow.h"
#include "statviews/CSizeView.h"
#include "statviews/CSummaryView.h"
#include "tests/packets/FrameBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr UInt64 kSecond = 1000000;

class NoPlugins : public IStatPluginHost {
 public:
  void ProcessPacket(CPluginClient*, CPacket*) override {}
  void ResetCounts(CPluginClient*) override {}
  void UpdateSummary(CPluginClient*) override {}
  void StartCapture(CPluginClient*) override {}
  void StopCapture(CPluginClient*) override {}
};

struct Dispatcher : LEventDispatcher {
  void Turn() { DoEventTurn(nullptr, 1); }
};

// Mixed traffic: one frame of a kind chosen at random, with its length on the wire.
class Traffic {
 public:
  explicit Traffic(UInt32 inSeed) : mRandom(inSeed) {}
  void Feed(CStatContext& ioContext, UInt64 inTime) {
    using namespace frames;
    const Bytes bcast(6, 0xFF), mcast = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB};
    const Bytes client = {0x00, 0x1B, 0x21, 0x3A, 0x4F, UInt8(mRandom() % 8)};
    Bytes frame;
    const int kind = int(mRandom() % 100);
    if (kind < 40) {  // web: small requests and acknowledgements
      frame = EthernetII(0x0800, IPv4(6, Tcp(49152 + mRandom() % 2000, 443, Bytes(mRandom() % 200, 0x17))),
                         kDst, client);
    } else if (kind < 70) {  // bulk transfer: full-size segments
      frame = EthernetII(0x0800, IPv4(6, Tcp(445, 50000, Bytes(1460, 0x42))), client, kDst);
    } else if (kind < 80) {  // name lookups
      frame = EthernetII(0x0800, IPv4(17, Udp(53000 + mRandom() % 100, 53, Bytes(30 + mRandom() % 60, 1))), kDst,
                         client);
    } else if (kind < 88) {  // ARP broadcasts
      frame = EthernetII(0x0806, Bytes(28, 0x01), bcast, client);
    } else if (kind < 95) {  // multicast service discovery
      frame = EthernetII(0x0800, IPv4(17, Udp(5353, 5353, Bytes(100 + mRandom() % 300, 2))), mcast, client);
    } else {  // video: medium-size datagrams
      frame = EthernetII(0x0800, IPv4(17, Udp(6000, 6001, Bytes(600 + mRandom() % 700, 3))), client, kDst);
    }
    frame = Pad(frame);
    std::vector<UInt8> record(sizeof(QuibPacket7) + frame.size() + 4, 0);
    auto* header = reinterpret_cast<QuibPacket7*>(record.data());
    std::memcpy(record.data() + sizeof(QuibPacket7), frame.data(), frame.size());
    header->fTierkey = UTierkeyUtils::GetPacketTierkey(kMediaType_Ethernet, kPhysMedium_Native, frame.data(),
                                                       UInt16(frame.size()));
    header->fPacketLength = UInt16(frame.size() + 4);
    header->fTimeStamp = inTime;
    CPacket::FixPacketFlags(kMediaType_Ethernet, kPhysMedium_Native, frame.data(), UInt16(frame.size()), header);
    CPacket packet(kMediaType_Ethernet, kPhysMedium_Native, header, nullptr, true, 0, nullptr);
    ioContext.ProcessPacket(packet, nullptr);
  }
  // Packets in a second at a time: a daily wave with bursts.
  int Rate(double inSeconds) {
    const double wave = 100 + 80 * std::sin(inSeconds / 900.0) + 40 * std::sin(inSeconds / 37.0);
    return int(std::max(10.0, wave + double(mRandom() % 50)));
  }

 private:
  std::mt19937 mRandom;
};

// Feeds whole seconds of traffic from inFrom to inTo (seconds since 1904, microseconds).
void Replay(CStatContext& ioContext, Traffic& ioTraffic, UInt64 inFrom, UInt64 inTo, int inPerSecondCap = 1 << 30) {
  for (UInt64 second = inFrom; second < inTo; second += kSecond) {
    const int n = std::min(ioTraffic.Rate(double(second / kSecond)), inPerSecondCap);
    for (int i = 0; i < n; ++i) ioTraffic.Feed(ioContext, second + (2 * UInt64(i) + 1) * kSecond / (2 * UInt64(n)));
  }
}

double Millis(Clock::duration inDuration) { return std::chrono::duration<double, std::milli>(inDuration).count(); }

// This thread's CPU time in milliseconds: waits for the graph's next tick do not count.
double ThreadCpuMillis() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

template <class F>
double TimeEach(int inRepeats, F&& inStep) {
  const auto start = Clock::now();
  for (int i = 0; i < inRepeats; ++i) inStep(i);
  return Millis(Clock::now() - start) / inRepeats;
}

}  // namespace

int main(int argc, char** argv) {
  int showSeconds = 0;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--show") == 0) showSeconds = std::atoi(argv[i + 1]);
  }
  const std::string resources = std::string(SKELVAR_BUNDLE_DIR) + "/Resources/Skelvar.rsrc";
  const ResFileRefNum ref = OpenResFile(resources.c_str(), 1);
  if (ref <= 0) {
    std::fprintf(stderr, "cannot open %s\n", resources.c_str());
    return 1;
  }
  UseResFile(ref);
  if (!UTierkeyUtils::InitTierkeyUtils(nullptr)) {
    std::fprintf(stderr, "the protocol tables do not load\n");
    return 1;
  }
  RegisterClasses();

  NoPlugins plugins;
  CStatContext context(plugins, 0);
  context.SetMaxBytesPerSecond(1250000);
  context.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  Traffic traffic(20261213);
  Dispatcher dispatcher;

  // A day of history: the 60-second ring fills completely; the others keep their last
  // part. Rates are capped so that the backlog replays in seconds.
  const UInt64 now = UStatClock::TimeStamp();
  // A day and two minutes back, so that the ring of minutes is full (1440 samples).
  const UInt64 dayAgo = now - (86400 + 120) * kSecond;
  context.SetStartTime(dayAgo);
  const auto replayStart = Clock::now();
  Replay(context, traffic, dayAgo, now - 1800 * kSecond, showSeconds > 0 ? 1 : 3);
  Replay(context, traffic, now - 1800 * kSecond, now);
  std::printf("backlog: %llu packets replayed in %.0f ms\n", (unsigned long long)context.GetTotalPackets(),
              Millis(Clock::now() - replayStart));

  LWindow* history = LWindow::CreateWindow(6100, nullptr);
  auto* historyView = dynamic_cast<CHistoryView*>(history->FindPaneByID(800));
  auto* graph = dynamic_cast<CHistoryGraphView*>(history->FindPaneByID(803));
  history->Show();
  historyView->SetContext(&context, nullptr);
  for (int i = 0; i < 10; ++i) dispatcher.Turn();

  for (UInt8 duration : {UInt8(0), UInt8(4)}) {
    if (showSeconds > 0) break;
    // Another interval first, so that choosing this one makes the graph forget its
    // columns and read them all again; the read happens at the graph's next tick.
    SInt32 other = duration == 0 ? 3 : 1;
    historyView->ListenToMessage(FOUR_CHAR_CODE("gInt"), &other);
    SInt32 interval = duration + 1;
    const double fill = ThreadCpuMillis();
    historyView->ListenToMessage(FOUR_CHAR_CODE("gInt"), &interval);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (graph->GetCount() == 0 && Clock::now() < deadline) {
      graph->SpendTime(EventRecord{});
      if (graph->GetCount() == 0) usleep(1000);
    }
    const double fillMs = ThreadCpuMillis() - fill;
    const SInt32 columns = graph->GetCount();
    SDimension16 frame;
    graph->GetFrameSize(frame);
    const double full = TimeEach(20, [&](int) {
      graph->Refresh();
      history->UpdatePort();
    });
    graph->ScrollImageTo(0, 0, false);
    history->UpdatePort();
    SInt32 step = graph->GetColumnWidth();
    const double column = TimeEach(500, [&](int) {
      if (!graph->ScrollPinnedImageBy(step, 0, true)) step = -step;
      history->UpdatePort();
    });
    SInt32 page = frame.width;
    const double pageMs = TimeEach(100, [&](int) {
      if (!graph->ScrollPinnedImageBy(page, 0, true)) page = -page;
      history->UpdatePort();
    });
    std::printf("history, %d columns: re-read %.1f ms, full frame %.2f ms, one column %.3f ms, one page %.2f ms\n",
                int(columns), fillMs, full, column, pageMs);
  }

  if (showSeconds <= 0) {
    delete history;
    return 0;
  }

  // Everything on screen, fed live.
  SInt32 oneSecond = 1;
  historyView->ListenToMessage(FOUR_CHAR_CODE("gInt"), &oneSecond);
  LWindow* network = LWindow::CreateWindow(6410, nullptr);
  LWindow* errors = LWindow::CreateWindow(6403, nullptr);
  LWindow* sizes = LWindow::CreateWindow(6000, nullptr);
  LWindow* summary = LWindow::CreateWindow(6500, nullptr);
  for (LWindow* w : {network, errors, sizes, summary}) w->Show();
  dynamic_cast<CNetworkStatisticsWindow*>(network)->SetContext(&context, nullptr);
  dynamic_cast<CErrorStatisticsWindow*>(errors)->SetContext(&context, nullptr);
  dynamic_cast<CSizeView*>(sizes->FindPaneByID(700))->SetContext(&context, nullptr);
  network->SetValueForPaneID(CNetworkStatisticsWindow::kSwitchPane, 1);
  context.UpdateSummary(nullptr);
  dynamic_cast<CSummaryView*>(summary->FindPaneByID(500))->SetContext(&context, nullptr);
  context.GetSummaryStats()->TakeSnapshot();

  const auto start = Clock::now();
  UInt64 fed = now;
  while (Clock::now() - start < std::chrono::seconds(showSeconds)) {
    const UInt64 wall = now + UInt64(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    // A few damaged frames now and then, as a real segment has.
    if (wall / kSecond != fed / kSecond) context.GetErrorStats()->ProcessErrorCount(1 + (wall / kSecond) % 3, 1);
    while (fed + 20000 <= wall) {
      const int n = traffic.Rate(double(fed / kSecond)) / 50;
      for (int i = 0; i < n; ++i) traffic.Feed(context, fed + UInt64(i) * 20000 / UInt64(n + 1));
      fed += 20000;
    }
    context.ProcessNoPackets(nullptr);
    context.UpdateSummary(nullptr);
    dispatcher.Turn();
  }
  for (LWindow* w : {network, errors, sizes, summary, history}) delete w;
  return 0;
}
