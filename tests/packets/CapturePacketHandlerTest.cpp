// The capture handler's paths: filtering off and on, start and stop triggers, and the
// filter IDs it refuses; the send bottleneck.
#include "packets/handlers/CCapturePacketHandler.h"

#include "filters/CErrorFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "foundation/TimeStamp.h"
#include "notify/CTrigger.h"
#include "packets/CHandlePacketBuffer.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LListener.h"
#include "tests/packets/PacketFileTestSupport.h"

using namespace pfile_test;

namespace {

struct StoppedListener : LListener {
  int count = 0;
  void ListenToMessage(MessageT message, void*) override {
    if (message == CCapturePacketHandler::msg_ReceivingStopped) ++count;
  }
};

// A trigger that fires by time at `time`, with its start/stop action set or not.
CTrigger TimeTrigger(UInt64 time, bool action) {
  CTrigger t;
  t.SetTimeTrigger(true);
  t.SetUseDate(true);
  t.SetTime(time);
  t.SetActionFlagSet(action ? CTrigger::kAction_StartStop : 0);
  return t;
}

int Deliver(CCapturePacketHandler& handler, UInt64 from, int count) {
  for (int i = 0; i < count; ++i) {
    OwnPacket p(60, UInt8(i), from + UInt64(i));
    handler.ReceivePacket(&p.packet);
  }
  return count;
}

}  // namespace

TEST(CapturePacketHandler, StoresEverythingWithFilteringOff) {
  CHandlePacketBuffer buffer(0, 1 << 16);
  CCapturePacketHandler handler(&buffer);
  Deliver(handler, 0, 2);  // not capturing yet
  EXPECT_EQ(buffer.GetPacketCount(), 0);
  handler.StartCapture();
  EXPECT_TRUE(handler.IsReceiving());
  Deliver(handler, 0, 3);
  ASSERT_EQ(buffer.GetPacketCount(), 3);
  EXPECT_EQ(buffer.GetMetaData(0)->fFilterID, 0xFFFF);
  EXPECT_NE(buffer.GetStartTime(), CPacketBuffer::kTimeNotSet);

  handler.EnableFiltering();  // an empty pack rejects everything
  Deliver(handler, 0, 2);
  EXPECT_EQ(buffer.GetPacketCount(), 3);
  EXPECT_EQ(buffer.GetPacketOverruns(), 2u);
  handler.StopCapture();
  Deliver(handler, 0, 2);
  EXPECT_EQ(buffer.GetPacketOverruns(), 2u);
}

TEST(CapturePacketHandler, RefusesFilterIDsZeroAndAll) {
  CHandlePacketBuffer buffer(0, 1024);
  CCapturePacketHandler handler(&buffer);
  EXPECT_THROW(handler.AddFilter(0), LException);
  EXPECT_THROW(handler.AddFilter(0xFFFF), LException);
  handler.AddFilter(5);
  handler.AddFilter(5);
  EXPECT_EQ(handler.GetFilterPack().GetFilterList().GetCount(), 2u);
  handler.RemoveFilter(5);
  EXPECT_TRUE(handler.IsUsingFilter(5));
  EXPECT_EQ(handler.GetFilterPack().GetFilterList().GetCount(), 1u);
}

TEST(CapturePacketHandler, StartTriggerOpensAndStopTriggerByTimeCloses) {
  CHandlePacketBuffer buffer(0, 1 << 16);
  CCapturePacketHandler handler(&buffer);
  StoppedListener listener;
  handler.AddListener(&listener);
  const CTrigger start = TimeTrigger(100, true);
  const CTrigger stop = TimeTrigger(200, true);
  handler.SetStartTrigger(&start);
  handler.SetStopTrigger(&stop);
  handler.StartCapture();
  EXPECT_FALSE(handler.IsReceiving());
  Deliver(handler, 50, 50);  // before the start time: nothing, and the stop trigger waits
  EXPECT_EQ(buffer.GetPacketCount(), 0);
  EXPECT_FALSE(handler.StopTriggerTriggered());
  Deliver(handler, 100, 1);  // fires the start trigger and is stored, marked
  EXPECT_TRUE(handler.StartTriggerTriggered());
  ASSERT_EQ(buffer.GetPacketCount(), 1);
  EXPECT_TRUE(buffer.GetPacket(0, true).TestFlag(kPacketFlag_Trigger));
  Deliver(handler, 150, 50);  // 150..199 stored
  EXPECT_EQ(buffer.GetPacketCount(), 51);
  Deliver(handler, 200, 5);  // the packet that reveals the stop time is not stored
  EXPECT_TRUE(handler.StopTriggerTriggered());
  EXPECT_FALSE(handler.IsReceiving());
  EXPECT_EQ(buffer.GetPacketCount(), 51);
  EXPECT_EQ(listener.count, 1);
}

// The idle check sees the clock pass a time trigger's time, and packets reach the handler
// some time after they were stamped: those stamped before a start time stay out, those
// stamped before a stop time are kept, and the first stamped at or after a stop time
// stops the capture. Without traffic the idle check stops it once the stragglers have had
// their time.
TEST(CapturePacketHandler, LatePacketsFallOnTheirSideOfATimeTrigger) {
  for (const bool start : {true, false}) {
    SCOPED_TRACE(start ? "start" : "stop");
    CHandlePacketBuffer buffer(0, 1 << 16);
    CCapturePacketHandler handler(&buffer);
    const UInt64 at = CTimeStamp::GetTimeStamp();
    const CTrigger trigger = TimeTrigger(at, true);
    start ? handler.SetStartTrigger(&trigger) : handler.SetStopTrigger(&trigger);
    handler.StartCapture();
    handler.SpendTime(EventRecord{});
    ASSERT_EQ(handler.StartTriggerTriggered(), start);
    ASSERT_TRUE(handler.IsReceiving());
    Deliver(handler, at - 203'000, 3);  // stamped about 0.2 s early, delivered now
    Deliver(handler, at, 2);
    if (start) {
      ASSERT_EQ(buffer.GetPacketCount(), 2);
      EXPECT_GE(buffer.GetPacket(0, true).GetTimeStamp(), at);
    } else {
      EXPECT_EQ(buffer.GetPacketCount(), 3);
      EXPECT_LT(buffer.GetPacket(2, true).GetTimeStamp(), at);
      EXPECT_FALSE(handler.IsReceiving());
      EXPECT_TRUE(handler.StopTriggerTriggered());
    }
    handler.StopCapture();
  }

  CHandlePacketBuffer quiet(0, 1 << 16);
  CCapturePacketHandler idle(&quiet);
  const CTrigger past =
      TimeTrigger(CTimeStamp::GetTimeStamp() - CCapturePacketHandler::kStopDeliveryAllowance - 1, true);
  idle.SetStopTrigger(&past);
  idle.StartCapture();
  idle.SpendTime(EventRecord{});
  EXPECT_FALSE(idle.IsReceiving());
  EXPECT_TRUE(idle.StopTriggerTriggered());
  idle.StopCapture();
}

TEST(CapturePacketHandler, StartTriggerWithoutActionNeverStores) {
  CHandlePacketBuffer buffer(0, 1 << 16);
  CCapturePacketHandler handler(&buffer);
  const CTrigger start = TimeTrigger(100, false);
  handler.SetStartTrigger(&start);
  handler.StartCapture();
  Deliver(handler, 100, 5);
  EXPECT_TRUE(handler.StartTriggerTriggered());
  EXPECT_EQ(buffer.GetPacketCount(), 0);
  handler.SetStartTrigger(nullptr);
  EXPECT_FALSE(handler.StartTriggerTriggered());
}

namespace {

// Filter triggers: a filter that matches packets with error flag 0x02.
class FilterTriggeredCapture : public ::testing::Test {
 protected:
  CTrigger ErrorTrigger() {
    const FILTER_ID id = manager.NewFilter();
    CFilter* filter = nullptr;
    manager.FilterIDToFilter(id, filter);
    auto* node = new CErrorFilterNode;
    node->SetData(0x02);
    filter->SetRootNode(node);
    CTrigger trigger;
    trigger.SetFilterTrigger(true);
    trigger.GetFilterPack().AddFilter(id, true);
    trigger.SetActionFlagSet(CTrigger::kAction_StartStop);
    return trigger;
  }
  // Delivers one packet, with the error flags given.
  void Deliver(CCapturePacketHandler& handler, UInt64 time, UInt8 flags) {
    OwnPacket p(60, 0, time);
    reinterpret_cast<QuibPacket7*>(p.block.data())->fFlags = flags;
    p.packet.SetPacket(0, 0, reinterpret_cast<QuibPacket7*>(p.block.data()), nullptr, false, 0, nullptr);
    handler.ReceivePacket(&p.packet);
  }
  CFilterManager manager{nullptr};
};

}  // namespace

TEST_F(FilterTriggeredCapture, StartsAtTheFirstMatchAndStopsKeepingThePacketThatMatched) {
  CHandlePacketBuffer buffer(0, 1 << 16);
  CCapturePacketHandler handler(&buffer);
  const CTrigger start = ErrorTrigger();
  const CTrigger stop = ErrorTrigger();
  handler.SetStartTrigger(&start);
  handler.SetStopTrigger(&stop);
  handler.StartCapture();

  Deliver(handler, 1, 0);
  Deliver(handler, 2, 0);
  EXPECT_EQ(buffer.GetPacketCount(), 0) << "nothing before the start trigger fires";
  Deliver(handler, 3, 0x02);  // starts the capture and is kept
  EXPECT_TRUE(handler.StartTriggerTriggered());
  EXPECT_FALSE(handler.StopTriggerTriggered()) << "the packet that starts does not also stop";
  Deliver(handler, 4, 0);
  Deliver(handler, 5, 0);
  Deliver(handler, 6, 0x02);  // stops the capture, and a filter stop keeps its packet
  EXPECT_TRUE(handler.StopTriggerTriggered());
  EXPECT_FALSE(handler.IsReceiving());
  Deliver(handler, 7, 0x02);
  ASSERT_EQ(buffer.GetPacketCount(), 4);
  EXPECT_EQ(buffer.GetPacket(0, true).GetTimeStamp(), 3u);
  EXPECT_EQ(buffer.GetPacket(3, true).GetTimeStamp(), 6u);
}

// Two capture windows on one adapter get the same packet: the one whose trigger fired marks
// its stored copy, and the other stores it unmarked.
TEST_F(FilterTriggeredCapture, TheTriggerMarkStaysWithTheHandlerWhoseTriggerFired) {
  CHandlePacketBuffer triggered(0, 1 << 16);
  CHandlePacketBuffer plain(0, 1 << 16);
  CCapturePacketHandler first(&triggered);
  CCapturePacketHandler second(&plain);
  const CTrigger start = ErrorTrigger();
  first.SetStartTrigger(&start);
  first.StartCapture();
  second.StartCapture();
  OwnPacket p(60, 0, 1);
  reinterpret_cast<QuibPacket7*>(p.block.data())->fFlags = 0x02;
  p.packet.SetPacket(0, 0, reinterpret_cast<QuibPacket7*>(p.block.data()), nullptr, false, 0, nullptr);
  first.ReceivePacket(&p.packet);
  second.ReceivePacket(&p.packet);
  ASSERT_EQ(triggered.GetPacketCount(), 1);
  ASSERT_EQ(plain.GetPacketCount(), 1);
  EXPECT_TRUE(triggered.GetPacket(0, true).TestFlag(kPacketFlag_Trigger));
  EXPECT_FALSE(plain.GetPacket(0, true).TestFlag(kPacketFlag_Trigger));
  EXPECT_TRUE(plain.GetPacket(0, true).TestFlag(0x02)) << "the packet's own flags stay";
}

// A capture keeps only frames stamped inside its own Start..Stop: a late one (it comes
// after the stop) stamped before the start is not kept, kept or counted lost by the wait
// for late frames; a resumed capture counts as lost the late frames of the span before
// it that was given up on, and nothing outside that span.
TEST(CapturePacketHandler, LateFramesCountOnlyInsideTheCapturesOwnSpan) {
  constexpr UInt64 kStart = 1'000'000, kStop = 2'000'000;
  const struct {
    const char* name;
    UInt64 stamp;
    bool givenUp;
    int kept, lost;
  } cases[] = {
      {"inside the span, waited for", kStart + 10, false, 1, 0},
      {"at the stop, waited for", kStop, false, 1, 0},
      {"before the start, waited for", kStart - 10, false, 0, 0},
      {"after the stop", kStop + 10, false, 0, 0},
      {"inside the span, given up on", kStart + 10, true, 0, 1},
      {"before the start, given up on", kStart - 10, true, 0, 0},
  };
  // A capture of kStart..kStop, stopped and waiting for its late frames.
  const auto captureAndStop = [&](CCapturePacketHandler& handler) {
    handler.StartCapture();
    handler.KeepOutBefore(kStart);
    handler.StopCapture();
    handler.KeepLatePackets(kStop);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CHandlePacketBuffer buffer(0, 1 << 16);
    CCapturePacketHandler handler(&buffer);
    captureAndStop(handler);
    if (c.givenUp) handler.GiveUpLatePackets();
    Deliver(handler, c.stamp, 1);
    EXPECT_EQ(buffer.GetPacketCount(), c.kept);
    EXPECT_EQ(handler.TakeLateLost(), UInt64(c.lost));
  }
  // Resumed after the wait was given up on, and stopped again.
  CHandlePacketBuffer buffer(0, 1 << 16);
  CCapturePacketHandler handler(&buffer);
  captureAndStop(handler);
  handler.GiveUpLatePackets();
  constexpr UInt64 kResume = 3'000'000, kSecondStop = 4'000'000;
  handler.StartCapture();
  handler.KeepOutBefore(kResume);
  handler.CountLatePacketsLost(kStop);
  Deliver(handler, kStart + 10, 1);  // lost
  Deliver(handler, kStart - 10, 1);  // no capture's
  Deliver(handler, kStop + 10, 1);   // between the two spans
  Deliver(handler, kResume + 10, 1);
  handler.StopCapture();
  handler.KeepLatePackets(kSecondStop);
  Deliver(handler, kStart + 20, 1);  // lost
  Deliver(handler, kStop + 20, 1);
  Deliver(handler, kResume + 20, 1);
  EXPECT_EQ(buffer.GetPacketCount(), 2);
  EXPECT_EQ(handler.TakeLateLost(), 2u);
  // Given up on again and resumed: the late frames of both spans count, not those between.
  handler.GiveUpLatePackets();
  constexpr UInt64 kSecondResume = 5'000'000, kNewStart = 6'000'000;
  handler.StartCapture();
  handler.KeepOutBefore(kSecondResume);
  handler.CountLatePacketsLost(kSecondStop);
  Deliver(handler, kStart + 30, 1);        // lost
  Deliver(handler, kStop + 30, 1);         // between
  Deliver(handler, kResume + 30, 1);       // lost
  Deliver(handler, kSecondStop + 10, 1);   // between
  Deliver(handler, kSecondResume + 10, 1);
  EXPECT_EQ(buffer.GetPacketCount(), 3);
  EXPECT_EQ(handler.TakeLateLost(), 2u);
  // A new capture counts none of them.
  handler.StopCapture();
  handler.StartCapture();
  handler.KeepOutBefore(kNewStart);
  Deliver(handler, kStart + 40, 1);
  Deliver(handler, kSecondResume + 20, 1);
  EXPECT_EQ(handler.TakeLateLost(), 0u);
}
