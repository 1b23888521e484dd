// The network and error statistics windows: their arithmetic (utilization against the
// link speed, the logarithmic packet rate), the panes they fill from a statistics
// context fed second by second as a replay would, their refresh periods, the switch
// between the short and expanded layouts, and the error counters per medium.
#include "statviews/CNetworkStatisticsWindow.h"

#include "foundation/TimeStamp.h"
#include "stats/CErrorStats.h"
#include "statviews/CErrorStatisticsWindow.h"
#include "statviews/CTamrelGraph.h"
#include "tests/statviews/StatGraphsTestSupport.h"

namespace statgraphs {
namespace {

// The cases fix UtilizationPercent as bits per second over eight times the link's bytes per
// second, in percent. For example, 5,000,000 / (8 × 1,250,000) = 0.5 gives 50. 9,999,999 truncates
// to 99 rather than rounding up. A zero rate or a zero speed gives 0. 1e30 on one byte per second
// is held at the largest SInt32.
TEST(NetworkStatisticsArithmetic, UtilizationIsAPercentageOfTheLinkSpeed) {
  struct Case {
    double bitsPerSecond;
    UInt32 bytesPerSecond;
    SInt32 percent;
  } cases[] = {{5000000, 1250000, 50}, {0, 1250000, 0},    {5000000, 0, 0},
               {9999999, 1250000, 99}, {2e10, 1250000, 200000}, {1e30, 1, 0x7FFFFFFF}};
  for (const Case& c : cases) {
    EXPECT_EQ(CNetworkStatisticsWindow::UtilizationPercent(c.bitsPerSecond, c.bytesPerSecond), c.percent)
        << c.bitsPerSecond << " bit/s on " << c.bytesPerSecond << " byte/s";
  }
}

// The levels fit 100 × log10(packets) / 6, truncated: 10 → 16.7 → 16, 250 → 39.97 → 39, 1,000,000
// → 100. The level is not capped at 100, since 4,000,000,000 → 160. Counts of 0 and 1 both give 0.
TEST(NetworkStatisticsArithmetic, PacketRateIsOnASixDecadeLogarithmicScale) {
  struct Case {
    UInt32 packets;
    SInt32 level;
  } cases[] = {{0, 0}, {1, 0}, {10, 16}, {250, 39}, {1000, 50}, {1000000, 100}, {4000000000u, 160}};
  for (const Case& c : cases) {
    EXPECT_EQ(CNetworkStatisticsWindow::PacketsPerSecondLevel(c.packets), c.level) << c.packets;
  }
}

// Opens layout 6410 as a network statistics window and binds it to the fixture's context before
// any test tick, so every refresh reads that context.
class NetworkWindowTest : public StatGraphsTest {
 protected:
  void SetUp() override {
    StatGraphsTest::SetUp();
    ASSERT_NE(Open(6410), nullptr);
    net = dynamic_cast<CNetworkStatisticsWindow*>(window);
    ASSERT_NE(net, nullptr);
    net->SetContext(context.get(), nullptr);
  }
  // One second of traffic: 500 packets of 1242 bytes fill half of 1,250,000 bytes per
  // second (with 8 bytes of preamble per packet), the broadcast ones among them.
  void Second(int inSecond, int inPackets = 500, int inBroadcast = 0) {
    // Second N of traffic starts N whole seconds after kT0.
    const UInt64 start = kT0 + UInt64(inSecond) * kSecond;
    Feed(start, inPackets - inBroadcast, 1242);
    // The broadcast packets go half a second later, to the all-ones hardware address of six 0xFF
    // bytes.
    if (inBroadcast > 0) Feed(start + kSecond / 2, inBroadcast, 1242, frames::Bytes(6, 0xFF));
    // Leaves the timestamp clock 1000 microseconds past the end of the fed second.
    now = start + kSecond + 1000;
  }
  CNetworkStatisticsWindow* net = nullptr;
};

TEST_F(NetworkWindowTest, AReplayFillsTheFiguresAndMetersOncePerSecondOfTicks) {
  // Four seconds of 500 packets each; in second 1, 20 of the 500 are broadcast.
  for (int s = 0; s < 4; ++s) Second(s, 500, s == 1 ? 20 : 0);
  context->ProcessNoPackets(nullptr);  // closes the last whole second
  // 61 ticks is just over the 60-tick period between refreshes.
  ticks += 61;
  Turns();
  EXPECT_EQ(Text(101), "2000");
  // The byte figure counts only the 1242 bytes of each packet, with no preamble: 2000 × 1242 =
  // 2,484,000.
  EXPECT_EQ(Text(102), std::to_string(2000 * 1242));
  EXPECT_EQ(Text(104), "500");
  EXPECT_EQ(Text(103), "50");
  EXPECT_EQ(window->GetValueForPaneID(109), 50) << "the utilization meter";
  // The meter's level is the percentage over 100: 50 → 0.5.
  EXPECT_FLOAT_EQ(Pane<CTamrelGraph>(109)->GetLevel(), 0.5f);
  // 100 × log10(500) / 6 = 44.98, truncated to 44.
  EXPECT_EQ(window->GetValueForPaneID(110), 44) << "log10(500) / 6";
  EXPECT_EQ(Text(108), "20") << "broadcast";
  Str255 duration;
  // The duration pane must match DurationToString for the four fed seconds. The Pascal string's
  // first byte holds its length.
  CTimeStamp::DurationToString(4 * kSecond, 2, duration);
  EXPECT_EQ(Text(106), std::string(reinterpret_cast<const char*>(duration + 1), duration[0]));

  // Twice the traffic: nothing changes on screen until 60 ticks have passed.
  for (int s = 4; s < 6; ++s) Second(s, 1000);
  context->ProcessNoPackets(nullptr);
  // 30 ticks after the last refresh is under the period, so the pane keeps 500.
  ticks += 30;
  Turns();
  EXPECT_EQ(Text(104), "500") << "refreshed at most once a second";
  ticks += 31;
  Turns();
  EXPECT_EQ(Text(104), "1000");
  // 1000 packets of 1242 plus 8 bytes is 1,250,000 bytes, the whole link: 100 percent.
  EXPECT_EQ(window->GetValueForPaneID(109), 100);
  // The total is 4 × 500 plus 2 × 1000 packets.
  EXPECT_EQ(Text(101), "4000");
}

TEST_F(NetworkWindowTest, AHiddenWindowDoesNoWork) {
  Second(0);
  Second(1);
  context->ProcessNoPackets(nullptr);
  window->Hide();
  ticks += 61;
  Turns();
  EXPECT_EQ(Text(101), "0") << "the layout's text stays";
  window->Show();
  // No ticks are added after Show, yet the two fed seconds (2 × 500 packets) appear.
  Turns();
  EXPECT_EQ(Text(101), "1000");
}

TEST_F(NetworkWindowTest, ALinkSpeedOfZeroShowsNoUtilization) {
  context->SetMaxBytesPerSecond(0);
  for (int s = 0; s < 3; ++s) Second(s);
  context->ProcessNoPackets(nullptr);
  ticks += 61;
  Turns();
  EXPECT_EQ(Text(104), "500");
  // Packets are still counted while the utilization text and meter stay at 0, as in the zero-speed
  // case of UtilizationPercent.
  EXPECT_EQ(Text(103), "0");
  EXPECT_EQ(window->GetValueForPaneID(109), 0);
  context->SetMaxBytesPerSecond(1250000);
}

// Pane 10 is the switch: value 1 gives the expanded height and 0 the short one, while the width
// never changes.
TEST_F(NetworkWindowTest, TheSwitchGrowsAndShrinksTheWindow) {
  SDimension16 size;
  window->GetFrameSize(size);
  EXPECT_EQ(size.height, CNetworkStatisticsWindow::kShortHeight);
  const SInt16 width = size.width;
  window->SetValueForPaneID(10, 1);
  window->GetFrameSize(size);
  EXPECT_EQ(size.height, CNetworkStatisticsWindow::kExpandedHeight);
  EXPECT_EQ(size.width, width);
  ASSERT_NE(window->FindPaneByID(108), nullptr) << "the expanded panel's figures exist";
  window->SetValueForPaneID(10, 0);
  window->GetFrameSize(size);
  EXPECT_EQ(size.height, CNetworkStatisticsWindow::kShortHeight);
}

class ErrorWindowTest : public StatGraphsTest {
 protected:
  void OpenOn(UInt8 inMediaType, UInt8 inPhysMedium) {
    // The context is reset to the medium before the window opens, so the window finds the medium
    // from its first refresh.
    context->Reset(nullptr, inMediaType, inPhysMedium, nullptr);
    ASSERT_NE(Open(6403), nullptr);
    errors = dynamic_cast<CErrorStatisticsWindow*>(window);
    ASSERT_NE(errors, nullptr);
    errors->SetContext(context.get(), nullptr);
  }
  CErrorStatisticsWindow* errors = nullptr;
};

TEST_F(ErrorWindowTest, CountersAndNamesFollowTheMedium) {
  struct Case {
    UInt8 mediaType, physMedium;
    const char* names[5];
  } cases[] = {
      {kMediaType_Ethernet, kPhysMedium_Native, {"Total", "CRC", "Frame Alignment", "Runt", "Oversize"}},
      {kMediaType_TokenRing, kPhysMedium_Native, {"Total", "Line", "Internal", "Burst", "AC"}},
      {kMediaType_Ethernet, kPhysMedium_80211, {"Total", "CRC", "", "", ""}},
  };
  for (const Case& c : cases) {
    OpenOn(c.mediaType, c.physMedium);
    // Counter 1 gets 7 errors; pane 102 is expected to show it, while pane 103 keeps the layout's
    // text.
    context->GetErrorStats()->ProcessErrorCount(1, 7);
    // 11 ticks is over the error window's ten-tick period.
    ticks += 11;
    Turns();
    for (int n = 0; n < 5; ++n) EXPECT_EQ(Text(201 + n), c.names[n]) << int(c.mediaType) << " counter " << n;
    EXPECT_EQ(Text(102), "7");
    EXPECT_EQ(Text(103), "0") << "a missing counter leaves the layout's text";
    // Closes this medium's window, and clears the fixture's pointer, before the next case opens
    // another.
    CloseAllWindowsFirst();
  }
}

TEST_F(ErrorWindowTest, RefreshesEveryTenTicksEvenWhenHidden) {
  OpenOn(kMediaType_Ethernet, kPhysMedium_Native);
  ticks += 11;
  Turns();
  window->Hide();
  context->GetErrorStats()->ProcessErrorCount(3, 2);
  // Five ticks after the last refresh is not yet due.
  ticks += 5;
  Turns();
  EXPECT_EQ(Text(104), "0");
  // Eleven ticks in all make the refresh due, and it runs even though the window is hidden.
  ticks += 6;
  Turns();
  EXPECT_EQ(Text(104), "2");
}

}  // namespace
}  // namespace statgraphs
