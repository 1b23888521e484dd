// The list view at 100,000 rows: drawing one screen of rows in a window, selecting all
// rows and scrolling by one row and by one page (each scroll moves the pixels and draws
// the rows that come into view). Runs headless (QT_QPA_PLATFORM=offscreen).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/hitoolbox/HIToolbox.h"
#include "platform/powerplant/LArray.h"
#include "platform/ppgui/LWindow.h"
#include "platform/quickdraw/QDWindowPort.h"
#include "ui/CListView.h"

namespace {

constexpr SInt32 kRows = 100000;

struct ListWindow {
  ListWindow() {
    SWindowInfo info{};
    info.paneID = 1;
    info.visible = true;
    // QuickDraw order is top, left, bottom, right, so the window is 800 wide and 600 high, room
    // for the 780 by 580 pane placed at 10, 10.
    info.bounds = Rect{60, 60, 60 + 600, 60 + 800};
    info.attributes = windAttr_Regular | windAttr_TitleBar | windAttr_Enabled;
    info.maximumSize = SDimension16{32767, 32767};
    window = new LWindow(info);
    SPaneInfo pane{};
    pane.paneID = 2;
    pane.width = 780;
    pane.height = 580;
    pane.visible = true;
    pane.enabled = true;
    pane.left = 10;
    pane.top = 10;
    pane.superView = window;
    SViewInfo view{};
    // Vertical scrolling moves in 16-pixel units, the row height the benchmarks' steps are
    // multiples of.
    view.scrollUnit = SPoint32{1, 16};
    list = new CListView(pane, view, true, 16, 0, 0);
    auto* storage = new LArray(32);
    // Each row is a 32-byte record: a length byte, then at most 31 characters. Row 0's text is 34
    // characters, so its length byte is 31 and the final "TCP" is cut off.
    std::vector<UInt8> items(size_t(kRows) * 32, 0);
    for (SInt32 row = 0; row < kRows; ++row) {
      const std::string text = "Packet " + std::to_string(row + 1) + "  10.0.0.1 > 10.0.0.2  TCP";
      UInt8* item = &items[size_t(row) * 32];
      item[0] = UInt8(std::min<size_t>(text.size(), 31));
      std::copy_n(text.data(), item[0], item + 1);
    }
    for (SInt32 row = 0; row < kRows; ++row) {
      // Rows are appended one at a time at the end, so their order in storage is row order.
      storage->InsertItemsAt(1, LArray::index_Last, &items[size_t(row) * 32], 32);
    }
    list->SetListStorage(storage, true);
    window->Show();
    window->Activate();
  }
  ~ListWindow() { delete window; }
  // Refresh, then UpdatePort, so each call draws the whole visible list straight away.
  void DrawNow() {
    list->Refresh();
    window->UpdatePort();
  }

  LWindow* window = nullptr;
  CListView* list = nullptr;
};

ListWindow& Fixture() {
  // Built on first use and never deleted. Every benchmark shares it, so the scroll position and
  // selection carry over between benchmarks.
  static ListWindow* fixture = new ListWindow;
  return *fixture;
}

void BM_DrawOneScreen(benchmark::State& state) {
  ListWindow& f = Fixture();
  // This scrolls to row 50,000, in the middle of the list, at 50,000 × 16 pixels.
  f.list->ScrollImageTo(0, 50000 * 16, false);
  for (auto _ : state) {
    f.DrawNow();
  }
  // 580 pixels divided by 16-pixel rows is 36.25, so 36 rows.
  state.SetLabel("36 rows of 780 pixels");
}
BENCHMARK(BM_DrawOneScreen)->Unit(benchmark::kMicrosecond);

void BM_SelectAllAndNone(benchmark::State& state) {
  ListWindow& f = Fixture();
  for (auto _ : state) {
    f.list->SelectAllCells();
    f.list->UnselectAllCells();
  }
  state.SetLabel("100,000 rows, highlighting the rows that show");
}
BENCHMARK(BM_SelectAllAndNone)->Unit(benchmark::kMicrosecond);

void BM_ScrollOneRow(benchmark::State& state) {
  ListWindow& f = Fixture();
  f.list->ScrollImageTo(0, 0, false);
  f.DrawNow();
  SInt32 step = 16;
  for (auto _ : state) {
    // A false return means the scroll hit an end, so the step flips and the loop keeps moving.
    if (!f.list->ScrollPinnedImageBy(0, step, true)) {
      step = -step;
    }
    f.window->UpdatePort();
  }
}
BENCHMARK(BM_ScrollOneRow)->Unit(benchmark::kMicrosecond);

void BM_ScrollOnePage(benchmark::State& state) {
  ListWindow& f = Fixture();
  f.list->ScrollImageTo(0, 0, false);
  f.DrawNow();
  // This is 560 pixels, 35 rows, one fewer than the 36 the view shows.
  SInt32 step = 35 * 16;
  for (auto _ : state) {
    if (!f.list->ScrollPinnedImageBy(0, step, true)) {
      step = -step;
    }
    f.window->UpdatePort();
  }
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMicrosecond);

void BM_ClickSelectsRow(benchmark::State& state) {
  ListWindow& f = Fixture();
  SInt32 row = 1;
  for (auto _ : state) {
    f.list->UnselectAllCells();
    f.list->SelectCell(row);
    // Cycles through rows 1 to 30; at 30, 30 % 30 + 1 gives 1 again.
    row = row % 30 + 1;
  }
}
BENCHMARK(BM_ClickSelectsRow)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The zero argument keeps any value of QT_QPA_PLATFORM already set.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
