// The history graph, its frame and its container: the column strip (capacity, removal,
// hit testing, visible times), the automatic vertical scale, bars read back from the
// window where the scale puts them, the axis labels' texts and positions, and sampling
// from a statistics context fed as a replay would.
#include "statviews/CHistoryGraphView.h"

#include <algorithm>
#include <string>

#include "platform/host/HostPrinting.h"
#include "statviews/CHistoryBorderPane.h"
#include "statviews/CHistoryView.h"
#include "statviews/CNetworkStatisticsWindow.h"
#include "tests/platform/print/PrintTestSupport.h"
#include "tests/statviews/StatGraphsTestSupport.h"

namespace statgraphs {
namespace {

constexpr UInt32 kRed = 0xEE0000;  // the default value colour
constexpr UInt32 kBlack = 0x000000;

class HistoryGraphTest : public StatGraphsTest {
 protected:
  void SetUp() override {
    StatGraphsTest::SetUp();
    ASSERT_NE(Open(6100), nullptr);
    view = Pane<CHistoryView>(800);
    graph = Pane<CHistoryGraphView>(803);
    border = Pane<CHistoryBorderPane>(802);
    ASSERT_TRUE(view != nullptr && graph != nullptr && border != nullptr);
    view->SetContext(context.get(), nullptr);
    frame = PortFrame(803);
  }
  // A column whose utilization is inBits bits per second at the 1-second duration.
  void Add(UInt32 inBits, UInt32 inPackets = 1) {
    SHistorySample sample{inPackets, inBits / 8};
    graph->InsertColumns(1, CHistoryGraphView::kLastColumn, &sample, 0, true);
  }
  UInt32 Packets(SInt32 inColumn) {
    SHistorySample sample{};
    graph->GetColumnData(inColumn, &sample);
    return sample.fPackets;
  }
  CHistoryView* view = nullptr;
  CHistoryGraphView* graph = nullptr;
  CHistoryBorderPane* border = nullptr;
  Rect frame{};
};

TEST_F(HistoryGraphTest, TheScaleIsARoundValueAboveTheLargestColumnAndFollowsTheValueType) {
  // On the 10 Mbit/s link of the fixture, 1 % is 100,000 bit/s; ten label steps.
  struct Case {
    UInt32 bits;
    double top;
  } cases[] = {
      {400000, 500000},      // 4 %: steps of 0.5 %
      {100000, 500000},      // a smaller value leaves the scale
      {800000, 1000000},     // 8 %: steps of 1 %
      {2000000, 2000000},    // a peak on a round value keeps it
      {2100000, 5000000},    // 21 %: steps of 5 %
      {30000000, 50000000},  // 300 %: steps of 50 %, above the link speed as it is
  };
  for (const Case& c : cases) {
    Add(c.bits);
    EXPECT_DOUBLE_EQ(graph->GetMaxValue(), c.top) << c.bits;
  }
  EXPECT_EQ(border->CalcVLabels().front().text, "500.00");
  graph->SetGraphValueType(CHistoryGraphView::kTypePacketsPerSecond);
  EXPECT_DOUBLE_EQ(graph->GetMaxValue(), 10.0) << "one packet a second: ten steps of one";
  EXPECT_DOUBLE_EQ(graph->GetColumnValue(2), 1.0) << "one packet in one second";
}

// Traffic above the link speed: the network window prints its percentage as it is, and
// the history's scale rises above 100 % so that the column shows whole.
TEST_F(HistoryGraphTest, UtilizationAboveTheLinkSpeedShowsAsTheNetworkWindowPrintsIt) {
  const UInt32 bits = 12600000;  // 126 % of the fixture's 10 Mbit/s
  EXPECT_EQ(CNetworkStatisticsWindow::UtilizationPercent(bits, context->GetMaxBytesPerSecond()), 126);
  Add(bits);
  EXPECT_GE(graph->GetMaxValue(), graph->GetColumnValue(0)) << "the column is not cut at the top";
  EXPECT_GE(std::stod(border->CalcVLabels().front().text), 126.0);
}

TEST_F(HistoryGraphTest, AfterAResetTheScaleFallsToTheNewTrafficWithRoundLabels) {
  SInt32 packetsPerSecond = 2;
  view->ListenToMessage(FOUR_CHAR_CODE("gTyp"), &packetsPerSecond);
  for (int s = 0; s < 4; ++s) Feed(kT0 + UInt64(s) * kSecond, 813, 100);
  now = kT0 + 4 * kSecond + 1000;
  context->ProcessNoPackets(nullptr);
  ticks += 31;
  Turns();
  ASSERT_GE(graph->GetCount(), 3);
  EXPECT_DOUBLE_EQ(graph->GetMaxValue(), 1000.0) << "813 packets a second";

  context->Reset(nullptr, kMediaType_Ethernet, kPhysMedium_Native, nullptr);
  context->SetStartTime(kT0 + 10 * kSecond);
  EXPECT_EQ(graph->GetCount(), 0);
  for (int s = 10; s < 14; ++s) Feed(kT0 + UInt64(s) * kSecond, 7, 100);
  now = kT0 + 14 * kSecond + 1000;
  context->ProcessNoPackets(nullptr);
  ticks += 31;
  Turns();
  ASSERT_GE(graph->GetCount(), 3);
  EXPECT_DOUBLE_EQ(graph->GetMaxValue(), 10.0) << "the old peak no longer sets the scale";
  const auto labels = border->CalcVLabels();
  ASSERT_EQ(labels.size(), 11u);
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i].text, std::to_string(10 - i)) << i;
  // The light traffic stands 7/10 of the way up, not as a flat line on the bottom.
  Redraw();
  const int height = frame.bottom - frame.top;
  const int x = frame.left + (graph->GetCount() - 1) * 10 + 5;
  EXPECT_EQ(At(x, frame.bottom - (6 * height) / 10), kRed);
  EXPECT_NE(At(x, frame.bottom - (8 * height) / 10), kRed);
  if (const char* folder = std::getenv("SKELVAR_SHOT_DIR")) {
    window->GetMacWindow()->HostWindow().Raster().SavePng((std::string(folder) + "/history-after-reset.png").c_str());
  }
}

TEST_F(HistoryGraphTest, AFullStripDropsItsOldestColumn) {
  graph->SetDuration(1);  // 5-second samples, 1440 of them
  ASSERT_EQ(graph->GetMaxColumns(), 1440);
  for (UInt32 i = 0; i < 1441; ++i) Add(800, i);
  EXPECT_EQ(graph->GetCount(), 1440);
  EXPECT_EQ(Packets(0), 1u) << "column 0 went, the rest moved down";
  EXPECT_EQ(Packets(1439), 1440u);
  SDimension32 image;
  graph->GetImageSize(image);
  EXPECT_EQ(image.width, 14400);
}

TEST_F(HistoryGraphTest, RemovalIgnoresBadRangesAndStopsAtTheEnd) {
  for (UInt32 i = 0; i < 10; ++i) Add(800, i);
  graph->RemoveColumns(-1, 0, true);
  graph->RemoveColumns(1, 10, true);
  EXPECT_EQ(graph->GetCount(), 10);
  graph->RemoveColumns(5, 8, true);
  EXPECT_EQ(graph->GetCount(), 8);
  EXPECT_EQ(Packets(7), 7u);
  graph->Reset();
  EXPECT_EQ(graph->GetCount(), 0);
}

TEST_F(HistoryGraphTest, HitTestingAndVisibleTimes) {
  for (UInt32 i = 0; i < 5; ++i) Add(800, i);
  struct Case {
    SInt32 h, column;
  } cases[] = {{1, 0}, {10, 0}, {11, 1}, {50, 4}, {51, -1}, {-20, -1}};
  for (const Case& c : cases) EXPECT_EQ(graph->GetColumnHitBy(SPoint32{c.h, 5}), c.column) << c.h;
  // The strip is empty right of column 4: the last visible time lies in the future.
  // Newest time 0 here, so the times are relative to it.
  EXPECT_EQ(SInt32(graph->GetFirstVisibleTime()), -4);
  // Last visible column (0 + width + 1) / 10 (61 for the layout's 618 pixels): 5 − 61 − 1 = −57
  // intervals before the newest.
  const SInt32 lastColumn = (frame.right - frame.left + 1) / 10;
  EXPECT_EQ(SInt32(graph->GetLastVisibleTime()), lastColumn - 4);
}

TEST_F(HistoryGraphTest, BarsLandWhereTheScaleSays) {
  Add(1000000);  // sets the scale: a full-height column
  Add(500000);
  Add(0);
  Redraw();
  const int height = frame.bottom - frame.top;
  ASSERT_EQ(height, 306);
  auto x = [&](int column) { return frame.left + column * 10 + 5; };
  EXPECT_EQ(At(x(0), frame.top + 2), kRed) << "the maximum fills the column";
  const int halfTop = frame.bottom - height / 2;  // 153 pixels tall
  EXPECT_EQ(At(x(1), halfTop + 2), kRed);
  EXPECT_NE(At(x(1), halfTop - 2), kRed);
  EXPECT_EQ(At(x(2), frame.bottom - 1), kRed) << "a zero value is a line on the bottom";
  EXPECT_NE(At(x(2), frame.bottom - 3), kRed);
  EXPECT_NE(At(frame.left + 9, halfTop + 20), kRed) << "a pixel gap between bars";
  EXPECT_EQ(At(x(5), frame.bottom - 5), kBlack) << "no column: the plot area";
}

TEST_F(HistoryGraphTest, GridLinesMarkTheValueIntervalsButNeverCrossABar) {
  Add(1000000);
  Redraw();
  const int height = frame.bottom - frame.top;
  const int gridY = frame.top + (3 * height) / 10;
  int lit = 0;
  for (int h = frame.left + 20; h < frame.left + 60; ++h) lit += At(h, gridY) != kBlack;
  EXPECT_GT(lit, 5) << "a dotted line in the grid colour";
  EXPECT_EQ(At(frame.left + 5, gridY), kRed) << "the bar is drawn over the grid";
}

TEST_F(HistoryGraphTest, ValueLabelsInPercentOfTheLinkSpeed) {
  graph->SetMaxValue(5000000);  // bits per second on 1,250,000 bytes per second
  const auto labels = border->CalcVLabels();
  ASSERT_EQ(labels.size(), 11u);
  EXPECT_EQ(labels[0].text, "50.00");
  EXPECT_EQ(labels[1].text, "45.00");
  EXPECT_EQ(labels[10].text, "0.00");
  const Rect g = border->GetGraphView() != nullptr ? frame : Rect{};
  Rect local;
  ASSERT_TRUE(border->GetLocalVLabelRect(local));
  for (size_t i = 0; i < labels.size(); ++i) {
    // Label i is 12 pixels tall around the grid line at (H × i) / 10, right of nothing.
    const int y = int((306 * i) / 10);
    EXPECT_EQ(labels[i].bounds.bottom - labels[i].bounds.top, 12);
    EXPECT_EQ(labels[i].bounds.top + 8 - y, labels[0].bounds.top + 8) << i;
  }
  (void)g;
  context->SetMaxBytesPerSecond(0);
  EXPECT_EQ(border->CalcVLabels()[0].text, "0.00") << "no link speed: no percentage, no division by zero";
  context->SetMaxBytesPerSecond(1250000);
}

TEST_F(HistoryGraphTest, ValueLabelsWithoutPercentAreWholeNumbers) {
  SInt32 packetsPerSecond = 2;
  view->ListenToMessage(FOUR_CHAR_CODE("gTyp"), &packetsPerSecond);
  EXPECT_FALSE(border->TestFlag(CHistoryBorderPane::kFlagPercent));
  graph->SetMaxValue(1234.4);
  const auto labels = border->CalcVLabels();
  EXPECT_EQ(labels.front().text, "1234");
  EXPECT_EQ(labels.back().text, "0");
}

TEST_F(HistoryGraphTest, TimeLabelsStandAtTheTicksAndNeverOverlap) {
  for (UInt32 i = 0; i < 80; ++i) Add(800, i);
  const auto labels = border->CalcHLabels();
  ASSERT_EQ(labels.size(), 3u);
  const int width = frame.right - frame.left;
  Rect g;
  ASSERT_TRUE(border->GetLocalHLabelRect(g));
  for (size_t i = 0; i < labels.size(); ++i) {
    const Rect& b = labels[i].bounds;
    EXPECT_TRUE(labels[i].drawn);
    // Centred on the tick at (W × i) / 2 from the graph's left edge, below its frame.
    EXPECT_LE(std::abs((b.left + b.right) / 2 - (72 + width * int(i) / 2)), 1) << i;
    EXPECT_EQ(b.top, g.top - 1 + 7);
  }
  EXPECT_EQ(labels[0].text, CHistoryBorderPane::TimeLabel(graph->GetFirstVisibleTime()));
  EXPECT_EQ(labels[2].text, CHistoryBorderPane::TimeLabel(graph->GetLastVisibleTime()));

  border->SetHTicks(20);  // far more labels than fit: the ones that would overlap are left out
  const auto crowded = border->CalcHLabels();
  int drawn = 0;
  const Rect* previous = nullptr;
  for (const auto& label : crowded) {
    if (!label.drawn) continue;
    ++drawn;
    if (previous != nullptr) {
      EXPECT_GT(label.bounds.left, previous->right);
    }
    previous = &label.bounds;
  }
  EXPECT_GT(drawn, 1);
  EXPECT_LT(drawn, 21);
}

TEST_F(HistoryGraphTest, ValueLabelsThatWouldOverlapAreLeftOut) {
  graph->SetMaxValue(1000);
  const auto roomy = border->CalcVLabels();
  for (const auto& label : roomy) EXPECT_TRUE(label.drawn) << label.text;

  border->SetVTicks(60);  // far more labels than the graph's height holds
  const auto crowded = border->CalcVLabels();
  ASSERT_EQ(crowded.size(), 61u);
  EXPECT_TRUE(crowded.front().drawn) << "the top of the scale is always shown";
  int drawn = 0;
  const Rect* above = nullptr;
  for (const auto& label : crowded) {
    if (!label.drawn) continue;
    ++drawn;
    if (above != nullptr) {
      EXPECT_GE(label.bounds.top, above->bottom) << label.text;
    }
    above = &label.bounds;
  }
  EXPECT_GT(drawn, 1);
  EXPECT_LT(drawn, 61);
}

TEST_F(HistoryGraphTest, ReplayedTrafficBecomesColumnsEveryHalfSecond) {
  graph->SetGraphValueType(CHistoryGraphView::kTypePacketsPerSecond);
  for (int s = 0; s < 5; ++s) Feed(kT0 + UInt64(s) * kSecond, 100 * (s + 1), 100);
  now = kT0 + 5 * kSecond + 1000;
  context->ProcessNoPackets(nullptr);
  ticks += 31;
  Turns();
  ASSERT_GE(graph->GetCount(), 4);
  const SInt32 last = graph->GetCount() - 1;
  EXPECT_DOUBLE_EQ(graph->GetColumnValue(last), 500.0);
  EXPECT_DOUBLE_EQ(graph->GetMaxValue(), 500.0);
  EXPECT_EQ(graph->GetNewestTime(), kT0Seconds + 5);
  // Paused, the graph takes no samples.
  SInt32 on = 1;
  view->ListenToMessage(FOUR_CHAR_CODE("gPas"), &on);
  Feed(kT0 + 5 * kSecond, 50, 100);
  now = kT0 + 7 * kSecond;
  context->ProcessNoPackets(nullptr);
  ticks += 31;
  Turns();
  EXPECT_EQ(graph->GetCount() - 1, last);
  SInt32 off = 0;
  view->ListenToMessage(FOUR_CHAR_CODE("gPas"), &off);
  ticks += 31;
  Turns();
  EXPECT_GT(graph->GetCount() - 1, last);
}

TEST_F(HistoryGraphTest, AnUnknownValueTypeDrawsUtilization) {
  Add(1600);
  graph->SetGraphValueType(9);
  EXPECT_DOUBLE_EQ(graph->GetColumnValue(0), 1600.0);
  EXPECT_DOUBLE_EQ(graph->GetColumnValue(5), 0.0) << "an invalid column";
}

TEST_F(HistoryGraphTest, PrintingMakesAPdfPageAndPutsTheGraphBack) {
  for (UInt32 i = 0; i < 30; ++i) Add(1000 * (i + 1));
  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 name;
  view->FindCommandStatus(9, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled) << "a graph with columns can be printed";
  printtest::TempFolder folder;
  const std::string path = folder.File("history.pdf");
  host::PrintTesting::ClearScripts();
  host::PrintTesting::ScriptPrintDialog(true, path, 1, 1);
  view->ObeyCommand(9, nullptr);
  EXPECT_EQ(printtest::PdfPageCount(path), 1);
  EXPECT_EQ(border->GetSuperView(), static_cast<LView*>(view)) << "the frame is back in its window";
  EXPECT_FALSE(graph->IsPrinting());
  host::PrintTesting::ClearScripts();
}

}  // namespace
}  // namespace statgraphs
