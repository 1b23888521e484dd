// The global statistics handler: packets queue at arrival and are counted at idle time
// within a tick budget, summaries follow every 30 ticks, the ring grows while the reader
// lags and what it refuses is counted and reported, and a reset never races the thread
// that delivers packets.
#include "stats/CStatisticsHandler.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include "stats/CStatContext.h"
#include "tests/stats/StatTestSupport.h"

namespace {

using namespace stattest;

// Counts each packet and lets the clock run a number of ticks per packet.
class TimedHandler : public CStatisticsHandler {
 public:
  TimedHandler(CStatContext& context, IStatPluginHost* plugins, FakeClock* clock)
      : CStatisticsHandler(context, plugins, nullptr), mClock(clock) {}
  void ProcessPacketStats(CPacket& packet) override {
    if (!packet.IsValid() || packet.GetPacketLength() != expectedLength) ++damaged;
    order.push_back(packet.GetTimeStamp());
    if (mClock != nullptr) mClock->ticks += ticksPerPacket;
    CStatisticsHandler::ProcessPacketStats(packet);
  }
  std::vector<UInt64> order;
  UInt32 ticksPerPacket = 0;
  UInt16 expectedLength = 64;
  std::atomic<int> damaged{0};

 private:
  FakeClock* mClock;
};

CPacket Packet(UInt64 time, std::size_t payload = 0) {
  return MakePacket(Udp4(Mac(1), Mac(2), Ip(1), Ip(2), 40000, 40001, payload), {time});
}

class StatisticsHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testtables::UseRealTables()); }

  FakeClock clock;
  FakePluginHost plugins;
  CStatContext context{plugins, 1250000};
  TimedHandler handler{context, &plugins, &clock};
  EventRecord idle{};
};

TEST_F(StatisticsHandlerTest, PacketsAreCountedAtIdleTimeWithinTheTickBudget) {
  handler.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  handler.StartCapture();
  EXPECT_EQ(plugins.starts, 1);
  EXPECT_TRUE(handler.IsIdling());
  for (int i = 0; i < 7; ++i) {
    CPacket p = Packet(kT0 + UInt64(i));
    handler.ReceivePacket(&p);
  }
  EXPECT_EQ(context.GetTotalPackets(), 0u);  // arrival does no counting
  handler.ticksPerPacket = 5;
  handler.SpendTime(idle);
  EXPECT_EQ(context.GetTotalPackets(), 3u);  // 0, 5, 10 are below the deadline of 12
  EXPECT_EQ(LPeriodical::SecondsToNextCall(), 0) << "packets wait: every pass of the loop";
  handler.SpendTime(idle);
  EXPECT_EQ(context.GetTotalPackets(), 6u);
  handler.SpendTime(idle);
  EXPECT_EQ(context.GetTotalPackets(), 7u);
  EXPECT_FALSE(handler.HasQueuedPackets());
  EXPECT_TRUE(handler.IsIdling());
  EXPECT_GT(LPeriodical::SecondsToNextCall(), 0) << "nothing waits: the loop may sleep";
  CPacket late = Packet(kT0 + 7);
  handler.ReceivePacket(&late);
  handler.SpendTime(idle);
  EXPECT_EQ(context.GetTotalPackets(), 8u);
  ASSERT_EQ(handler.order.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(handler.order[i], kT0 + i);
  EXPECT_EQ(handler.damaged, 0);
  EXPECT_EQ(plugins.packets, 8);
}

TEST_F(StatisticsHandlerTest, SummaryEveryThirtyTicksAndIdleTurnsWithoutPackets) {
  handler.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  clock.timeStamp = kT0;
  handler.StartCapture();
  CPacket p = Packet(kT0);
  handler.ReceivePacket(&p);
  handler.SpendTime(idle);
  SSummaryValue value;
  ASSERT_TRUE(context.GetSummaryStats()->GetEntry("Total Packets", nullptr, nullptr, &value));
  EXPECT_EQ(value.fUInt64, 1u);

  handler.ReceivePacket(&p);
  clock.ticks += 20;
  handler.SpendTime(idle);
  context.GetSummaryStats()->GetEntry("Total Packets", nullptr, nullptr, &value);
  EXPECT_EQ(value.fUInt64, 1u);  // not yet due
  clock.ticks += 11;
  clock.timeStamp = kT0 + 5 * kSecond;
  handler.SpendTime(idle);  // an empty ring: the sampled collectors advance instead
  context.GetSummaryStats()->GetEntry("Total Packets", nullptr, nullptr, &value);
  EXPECT_EQ(value.fUInt64, 2u);
  context.GetSummaryStats()->GetEntry("Duration", nullptr, nullptr, &value);
  EXPECT_EQ(value.fUInt32, 5u);  // the stop time follows the clock while capturing
  EXPECT_EQ(context.GetHistoryStats()->GetSequenceCount(0), 4);  // seconds 1 to 4 ended

  handler.StopCapture();
  EXPECT_FALSE(handler.IsIdling());
  EXPECT_EQ(plugins.stops, 1);
  handler.ReceivePacket(&p);
  EXPECT_FALSE(handler.HasQueuedPackets());
}

TEST_F(StatisticsHandlerTest, QueuedPacketsSurviveAStopAndAResetDropsThem) {
  handler.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  EXPECT_EQ(context.GetStartTime(), clock.timeStamp);  // constructed capturing: a start time
  handler.StartCapture();
  CPacket p = Packet(kT0);
  handler.ReceivePacket(&p);
  handler.StopCapture();
  EXPECT_EQ(context.GetStopTime(), clock.timeStamp);
  handler.StartCapture();
  handler.SpendTime(idle);
  EXPECT_EQ(context.GetTotalPackets(), 1u);

  handler.ReceivePacket(&p);
  handler.StopCapture();
  handler.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  EXPECT_FALSE(handler.HasQueuedPackets());
  EXPECT_EQ(context.GetTotalPackets(), 0u);
  EXPECT_EQ(context.GetStartTime(), CStatContext::kTimeUnset);  // stopped: no start time
  EXPECT_EQ(handler.GetDurationInSeconds(), 0u);
}

// The main thread may go longer without an idle turn than one ring block lasts: the
// ring grows so that every packet of the burst is counted, and gives the room back once
// the reader has caught up.
TEST_F(StatisticsHandlerTest, ABurstLongerThanOneBlockIsCountedWhole) {
  handler.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  handler.StartCapture();
  const UInt32 delivered = 30000;  // small frames from as many sources: above 2 MB
  for (UInt32 i = 0; i < delivered; ++i) {
    CPacket p = MakePacket(Udp4(Mac(1), Mac(2), Bytes{10, UInt8(i >> 16), UInt8(i >> 8), UInt8(i)},
                                Ip(2), 40000, 40001),
                           {kT0 + i});
    handler.ReceivePacket(&p);
  }
  EXPECT_GT(handler.GetRingBlocks(), 2u);
  EXPECT_GE(handler.GetMemoryUsed(), handler.GetRingBlocks() * CStatisticsHandler::kRingSize);
  handler.ticksPerPacket = 1;
  int turns = 0;
  while (handler.HasQueuedPackets()) {
    handler.SpendTime(idle);
    ++turns;
  }
  EXPECT_GT(turns, 1) << "each turn keeps to its tick budget";
  EXPECT_EQ(handler.GetPacketOverruns(), 0u);
  EXPECT_EQ(context.GetTotalPackets(), UInt64(delivered));
  ASSERT_EQ(handler.order.size(), std::size_t(delivered));
  for (UInt32 i = 0; i < delivered; ++i) ASSERT_EQ(handler.order[i], kT0 + i);
  EXPECT_EQ(handler.GetRingBlocks(), 1u);
  SSummaryValue value;
  EXPECT_FALSE(context.GetSummaryStats()->GetEntry("Packet Overruns", nullptr, nullptr, &value));
}

// Past the ring's largest size packets are refused, and the count is shown in the summary
// and logged, not lost silently; a reset starts the count again.
TEST_F(StatisticsHandlerTest, PacketsRefusedByAFullRingAreCountedShownAndLogged) {
  log4cpp::Category& log = log4cpp::Category::getInstance("CStatisticsHandler");
  auto* appender = new log4cpp::StringQueueAppender("statring-drops");
  log.addAppender(appender);
  const log4cpp::Priority::Value priority = log.getPriority();
  log.setPriority(log4cpp::Priority::WARN);

  handler.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  handler.expectedLength = 1518;
  const UInt64 perBlock = CStatisticsHandler::kRingSize / (sizeof(QuibPacket7) + 1518);
  const UInt64 delivered = perBlock * CStatisticsHandler::kMaxRingBlocks + 1000;
  CPacket p = Packet(kT0, 1472);
  for (UInt64 i = 0; i < delivered; ++i) handler.ReceivePacket(&p);
  const UInt64 overruns = handler.GetPacketOverruns();
  EXPECT_GE(overruns, 1000u);
  EXPECT_LT(overruns, delivered);
  EXPECT_EQ(handler.GetRingBlocks(), CStatisticsHandler::kMaxRingBlocks);
  while (handler.HasQueuedPackets()) handler.SpendTime(idle);
  EXPECT_EQ(context.GetTotalPackets() + overruns, delivered);
  EXPECT_EQ(handler.damaged, 0);
  EXPECT_EQ(handler.GetRingBlocks(), 1u);

  handler.UpdateSummary();
  SSummaryValue value;
  ASSERT_TRUE(context.GetSummaryStats()->GetEntry("Packet Overruns", nullptr, nullptr, &value));
  EXPECT_EQ(value.fUInt64, overruns);
  std::string logged;
  for (auto& queue = appender->getQueue(); !queue.empty(); queue.pop()) logged += queue.front();
  EXPECT_NE(logged.find("dropped " + std::to_string(overruns) + " packets"), std::string::npos) << logged;
  handler.UpdateSummary();  // nothing new: no second line
  EXPECT_TRUE(appender->getQueue().empty());

  handler.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  EXPECT_EQ(handler.GetPacketOverruns(), 0u);
  log.removeAppender(appender);
  log.setPriority(priority);
}

// Packets arrive on another thread while the main thread counts and resets; every
// packet that is counted arrives whole.
TEST_F(StatisticsHandlerTest, ResetsWhileAnotherThreadDeliversPackets) {
  TimedHandler threaded(context, nullptr, &clock);
  threaded.ticksPerPacket = 1;
  threaded.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  threaded.StartCapture();
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread writer([&] {
    CPacket p = Packet(kT0);
    while (!stop) {
      threaded.ReceivePacket(&p);
      ++sent;
    }
  });
  // The rounds and resets take a few milliseconds: they start once packets are arriving.
  while (sent == 0) std::this_thread::yield();
  for (int round = 0; round < 200; ++round) {
    threaded.SpendTime(idle);
    if (round % 10 == 0) threaded.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  }
  stop = true;
  writer.join();
  while (threaded.HasQueuedPackets()) threaded.SpendTime(idle);
  EXPECT_GT(sent, 0);
  EXPECT_EQ(threaded.damaged, 0);
  EXPECT_LE(context.GetTotalPackets(), UInt64(sent));
  threaded.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  EXPECT_FALSE(threaded.HasQueuedPackets());
  EXPECT_EQ(context.GetTotalPackets(), 0u);
}

// The packets read back from the ring carry the adapter's medium.
TEST_F(StatisticsHandlerTest, PacketsKeepTheMediumOfTheReset) {
  handler.Reset(kMediaType_Ethernet, kPhysMedium_80211, nullptr);
  PacketOptions o{kT0, kPacketFlag_CRCError};
  o.physMedium = kPhysMedium_80211;
  o.tierkey = 0;
  CPacket p = MakePacket(Bytes(60, 0), o);
  handler.ReceivePacket(&p);
  handler.SpendTime(idle);
  EXPECT_EQ(context.GetErrorStats()->GetCount(), 2u);
  EXPECT_EQ(context.GetErrorStats()->IndexToStats(0), 1u);
  EXPECT_EQ(context.GetNodeStats()->GetCount(), 0u);  // a wireless error frame
}

// Packets taken from the ring in batches, some of them across the point where the writer
// went back to the ring's start, are counted in arrival order, whole, into exactly the
// figures of a context given the same packets one by one; a reset drops a batch taken
// but not yet counted.
TEST_F(StatisticsHandlerTest, BatchesAcrossTheRingsWrapCountAsPacketsOneByOne) {
  std::vector<CPacket> packets;
  std::size_t ringBytes = 0;
  for (UInt32 i = 0; i < 1200; ++i) {
    const UInt8 x = UInt8(i % 29), y = UInt8(30 + i % 13);
    const std::size_t payload = 1000 + (i * 37) % 400;
    const Bytes frame = i % 3 == 0 ? Tcp4(Mac(x), Mac(y), Ip(x), Ip(y), 1000, 80, payload)
                                   : Udp4(Mac(y), Mac(x), Ip(y), Ip(x), 53, 2000, payload);
    packets.push_back(MakePacket(frame, {kT0 + i}));
    ringBytes += sizeof(QuibPacket7) + packets.back().GetActualLength();
  }
  ASSERT_GT(ringBytes, CStatisticsHandler::kRingSize);  // the writer must wrap
  FakePluginHost referencePlugins;
  CStatContext reference(referencePlugins, 1250000);
  reference.Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  for (CPacket& p : packets) reference.ProcessPacket(p, nullptr);

  handler.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  handler.StartCapture();
  handler.ticksPerPacket = 1;
  for (std::size_t i = 0; i < 700; ++i) handler.ReceivePacket(&packets[i]);
  while (context.GetTotalPackets() < 500) handler.SpendTime(idle);
  for (std::size_t i = 700; i < packets.size(); ++i) handler.ReceivePacket(&packets[i]);
  while (handler.HasQueuedPackets()) handler.SpendTime(idle);
  EXPECT_EQ(handler.GetPacketOverruns(), 0u);
  ASSERT_EQ(handler.order.size(), packets.size());
  for (std::size_t i = 0; i < packets.size(); ++i) ASSERT_EQ(handler.order[i], kT0 + i);
  EXPECT_EQ(ContextDump(context), ContextDump(reference));
  EXPECT_EQ(plugins.packets, referencePlugins.packets);

  // Two packets queued, one counted: the batch holding the other is dropped by a reset.
  handler.ReceivePacket(&packets[0]);
  handler.ReceivePacket(&packets[1]);
  handler.ticksPerPacket = 12;
  handler.SpendTime(idle);
  EXPECT_EQ(context.GetTotalPackets(), reference.GetTotalPackets() + 1);
  EXPECT_TRUE(handler.HasQueuedPackets());
  handler.Reset(kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  EXPECT_FALSE(handler.HasQueuedPackets());
  handler.SpendTime(idle);
  EXPECT_EQ(context.GetTotalPackets(), 0u);
}

}  // namespace
