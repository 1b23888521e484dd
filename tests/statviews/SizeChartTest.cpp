// The packet-size chart: column geometry and percentages on a fed histogram, columns and
// wedges read back from the window, the legend's swatches and labels, the idle-time
// refresh that follows the packet total, and the style and pause controls.
#include "statviews/CSizeView.h"

#include <cmath>

#include "foundation/CCFMutableString.h"
#include "platform/hitoolbox/Appearance.h"
#include "platform/host/HostPrinting.h"
#include "tests/platform/print/PrintTestSupport.h"
#include "tests/statviews/StatGraphsTestSupport.h"

namespace statgraphs {
namespace {

constexpr UInt32 kBucket0 = 0xFF0033;  // 0x003300FF as 0xRRGGBB
// These are the pixel values expected for buckets 3 and 5, in the chart and in the legend
// swatches.
constexpr UInt32 kBucket3 = 0xFFFF00;
constexpr UInt32 kBucket5 = 0x660099;

// Opens layout 6000 and finds the view (700), the chart (701) and the legend (702). It keeps the
// chart's local and port frames so Chart can translate points between them.
class SizeChartTest : public StatGraphsTest {
 protected:
  void SetUp() override {
    StatGraphsTest::SetUp();
    ASSERT_NE(Open(6000), nullptr);
    view = Pane<CSizeView>(700);
    chart = Pane<CSizeStatPane>(701);
    ASSERT_TRUE(view != nullptr && chart != nullptr && Pane<CSizeLegendPane>(702) != nullptr);
    view->SetContext(context.get(), nullptr);
    ASSERT_TRUE(chart->CalcLocalFrameRect(local));
    port = PortFrame(701);
    Redraw();
    // The background is sampled just inside the chart's corner before any packet is fed, so a
    // later match means nothing was drawn there.
    background = Chart(local.left + 1, local.top + 1);
  }
  // Sends the style message with an "on" value of 1, then redraws so the pixels show the new
  // style.
  void Style(MessageT inMessage) {
    SInt32 on = 1;
    view->ListenToMessage(inMessage, &on);
    Redraw();
  }
  // Translates a point in the chart's local frame to port coordinates. For example, local.left + 1
  // reads port.left + 1.
  UInt32 Chart(int h, int v) { return At(port.left + h - local.left, port.top + v - local.top); }
  CSizeView* view = nullptr;
  CSizeStatPane* chart = nullptr;
  Rect local{}, port{};
  UInt32 background = 0;
};

// 30 packets of 64 bytes and 10 of 1242 make 40 in all: 30/40 = 75% in bucket 0 and 10/40 = 25% in
// bucket 5.
TEST_F(SizeChartTest, ColumnsAreTheBucketSharesOfThePlotHeight) {
  Feed(kT0, 30, 64);
  Feed(kT0, 10, 1242);
  const auto columns = chart->CalcColumns(local);
  ASSERT_EQ(columns.size(), 7u);
  const Rect plot = CSizeStatPane::PlotArea(local);
  const int height = plot.bottom - plot.top;
  const SInt32 w = CSizeStatPane::ColumnWidth(local, 7);
  // The plot's width, less a 53-pixel left margin and a 91-pixel right one, is split among the
  // seven columns.
  EXPECT_EQ(w, (local.right - local.left - 53 - 91) / 7);
  // A column's top sits above the plot bottom by its share of the plot height, truncated.
  EXPECT_EQ(columns[0].bar.top, plot.bottom - int(height * 0.75));
  EXPECT_EQ(columns[0].label, "75.0%");
  EXPECT_EQ(columns[5].bar.top, plot.bottom - int(height * 0.25));
  EXPECT_EQ(columns[5].label, "25.0%");
  EXPECT_EQ(columns[1].label, "0.0%");
  EXPECT_EQ(columns[1].bar.top, plot.bottom);
  // Columns start 53 pixels in and step by the column width plus a 13-pixel gap.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(columns[i].bar.left, local.left + 53 + i * (w + 13)) << i;

  Style(FOUR_CHAR_CODE("Clmn"));
  const int x0 = columns[0].bar.left + w / 2, x5 = columns[5].bar.left + w / 2;
  EXPECT_EQ(Chart(x0, columns[0].bar.top + 5), kBucket0);
  EXPECT_EQ(Chart(x0, columns[0].bar.top - 20), background) << "above the column, over its label";
  EXPECT_EQ(Chart(x5, columns[5].bar.top + 5), kBucket5);
  // At column 0's top, bucket 5's shorter bar is not reached, so only the background shows.
  EXPECT_EQ(Chart(x5, columns[0].bar.top + 5), background);
  // GetTotalDrawn reports the packet total the last drawing covered: 30 + 10.
  EXPECT_EQ(chart->GetTotalDrawn(), 40u);
}

// One packet in 2000 is 0.05%, which truncates to a bar of no height. The column style still draws
// it one pixel above the axis.
TEST_F(SizeChartTest, ATinyShareIsStillALineOnTheAxis) {
  Feed(kT0, 1999, 64);
  Feed(kT0 + kSecond, 1, 300);
  Style(FOUR_CHAR_CODE("Clmn"));
  const auto columns = chart->CalcColumns(local);
  ASSERT_EQ(columns[3].bar.top, columns[3].bar.bottom) << "no height at one packet in 2000";
  const int x = columns[3].bar.left + 5;
  EXPECT_EQ(Chart(x, columns[3].bar.bottom - 1), kBucket3);
  // Bucket 2 holds no packets, so nothing is drawn even on the axis line.
  EXPECT_EQ(Chart(columns[2].bar.left + 5, columns[2].bar.bottom - 1), background) << "an empty bucket shows nothing";
}

// Angles are in radians, with twelve o'clock at π/2 and clockwise decreasing. A single bucket
// holding all 25 packets runs from π/2 down to π/2 − 2π.
TEST_F(SizeChartTest, ABucketHoldingEveryPacketIsAFullPie) {
  Feed(kT0, 25, 1242);
  const auto wedges = chart->CalcWedges();
  ASSERT_EQ(wedges.size(), 1u);
  EXPECT_DOUBLE_EQ(wedges[0].start, M_PI / 2);
  EXPECT_DOUBLE_EQ(wedges[0].end, M_PI / 2 - 2 * M_PI);
  EXPECT_EQ(wedges[0].label, "100.0%");
  Style(FOUR_CHAR_CODE("Pie "));
  const int cx = (port.left + port.right) / 2, cy = (port.top + port.bottom) / 2;
  // The probes sit 4 pixels inside a radius of half the port frame's smaller side less 50, at
  // twelve, three, six and nine o'clock.
  const int radius = std::min(port.right - port.left, port.bottom - port.top) / 2 - 50;
  for (auto [dh, dv] : {std::pair{0, -radius + 4}, {radius - 4, 0}, {0, radius - 4}, {-radius + 4, 0}}) {
    EXPECT_EQ(At(cx + dh, cy + dv), kBucket5) << dh << "," << dv;
  }
  // The point 8 pixels beyond the rim, above the centre, must show the background.
  EXPECT_EQ(At(cx, cy - radius - 8), background) << "outside the pie";
}

TEST_F(SizeChartTest, WedgesRunClockwiseFromTwelveOClock) {
  Feed(kT0, 25, 64);
  Feed(kT0, 75, 1242);
  const auto wedges = chart->CalcWedges();
  ASSERT_EQ(wedges.size(), 2u);
  // A share of 25 of 100 ends at π/2 − 2π × 0.25 = 0.
  EXPECT_DOUBLE_EQ(wedges[0].end, 0.0) << "a quarter ends at three o'clock";
  EXPECT_EQ(wedges[1].label, "75.0%");
  Style(FOUR_CHAR_CODE("Pie "));
  const int cx = (port.left + port.right) / 2, cy = (port.top + port.bottom) / 2;
  // The quarter from twelve to three o'clock is bucket 0; the other three quarters are bucket 5.
  EXPECT_EQ(At(cx + 30, cy - 30), kBucket0) << "upper right quarter";
  EXPECT_EQ(At(cx - 30, cy + 30), kBucket5);
  EXPECT_EQ(At(cx - 30, cy - 30), kBucket5);
}

// A label's box holds its text, lies within the chart and overlaps no other drawn label.
void ExpectLabelsClear(const Rect& inFrame, const std::vector<std::pair<std::string, Rect>>& inDrawn, ThemeFontID inFont) {
  for (size_t i = 0; i < inDrawn.size(); ++i) {
    const auto& [text, r] = inDrawn[i];
    CCFMutableString string(text);
    Point size{0, 0};
    // Only the measured width is compared with the label's box. The text is measured in the active
    // theme state.
    GetThemeTextDimensions(string, inFont, kThemeStateActive, false, &size, nullptr);
    EXPECT_GE(r.right - r.left, size.h) << text << " fits its box";
    EXPECT_TRUE(r.left >= inFrame.left && r.right <= inFrame.right && r.top >= inFrame.top && r.bottom <= inFrame.bottom)
        << text << " at " << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
    // Each label is checked only against the ones before it, so every pair is tested once.
    for (size_t j = 0; j < i; ++j) {
      const Rect& o = inDrawn[j].second;
      // Boxes overlap only when both axes share a positive extent, so boxes whose edges touch
      // pass.
      const bool overlap = std::max(r.left, o.left) < std::min(r.right, o.right) &&
                           std::max(r.top, o.top) < std::min(r.bottom, o.bottom);
      EXPECT_FALSE(overlap) << text << " over " << inDrawn[j].first;
    }
  }
}

// At the window's smallest size (and at the width of a menu bar, should that be larger)
// a half share and three slivers side by side: the percentages, and in the column style
// the bucket labels, neither print over each other nor run out of the chart; the half
// share keeps its label.
TEST_F(SizeChartTest, AtTheSmallestSizeNoPercentageCoversAnotherOrLeavesTheChart) {
  // 1000 packets in six buckets: 488 of 64 bytes gives 48.8%, and 11, 10 and 13 packets make the
  // three slivers.
  Feed(kT0, 488, 64);
  Feed(kT0, 11, 100);
  Feed(kT0, 10, 200);
  Feed(kT0, 13, 300);
  Feed(kT0, 200, 600);
  Feed(kT0, 278, 1200);
  Rect limits;
  window->GetMinMaxSize(limits);
  // The minimum width comes first, then 474 if that is larger. When the minimum is already at
  // least 474, the same width is checked twice.
  for (SInt16 width : {limits.left, std::max<SInt16>(limits.left, 474)}) {
    SCOPED_TRACE(width);
    // limits holds the minimum size, with its left as the width and its top as the height.
    window->ResizeWindowTo(width, limits.top);
    ASSERT_TRUE(chart->CalcLocalFrameRect(local));
    // A radius of at least 2 pixels means the pie has wedges to label.
    ASSERT_GE(CSizeStatPane::PieRadius(local), 2.0) << "the pie is drawn";
    const auto labels = chart->CalcPieLabels(local);
    // One pie label is made for each of the six non-empty buckets.
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(labels[0].text, "48.8%");
    EXPECT_TRUE(labels[0].drawn);
    std::vector<std::pair<std::string, Rect>> drawn;
    for (const auto& label : labels) {
      if (label.drawn) drawn.emplace_back(label.text, label.bounds);
    }
    EXPECT_GE(drawn.size(), 4u) << "only slivers give way";
    ExpectLabelsClear(local, drawn, kThemeSystemFont);

    // The columns' percentages on columns narrower than their text.
    const auto columns = chart->CalcColumns(local);
    ASSERT_EQ(columns.size(), 7u);
    ASSERT_LT(CSizeStatPane::ColumnWidth(local, 7), 30);
    drawn.clear();
    for (const auto& column : columns) {
      if (column.labelDrawn) drawn.emplace_back(column.label, column.labelBounds);
    }
    EXPECT_TRUE(columns[0].labelDrawn);
    ExpectLabelsClear(local, drawn, kThemeSmallSystemFont);

    // The bucket labels under the axis, on two rows.
    const auto buckets = chart->CalcBucketLabels(local);
    ASSERT_EQ(buckets.size(), 7u);
    drawn.clear();
    for (const auto& label : buckets) {
      if (label.drawn) drawn.emplace_back(label.text, label.bounds);
    }
    EXPECT_GE(drawn.size(), 4u);
    ExpectLabelsClear(local, drawn, kThemeSmallSystemFont);
  }
}

TEST_F(SizeChartTest, TheLegendShowsEachBucketsColourAndTheMediumsLabels) {
  Redraw();
  const Rect legend = PortFrame(702);
  // The legend's height is split into seven equal rows, one per bucket. Each swatch is sampled 15
  // pixels in, at its row's middle.
  const int row = (legend.bottom - legend.top) / 7;
  EXPECT_EQ(At(legend.left + 15, legend.top + row / 2), kBucket0);
  EXPECT_EQ(At(legend.left + 15, legend.top + row / 2 + 5 * row), kBucket5);
  EXPECT_EQ(chart->BucketLabel(0), "<= 64");
  // Resetting the context to 802.11 changes the bucket labels without reopening the window.
  context->Reset(nullptr, kMediaType_Ethernet, kPhysMedium_80211, nullptr);
  EXPECT_EQ(chart->BucketLabel(0), "< 64") << "802.11 has its own buckets";
  EXPECT_EQ(chart->BucketLabel(6), "2048-2346");
}

TEST_F(SizeChartTest, TheChartRedrawsWhenTheTotalChangesAtMostOnceASecondUnlessPaused) {
  Style(FOUR_CHAR_CODE("Clmn"));
  Feed(kT0, 10, 64);
  // 61 ticks pass the 60-tick guard, so the ten packets are drawn.
  ticks += 61;
  Turns();
  EXPECT_EQ(chart->GetTotalDrawn(), 10u);
  Feed(kT0 + kSecond, 10, 64);
  // The total has changed, but 30 ticks since the last drawing is too soon.
  ticks += 30;
  Turns();
  EXPECT_EQ(chart->GetTotalDrawn(), 10u) << "at most once a second";
  ticks += 31;
  Turns();
  EXPECT_EQ(chart->GetTotalDrawn(), 20u);
  // The ticks move on before the packets are fed, so the next turn already has a quiet second
  // behind it.
  ticks += 61;
  Feed(kT0 + 2 * kSecond, 10, 64);
  Turns();
  EXPECT_EQ(chart->GetTotalDrawn(), 30u) << "after a quiet second a change shows at once";

  window->SetValueForPaneID(CSizeView::kPauseControl, 1);
  Feed(kT0 + 3 * kSecond, 10, 64);
  // While paused, neither the changed total nor the elapsed ticks bring a redraw.
  ticks += 61;
  Turns();
  EXPECT_EQ(chart->GetTotalDrawn(), 30u) << "paused";
  window->SetValueForPaneID(CSizeView::kPauseControl, 0);
  // Once unpaused and 61 ticks on, the chart catches up to all 40 packets.
  ticks += 61;
  Turns();
  EXPECT_EQ(chart->GetTotalDrawn(), 40u);
}

TEST_F(SizeChartTest, NoPacketsLeaveAnEmptyFrame) {
  Style(FOUR_CHAR_CODE("Clmn"));
  EXPECT_EQ(Chart(local.left + 39, local.top + 100), background) << "no axes before the first packet";
  // With no packets there are no wedges to compute.
  EXPECT_TRUE(chart->CalcWedges().empty());
}

TEST_F(SizeChartTest, PrintingGoesToPdfAndCancellingPrintsNothing) {
  Feed(kT0, 30, 64);
  printtest::TempFolder folder;
  const std::string path = folder.File("sizes.pdf");
  host::PrintTesting::ClearScripts();
  // The first scripted dialog is cancelled; a page count of −1 is taken as no PDF written.
  host::PrintTesting::ScriptPrintDialog(false, path, 1, 1);
  // Command 9 is the view's print command.
  view->ObeyCommand(9, nullptr);
  EXPECT_EQ(printtest::PdfPageCount(path), -1) << "cancelled";
  host::PrintTesting::ScriptPrintDialog(true, path, 1, 1);
  view->ObeyCommand(9, nullptr);
  EXPECT_EQ(printtest::PdfPageCount(path), 1);
  EXPECT_NE(window->FindPaneByID(701), nullptr) << "the chart is back in its window";
  // Clears the scripts so no later test meets a scripted print dialog.
  host::PrintTesting::ClearScripts();
}

}  // namespace
}  // namespace statgraphs
