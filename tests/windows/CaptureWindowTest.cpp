// The capture window and its packet-buffer view at idle time: rows appended in one batch,
// statistics fed within their budget, clear and wrap, a full buffer that stops or wraps
// (saving to a file first), triggers, filters, the buffer options and the packet
// document that shows a saved buffer again.
#include <gtest/gtest.h>

#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "capture/CInterface.h"
#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "foundation/TimeStamp.h"
#include "foundation/Win32.h"
#include "notify/CMessageLog.h"
#include "notify/CTrigger.h"
#include "notify/ui/CMessageLogView.h"
#include "packets/PacketFile.h"
#include "packets/files/CSkelvarFileBuffer.h"
#include "platform/files/Files.h"
#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/host/HostApp.h"
#include "platform/host/HostChoosers.h"
#include "platform/powerplant/LAttachable.h"
#include "platform/powerplant/LFileStream.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "platform/ppgui/LMultiPanelView.h"
#include "platform/ppgui/LScrollBar.h"
#include "platform/ppgui/LScrollerView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/toolbox/Timing.h"
#include "stats/CStatContext.h"
#include "stats/StatClock.h"
#include "statviews/CConversationStatList.h"
#include "statviews/CHistoryBorderPane.h"
#include "statviews/CHistoryGraphView.h"
#include "statviews/CHistoryView.h"
#include "ui/UAlertUtils.h"
#include "statviews/CSizeView.h"
#include "statviews/CSummaryView.h"
#include "tests/support/AsAnotherUser.h"
#include "tests/support/ChooserWays.h"
#include "tests/support/ErrorLog.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/SmallestSizeSupport.h"
#include "tests/windows/WindowsTestSupport.h"
#include "ui/ModifierAttachment.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UKitchenSink.h"
#include "windows/CCaptureFilterChecklist.h"
#include "windows/CPacketDocument.h"

namespace {

namespace fs = std::filesystem;
using wintest::kBaseTime;
using wintest::TcpFrame;

FSSpec SpecOf(const std::string& path) {
  FSSpec spec{};
  FSPathMakeFSSpec(reinterpret_cast<const UInt8*>(path.c_str()), &spec, nullptr);
  return spec;
}

class CaptureWindowTest : public wintest::WindowsTest {
 protected:
  FSSpec spec{};
  std::string Scratch(const std::string& name) { return dir + "/" + name; }
  // Feeds frames through the capture handler, as the adapter does.
  void Receive(int count) {
    for (int i = 0; i < count; ++i) {
      wintest::OwnedPacket packet(TcpFrame(UInt8(1 + i % 4), 9, 1000, 80), kBaseTime + UInt64(i) * 10);
      handler->ReceivePacket(&packet.Packet());
    }
  }
  // Holds each write of a full buffer's save until Release, and lets every write go at the
  // end of its scope whatever failed, so that later tests write freely.
  struct HeldSaveWrites {
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    int writes = 0;
    HeldSaveWrites() {
      CHandlePacketBuffer::SetWriteStartHook([this] {
        std::unique_lock lock(gate);
        ++writes;
        opened.wait(lock, [this] { return open; });
      });
    }
    ~HeldSaveWrites() {
      Release();
      CHandlePacketBuffer::SetWriteStartHook(nullptr);
    }
    void Hold() {
      std::lock_guard lock(gate);
      open = false;
    }
    void Release() {
      std::lock_guard lock(gate);
      open = true;
      opened.notify_all();
    }
    int Writes() {
      std::lock_guard lock(gate);
      return writes;
    }
  };
  // One idle turn of the view and the window.
  void Turn() {
    EventRecord event{};
    View().SpendTime(event);
    window->SpendTime(event);
  }
  // A window of a 16-KB buffer saving each full buffer to path starts capturing and fills
  // its buffer, whose save then runs (held by the caller, if it holds writes). Returns the
  // packets received.
  int StartAndFillWhileSaving(const std::string& path) {
    OpenWindow(16 * 1024);
    window->SetSaveOptions(true, true, SpecOf(path), 10485760, false);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    int received = 0;
    for (; !buffer->IsBufferFull(); ++received) Receive(1);
    Turn();
    EXPECT_TRUE(window->IsSaving());
    return received;
  }
  void TurnUntilSaved() {
    for (int i = 0; i < 1000 && window->IsSaving(); ++i) {
      Turn();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // The packets a saved file holds; -1 when it does not open.
  SInt32 SavedCount(const std::string& path) {
    LFileStream stream(spec = SpecOf(path));
    CSkelvarFileBuffer saved(&stream, 0, 262144);
    return saved.OpenFile() ? saved.GetPacketCount() : -1;
  }
  std::string Title(LWindow& w) {
    Str255 text;
    w.GetDescriptor(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
};

TEST_F(CaptureWindowTest, WindowsAreNumberedInOrderOfMakingAndStartEmpty) {
  const UInt32 before = CCaptureWindow::GetCaptureCount();
  OpenWindow();
  EXPECT_EQ(Title(*window), "Capture " + std::to_string(before + 1));
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kFillCaption), "0.0%");
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kStartStopButton), "Start Capture");
  CloseWindow();
  OpenWindow();
  EXPECT_EQ(Title(*window), "Capture " + std::to_string(before + 2));
}

// The switch and the command both fold the window to its top row and open it again at
// the height it had.
TEST_F(CaptureWindowTest, ShowDetailsFoldsTheWindowToItsCountersAndBack) {
  OpenWindow();
  window->Show();
  auto height = [&] {
    SDimension16 size;
    window->GetFrameSize(size);
    return size.height;
  };
  const SInt16 open = height();
  ASSERT_GT(open, 200);
  LPane* details = window->FindPaneByID(CCaptureWindow::kPacketBufferView);
  ASSERT_NE(details, nullptr);
  ASSERT_TRUE(details->IsVisible());

  window->SetValueForPaneID(CCaptureWindow::kDetailsSwitch, 0);
  EXPECT_EQ(height(), 101);
  EXPECT_FALSE(details->IsVisible());
  Boolean enabled = false, usesMark = false;
  UInt16 mark = 1;
  Str255 name = {0};
  window->FindCommandStatus(CCaptureWindow::cmd_ShowDetails, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(mark, 0);

  ASSERT_TRUE(window->ObeyCommand(CCaptureWindow::cmd_ShowDetails, nullptr));
  EXPECT_EQ(window->GetValueForPaneID(CCaptureWindow::kDetailsSwitch), 1);
  EXPECT_EQ(height(), open);
  EXPECT_TRUE(details->IsVisible());
}

// A folded window low on the screen opens its details upwards: its frame stays on the
// desktop at the height it had, and zooming out and back keeps it there. (The window's
// smallest width is more than the test's desktop has: across, only its left edge counts.)
TEST_F(CaptureWindowTest, ShowDetailsLowOnTheScreenKeepsTheWindowOnTheDesktop) {
  OpenWindow();
  window->Show();
  Rect desktop;
  GetRegionBounds(GetGrayRgn(), &desktop);
  auto frame = [&] {
    Rect r;
    GetWindowBounds(window->GetMacWindow(), kWindowStructureRgn, &r);
    return r;
  };
  auto offDesktop = [&]() -> std::string {
    const Rect r = frame();
    if (r.left >= desktop.left && r.top >= desktop.top && r.bottom <= desktop.bottom) return "";
    return "frame " + std::to_string(r.left) + "," + std::to_string(r.top) + " to " +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + " beyond the desktop's " +
           std::to_string(desktop.right) + "," + std::to_string(desktop.bottom);
  };
  SDimension16 open;
  window->GetFrameSize(open);
  for (const char* how : {"the switch", "the command"}) {
    SCOPED_TRACE(how);
    window->SetValueForPaneID(CCaptureWindow::kDetailsSwitch, 0);
    window->MoveWindowTo(desktop.left, SInt16(desktop.bottom - 101 - 20));
    ASSERT_EQ(offDesktop(), "");
    if (std::string(how) == "the switch") {
      window->SetValueForPaneID(CCaptureWindow::kDetailsSwitch, 1);
    } else {
      ASSERT_TRUE(window->ObeyCommand(CCaptureWindow::cmd_ShowDetails, nullptr));
    }
    EXPECT_EQ(offDesktop(), "");
    SDimension16 size;
    window->GetFrameSize(size);
    EXPECT_EQ(size.height, open.height) << "moved up rather than made shorter";
    EXPECT_TRUE(window->FindPaneByID(CCaptureWindow::kPacketBufferView)->IsVisible());
    window->DoSetZoom(true);
    EXPECT_EQ(offDesktop(), "") << "zoomed out";
    window->DoSetZoom(false);
    EXPECT_EQ(offDesktop(), "") << "zoomed back";
  }
}

// Folding the window to its top row and opening it again gives back the layout it had,
// at its first size and at one the user chose: every pane in its place, so the packet
// list and its bars end inside the window. Folded, the filter panel's buttons stay
// below the top row instead of moving up over the buffer gauge.
TEST_F(CaptureWindowTest, FoldingAndOpeningTheDetailsGivesBackTheLayout) {
  OpenWindow();
  window->Show();
  auto frameOf = [](const LPane& pane) {
    SPoint32 at;
    pane.GetFrameLocation(at);
    SDimension16 size;
    pane.GetFrameSize(size);
    return std::array<SInt32, 4>{at.h, at.v, at.h + size.width, at.v + size.height};
  };
  auto layout = [&] {
    std::vector<std::array<SInt32, 4>> frames;
    std::function<void(const LPane&)> walk = [&](const LPane& pane) {
      frames.push_back(frameOf(pane));
      if (auto* view = dynamic_cast<const LView*>(&pane)) {
        for (const LPane* sub : view->GetSubPanes()) walk(*sub);
      }
    };
    walk(*window);
    return frames;
  };
  auto size = [&] {
    SDimension16 s;
    window->GetFrameSize(s);
    return s;
  };
  LPane* listScroller = window->FindPaneByID(105);
  ASSERT_NE(listScroller, nullptr);
  const SInt16 width = size().width;
  for (const SInt16 height : {SInt16(0), SInt16(430)}) {
    if (height != 0) window->ResizeWindowTo(width, height);
    const auto open = layout();
    for (int round = 1; round <= 2; ++round) {
      window->SetValueForPaneID(CCaptureWindow::kDetailsSwitch, 0);
      ASSERT_EQ(size().height, 101);
      const std::array<SInt32, 4> gauge = frameOf(*window->FindPaneByID(CCaptureWindow::kGauge));
      for (PaneIDT id : {CCaptureWindow::kFilterControls, CCaptureFilterChecklist::kEditButton}) {
        const std::array<SInt32, 4> button = frameOf(*window->FindPaneByID(id));
        EXPECT_GE(button[1], gauge[3]) << id << " stays below the buffer row (height " << height << ")";
        EXPECT_GE(button[1], 101) << id << " is not in the folded window";
      }
      window->SetValueForPaneID(CCaptureWindow::kDetailsSwitch, 1);
      EXPECT_EQ(layout(), open) << "height " << height << ", round " << round;
      const std::array<SInt32, 4> list = frameOf(*listScroller);
      EXPECT_LE(list[3], size().height) << "the list's bottom and its bar show";
      EXPECT_LE(list[2], width);
    }
  }
}

// Each notch of the wheel over the list scrolls it three rows, each one again, down to
// the last row and back; the bar follows.
TEST_F(CaptureWindowTest, TheWheelScrollsTheListByRowsToItsEndAndBack) {
  OpenWindow();
  window->Show();
  for (int i = 0; i < 200; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime + UInt64(i));
  Idle();
  ASSERT_EQ(List().GetCount(), 200);
  Rect frame;
  List().CalcPortFrameRect(frame);
  const Point over{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)};
  auto wheel = [&](SInt32 notches) {
    HIToolboxTesting::PostWheel(window->GetMacWindow(), over, notches);
    for (int turn = 0; turn < 5; ++turn) {
      EventRecord record{};
      WaitNextEvent(everyEvent, &record, 0, nullptr);
    }
  };
  auto topRow = [&] {
    SPoint32 position;
    List().GetScrollPosition(position);
    return position.v / 17 + 1;
  };
  ASSERT_EQ(topRow(), 1);
  wheel(-1);
  EXPECT_EQ(topRow(), 4);
  wheel(-1);
  EXPECT_EQ(topRow(), 7) << "every notch scrolls, not only the first";
  for (int i = 0; i < 80; ++i) wheel(-1);
  auto bottom = [&] {
    SPoint32 position;
    List().GetScrollPosition(position);
    SDimension16 size;
    List().GetFrameSize(size);
    return position.v + size.height;
  };
  SDimension32 image;
  List().GetImageSize(image);
  EXPECT_EQ(image.height, 200 * 17);
  EXPECT_EQ(bottom(), image.height) << "the last row is reached";
  wheel(2);
  EXPECT_EQ(bottom(), image.height - 6 * 17);
  ASSERT_NE(window->FindPaneByID(105), nullptr);
  auto* scroller = dynamic_cast<LScrollerView*>(window->FindPaneByID(105));
  ASSERT_NE(scroller, nullptr);
  ASSERT_NE(scroller->GetHScrollbar(), nullptr) << "columns past the right edge can be reached";
  SPoint32 position;
  List().GetScrollPosition(position);
  EXPECT_EQ(scroller->GetVScrollbar()->GetValue(), position.v / 17) << "the bar follows";
}

// The horizontal bar under the packet list runs with the columns: at the first column
// its thumb is at the left end, an arrow moves the columns by a useful step, and the
// thumb dragged right shows the columns to the right, dragged back the first again.
TEST_F(CaptureWindowTest, ThePacketListsHorizontalBarRunsWithTheColumns) {
  OpenWindow();
  window->Show();
  for (int i = 0; i < 30; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime + UInt64(i));
  Idle();
  LApplication app;
  window->Select();
  ASSERT_TRUE(uitest::RunUntil(app, [&] { return window->IsActive(); }));
  auto* scroller = dynamic_cast<LScrollerView*>(window->FindPaneByID(105));
  ASSERT_NE(scroller, nullptr);
  LScrollBar* bar = scroller->GetHScrollbar();
  ASSERT_NE(bar, nullptr);
  auto pump = [&] {
    for (int turn = 0; turn < 8; ++turn) app.ProcessNextEvent();
  };
  auto left = [&] {
    SPoint32 position;
    List().GetScrollPosition(position);
    return position.h;
  };
  SDimension32 image;
  List().GetImageSize(image);
  SDimension16 frame;
  List().GetFrameSize(frame);
  ASSERT_GT(image.width, frame.width + 100) << "the default columns are wider than the list";
  Rect barFrame;
  ASSERT_TRUE(bar->CalcPortFrameRect(barFrame));
  const SInt16 v = SInt16((barFrame.top + barFrame.bottom) / 2);
  auto thumb = [&] {  // the thumb's left and right port edges
    std::pair<SInt16, SInt16> edges{0, 0};
    for (SInt16 h = barFrame.left; h < barFrame.right; ++h) {
      Point local{v, h};
      bar->PortToLocalPoint(local);
      if (bar->FindHotSpot(local) != kControlIndicatorPart) continue;
      if (edges.first == 0) edges.first = h;
      edges.second = SInt16(h + 1);
    }
    return edges;
  };
  ASSERT_EQ(left(), 0);
  const auto atStart = thumb();
  ASSERT_GT(atStart.first, 0);
  EXPECT_LT(atStart.first - barFrame.left, barFrame.right - atStart.second) << "the thumb starts at the left";

  HIToolboxTesting::PostClick(window->GetMacWindow(), Point{v, SInt16(barFrame.right - 4)});
  pump();
  const SInt32 step = left();
  EXPECT_GE(step, 16) << "an arrow moves the columns by more than a pixel";
  EXPECT_LE(step, frame.width / 2);
  HIToolboxTesting::PostClick(window->GetMacWindow(), Point{v, SInt16(barFrame.left + 4)});
  pump();
  EXPECT_EQ(left(), 0) << "the other arrow moves back";

  const auto grab = thumb();
  const SInt16 from = SInt16((grab.first + grab.second) / 2);
  HIToolboxTesting::PostMouseDown(window->GetMacWindow(), Point{v, from});
  HIToolboxTesting::PostMouseMove(window->GetMacWindow(), Point{v, SInt16(from + 40)}, true);
  HIToolboxTesting::PostMouseUp(window->GetMacWindow(), Point{v, SInt16(from + 40)});
  pump();
  const SInt32 dragged = left();
  EXPECT_GT(dragged, 0) << "dragging right shows the columns to the right";
  EXPECT_GT(thumb().first, grab.first) << "the thumb went right";
  HIToolboxTesting::PostMouseDown(window->GetMacWindow(), Point{v, SInt16(from + 40)});
  HIToolboxTesting::PostMouseMove(window->GetMacWindow(), Point{v, SInt16(from + 2000)}, true);
  HIToolboxTesting::PostMouseUp(window->GetMacWindow(), Point{v, SInt16(from + 2000)});
  pump();
  EXPECT_EQ(left(), image.width - frame.width) << "the last column's right edge shows";
  EXPECT_EQ(bar->GetValue(), bar->GetMaxValue()) << "and the thumb is at the end";
  // A short drag left in small steps: each step scrolls the columns, and the next step is
  // still read where the bar is.
  const SInt16 end = thumb().second;
  struct Steps {
    WindowRef window;
    SInt16 v, from;
    int next = 1;
  } steps{window->GetMacWindow(), v, SInt16(end - 3)};
  EventLoopTimerRef timer = nullptr;
  InstallEventLoopTimer(
      GetMainEventLoop(), 0.05, 0.05,
      [](EventLoopTimerRef, void* inData) {
        auto* s = static_cast<Steps*>(inData);
        const Point at{s->v, SInt16(s->from - 6 * s->next)};
        s->next <= 5 ? HIToolboxTesting::PostMouseMove(s->window, at, true)
                     : HIToolboxTesting::PostMouseUp(s->window, at);
        ++s->next;
      },
      &steps, &timer);
  HIToolboxTesting::PostMouseDown(window->GetMacWindow(), Point{v, steps.from});
  ASSERT_TRUE(uitest::RunUntil(app, [&] { return steps.next > 6; }));
  RemoveEventLoopTimer(timer);
  pump();
  EXPECT_LT(left(), image.width - frame.width) << "a short drag left moves the columns left";
  EXPECT_GT(left(), 0) << "by a little";
  EXPECT_LT(thumb().second, end) << "the thumb follows the mouse";
  HIToolboxTesting::PostMouseDown(window->GetMacWindow(), Point{v, SInt16(thumb().second - 3)});
  HIToolboxTesting::PostMouseMove(window->GetMacWindow(), Point{v, SInt16(barFrame.left - 100)}, true);
  HIToolboxTesting::PostMouseUp(window->GetMacWindow(), Point{v, SInt16(barFrame.left - 100)});
  pump();
  EXPECT_EQ(left(), 0) << "dragging left goes back to the first column";
  EXPECT_EQ(thumb(), atStart);
}

TEST_F(CaptureWindowTest, IdleAppendsEveryNewPacketAtOnceAndStatisticsCatchUpInOrder) {
  OpenWindow();
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  EXPECT_TRUE(handler->IsCapturing());
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kStartStopButton), "Stop Capture");
  Receive(1000);
  Idle();
  EXPECT_EQ(List().GetCount(), 1000) << "one batch per idle turn";
  EXPECT_EQ(View().GetLastInsertedIndex(), 999);
  for (int turn = 0; turn < 200 && View().GetProcessedCount() < 1000; ++turn) Idle();
  EXPECT_EQ(View().GetProcessedCount(), 1000u);
  // The figures are drawn at a pace of their own, not at every turn: idle until they show
  // the last counts, within a bound.
  const auto figuresShown = [&] {
    return UKitchenSink::GetDescriptorForPaneID(*window, 10) == "1000" &&
           UKitchenSink::GetDescriptorForPaneID(*window, 11) == "1000";
  };
  for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !figuresShown() && std::chrono::steady_clock::now() < until;) {
    Idle();
  }
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, 10), "1000");
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, 11), "1000");
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kPacketsSeenCaption), "1000");
  // Hiding is locked while capturing.
  EXPECT_TRUE(List().IsHideLocked());
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  EXPECT_FALSE(handler->IsCapturing());
  EXPECT_FALSE(List().IsHideLocked());

  // Clearing empties list and statistics; the next packets start again at index 0.
  window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
  EXPECT_EQ(List().GetCount(), 0);
  EXPECT_EQ(View().GetProcessedCount(), 0u);
  EXPECT_EQ(buffer->GetPacketCount(), 0);
  Write(TcpFrame(1, 2, 3, 4), kBaseTime);
  Idle();
  EXPECT_EQ(List().RowToIndex(1), 0);
}

// The node, protocol, conversation, summary, size and history panels sit behind the
// packet list's tab, each behind a tab of its own, fill the panel area and count the
// window's own packets.
TEST_F(CaptureWindowTest, TheStatisticsPanelsFillThePanelAreaAndShowTheWindowsPackets) {
  OpenWindow();
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(100);
  for (int turn = 0; turn < 200 && View().GetProcessedCount() < 100; ++turn) Idle();
  ASSERT_EQ(View().GetProcessedCount(), 100u);
  SDimension16 area;
  ASSERT_NE(View().FindPaneByID(2), nullptr);
  View().FindPaneByID(2)->GetFrameSize(area);
  for (PaneIDT id : CPacketBufferView::kStatisticsPanes) {
    LPane* panel = View().FindPaneByID(id);
    ASSERT_NE(dynamic_cast<IStatisticsContextHolder*>(panel), nullptr) << id;
    SDimension16 size;
    panel->GetFrameSize(size);
    EXPECT_EQ(size.width, area.width) << id;
    EXPECT_EQ(size.height, area.height) << id;
  }
  auto* conversations = dynamic_cast<CConversationStatView*>(View().FindPaneByID(400));
  ASSERT_NE(conversations, nullptr);
  conversations->GetList()->Update();
  // One pair of hardware addresses (every frame has the same two) and four IP pairs: hosts
  // 1 to 4, each with host 9.
  EXPECT_EQ(conversations->GetList()->GetCount(), 5);

  // The summary tab shows the summary of this window's packets.
  LPane* selector = View().FindPaneByID(CPacketBufferView::kSelectorPane);
  ASSERT_NE(selector, nullptr);
  auto* panels = dynamic_cast<LMultiPanelView*>(View().FindPaneByID(2));
  ASSERT_NE(panels, nullptr);
  ASSERT_EQ(panels->GetPanelCount(), 8);
  selector->SetValue(5);
  auto* summary = dynamic_cast<CSummaryView*>(View().FindPaneByID(500));
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->IsVisible());
  View().UpdateSummaryStats();
  CSummaryTreeView* tree = summary->GetTree();
  ASSERT_NE(tree, nullptr);
  tree->SpendTime(EventRecord{});  // its idle time takes the new labels
  long packetsRow = 0;
  for (long row = 1; row <= tree->GetCount(); ++row) {
    if (tree->RowName(row) == "Total Packets") packetsRow = row;
  }
  ASSERT_NE(packetsRow, 0) << "the summary lists the window's totals";
  EXPECT_EQ(summary->GetTable()->GetTableCellString(packetsRow, 1), "100");
  if (const char* folder = std::getenv("SKELVAR_SHOT_DIR")) {
    window->Refresh();
    window->UpdatePort();
    window->GetMacWindow()->HostWindow().Raster().SavePng((std::string(folder) + "/capture-summary.png").c_str());
  }
}

// A live capture on a quiet link: one packet, then seconds without any. The window's
// history follows the wall clock between packets, as the global history does, so that
// its graph has columns up to now and its time axis reads today's date, not 1904's
// (the labels of a graph without columns). A stopped capture's history stays as it was.
TEST_F(CaptureWindowTest, TheHistoryOfAQuietCaptureFollowsTheClockUntilStop) {
  const UInt64 second = UStatClock::kSecond;
  const UInt64 start = kBaseTime + (10 * 3600 + 30 * 60) * second;  // 10:30 on 1/1/26
  UInt64 now = start + second / 2;
  UInt32 ticks = 1000;
  struct Clocks {
    Clocks(UInt64& now, UInt32& ticks) {
      StatClockTesting::SetTimeStamp([&now] { return now; });
      StatClockTesting::SetTicks([&ticks] { return ticks; });
    }
    ~Clocks() {
      StatClockTesting::SetTimeStamp({});
      StatClockTesting::SetTicks({});
    }
  } clocks(now, ticks);
  OpenWindow();
  auto* graph = dynamic_cast<CHistoryGraphView*>(View().FindPaneByID(CHistoryView::kGraphPane));
  auto* border = dynamic_cast<CHistoryBorderPane*>(View().FindPaneByID(CHistoryView::kBorderPane));
  ASSERT_TRUE(graph != nullptr && border != nullptr);
  auto sample = [&] {
    ticks += 31;  // the graph takes samples twice a second
    graph->SpendTime(EventRecord{});
  };
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  wintest::OwnedPacket packet(TcpFrame(1, 9, 1000, 80), now);  // stamped as it comes
  handler->ReceivePacket(&packet.Packet());
  Idle();
  ASSERT_EQ(View().GetProcessedCount(), 1u);
  for (UInt64 s = 1; s <= 5; ++s) {
    now = start + s * second;
    Idle();
  }
  sample();
  // Samples end at 10:30:01 (the packet's) to 10:30:04; the interval ending at 10:30:05
  // is still open.
  ASSERT_EQ(graph->GetCount(), 4);
  EXPECT_EQ(graph->GetNewestTime(), UInt32(start / second) + 4);
  const auto labels = border->CalcHLabels();
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front().text, "1/1/26 10:30:01 AM");

  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  ASSERT_FALSE(handler->IsCapturing());
  now = start + 9 * second;
  Idle();
  sample();
  EXPECT_EQ(graph->GetCount(), 4);
}

TEST_F(CaptureWindowTest, TheLogPanelShowsTheWindowsOwnMessages) {
  OpenWindow();
  auto* log = dynamic_cast<CMessageLogView*>(View().FindPaneByID(CPacketBufferView::kMessageLogPane));
  ASSERT_NE(log, nullptr);
  // The last panel, filling the panel area like the others.
  auto* panels = dynamic_cast<LMultiPanelView*>(View().FindPaneByID(2));
  ASSERT_NE(panels, nullptr);
  LView* panel = panels->GetPanel(panels->GetPanelCount());
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->FindPaneByID(CPacketBufferView::kMessageLogPane), nullptr);
  SDimension16 area, size;
  panels->GetFrameSize(area);
  panel->GetFrameSize(size);
  EXPECT_EQ(size.width, area.width);
  EXPECT_EQ(size.height, area.height);

  EXPECT_EQ(log->GetCount(), 0);
  View().LogMessage("plug-in saw a reset", "details", 2);
  View().LogMessage("second", "", 0);
  ASSERT_EQ(log->GetCount(), 2);
  std::unique_ptr<IRow> first(log->CreateRow(1));
  EXPECT_EQ(first->GetString(FOUR_CHAR_CODE("mess")), "plug-in saw a reset");
  View().GetMessageLog()->ClearAll();
  EXPECT_EQ(log->GetCount(), 0);
}

TEST_F(CaptureWindowTest, ABurstsCountersAndScrollRangeAreRightOnceItsRowsArePainted) {
  OpenWindow();
  window->Show();
  List().SetAutoScroll(true);
  auto* scroller = dynamic_cast<LScrollerView*>(List().GetSuperView());
  ASSERT_NE(scroller, nullptr);
  ASSERT_NE(scroller->GetVScrollbar(), nullptr);
  auto shown = [&](PaneIDT pane) { return UKitchenSink::GetDescriptorForPaneID(*window, pane); };
  auto imageRows = [&] {
    SDimension32 image{};
    List().GetImageSize(image);
    return image.height / List().GetRowHeight();
  };
  auto barMaximum = [&](SInt32 rows) {
    SDimension16 frame{};
    List().GetFrameSize(frame);
    SPoint32 unit{};
    List().GetScrollUnit(unit);
    return std::max<SInt32>(0, (rows * List().GetRowHeight() - frame.height + unit.v - 1) / unit.v);
  };
  auto quietSpell = [&] {
    const UInt32 wait = TickCount() + CPacketListView::kNewRowsPaintTicks + 1;
    while (SInt32(TickCount() - wait) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  auto settle = [&] {
    // The rows arrive, statistics catch up, then the list is painted once its time has come.
    Idle();
    for (int turn = 0; turn < 200 && View().GetProcessedCount() < UInt32(List().GetCount()); ++turn) Idle();
    quietSpell();
    Idle();
    window->UpdatePort();
  };
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(300);
  settle();
  ASSERT_EQ(List().GetCount(), 300);
  EXPECT_EQ(shown(10), "300");
  EXPECT_EQ(imageRows(), 300);

  // A burst is painted at once after a quiet spell; another right after it is there as
  // rows at once, while the figures and the image follow at the pace of the paint, or at
  // once when nothing more comes.
  // Ticks are counted from before the first burst's paint, so a slow turn can only skip
  // the check below, never make it fail.
  quietSpell();
  const UInt32 start = TickCount();
  Receive(500);
  Idle();
  EXPECT_EQ(imageRows(), 800);
  Receive(200);
  Idle();
  EXPECT_EQ(List().GetCount(), 1000);
  if (TickCount() - start < CPacketListView::kNewRowsPaintTicks) {
    EXPECT_EQ(imageRows(), 800) << "the image grew before the rows were painted";
  }
  Idle();
  if (View().GetProcessedCount() == 1000u) {
    EXPECT_EQ(shown(10), "1000") << "the figure held still for a turn";
    EXPECT_EQ(shown(CCaptureWindow::kPacketsSeenCaption), "1000");
  }
  settle();
  EXPECT_EQ(shown(10), "1000");
  EXPECT_EQ(shown(11), "1000");
  EXPECT_EQ(shown(CCaptureWindow::kPacketsSeenCaption), "1000");
  EXPECT_EQ(imageRows(), 1000);
  EXPECT_EQ(scroller->GetVScrollbar()->GetMaxValue(), barMaximum(1000));
  SPoint32 position{};
  List().GetScrollPosition(position);
  SDimension16 frame{};
  List().GetFrameSize(frame);
  EXPECT_GE(position.v + frame.height, 1000 * List().GetRowHeight()) << "the list follows the end";
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);

  // Clearing shows zeros; the next packets are counted from there.
  window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
  EXPECT_EQ(shown(10), "0");
  EXPECT_EQ(imageRows(), 0);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(300);
  settle();
  EXPECT_EQ(shown(10), "300");
  EXPECT_EQ(shown(11), "300");
  EXPECT_EQ(shown(CCaptureWindow::kPacketsSeenCaption), "300");
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
}

TEST_F(CaptureWindowTest, AFullBufferStopsTheCaptureOnceWithoutContinuousCapture) {
  OpenWindow(16 * 1024);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(400);
  ASSERT_TRUE(buffer->IsBufferFull());
  const SInt32 held = buffer->GetPacketCount();
  Idle();
  EXPECT_FALSE(handler->IsCapturing());
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kFillCaption), "100.0%");
  EXPECT_EQ(buffer->GetPacketCount(), held) << "the packets stay";
  Idle();
  EXPECT_FALSE(handler->IsCapturing());
}

TEST_F(CaptureWindowTest, ContinuousCaptureWrapsAndKeepsCountingAcrossTheWrap) {
  OpenWindow(16 * 1024);
  window->SetSaveOptions(true, false, FSSpec{}, 10485760, false);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(300);  // fills the buffer and half the overflow block
  const SInt32 held = buffer->GetPacketCount();
  Idle();
  EXPECT_TRUE(handler->IsCapturing());
  // The packets that came once the buffer was full are the buffer now.
  EXPECT_EQ(buffer->GetPacketCount(), 300 - held);
  EXPECT_EQ(buffer->GetLostCount(), 0u);
  EXPECT_EQ(buffer->GetRollover(), UInt64(held));
  EXPECT_EQ(List().GetCount(), 0);
  EXPECT_EQ(View().GetStatContext()->GetTotalPackets(), UInt64(held)) << "counted before the wrap";
  Receive(5);
  Idle();
  EXPECT_EQ(List().GetCount(), 300 - held + 5);
  EXPECT_EQ(Cell(1, 1), std::to_string(held + 1));
}

// Packets come in batches (the adapter hands over what arrived since its last tick), so a
// buffer fills up part way through one: the rest go on into a second block while the full
// one waits for idle time to be saved. The file and the window hold every packet.
TEST_F(CaptureWindowTest, ContinuousSavingKeepsEveryPacketThatCameWhileTheBufferWasFull) {
  const std::string path = Scratch("every.pkt");
  OpenWindow(16 * 1024);
  window->SetSaveOptions(true, true, SpecOf(path), 10485760, false);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  constexpr int kBatches = 12;
  constexpr int kBatch = 150;  // about three quarters of the buffer
  for (int i = 0; i < kBatches; ++i) {
    Receive(kBatch);
    Idle();
  }
  EXPECT_TRUE(handler->IsCapturing());
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  LFileStream stream(spec = SpecOf(path));
  CSkelvarFileBuffer saved(&stream, 0, 262144);
  ASSERT_TRUE(saved.OpenFile());
  EXPECT_GT(buffer->GetRollover(), 0u);
  EXPECT_EQ(UInt64(saved.GetPacketCount()), buffer->GetRollover());
  EXPECT_EQ(UInt64(saved.GetPacketCount() + buffer->GetPacketCount()), UInt64(kBatches * kBatch));
  EXPECT_EQ(buffer->GetLostCount(), 0u);
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kLostCaption), "0");
}

// The save of a full buffer runs on a thread of its own: idle turns go on while it is held
// back, packets go on into the overflow blocks, and the buffer wraps at the first turn
// after the save, also when the capture was stopped meanwhile (a later start saves
// nothing twice).
TEST_F(CaptureWindowTest, TheFullBufferIsSavedWhileIdleTurnsGoOn) {
  HeldSaveWrites hold;

  for (const bool stopWhileSaving : {false, true}) {
    SCOPED_TRACE(stopWhileSaving ? "stopped while saving" : "capturing");
    const std::string path = Scratch(stopWhileSaving ? "stopped.pkt" : "held.pkt");
    hold.Hold();
    OpenWindow(16 * 1024);
    window->SetSaveOptions(true, true, SpecOf(path), 10485760, false);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    while (!buffer->IsBufferFull()) Receive(1);  // the last one goes on past the buffer
    const SInt32 kept = buffer->GetPacketCount();
    const SInt32 past = buffer->GetOverflowCount() + 30;
    Receive(10);
    Turn();
    ASSERT_TRUE(window->IsSaving()) << "the turn that found the buffer full returned while the save waits";
    Receive(20);
    Turn();
    EXPECT_TRUE(window->IsSaving());
    EXPECT_EQ(buffer->GetPacketCount(), kept) << "no wrap before the save is done";
    EXPECT_EQ(buffer->GetOverflowCount(), past);
    EXPECT_TRUE(handler->IsCapturing());
    if (stopWhileSaving) window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    hold.Release();
    TurnUntilSaved();
    ASSERT_FALSE(window->IsSaving());
    EXPECT_EQ(buffer->GetPacketCount(), past) << "the packets that came during the save are the buffer now";
    EXPECT_EQ(buffer->GetRollover(), UInt64(kept));
    EXPECT_EQ(buffer->GetLostCount(), 0u);
    EXPECT_EQ(SavedCount(path), kept);
    if (stopWhileSaving) {
      EXPECT_FALSE(handler->IsCapturing());
      const int before = hold.Writes();
      window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
      Turn();
      TurnUntilSaved();
      EXPECT_EQ(hold.Writes(), before) << "a start after the stop saves nothing again";
      EXPECT_EQ(SavedCount(path), kept);
      window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    }
    CloseWindow();
  }
}

// A continuous capture saving each full buffer, run by the event loop as the application
// runs it: after the last wrap the list shows the rows the buffer holds, and its scroll
// range reaches them, without anyone touching the window.
TEST_F(CaptureWindowTest, AfterTheLastWrapTheListShowsTheBuffersRowsByItself) {
  struct Loop : LEventDispatcher {
    void Turn() { DoEventTurn(nullptr, 0); }
  } loop;
  // Turns the loop for the ticks, so that the paced paints and updates come.
  auto run = [&](UInt32 ticks) {
    const UInt32 until = TickCount() + ticks;
    do {
      loop.Turn();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (SInt32(TickCount() - until) < 0);
  };
  // Dark pixels (text) in the list's top row as the window shows it.
  auto ink = [&] {
    Rect frame;
    List().CalcPortFrameRect(frame);
    int dark = 0;
    for (int v = frame.top; v < frame.top + List().GetRowHeight(); ++v) {
      for (int h = frame.left; h < frame.right; ++h) {
        const UInt32 c = Pixel(window->GetMacWindow(), h, v);
        if ((c >> 16) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c & 0xFF) < 0x80) ++dark;
      }
    }
    return dark;
  };
  // The list keeps to the top, or follows the arriving rows.
  for (const bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "following" : "at the top");
    OpenWindow(16 * 1024);
    window->Show();
    List().SetAutoScroll(follow);
    window->SetSaveOptions(true, true, SpecOf(Scratch(follow ? "follow.pkt" : "top.pkt")), 10485760, false);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    // Packets at about 3,000 a second in the adapter's batches of a tenth of a second.
    for (int batch = 0; batch < 8; ++batch) {
      Receive(300);
      run(CPacketListView::kNewRowsPaintTicks);
    }
    ASSERT_GT(buffer->GetRollover(), 0u) << "the buffer has wrapped";
    run(2 * CPacketListView::kNewRowsPaintTicks);
    // A loaded machine's save thread may still hold the last full buffer.
    for (int i = 0; i < 600 && (window->IsSaving() || buffer->GetOverflowCount() != 0); ++i) run(1);
    ASSERT_EQ(buffer->GetOverflowCount(), 0);
    // A row is painted now; the rows that fill the buffer up come within the pace, so they
    // are not painted yet when the wrap removes every row.
    Receive(1);
    const UInt32 due = TickCount() + CPacketListView::kNewRowsPaintTicks + 1;
    while (SInt32(TickCount() - due) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    View().SpendTime(EventRecord{});
    // The buffer fills up and 47 packets go on past it: the last wrap leaves just them.
    while (!buffer->IsBufferFull()) Receive(1);
    Receive(46);
    ASSERT_EQ(buffer->GetOverflowCount(), 47);
    Idle();
    run(4 * CPacketListView::kNewRowsPaintTicks);
    ASSERT_EQ(buffer->GetPacketCount(), 47);
    EXPECT_EQ(List().GetCount(), 47);
    const SInt32 rowHeight = List().GetRowHeight();
    SDimension32 image{};
    List().GetImageSize(image);
    EXPECT_EQ(image.height, 47 * rowHeight);
    SDimension16 frame{};
    List().GetFrameSize(frame);
    SPoint32 position{};
    List().GetScrollPosition(position);
    EXPECT_LT(position.v, image.height) << "the rows are in view";
    auto* scroller = dynamic_cast<LScrollerView*>(List().GetSuperView());
    ASSERT_NE(scroller, nullptr);
    ASSERT_NE(scroller->GetVScrollbar(), nullptr);
    EXPECT_GE(scroller->GetVScrollbar()->GetMaxValue() * rowHeight + frame.height, image.height)
        << "the scroll range reaches the last row";
    EXPECT_GT(ink(), 0) << "the rows are drawn";
    CloseWindow();
  }
}

// What finds no room even in the overflow blocks (here one) is counted, shown and logged
// (once while capturing, once at the stop).
TEST_F(CaptureWindowTest, PacketsThatFindNoRoomAreShownAsLostAndLogged) {
  OpenWindow(16 * 1024);
  window->SetSaveOptions(true, false, FSSpec{}, 10485760, false);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  ASSERT_TRUE(buffer->HasOverflow());
  buffer->SetOverflow(true, 16 * 1024);
  auto& category = log4cpp::Category::getInstance("CCaptureWindow");
  auto* lines = new log4cpp::StringQueueAppender("capture-window-lost");
  category.addAppender(lines);
  Receive(600);
  const UInt64 lost = buffer->GetLostCount();
  EXPECT_EQ(lost + UInt64(buffer->GetPacketCount() + buffer->GetOverflowCount()), 600u);
  EXPECT_GT(lost, 0u);
  Idle();
  Receive(600);
  Idle();
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  std::vector<std::string> logged;
  for (auto& queue = lines->getQueue(); !queue.empty(); queue.pop()) logged.push_back(queue.front());
  category.removeAppender(lines);  // and deletes it
  const UInt64 total = buffer->GetLostCount();
  EXPECT_GT(total, lost);
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kLostCaption),
            std::to_string(total));
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("packets are being lost"), std::string::npos) << logged[0];
  EXPECT_NE(logged[1].find(std::to_string(total) + " packets of this capture were lost"), std::string::npos)
      << logged[1];
}

// "Packets seen" is every packet the capture kept (held, wrapped away, waiting in an
// overflow block) or lost, whatever ended the capture: a continuous capture without a
// save file that ran out of room, and one stopped by its save file's limit, which drops
// what came after the full buffer.
TEST_F(CaptureWindowTest, PacketsSeenIsEveryPacketKeptOrLostWhateverEndedTheCapture) {
  const struct {
    const char* name;
    bool saveToDisk;
    int received;
  } cases[] = {{"continuous, no save file", false, 1200}, {"stopped by the save file's limit", true, 250}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Scratch("limit.pkt");
    const UInt32 limit = 3 * 1048576;
    if (c.saveToDisk) {
      QuibFileHeader h;
      h.fVersion = 7;
      h.fFileLength = limit - 1000;
      std::array<UInt8, QuibFileHeader::kSize> head{};
      h.Write(head);
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(head.data()), head.size());
      fs::resize_file(path, limit - 1000);
    }
    OpenWindow(16 * 1024);
    window->SetSaveOptions(true, c.saveToDisk, SpecOf(path), limit, false);
    StAlertScript said;
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    buffer->SetOverflow(true, 16 * 1024);
    for (int sent = 0; sent < c.received; sent += 300) {
      Receive(std::min(300, c.received - sent));
      Idle();
    }
    if (handler->IsCapturing()) window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    EXPECT_EQ(c.saveToDisk, said.Shown().size() == 1u);
    const UInt64 kept = buffer->GetRollover() + UInt64(buffer->GetPacketCount() + buffer->GetOverflowCount());
    const UInt64 lost = buffer->GetLostCount();
    EXPECT_GT(lost, 0u);
    EXPECT_EQ(kept + lost, UInt64(c.received));
    EXPECT_EQ(buffer->GetPacketsSeen(), UInt64(c.received));
    const UInt32 until = TickCount() + CPacketListView::kNewRowsPaintTicks + 2;
    while (SInt32(TickCount() - until) < 0) Idle();
    Idle();
    EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kPacketsSeenCaption),
              std::to_string(c.received));
    EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kLostCaption), std::to_string(lost));
    CloseWindow();
    fs::remove(path);
  }
}

// An adapter whose drops and flushing the test sets.
class ScriptedAdapter : public CInterface {
 public:
  UInt64 GetDroppedPacketCount() const override { return dropped; }
  void FlushThrough(UInt64 inTimeStamp) override { asked.push_back(inTimeStamp); }
  bool HasFlushedThrough(UInt64 inTimeStamp) const override { return flushed || inTimeStamp <= flushedUpTo; }
  bool IsFlushStalled(UInt64 inTimeStamp) const override { return !HasFlushedThrough(inTimeStamp) && stalled; }
  bool IsFlushCutShort(UInt64 inTimeStamp) const override { return !HasFlushedThrough(inTimeStamp) && cutShort; }
  bool IsFlushing() const override { return !asked.empty() && !flushed && !stalled && !cutShort; }
  bool TellsDroppedThrough() const override { return tells; }
  UInt64 GetDroppedThrough(UInt64 inTimeStamp) const override {
    if (!dropStamps.empty()) {
      const auto through = UInt64(std::count_if(dropStamps.begin(), dropStamps.end(),
                                                [&](UInt64 stamp) { return stamp <= inTimeStamp; }));
      return std::min(through, dropped);
    }
    return inTimeStamp < droppedBefore ? droppedThroughEarlier : droppedThrough;
  }
  bool StampsAsPacketsCome() const override { return stamps; }
  UInt64 dropped = 0;
  bool flushed = true;
  bool stalled = false;
  bool cutShort = false;  // its capture ended before it had flushed
  // Whether it tells its drops up to a flushed time, and how many; whether it stamps
  // packets as they come.
  bool tells = false;
  UInt64 droppedThrough = 0;
  // Through times before droppedBefore, droppedThroughEarlier.
  UInt64 droppedBefore = 0;
  UInt64 droppedThroughEarlier = 0;
  bool stamps = false;
  std::vector<UInt64> asked;
  // Flushed through times up to this one too.
  UInt64 flushedUpTo = 0;
  // When set, the stamps of the frames it dropped: it tells those up to a time.
  std::vector<UInt64> dropStamps;

 protected:
  void InternalSendPacket(UInt8*, UInt16, UInt8) override {}
};

class CaptureWindowAdapterTest : public CaptureWindowTest {
 protected:
  // A window on an adapter that tells its drops up to a time starts capturing while
  // frames are still on their way (its tool held), 5 drops counted before.
  void StartWhileFramesAreOnTheirWay() {
    adapter->tells = true;
    adapter->stamps = true;
    OpenWindow();
    adapter->dropped = 5;
    adapter->flushed = false;
    Idle();
    StartStop();
  }
  void SetUp() override {
    CaptureWindowTest::SetUp();
    adapter = new ScriptedAdapter;
    hub->SetInterface(adapter);
  }
  // Idle turns until the figures have caught up with the counts.
  void Settle() {
    const UInt32 until = TickCount() + CPacketListView::kNewRowsPaintTicks + 2;
    while (SInt32(TickCount() - until) < 0) Idle();
    Idle();
  }
  std::string Shown(PaneIDT pane) { return UKitchenSink::GetDescriptorForPaneID(*window, pane); }
  UInt64 SummaryLost() {
    UInt64 value[2] = {};
    UInt32 type = 0;
    return View().HandleSummaryGetEntry(CCaptureWindow::kLostSummaryLabel, "General", &type, value, nullptr)
               ? value[0]
               : 0;
  }
  // A capture window beside the test's, first in the quit's order, not capturing, with one
  // packet not saved; CloseBeside() ends it.
  void OpenBesideWithAPacketNotSaved() {
    besideBuffer = std::make_unique<CHandlePacketBuffer>(kMediaType_Ethernet, 1 << 20);
    besideHandler = std::make_unique<CCapturePacketHandler>(besideBuffer.get());
    beside = dynamic_cast<CCaptureWindow*>(
        CCaptureWindow::BuildWindow(hub.get(), besideHandler.get(), besideBuffer.get(), hub.get()));
    ASSERT_NE(beside, nullptr);
    wintest::OwnedPacket packet(TcpFrame(1, 9, 1000, 80), kBaseTime);
    ASSERT_EQ(besideBuffer->WritePacket(&packet.Packet(), 0, 0), noErr);
  }
  void CloseBeside() {
    beside->SetBufferAndHandler(nullptr, nullptr);
    delete beside;
    beside = nullptr;
    besideHandler.reset();
    besideBuffer.reset();
  }
  // A packet stamped inTime, delivered as the adapter would.
  void Deliver(UInt64 inTime) {
    wintest::OwnedPacket packet(TcpFrame(1, 9, 1000, 80), inTime);
    handler->ReceivePacket(&packet.Packet());
  }
  // A new window captures ten packets stamped from now while its adapter drops two, and
  // stops while the adapter still holds packets stamped before the stop: the stop's stamp,
  // 0 when the window asked the adapter for none.
  UInt64 CaptureAndStopBeforeTheFlush() {
    adapter->tells = true;
    adapter->stamps = true;
    OpenWindow();
    StartStop();
    adapter->flushed = false;
    const UInt64 now = PreciseNow();
    for (int i = 0; i < 10; ++i) Deliver(now + UInt64(i));
    adapter->dropped += 2;
    Idle();
    // The capture spans more than the few milliseconds before the stop that the late
    // packets of the tests are stamped at.
    while (PreciseNow() < now + 10000) Idle();
    StartStop();
    return adapter->asked.empty() ? 0 : adapter->asked.back();
  }
  // The stall: the wait for the packets stamped before the stop is given up.
  void GiveUp() {
    adapter->stalled = true;
    Idle();
    ASSERT_FALSE(window->IsFinishing()) << "given up";
    ASSERT_FALSE(handler->IsKeepingLatePackets());
  }
  // Now, as a live adapter stamps a packet.
  static UInt64 PreciseNow() {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    return CTimeStamp::TimevalToTimestamp(now);
  }
  // The start/stop command with Shift down or not, as the last event left the keys.
  void StartStop(bool inShift = false) {
    SetModifiers(inShift ? shiftKey : 0);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    SetModifiers(0);
  }
  static void SetModifiers(EventModifiers inModifiers) {
    CModifierAttachment attachment;
    LAttachable host;
    host.AddAttachment(&attachment, nullptr, false);
    EventRecord event{};
    event.modifiers = inModifiers;
    host.ExecuteAttachments(msg_Event, &event);
    host.RemoveAttachment(&attachment);
  }
  ScriptedAdapter* adapter = nullptr;  // the hub's
  std::unique_ptr<CHandlePacketBuffer> besideBuffer;
  std::unique_ptr<CCapturePacketHandler> besideHandler;
  CCaptureWindow* beside = nullptr;  // OpenBesideWithAPacketNotSaved
};

// Frames the adapter dropped on their way in while the window captured are lost, and seen,
// in the window and in its summary; drops before the capture, or after it, are not.
TEST_F(CaptureWindowAdapterTest, WhatTheAdapterDropsWhileCapturingIsShownAsLostAndSeen) {
  OpenWindow();
  adapter->dropped = 5;
  Idle();
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Idle();
  Receive(100);
  adapter->dropped = 12;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "7");
  EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), "107");
  EXPECT_EQ(SummaryLost(), 7u);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  adapter->dropped = 30;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "7") << "after the stop";
  EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), "107");
  // A new capture empties the buffer and counts from nothing.
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "0");
  adapter->dropped = 33;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "3");
  EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), "3");
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
}

// Drops the adapter counts at once after Start, before the window's first idle turn, are
// this capture's.
TEST_F(CaptureWindowAdapterTest, DropsBeforeTheFirstIdleTurnOfACaptureAreCounted) {
  OpenWindow();
  adapter->dropped = 5;
  Idle();
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  adapter->dropped = 9;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "4");
  EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), "4");
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
}

// A capture that starts while the adapter still has frames on their way (its tool held)
// learns of the drops late: those up to the start are the earlier capture's, the rest
// this one's.
TEST_F(CaptureWindowAdapterTest, DropsToldLateCountOnlyFromTheStart) {
  StartWhileFramesAreOnTheirWay();
  // The held tool goes on: it tells 40 drops at once, 25 of them up to the start.
  adapter->dropped = 45;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "0") << "not until the adapter tells";
  adapter->droppedThrough = 30;
  adapter->flushed = true;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "15");
  adapter->dropped = 50;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "20") << "later drops count at once";
  EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), "20");
  StartStop();
  CloseWindow();
}

// Started and stopped while the tool is held: Lost is the drops between the two times.
TEST_F(CaptureWindowAdapterTest, DropsToldAfterAStopCountBetweenStartAndStop) {
  StartWhileFramesAreOnTheirWay();
  Settle();
  adapter->droppedBefore = PreciseNow();
  StartStop();
  adapter->dropped = 45;
  adapter->droppedThroughEarlier = 30;
  adapter->droppedThrough = 40;
  adapter->flushed = true;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "10");
  EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), "10");
  CloseWindow();
}

// Stop asks the adapter for what is still on its way: until it has handed that over,
// packets stamped before the stop are kept (and drops counted); later ones never are.
// The end of the wait ends the keeping; clearing waits for it.
TEST_F(CaptureWindowAdapterTest, StopKeepsLatePacketsStampedBeforeItUntilTheAdapterHasFlushed) {
  OpenWindow();
  adapter->flushed = false;
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(10);
  const UInt64 before = CTimeStamp::GetTimeStamp();
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  EXPECT_FALSE(handler->IsCapturing());
  ASSERT_EQ(adapter->asked.size(), 1u);
  const UInt64 stop = adapter->asked[0];
  EXPECT_GE(stop, before);
  Deliver(stop - 1000);
  Deliver(stop);
  Deliver(stop + 1000);
  EXPECT_EQ(buffer->GetPacketCount(), 12) << "the two stamped up to the stop";
  adapter->dropped += 4;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "4") << "dropped before the adapter had flushed";
  EXPECT_EQ(List().GetCount(), 12);
  adapter->flushed = true;
  Idle();
  Deliver(stop - 1000);
  adapter->dropped += 2;
  Settle();
  EXPECT_EQ(buffer->GetPacketCount(), 12) << "nothing after the flush";
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "4");

  adapter->flushed = false;
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(3);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  const SInt32 held = buffer->GetPacketCount();
  // Clearing waits for them: they are the stopped capture's.
  window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
  EXPECT_EQ(window->GetWaitingAction(), CCaptureWindow::kClearWaits);
  Deliver(adapter->asked.back() - 1000);
  EXPECT_EQ(buffer->GetPacketCount(), held + 1);
  adapter->flushed = true;
  Idle();
  Deliver(adapter->asked.back() - 1000);
  EXPECT_EQ(buffer->GetPacketCount(), 0) << "cleared, of " << held + 1;
}

// A stop whose adapter stalls before it has flushed: the window waits as long as the
// adapter gives, however long that is; once it stalls, packets stamped before the stop
// that still come are counted as lost, and seen, in the window and its summary, not
// kept; once the adapter has flushed, nothing more is counted.
TEST_F(CaptureWindowAdapterTest, AStalledFlushCountsTheLatePacketsAsLost) {
  OpenWindow();
  adapter->flushed = false;
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(5);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  ASSERT_EQ(adapter->asked.size(), 1u);
  const UInt64 stop = adapter->asked[0];
  // Longer than any fixed wait: the adapter is still giving.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  while (std::chrono::steady_clock::now() < until) {
    Idle();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(handler->IsKeepingLatePackets());
  Deliver(stop - 1000);
  EXPECT_EQ(buffer->GetPacketCount(), 6) << "kept while the adapter gives";
  adapter->stalled = true;
  Idle();
  EXPECT_FALSE(handler->IsKeepingLatePackets());
  Deliver(stop - 2000);
  Deliver(stop - 3000);
  Deliver(stop + 1000);
  adapter->dropped += 2;
  Settle();
  EXPECT_EQ(buffer->GetPacketCount(), 6) << "counted, not kept";
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "4");
  EXPECT_EQ(SummaryLost(), 4u);
  EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), "10");
  adapter->flushed = true;
  Idle();
  Deliver(stop - 1000);
  adapter->dropped += 1;
  Settle();
  EXPECT_EQ(buffer->GetPacketCount(), 6);
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "4") << "nothing after the flush";
  EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), "10");
}

// Save As at once after Stop writes every packet the window ends up with: the packets
// stamped before the stop that come after the Save As are in the file too. Whatever
// comes during the wait for them waits with it: emptying, closing, quitting, a resumed
// capture; a second Save As is written too. Idle turns go on meanwhile.
TEST_F(CaptureWindowAdapterTest, SaveAsAtOnceAfterStopWritesTheLatePacketsToo) {
  for (const std::string ending : {"flushed", "clear", "close", "quit", "resume", "second save"}) {
    SCOPED_TRACE(ending);
    OpenWindow();
    adapter->flushed = false;
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    Receive(10);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    ASSERT_FALSE(adapter->asked.empty());
    const UInt64 stop = adapter->asked.back();
    const std::string path = Scratch("at-once-" + ending + ".pkt");
    const std::string second = Scratch("second-" + ending + ".pkt");
    NavTesting::ScriptChoice(path);
    ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
    EXPECT_TRUE(View().IsSaveWaiting());
    if (ending == "clear") {
      window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
      EXPECT_EQ(window->GetWaitingAction(), CCaptureWindow::kClearWaits);
    } else if (ending == "close") {
      window->AttemptClose();
      EXPECT_EQ(window->GetWaitingAction(), CCaptureWindow::kCloseWaits);
    } else if (ending == "quit") {
      EXPECT_FALSE(window->AttemptQuitSelf(0)) << "the quit waits";
      EXPECT_EQ(window->GetWaitingAction(), CCaptureWindow::kQuitWaits);
    } else if (ending == "resume") {
      StartStop(true);
      EXPECT_EQ(window->GetWaitingAction(), CCaptureWindow::kResumeWaits);
      EXPECT_FALSE(handler->IsCapturing());
    } else if (ending == "second save") {
      NavTesting::ScriptChoice(second);
      ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
    }
    EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kStartStopButton),
              ending == "resume" ? "Cancel Start" : "Finishing Capture\xC9")
        << "the window shows it is finishing";
    // Within the window's wait, however slow the idle turns are.
    Idle();
    for (int i = 0; i < 5; ++i) Deliver(stop - 1000 * UInt64(i + 1));
    Idle();
    EXPECT_EQ(SavedCount(path), -1) << "not written before the late packets have come";
    adapter->flushed = true;
    Turn();  // a closing window goes in it
    EXPECT_EQ(SavedCount(path), 15) << "the file lacks late packets";
    if (ending == "close") {
      window = nullptr;  // it went once the wait ended
      handler.reset();
      buffer.reset();
    } else {
      EXPECT_FALSE(View().IsSaveWaiting());
      EXPECT_EQ(window->GetWaitingAction(), CCaptureWindow::kNothingWaits);
      EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kStartStopButton),
                ending == "resume" ? "Stop Capture" : "Start Capture");
      if (ending == "second save") {
        EXPECT_EQ(SavedCount(second), 15);
      }
      if (ending == "quit") {
        EXPECT_TRUE(window->AttemptQuitSelf(0));
      }
      if (ending == "clear") {
        EXPECT_EQ(buffer->GetPacketCount(), 0);
      }
      if (ending == "resume") {
        EXPECT_TRUE(handler->IsCapturing());
        EXPECT_EQ(buffer->GetPacketCount(), 15) << "resumed on what the stopped capture kept";
        window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
      }
      CloseWindow();
    }
    fs::remove(path);
    fs::remove(second);
  }
}

// Start (new or resumed) while the stopped capture waits for its late packets waits too:
// those go into the stopped capture, and once the adapter has flushed the capture starts;
// nothing stamped before its start enters it. A second click takes the waiting start back.
// The button says all along that the capture is finishing, and when a start waits.
TEST_F(CaptureWindowAdapterTest, StartDuringTheWaitKeepsEachCapturesPacketsApart) {
  adapter->stamps = true;
  const auto title = [&] { return UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kStartStopButton); };
  for (const bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resume" : "new");
    OpenWindow();
    adapter->flushed = false;
    StartStop();
    const UInt64 now = PreciseNow();
    for (int i = 0; i < 3; ++i) Deliver(now + UInt64(i));
    StartStop();
    const UInt64 stop = adapter->asked.back();
    Deliver(stop - 2);
    EXPECT_EQ(title(), "Finishing Capture\xC9") << "after a plain stop too";
    StartStop(resume);
    EXPECT_FALSE(handler->IsCapturing()) << "the start waits";
    EXPECT_EQ(title(), "Cancel Start");
    StartStop();
    EXPECT_EQ(window->GetWaitingAction(), CCaptureWindow::kNothingWaits) << "a second click takes it back";
    EXPECT_EQ(title(), "Finishing Capture\xC9");
    StartStop(resume);
    EXPECT_EQ(window->GetWaitingAction(), resume ? CCaptureWindow::kResumeWaits : CCaptureWindow::kStartWaits);
    Deliver(stop - 1);
    Deliver(stop + 1);
    EXPECT_EQ(buffer->GetPacketCount(), 5) << "the stopped capture's own, all of them";
    adapter->flushed = true;
    Idle();
    ASSERT_TRUE(handler->IsCapturing());
    EXPECT_EQ(title(), "Stop Capture");
    EXPECT_EQ(buffer->GetPacketCount(), resume ? 5 : 0);
    // Stragglers stamped before this start, and after the stop, belong to neither.
    Deliver(stop - 3);
    Deliver(stop + 2);
    EXPECT_EQ(buffer->GetPacketCount(), resume ? 5 : 0);
    Deliver(PreciseNow());
    EXPECT_EQ(buffer->GetPacketCount(), resume ? 6 : 1);
    StartStop();
    CloseWindow();
  }
}

// A wait that ends without every packet stamped before the stop (the adapter's capture
// ended, as when its tool dies, or another adapter was chosen) is no finished flush: the
// window says the capture lacks packets and from when, in one alert that also names a
// held Save As (written with what came) and a waiting Start (taken back, not begun);
// Lost counts what is known lost up to the stop and shows it is a lower bound. A waiting
// Close or Clear goes on.
TEST_F(CaptureWindowAdapterTest, AWaitCutShortSaysTheCaptureLacksPacketsAndTakesBackAWaitingStart) {
  const struct {
    const char* name;
    bool replaced;                        // another adapter chosen, else the capture ended
    CCaptureWindow::WaitingAction waits;  // what waits for the wait
    bool save;                            // a Save As is held
  } cases[] = {
      {"the capture ended, a Save As held", false, CCaptureWindow::kNothingWaits, true},
      {"the capture ended, a Start waits", false, CCaptureWindow::kStartWaits, false},
      {"the capture ended, a resumed Start waits", false, CCaptureWindow::kResumeWaits, true},
      {"another adapter, a Save As held", true, CCaptureWindow::kNothingWaits, true},
      {"another adapter, a Start waits", true, CCaptureWindow::kStartWaits, false},
      {"the capture ended, a Clear waits", false, CCaptureWindow::kClearWaits, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UInt64 stop = CaptureAndStopBeforeTheFlush();
    ASSERT_NE(stop, 0u) << "the stop asked the adapter for no flush";
    const std::string path = Scratch(std::string("cut-short-") + (c.replaced ? "replaced-" : "") +
                                     std::to_string(int(c.waits)) + ".pkt");
    if (c.save) {
      NavTesting::ScriptChoice(path);
      ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
    }
    if (c.waits == CCaptureWindow::kStartWaits || c.waits == CCaptureWindow::kResumeWaits) {
      StartStop(c.waits == CCaptureWindow::kResumeWaits);
    } else if (c.waits == CCaptureWindow::kClearWaits) {
      window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
    }
    ASSERT_EQ(window->GetWaitingAction(), c.waits);
    Deliver(stop - 1000);   // one late packet came
    adapter->dropped += 6;  // reported after the stop
    Idle();
    StAlertScript said;
    if (c.replaced) {
      adapter = new ScriptedAdapter;
      hub->SetInterface(adapter);
    } else {
      adapter->cutShort = true;
    }
    Idle();
    EXPECT_FALSE(handler->IsCapturing()) << "a waiting Start is not begun";
    EXPECT_EQ(window->GetWaitingAction(), CCaptureWindow::kNothingWaits);
    EXPECT_FALSE(handler->IsKeepingLatePackets());
    ASSERT_EQ(said.Shown().size(), 1u);
    const std::string& text = said.Shown()[0].message;
    for (const std::string& words :
         {std::string(c.replaced ? "Another adapter was chosen" : "The capture tool ended"),
          std::string("before every packet stamped before Stop ("), std::string(") had come: those after "),
          std::string("cannot be counted")}) {
      EXPECT_NE(text.find(words), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("saved file lacks them") != std::string::npos, c.save) << text;
    EXPECT_EQ(text.find("waiting Start was taken back") != std::string::npos,
              c.waits == CCaptureWindow::kStartWaits || c.waits == CCaptureWindow::kResumeWaits)
        << text;
    if (c.save) {
      EXPECT_FALSE(View().IsSaveWaiting());
      EXPECT_EQ(SavedCount(path), 11) << "written with what came";
    }
    if (c.waits == CCaptureWindow::kClearWaits) {
      EXPECT_EQ(buffer->GetPacketCount(), 0) << "the Clear went on";
    } else {
      EXPECT_EQ(buffer->GetPacketCount(), 11);
      Settle();
      EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "2+")
          << "2 while capturing; the 6 reported after the stop cannot be set against it";
    }
    EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kStartStopButton),
              "Start Capture");
    CloseWindow();
    fs::remove(path);
    if (!c.replaced) adapter->cutShort = false;
    adapter->flushed = true;  // the next capture starts with nothing on its way
  }
}

// A wait given up on (the tool stalled) still ends short when the tool dies, another
// adapter is chosen or the window goes: what the tool still held never comes and is not
// counted. The window says from when packets are missing, the Save As written at the
// give-up included, and Lost is a lower bound; a window that goes logs it.
TEST_F(CaptureWindowAdapterTest, AnEndAfterTheWaitWasGivenUpStillEndsTheCaptureShort) {
  enum Ending { kToolEnds, kAdapterChosen, kClose, kQuit };
  const struct {
    const char* name;
    Ending ending;
    bool save;  // a Save As was held, and written at the give-up
  } cases[] = {
      {"the capture ended, a Save As held", kToolEnds, true},
      {"the capture ended", kToolEnds, false},
      {"another adapter, a Save As held", kAdapterChosen, true},
      {"another adapter", kAdapterChosen, false},
      {"the window closed", kClose, false},
      {"quit", kQuit, true},
  };
  auto& category = log4cpp::Category::getInstance("CCaptureWindow");
  auto* lines = new log4cpp::StringQueueAppender("capture-window-given-up-short");
  category.addAppender(lines);
  const auto logged = [&](const std::string& inWords) {
    bool found = false;
    for (auto& queue = lines->getQueue(); !queue.empty(); queue.pop()) {
      found = found || queue.front().find(inWords) != std::string::npos;
    }
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UInt64 stop = CaptureAndStopBeforeTheFlush();
    ASSERT_NE(stop, 0u) << "the stop asked the adapter for no flush";
    const std::string path = Scratch("given-up-" + std::to_string(int(c.ending)) + ".pkt");
    if (c.save) {
      NavTesting::ScriptChoice(path);
      ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
    }
    Deliver(stop - 1000);  // kept
    StAlertScript said;
    adapter->stalled = true;
    Idle();
    ASSERT_FALSE(window->IsFinishing()) << "given up";
    ASSERT_EQ(said.Shown().size(), c.save ? 1u : 0u);
    if (c.save) {
      EXPECT_EQ(SavedCount(path), 11);
    }
    Deliver(stop - 2000);  // counted lost
    Settle();
    ASSERT_EQ(Shown(CCaptureWindow::kLostCaption), "3");
    while (!lines->getQueue().empty()) lines->getQueue().pop();
    if (c.ending == kClose || c.ending == kQuit) {
      if (c.ending == kClose) {
        window->AttemptClose();
        window = nullptr;  // it went
        handler.reset();
        buffer.reset();
      } else {
        EXPECT_TRUE(window->AttemptQuitSelf(0));
        CloseWindow();
      }
      EXPECT_TRUE(logged("had come: those after ")) << "the window went, the capture short";
      EXPECT_TRUE(said.Shown().size() == (c.save ? 1u : 0u)) << "no alert for a window that goes";
      fs::remove(path);
      adapter->stalled = false;
      adapter->flushed = true;
      continue;
    }
    if (c.ending == kAdapterChosen) {
      Boolean enabled = false, usesMark = false;
      UInt16 mark = 0;
      Str255 name{};
      hub->FindCommandStatus(CQuibSetup::cmd_SelectEthernet, enabled, usesMark, mark, name);
      EXPECT_TRUE(enabled) << "another adapter may be chosen once the wait was given up";
      adapter = new ScriptedAdapter;
      hub->SetInterface(adapter);
    } else {
      adapter->cutShort = true;
    }
    Idle();
    ASSERT_EQ(said.Shown().size(), c.save ? 2u : 1u) << "the end is told";
    const std::string& text = said.Shown().back().message;
    for (const std::string& words :
         {std::string(c.ending == kAdapterChosen ? "Another adapter was chosen" : "The capture tool ended"),
          std::string("before every packet stamped before Stop ("), std::string(") had come: those after "),
          std::string("cannot be counted")}) {
      EXPECT_NE(text.find(words), std::string::npos) << text;
    }
    EXPECT_EQ(text.find("saved file lacks them") != std::string::npos, c.save) << text;
    Deliver(stop - 3000);  // no longer the capture's
    Settle();
    EXPECT_EQ(buffer->GetPacketCount(), 11);
    EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "3+");
    CloseWindow();
    fs::remove(path);
    adapter->cutShort = false;
    adapter->stalled = false;
    adapter->flushed = true;
  }
  category.removeAppender(lines);  // and deletes it
}

// After a capture that ended short, the next capture in the window shows its own Lost,
// a plain count, from its start on.
TEST_F(CaptureWindowAdapterTest, TheNextCaptureAfterOneEndedShortShowsItsOwnLost) {
  adapter->tells = true;
  adapter->stamps = true;
  OpenWindow();
  adapter->flushed = false;
  StartStop();
  Deliver(PreciseNow());
  Idle();
  StartStop();
  StAlertScript said;
  adapter->cutShort = true;
  Idle();
  ASSERT_EQ(said.Shown().size(), 1u);
  Settle();
  ASSERT_EQ(Shown(CCaptureWindow::kLostCaption), "0+");
  adapter->cutShort = false;
  adapter->flushed = true;
  StartStop();
  ASSERT_TRUE(handler->IsCapturing());
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "0") << "at the start";
  Deliver(PreciseNow());
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "0") << "while capturing";
  StartStop();
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "0") << "after its stop";
  CloseWindow();
}

// After a wait given up on (the tool held), a new capture, in the same window or a new
// one, keeps exactly the frames stamped inside its own Start..Stop, whatever the tool
// hands over late: frames stamped before the earlier stop, between that stop and this
// start, and inside this capture's span, while it captures and after its stop. The
// capture given up on counts as lost only the late frames of its own span.
TEST_F(CaptureWindowAdapterTest, AfterAWaitGivenUpOnEachCaptureKeepsOnlyItsOwnFrames) {
  for (const bool newWindow : {false, true}) {
    SCOPED_TRACE(newWindow ? "a new window" : "Start again in the same window");
    const UInt64 firstStart = PreciseNow();
    const UInt64 stop = CaptureAndStopBeforeTheFlush();
    ASSERT_NE(stop, 0u);
    GiveUp();
    Settle();
    ASSERT_EQ(Shown(CCaptureWindow::kLostCaption), "2");
    adapter->stalled = false;  // the tool is still held: its next flush is under way
    // The second capture: in this window, or in one of its own on the same adapter.
    std::unique_ptr<CHandlePacketBuffer> secondBuffer;
    std::unique_ptr<CCapturePacketHandler> secondHandler;
    CCaptureWindow* second = window;
    if (newWindow) {
      secondBuffer = std::make_unique<CHandlePacketBuffer>(kMediaType_Ethernet, 1 << 20);
      secondHandler = std::make_unique<CCapturePacketHandler>(secondBuffer.get());
      second = dynamic_cast<CCaptureWindow*>(
          CCaptureWindow::BuildWindow(hub.get(), secondHandler.get(), secondBuffer.get(), hub.get()));
      ASSERT_NE(second, nullptr);
    }
    CCapturePacketHandler& secondCapture = newWindow ? *secondHandler : *handler;
    CPacketBuffer& secondKept = newWindow ? static_cast<CPacketBuffer&>(*secondBuffer) : *buffer;
    // Every handler on the adapter gets every frame, as the adapter hands them over.
    const auto deliver = [&](UInt64 inTime) {
      wintest::OwnedPacket packet(TcpFrame(1, 9, 1000, 80), inTime);
      handler->ReceivePacket(&packet.Packet());
      if (newWindow) secondHandler->ReceivePacket(&packet.Packet());
    };
    const auto idle = [&] {
      EventRecord event{};
      Idle();
      if (newWindow) second->SpendTime(event);
    };
    while (PreciseNow() < stop + 5000) idle();
    const UInt64 beforeStart = PreciseNow();
    second->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    ASSERT_TRUE(secondCapture.IsCapturing());
    const UInt64 afterStart = PreciseNow();
    deliver(stop - 1000);        // the first capture's, held by the tool
    deliver(beforeStart - 100);  // stamped between the stop and this start
    deliver(afterStart + 10);    // this capture's
    idle();
    while (PreciseNow() < afterStart + 5000) idle();
    second->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    ASSERT_FALSE(secondCapture.IsCapturing());
    const UInt64 secondStop = adapter->asked.back();
    ASSERT_GT(secondStop, afterStart + 20);
    // The tool gives again: what it held comes, oldest first.
    for (const UInt64 time : {firstStart - 1000, stop - 2000, stop - 3000, stop + 1000, beforeStart - 200,
                              afterStart + 20, secondStop, secondStop + 1000}) {
      deliver(time);
    }
    adapter->flushed = true;
    idle();
    std::vector<UInt64> kept;
    for (SInt32 i = 0; i < secondKept.GetPacketCount(); ++i)
      kept.push_back(secondKept.GetPacket(i, false).GetTimeStamp());
    EXPECT_EQ(kept, (std::vector<UInt64>{afterStart + 10, afterStart + 20, secondStop}))
        << "only the frames stamped inside the second capture's own span";
    if (newWindow) {
      Settle();
      EXPECT_EQ(buffer->GetPacketCount(), 10) << "the first capture kept nothing late";
      EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "5")
          << "2 dropped while capturing and the 3 late frames of its own span given up on";
      second->SetBufferAndHandler(nullptr, nullptr);
      delete second;
    }
    CloseWindow();
    adapter->flushed = true;
    adapter->asked.clear();
  }
}

// A wait given up on that then ends short (the held tool dies, or another adapter is
// chosen) shows Lost as a lower bound of what is known missing from the capture's own
// span: not the drops the adapter reported after the stop, which can no longer be set
// against it (while the tool was held most were of frames stamped after the stop).
TEST_F(CaptureWindowAdapterTest, ALostLowerBoundLeavesOutTheDropsReportedAfterTheStop) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "another adapter chosen" : "the tool died");
    const UInt64 stop = CaptureAndStopBeforeTheFlush();
    ASSERT_NE(stop, 0u);
    GiveUp();
    Deliver(stop - 1000);       // the capture's, given up on: lost
    Deliver(stop + 1000);       // not the capture's
    adapter->dropped += 50000;  // the held tool's overflow, reported once it ran again
    Settle();
    ASSERT_EQ(Shown(CCaptureWindow::kLostCaption), "3");
    StAlertScript said;
    if (replaced) {
      adapter = new ScriptedAdapter;
      hub->SetInterface(adapter);
    } else {
      adapter->cutShort = true;
    }
    Idle();
    ASSERT_EQ(said.Shown().size(), 1u);
    Settle();
    EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "3+") << "10 kept + 3 is all that is known of the span";
    CloseWindow();
    adapter->cutShort = false;
    adapter->stalled = false;
    adapter->flushed = true;
  }
}

// Close after a wait given up on, of a window made as the program makes it (with its
// capture session, which lets go of buffer and handler as it ends), logs from when the
// capture lacks packets, as Quit does.
TEST_F(CaptureWindowAdapterTest, CloseAfterAWaitGivenUpOnLogsWhatIsLost) {
  auto& category = log4cpp::Category::getInstance("CCaptureWindow");
  auto* lines = new log4cpp::StringQueueAppender("capture-window-close-given-up");
  category.addAppender(lines);
  ASSERT_TRUE(hub->ObeyCommand(cmd_New, nullptr));
  ASSERT_EQ(hub->GetCaptureSessions().size(), 1u);
  auto* made = dynamic_cast<CCaptureWindow*>(hub->GetCaptureSessions()[0]->GetWindow());
  ASSERT_NE(made, nullptr);
  adapter->flushed = false;
  made->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  made->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  ASSERT_FALSE(adapter->asked.empty());
  adapter->stalled = true;
  EventRecord event{};
  made->SpendTime(event);
  ASSERT_FALSE(made->IsFinishing()) << "given up";
  made->AttemptClose();
  EXPECT_TRUE(hub->GetCaptureSessions().empty()) << "the window went";
  bool found = false;
  for (auto& queue = lines->getQueue(); !queue.empty(); queue.pop()) {
    found = found || queue.front().find("The window went before every packet stamped before Stop (") !=
                         std::string::npos;
  }
  EXPECT_TRUE(found) << "the capture's end short is logged";
  category.removeAppender(lines);  // and deletes it
}

// A quit that another window cancels leaves a wait given up on as it was: the late
// frames of the capture are still counted as lost, and the tool's death still ends the
// capture short, with its alert.
TEST_F(CaptureWindowAdapterTest, AQuitCancelledElsewhereLeavesTheWaitGivenUpOn) {
  struct Refuser : LCommander {
    explicit Refuser(LCommander* inSuper) : LCommander(inSuper) {}
    Boolean AttemptQuitSelf(SInt32) override { return false; }
  };
  auto& category = log4cpp::Category::getInstance("CCaptureWindow");
  auto* lines = new log4cpp::StringQueueAppender("capture-window-quit-cancelled");
  category.addAppender(lines);
  const UInt64 stop = CaptureAndStopBeforeTheFlush();
  ASSERT_NE(stop, 0u);
  GiveUp();
  {
    Refuser refuser(hub.get());  // asked after the window
    EXPECT_FALSE(hub->AttemptQuit(0)) << "the quit is cancelled";
  }
  bool wentLogged = false;
  for (auto& queue = lines->getQueue(); !queue.empty(); queue.pop()) {
    wentLogged = wentLogged || queue.front().find("The window went") != std::string::npos;
  }
  EXPECT_FALSE(wentLogged) << "the window did not go";
  Deliver(stop - 1000);
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "3") << "the late frame given up on is still counted";
  StAlertScript said;
  adapter->cutShort = true;
  Idle();
  ASSERT_EQ(said.Shown().size(), 1u);
  EXPECT_NE(said.Shown()[0].message.find("The capture tool ended before every packet"), std::string::npos)
      << said.Shown()[0].message;
  category.removeAppender(lines);  // and deletes it
  CloseWindow();
  adapter->cutShort = false;
}

// The alert of the give-up (a Save As held for the late frames was written without them)
// says the window counts the later ones as lost. When the wait ends short while it is up
// (the tool dies), that is no longer true: it is withdrawn as the alert that replaces it
// comes.
TEST_F(CaptureWindowAdapterTest, TheGiveUpAlertGoesWhenTheEndShortReplacesIt) {
  const UInt64 stop = CaptureAndStopBeforeTheFlush();
  ASSERT_NE(stop, 0u);
  const std::string path = Scratch("withdrawn.pkt");
  NavTesting::ScriptChoice(path);
  ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
  StAlertScript said;
  // The tool dies while the give-up's alert is up: idle time goes on under it.
  said.WhileUp([&](size_t inIndex) {
    if (inIndex != 0) return;
    adapter->cutShort = true;
    Idle();
  });
  adapter->stalled = true;
  Idle();
  ASSERT_EQ(said.Shown().size(), 2u);
  EXPECT_NE(said.Shown()[0].message.find("handed over nothing for 5 seconds"), std::string::npos)
      << said.Shown()[0].message;
  EXPECT_NE(said.Shown()[1].message.find("The capture tool ended before every packet"), std::string::npos)
      << said.Shown()[1].message;
  EXPECT_TRUE(said.Shown()[0].withdrawn) << "the give-up's alert went when the end short came";
  EXPECT_FALSE(said.Shown()[1].withdrawn);
  CloseWindow();
  fs::remove(path);
  adapter->cutShort = false;
  adapter->stalled = false;
  adapter->flushed = true;
}

// Select Adapter is dimmed while a stopped capture waits for the packets still on their
// way from the adapter, as Buffer Options is.
TEST_F(CaptureWindowAdapterTest, SelectAdapterIsDimmedWhileAStoppedCaptureWaits) {
  OpenWindow();
  const auto selectable = [&] {
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name{};
    hub->FindCommandStatus(CQuibSetup::cmd_SelectEthernet, enabled, usesMark, mark, name);
    return bool(enabled);
  };
  ASSERT_TRUE(selectable()) << "no chooser in this program";
  adapter->flushed = false;
  StartStop();
  Receive(3);
  StartStop();
  EXPECT_FALSE(selectable());
  adapter->flushed = true;
  Idle();
  EXPECT_TRUE(selectable());
  CloseWindow();
}

// Lost counts only what was lost up to the stop: an adapter that can tell which of its
// drops came before the stop says so once it has flushed, and those after are not
// counted. The log's lost line is written when the wait ends, with the window's figure,
// late packets given up on included.
TEST_F(CaptureWindowAdapterTest, LostCountsOnlyTheDropsUpToTheStopAndIsLoggedWhenTheWaitEnds) {
  adapter->tells = true;
  auto& category = log4cpp::Category::getInstance("CCaptureWindow");
  auto* lines = new log4cpp::StringQueueAppender("capture-window-stop-lost");
  category.addAppender(lines);
  auto lostLines = [&] {
    std::vector<std::string> found;
    for (auto& queue = lines->getQueue(); !queue.empty(); queue.pop()) {
      if (queue.front().find("of this capture were lost") != std::string::npos) found.push_back(queue.front());
    }
    return found;
  };
  OpenWindow();
  adapter->dropped = 5;
  adapter->flushed = false;
  Idle();
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(10);
  adapter->dropped = 8;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "3");
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  const UInt64 stop = adapter->asked.back();
  EXPECT_TRUE(lostLines().empty()) << "not at the stop: packets are still on their way";
  // The tool was held: its buffer overflowed, mostly after the stop.
  adapter->dropped = 40;
  adapter->droppedThrough = 10;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "3") << "drops after the stop are not this capture's";
  adapter->stalled = true;
  Idle();
  Deliver(stop - 1000);
  Deliver(stop - 2000);
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "5") << "late packets given up on";
  adapter->flushed = true;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "7") << "and the drops up to the stop";
  EXPECT_EQ(Shown(CCaptureWindow::kPacketsSeenCaption), "17");
  const std::vector<std::string> logged = lostLines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("7 packets of this capture were lost"), std::string::npos) << logged[0];
  category.removeAppender(lines);  // and deletes it
  CloseWindow();
}

// A continuous capture whose save is refused stops with its full buffer: the packets
// stamped before the stop that still come find no room and are lost, so that Packets
// seen is what the window kept and what it lost.
TEST_F(CaptureWindowAdapterTest, LatePacketsAfterARefusedSaveAreCountedLost) {
  OpenWindow(16 * 1024);
  const std::string path = Scratch("no-such-folder/refused.pkt");
  window->SetSaveOptions(true, true, SpecOf(path), 10485760, false);
  StAlertScript said;
  adapter->flushed = false;
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  buffer->SetOverflow(true, 64 * 1024);
  for (int round = 0; round < 10 && handler->IsCapturing(); ++round) {
    Receive(100);
    Idle();
  }
  ASSERT_FALSE(handler->IsCapturing()) << "the refused save stops the capture";
  ASSERT_EQ(said.Shown().size(), 1u);
  const UInt64 stop = adapter->asked.back();
  for (int i = 0; i < 40; ++i) Deliver(stop - 1000 - UInt64(i));
  adapter->flushed = true;
  Settle();
  const UInt64 kept = UInt64(List().GetCount());
  const UInt64 lost = std::stoull(Shown(CCaptureWindow::kLostCaption));
  EXPECT_EQ(kept, UInt64(buffer->GetPacketCount()));
  EXPECT_EQ(std::stoull(Shown(CCaptureWindow::kPacketsSeenCaption)), kept + lost);
  CloseWindow();
}

// A save file that cannot take the whole full buffer (its own limit, or the 4 GB a packet
// file's length can say) takes the whole records that fit, and the capture stops with a
// message saying which, the file named as it is shown. The files start sparse just short
// of the limit.
TEST_F(CaptureWindowTest, ASaveFileAtItsLimitStopsTheCaptureAndSaysSo) {
  struct Case {
    const char* name;
    UInt32 limit;
    const char* said;
    const char* shown;
  };
  const Case cases[] = {
      {"own.pkt", 3 * 1048576, "has reached its limit of 3 MB", "own.pkt"},
      {"format.pkt", 0xFFFFFFFF, "has reached 4 GB, the most a packet file can hold", "format.pkt"},
      {"caf\xE9\nline.pkt", 3 * 1048576, "has reached its limit of 3 MB", "caf\\xE9\\x0Aline.pkt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Scratch(c.name);
    const SInt64 start = SInt64(c.limit) - 1000;
    QuibFileHeader h;
    h.fVersion = 7;
    h.fFileLength = UInt32(start);
    std::array<UInt8, QuibFileHeader::kSize> head{};
    h.Write(head);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(head.data()), head.size());
    fs::resize_file(path, std::uintmax_t(start));
    OpenWindow(16 * 1024);
    window->SetSaveOptions(true, true, SpecOf(path), c.limit, false);
    StAlertScript said;
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    Receive(250);
    Idle();
    EXPECT_FALSE(handler->IsCapturing());
    EXPECT_LE(fs::file_size(path), c.limit);
    EXPECT_GT(fs::file_size(path), std::uintmax_t(start));
    ASSERT_EQ(said.Shown().size(), 1u);
    EXPECT_NE(said.Shown()[0].message.find(c.said), std::string::npos) << said.Shown()[0].message;
    EXPECT_NE(said.Shown()[0].message.find(std::string("file \xD2") + c.shown + "\xD3 has reached"),
              std::string::npos)
        << said.Shown()[0].message;
    // What came after the full buffer is not kept, and said so.
    const std::string notKept = " " + std::to_string(buffer->GetLostCount()) + " packets that came after";
    EXPECT_GT(buffer->GetLostCount(), 0u);
    EXPECT_NE(said.Shown()[0].message.find(notKept), std::string::npos) << said.Shown()[0].message;
    EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kLostCaption),
              std::to_string(buffer->GetLostCount()));
    CloseWindow();
    fs::remove(path);
  }
}

TEST_F(CaptureWindowTest, AFileChosenForReplacingIsReplacedOnlyByACompleteSaveAfterOk) {
  const std::string path = Scratch("full.pkt");
  { std::ofstream(path) << "the user's old file"; }
  OpenWindow(16 * 1024);

  // Cancel after choosing the old file for replacing: the file stays as it was.
  NavTesting::ScriptChoice(path);
  {
    uitest::Clicker clicker({6, 7, 9, 2});
    EXPECT_FALSE(window->DoBufferOptions());
    EXPECT_TRUE(clicker.Clicked());
  }
  EXPECT_EQ(fs::file_size(path), 19u);
  EXPECT_FALSE(window->IsSavingToDisk());

  // OK keeps the choice; the first full buffer then replaces the file with its packets.
  NavTesting::ScriptChoice(path);
  {
    std::vector<SInt32> seen;
    uitest::Clicker clicker({6, 7, 9, 1}, [&](LWindow& dialog) {
      seen.push_back(dialog.GetValueForPaneID(6) * 10 + dialog.GetValueForPaneID(7));
    });
    EXPECT_TRUE(window->DoBufferOptions());
    EXPECT_EQ(seen, (std::vector<SInt32>{0, 10, 11, 11}));
  }
  EXPECT_TRUE(window->IsContinuous());
  EXPECT_TRUE(window->IsSavingToDisk());
  EXPECT_EQ(fs::file_size(path), 19u) << "nothing replaced before a save";
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(400);
  const SInt32 held = buffer->GetPacketCount();
  Idle();
  EXPECT_TRUE(handler->IsCapturing());
  // The file is a packet file of the held packets now; a second full buffer appends.
  LModelObject* document = CPacketDocument::MakeDocument(hub.get(), &(spec = SpecOf(path)));
  ASSERT_NE(document, nullptr);
  auto* doc = static_cast<CPacketDocument*>(document);
  EXPECT_EQ(doc->GetPacketBuffer()->GetPacketCount(), held);
  delete document;
  Receive(400);
  Idle();
  LModelObject* again = CPacketDocument::MakeDocument(hub.get(), &(spec = SpecOf(path)));
  ASSERT_NE(again, nullptr);
  EXPECT_GT(static_cast<CPacketDocument*>(again)->GetPacketBuffer()->GetPacketCount(), held);
  delete again;
}

// A new buffer size empties the buffer: the figures start again from 0 at once.
TEST_F(CaptureWindowTest, ResizingTheBufferShowsZeroPacketsAtOnce) {
  OpenWindow(64 * 1024);
  for (int i = 0; i < 20; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime + UInt64(i));
  Idle();
  View().ProcessPackets(-1);
  // The figures are shown at most a few times a second.
  for (int turn = 0; turn < 100 && UKitchenSink::GetDescriptorForPaneID(*window, 11) != "20"; ++turn) {
    usleep(20000);
    Idle();
  }
  ASSERT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, 10), "20");
  ASSERT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, 11), "20");
  StAlertScript alerts({900});
  uitest::Clicker clicker(1, [&](LWindow& dialog) { dialog.SetValueForPaneID(3, 128); });
  EXPECT_TRUE(window->DoBufferOptions());
  EXPECT_EQ(buffer->GetBufferSize(), 128 * 1024);
  EXPECT_EQ(List().GetCount(), 0);
  Idle();
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, 10), "0");
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, 11), "0");
}

TEST_F(CaptureWindowTest, BufferOptionsRefuseBadValuesAndKeepTheDialogOpen) {
  OpenWindow(64 * 1024);
  struct Case {
    const char* what;
    SInt32 kilobytes, slice;  // slice 0: slicing off
    bool continuousAndSave;
    std::string alert;
  };
  const Case cases[] = {
      {"slice too long", 64, 1519, false, "The slice length may be at most 1518 bytes."},
      {"slice too short", 64, 13, false, "The slice length must be at least 14 bytes."},
      {"buffer too small", 9, 0, false, "The buffer must be at least 10 KB."},
      // 2 GB and more overflowed into a buffer of 0 bytes that loses every packet.
      {"buffer of 2 GB", 2097152, 0, false, "The buffer can be at most 2097151 KB."},
      {"largest number the field takes", 999999999, 0, false, "The buffer can be at most 2097151 KB."},
      {"saving without a file", 64, 0, true, "Please choose a file to save the packets to."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StAlertScript alerts;
    int step = 0;
    uitest::Clicker clicker({1, 2}, [&](LWindow& dialog) {
      if (step++ != 0) return;
      dialog.SetValueForPaneID(3, c.kilobytes);
      dialog.SetValueForPaneID(4, c.slice != 0 ? 1 : 0);
      dialog.SetValueForPaneID(5, c.slice);
      dialog.SetValueForPaneID(6, c.continuousAndSave ? 1 : 0);
      dialog.SetValueForPaneID(7, c.continuousAndSave ? 1 : 0);
    });
    EXPECT_FALSE(window->DoBufferOptions()) << "ends with Cancel after the alert";
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_EQ(alerts.Shown()[0].message, c.alert);
    EXPECT_EQ(buffer->GetBufferSize(), 64 * 1024);
    EXPECT_EQ(buffer->GetSlicing(), 0);
  }
  // The limits themselves pass, and a new size resizes and is remembered.
  uitest::Clicker clicker(1, [&](LWindow& dialog) {
    dialog.SetValueForPaneID(3, 10);
    dialog.SetValueForPaneID(4, 1);
    dialog.SetValueForPaneID(5, 1518);
  });
  EXPECT_TRUE(window->DoBufferOptions());
  EXPECT_EQ(buffer->GetBufferSize(), 10 * 1024);
  EXPECT_EQ(buffer->GetSlicing(), 1518);
  unsigned long stored = 0;
  EXPECT_TRUE(prefs->GetValueByKey("default buffer size", stored));
  EXPECT_EQ(stored, 10u * 1024);
}

TEST_F(CaptureWindowTest, AStopTriggerOnAFilterMatchNotifiesOnceAndStopsTheCapture) {
  OpenWindow();
  CFilterManager* filters = hub->GetFilterManager();
  ASSERT_NE(filters, nullptr);
  // A filter of the host 10.0.0.3, which sends the third packet.
  wintest::OwnedPacket sample(TcpFrame(3, 9, 1000, 80), kBaseTime);
  CMediaSpec host;
  ASSERT_TRUE(sample.Packet().GetSrcLogical(host));
  const FILTER_ID hostFilter = filters->MakeFilterFromConversation(&host, nullptr, nullptr, nullptr, nullptr, true);
  CTrigger stop;
  stop.SetActionFlagSet(CTrigger::kAction_StartStop | CTrigger::kAction_Notify);
  EXPECT_FALSE(window->ValidTrigger(stop)) << "no event";
  stop.SetFilterTrigger(true);
  EXPECT_FALSE(window->ValidTrigger(stop)) << "no filter";
  stop.GetFilterPack().AddFilter(hostFilter, true);
  EXPECT_TRUE(window->ValidTrigger(stop));
  CTrigger dated;
  dated.SetActionFlagSet(CTrigger::kAction_Notify);
  dated.SetTimeTrigger(true);
  dated.SetUseDate(true);
  dated.SetTime(CTimeStamp::GetTimeStamp() - 1000000);
  EXPECT_FALSE(window->ValidTrigger(dated)) << "a date in the past";
  dated.SetUseDate(false);
  EXPECT_TRUE(window->ValidTrigger(dated));

  window->SetTriggers(nullptr, &stop);
  EXPECT_TRUE(window->FindPaneByID(CCaptureWindow::kStopTriggerIndicator)->IsVisible());
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(2);
  Idle();
  EXPECT_TRUE(handler->IsCapturing());
  Receive(3);
  Idle();
  EXPECT_FALSE(handler->IsCapturing()) << "the third packet matches";
  EXPECT_GE(View().GetMessageLog()->GetMessageCount(), 1);
  const long logged = View().GetMessageLog()->GetMessageCount();
  Idle();
  EXPECT_EQ(View().GetMessageLog()->GetMessageCount(), logged) << "reported once";
  window->SetTriggers(nullptr, nullptr);
  EXPECT_FALSE(window->FindPaneByID(CCaptureWindow::kStopTriggerIndicator)->IsVisible());
}

TEST_F(CaptureWindowTest, AStartTriggerOnAFilterMatchKeepsPacketsFromTheMatchOn) {
  OpenWindow();
  CFilterManager* filters = hub->GetFilterManager();
  wintest::OwnedPacket sample(TcpFrame(3, 9, 1000, 80), kBaseTime);
  CMediaSpec host;
  ASSERT_TRUE(sample.Packet().GetSrcLogical(host));
  CTrigger start;
  start.SetActionFlagSet(CTrigger::kAction_StartStop | CTrigger::kAction_Notify);
  start.SetFilterTrigger(true);
  start.GetFilterPack().AddFilter(filters->MakeFilterFromConversation(&host, nullptr, nullptr, nullptr, nullptr, true),
                                  true);
  ASSERT_TRUE(window->ValidTrigger(start));
  window->SetTriggers(&start, nullptr);
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kStartStopButton), "Start (Wait for Trigger)");
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kStartStopButton), "Stop Waiting");
  Receive(2);  // from hosts 1 and 2: before the trigger
  Idle();
  EXPECT_EQ(List().GetCount(), 0);
  Receive(4);  // hosts 1, 2, 3, 4: the third fires the trigger
  Idle();
  EXPECT_TRUE(handler->IsCapturing());
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kStartStopButton), "Stop Capture");
  ASSERT_EQ(List().GetCount(), 2) << "the matching packet and the one after it";
  EXPECT_NE(Cell(1, 2).find("10.0.0.3"), std::string::npos) << Cell(1, 2);
  // "Start Capture", then "Start Trigger" once.
  EXPECT_EQ(View().GetMessageLog()->GetMessageCount(), 2);
  Receive(1);
  Idle();
  EXPECT_EQ(View().GetMessageLog()->GetMessageCount(), 2);
}

TEST_F(CaptureWindowTest, CheckingFiltersTurnsFilteringOnAndTheLastUncheckTurnsItOff) {
  hub->GetFilterManager()->NewFilter();
  hub->GetFilterManager()->NewFilter();
  OpenWindow();
  CCaptureFilterChecklist& list = *window->GetFilterChecklist();
  ASSERT_GE(list.GetCount(), 2);
  const UInt16 first = list.RowToFilterID(1);
  const UInt16 second = list.RowToFilterID(2);
  list.SetCheckboxChecked(true, 1, 0);
  EXPECT_TRUE(window->IsUsingFilter(first));
  list.SetCheckboxChecked(true, 2, 0);
  EXPECT_TRUE(window->IsUsingFilter(second));
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kFilterCaption),
            "Packets of 2 filters are kept");
  window->ListenToMessage(CCaptureWindow::msg_UncheckAll, nullptr);
  EXPECT_FALSE(window->IsUsingFilter(first));
  EXPECT_FALSE(window->IsUsingFilter(second));
  EXPECT_EQ(list.GetCheckedCellCount(), 0);
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kFilterCaption), "Every packet is kept");
}

// A checked filter is in the capture's pack once, and an unchecked one not at all,
// whatever moved its row while it was checked (another filter renamed above it, itself
// renamed, a new filter sorting above); unchecking it, alone or with Uncheck All, stops
// it filtering. Delete then asks "in use" only about a filter that is checked.
TEST_F(CaptureWindowTest, AnUncheckedFilterLeavesThePackWhateverMovedItsRow) {
  CFilterManager& manager = *hub->GetFilterManager();
  auto rename = [&](FILTER_ID id, const char* name) {
    CFilter* filter = nullptr;
    ASSERT_TRUE(manager.FilterIDToFilter(id, filter));
    filter->SetName(name);
    manager.BroadcastMessage(kMsg_FilterChanged, FilterIDToParam(id));
  };
  auto make = [&](const char* name) {
    const FILTER_ID id = manager.NewFilter();
    rename(id, name);
    return id;
  };
  const FILTER_ID p = make("p ARP"), q = make("q host"), other = make("s other");
  OpenWindow();
  CCaptureFilterChecklist& list = *window->GetFilterChecklist();
  auto entries = [&](FILTER_ID id) {
    const auto& ids = handler->GetFilterPack().GetFilterList();
    int n = 0;
    for (UInt32 i = 0; i < ids.GetCount(); ++i) n += ids[SInt32(i)] == id;
    return n;
  };
  auto check = [&](FILTER_ID id, bool on) { list.SetCheckboxChecked(on, list.FilterIDToRow(id), 0); };
  auto caption = [&] { return UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kFilterCaption); };

  const struct {
    const char* what;
    std::function<void()> move;
    bool uncheckAll;
  } cases[] = {
      {"another filter renamed to sort above it", [&] { rename(other, "a other"); }, false},
      {"the filter itself renamed to sort last", [&] { rename(p, "z ARP"); }, false},
      {"a new filter sorting above it", [&] { make("0 new"); }, true},
      {"another filter renamed to sort below it", [&] { rename(other, "zz other"); }, true},
  };
  for (const auto& c : cases) {
    check(p, true);
    const long before = list.FilterIDToRow(p);
    c.move();
    ASSERT_NE(list.FilterIDToRow(p), before) << c.what << " moves its row";
    ASSERT_TRUE(list.IsCheckboxChecked(list.FilterIDToRow(p), 0)) << c.what;
    EXPECT_EQ(entries(p), 1) << c.what;
    EXPECT_EQ(list.GetCheckedCellCount(), 1) << c.what;
    // The check message coming again (a click echoed) adds nothing either.
    long row = list.FilterIDToRow(p);
    window->ListenToMessage(CCaptureWindow::msg_FilterChecked, &row);
    EXPECT_EQ(entries(p), 1) << c.what;
    if (c.uncheckAll) {
      window->ListenToMessage(CCaptureWindow::msg_UncheckAll, nullptr);
    } else {
      check(p, false);
    }
    EXPECT_EQ(entries(p), 0) << c.what << " (row " << before << " to " << list.FilterIDToRow(p) << ")";
    EXPECT_FALSE(handler->IsFiltering()) << c.what;
    check(q, true);
    EXPECT_EQ(caption(), "Packets of 1 filter are kept") << c.what;
    EXPECT_EQ(handler->GetFilterPack().GetFilterList().GetCount(), 1u) << c.what << ": only q filters";
    check(q, false);
  }

  check(q, true);
  {
    StAlertScript alerts({msg_Cancel});
    manager.DeleteFilter(q);
    ASSERT_EQ(alerts.Shown().size(), 1u) << "a checked filter is in use";
    EXPECT_NE(alerts.Shown()[0].message.find("in use"), std::string::npos);
  }
  EXPECT_NE(list.FilterIDToRow(q), 0) << "Cancel keeps it";
  {
    StAlertScript alerts({msg_Cancel});
    manager.DeleteFilter(p);
    EXPECT_TRUE(alerts.Shown().empty()) << "a filter checked nowhere is not in use";
  }
  EXPECT_EQ(list.FilterIDToRow(p), 0);
  CFilter* gone = nullptr;
  EXPECT_FALSE(manager.FilterIDToFilter(p, gone));
}

TEST_F(CaptureWindowTest, TheFilterChecklistIsSortedByNameAndDrawnInEachFiltersColour) {
  CFilterManager& manager = *hub->GetFilterManager();
  const struct {
    const char* name;
    UInt32 colour;
  } made[] = {{"zeta", 0x000000FF}, {"Alpha", 0x0000FF00}, {"mid", 0x00FF0000}};
  for (const auto& m : made) {
    CFilter* filter = nullptr;
    ASSERT_TRUE(manager.FilterIDToFilter(manager.NewFilter(), filter));
    filter->SetName(m.name);
    filter->SetColor(m.colour);
  }
  OpenWindow();
  CCaptureFilterChecklist& list = *window->GetFilterChecklist();
  std::vector<std::string> names;
  for (long row = 1; row <= list.GetCount(); ++row) {
    names.push_back(list.GetTableCellString(row, 0));
    CFilter* filter = nullptr;
    ASSERT_TRUE(manager.FilterIDToFilter(list.RowToFilterID(row), filter));
    EXPECT_EQ(filter->GetName(), names.back()) << "row " << row << " shows its own filter";
    RGBColor expected{};
    ColorRefToRGB(filter->GetColor(), &expected);
    const RGBColor drawn = list.GetTableCellColor(row, 0);
    EXPECT_TRUE(drawn.red == expected.red && drawn.green == expected.green && drawn.blue == expected.blue)
        << names.back();
  }
  // Case does not decide the order, as in the filter window.
  std::vector<std::string> ours;
  for (const std::string& name : names) {
    if (name == "zeta" || name == "Alpha" || name == "mid") ours.push_back(name);
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"Alpha", "mid", "zeta"}));
}

// Edit… acts on the selected filter: it is enabled only with a selection, and the
// selection stays with its filter when a rename moves the rows.
TEST_F(CaptureWindowTest, TheFilterPanelsEditFollowsTheSelectedFilter) {
  CFilterManager& manager = *hub->GetFilterManager();
  FILTER_ID ids[2] = {};
  const char* names[2] = {"mid", "zeta"};
  for (int i = 0; i < 2; ++i) {
    CFilter* filter = nullptr;
    ASSERT_TRUE(manager.FilterIDToFilter(ids[i] = manager.NewFilter(), filter));
    filter->SetName(names[i]);
  }
  manager.BroadcastMessage(kMsg_FilterChanged, FilterIDToParam(ids[1]));
  OpenWindow();
  CCaptureFilterChecklist& list = *window->GetFilterChecklist();
  LPane& edit = *window->FindPaneByID(CCaptureFilterChecklist::kEditButton);
  EXPECT_FALSE(edit.IsEnabled()) << "nothing selected when the window opens";
  const long zetaRow = list.FilterIDToRow(ids[1]);
  list.SelectCell(SInt32(zetaRow));
  EXPECT_TRUE(edit.IsEnabled());

  CFilter* zeta = nullptr;
  ASSERT_TRUE(manager.FilterIDToFilter(ids[1], zeta));
  zeta->SetName("Alpha");
  manager.BroadcastMessage(kMsg_FilterChanged, FilterIDToParam(ids[1]));
  ASSERT_NE(list.FilterIDToRow(ids[1]), zetaRow) << "the rename moves the row";
  auto selectedID = [&] {
    SInt32 row = 0;
    return list.GetSelectedCellCount() == 1 && list.GetFirstSelectedCell(row) ? list.RowToFilterID(row) : 0;
  };
  EXPECT_EQ(selectedID(), ids[1]);
  manager.NewFilter();  // unnamed: its row lands first
  EXPECT_EQ(selectedID(), ids[1]) << "an added row above";

  list.UnselectCell(SInt32(list.FilterIDToRow(ids[1])));
  EXPECT_FALSE(edit.IsEnabled());
}

TEST_F(CaptureWindowTest, ASavedBufferOpensAsADocumentWithTheSameRows) {
  OpenWindow();
  for (int i = 0; i < 25; ++i) Write(TcpFrame(UInt8(1 + i % 5), 7, UInt16(2000 + i), 443), kBaseTime + UInt64(i) * 1234);
  Idle();
  const std::string path = Scratch("saved.pkt");
  ASSERT_TRUE(View().SaveBuffer(SpecOf(path)));

  std::unique_ptr<LModelObject> document(CPacketDocument::MakeDocument(hub.get(), &(spec = SpecOf(path))));
  ASSERT_NE(document, nullptr);
  auto& doc = static_cast<CPacketDocument&>(*document);
  Str255 title;
  doc.GetWindow()->GetDescriptor(title);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(title + 1), title[0]), "saved.pkt");
  CPacketBufferView& view = *doc.GetPacketBufferView();
  EventRecord event{};
  view.SpendTime(event);
  CPacketListView& rows = *view.GetPacketListView();
  ASSERT_EQ(rows.GetCount(), 25);
  for (long row = 1; row <= 25; ++row) EXPECT_EQ(rows.GetCellString(row), List().GetCellString(row)) << row;
}

// At their smallest the capture window and the packet document leave the history panel a
// graph to plot in and the sizes panel a pie.
TEST_F(CaptureWindowTest, AtTheSmallestSizeTheHistoryAndSizePanelsKeepRoomToPlot) {
  OpenWindow();
  for (int i = 0; i < 5; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime + UInt64(i));
  Idle();
  const std::string path = Scratch("small.pkt");
  ASSERT_TRUE(View().SaveBuffer(SpecOf(path)));
  std::unique_ptr<LModelObject> document(CPacketDocument::MakeDocument(hub.get(), &(spec = SpecOf(path))));
  ASSERT_NE(document, nullptr);
  auto& doc = static_cast<CPacketDocument&>(*document);
  const std::pair<LWindow*, CPacketBufferView*> windows[] = {{window, &View()},
                                                             {doc.GetWindow(), doc.GetPacketBufferView()}};
  for (const auto& [w, view] : windows) {
    SCOPED_TRACE(Title(*w));
    LPane* selector = view->FindPaneByID(CPacketBufferView::kSelectorPane);
    ASSERT_NE(selector, nullptr);
    for (const auto& [width, height] : uitest::SmallestSizes(*w)) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      w->ResizeWindowTo(width, height);
      selector->SetValue(7);
      LPane* graph = view->FindPaneByID(803);
      ASSERT_NE(graph, nullptr);
      SDimension16 plot;
      graph->GetFrameSize(plot);
      EXPECT_GE(plot.height, 64) << "the history graph";
      selector->SetValue(6);
      auto* chart = dynamic_cast<CSizeStatPane*>(view->FindPaneByID(701));
      ASSERT_NE(chart, nullptr);
      Rect local;
      ASSERT_TRUE(chart->CalcLocalFrameRect(local));
      EXPECT_GE(CSizeStatPane::PieRadius(local), 30.0) << "the size pie";
    }
  }
}

// Save As into a folder the user may not write: an alert names the file and says why.
TEST_F(CaptureWindowTest, ASaveAsThatFailsNamesTheFileAndWhy) {
  OpenWindow();
  for (int i = 0; i < 5; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime + UInt64(i));
  Idle();
  const std::string locked = Scratch("locked");
  fs::create_directories(locked);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);  // the other user reaches the folder through it
  // Failure bits: 1 no alert or more than one, 2 another text.
  if (!testsupport::AnotherUserReaches({locked})) {
    GTEST_SKIP() << "user 65534 cannot reach the test program or " << locked << " (a folder on the way is closed to others)";
  }
  const int failed = testsupport::AsAnotherUser([&] {
    StAlertScript said;
    NavTesting::ScriptChoice(locked + "/Packets.pkt");
    View().ObeyCommand(cmd_SaveAs, nullptr);
    // The chooser may be a sheet, answered from the event loop.
    for (int turn = 0; turn < 500 && said.Shown().empty(); ++turn) Idle();
    if (said.Shown().size() != 1) return 1;
    if (said.Shown()[0].message != "The file \xD2Packets.pkt\xD3 could not be saved (permission denied).") {
      std::fprintf(stderr, "alert: %s\n", said.Shown()[0].message.c_str());
      return 2;
    }
    return 0;
  });
  EXPECT_EQ(failed, 0);
  EXPECT_TRUE(fs::is_empty(locked));
  ::chmod(locked.c_str(), 0755);
}

// Save As to a name that is not UTF-8 (Latin-1 here) writes the file of those bytes: an
// existing one, chosen for replacing, is replaced whole, a new one is made. A name the
// disk cannot take is said so, with the name; the window stays.
TEST_F(CaptureWindowTest, SaveAsToANameThatIsNotUTF8WritesThatFileOrSaysWhyNot) {
  OpenWindow();
  for (int i = 0; i < 5; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime + UInt64(i));
  Idle();
  const std::string old = Scratch("r\xE9seau-caf\xE9-2026.pkt");
  { std::ofstream(old) << "the user's old file"; }
  for (const std::string& path : {old, Scratch("caf\xE9-neu.pkt")}) {
    SCOPED_TRACE(path);
    StAlertScript alerts;
    NavTesting::ScriptChoice(path);
    ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
    EXPECT_EQ(SavedCount(path), 5);
    for (const SShownAlert& alert : alerts.Shown()) ADD_FAILURE() << alert.message;
  }
  StAlertScript alerts;
  const std::string tooLong(300, '\xE9');
  NavTesting::ScriptChoice(Scratch(tooLong + ".pkt"));
  ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].message.find("\\xE9\\xE9"), std::string::npos) << alerts.Shown()[0].message;
  EXPECT_NE(alerts.Shown()[0].message.find("could not be saved"), std::string::npos) << alerts.Shown()[0].message;
  CloseWindow();
}

// Save As to a name holding straight double quotes writes the file of that whole name, and
// no other file beside it: not the files Qt's reading of the name as several quoted names
// would name, which the folder holds.
TEST_F(CaptureWindowTest, SaveAsToANameWithDoubleQuotesWritesThatFileAlone) {
  OpenWindow();
  for (int i = 0; i < 5; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime + UInt64(i));
  Idle();
  int folders = 0;
  for (const std::string name : {"say \"hi\" it's saved.pkt", "\"quoted\".pkt", "a\"b.pkt"}) {
    SCOPED_TRACE(name);
    const std::string folder = Scratch("quoted-" + std::to_string(++folders));
    fs::create_directories(folder);
    for (const char* decoy : {"hi", "quoted", "b.pkt"}) std::ofstream(folder + "/" + decoy) << "decoy";
    std::map<std::string, std::string> before = FolderContents(folder);
    StAlertScript alerts;
    NavTesting::ScriptChoice(folder + "/" + name);
    ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
    EXPECT_EQ(SavedCount(folder + "/" + name), 5);
    std::map<std::string, std::string> after = FolderContents(folder);
    EXPECT_EQ(after.erase(name), 1u);
    EXPECT_EQ(after, before);
    for (const SShownAlert& alert : alerts.Shown()) ADD_FAILURE() << alert.message;
  }
  CloseWindow();
}

// Save As over a file whose name holds quotes, clicked then Return, double-clicked or typed in
// the chooser, asks to replace that file: Replace writes it, Cancel leaves every file as it
// was, and no other file appears, though the folder holds the file Qt's reading of the name
// as quoted names would name. The list never highlights that file.
TEST_F(CaptureWindowTest, SaveAsOverAQuotedNamePickedOrTypedReplacesThatFileAlone) {
  OpenWindow();
  for (int i = 0; i < 5; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime + UInt64(i));
  Idle();
  struct Case {
    std::string name;
    std::string decoy;
  };
  int folders = 0;
  for (const Case& c : {Case{"\"quoted\".pkt", "quoted"}, Case{"say \"hi\" it's saved.pkt", "hi"}}) {
    for (const chooserways::Way way : chooserways::kWays) {
      for (const bool replace : {false, true}) {
        SCOPED_TRACE(c.name + ", " + chooserways::WayName(way) + (replace ? ", Replace" : ", Cancel"));
        const std::string folder = Scratch("picked-" + std::to_string(++folders));
        fs::create_directories(folder);
        std::ofstream(folder + "/" + c.name) << "the user's old file";
        std::ofstream(folder + "/" + c.decoy) << "decoy";
        const std::map<std::string, std::string> before = FolderContents(folder);
        NavTesting::Reset();
        NavTesting::SetStartFolder(folder);
        std::vector<std::string> highlighted;
        std::string asked;
        host::ChooserTesting::ActInNextChooser([&] {
          EXPECT_TRUE(chooserways::WaitListed({c.name, c.decoy}));
          host::ChooserTesting::ScriptQuestionAnswer(replace ? 0 : 1);
          highlighted = chooserways::Give(way, c.name);
          asked = host::ChooserTesting::LastQuestionText();
        });
        StAlertScript alerts;
        ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
        host::ChooserTesting::ClearScripts();
        EXPECT_EQ(highlighted, std::vector<std::string>{c.name});
        EXPECT_EQ(asked, c.name + " already exists.\nDo you want to replace it?");
        std::map<std::string, std::string> after = FolderContents(folder);
        if (replace) {
          EXPECT_EQ(SavedCount(folder + "/" + c.name), 5);
          after.erase(c.name);
          std::map<std::string, std::string> others = before;
          others.erase(c.name);
          EXPECT_EQ(after, others);
        } else {
          EXPECT_EQ(after, before);
        }
        for (const SShownAlert& alert : alerts.Shown()) ADD_FAILURE() << alert.message;
      }
    }
  }
  NavTesting::Reset();
  CloseWindow();
}

// The save file of the buffer options may have a name that is not UTF-8: the dialog takes
// it, shows it by its display form, and a full buffer is saved to the file of those bytes.
TEST_F(CaptureWindowTest, ASaveFileNamedInLatin1TakesTheFullBuffers) {
  const std::string path = Scratch("r\xE9seau-caf\xE9-2026.pkt");
  { std::ofstream(path) << "the user's old file"; }
  OpenWindow(16 * 1024);
  StAlertScript alerts;
  NavTesting::ScriptChoice(path);
  {
    std::string shown;
    uitest::Clicker clicker({6, 7, 9, 1}, [&](LWindow& dialog) {
      shown = UKitchenSink::GetDescriptorForPaneID(dialog, 8);
    });
    EXPECT_TRUE(window->DoBufferOptions());
    EXPECT_TRUE(clicker.Clicked());
    EXPECT_EQ(shown, "r\\xE9seau-caf\\xE9-2026.pkt");
  }
  EXPECT_TRUE(alerts.Shown().empty());
  EXPECT_TRUE(window->IsSavingToDisk());
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(400);
  const SInt32 held = buffer->GetPacketCount();
  Idle();
  TurnUntilSaved();
  EXPECT_EQ(SavedCount(path), held);
  CloseWindow();
}

// A full buffer appended to its save file never goes where a link planted at the file's
// name leads: the capture stops with an alert that names the file, and the link's
// target is left as it was.
TEST_F(CaptureWindowTest, AnAppendToALinkPlantedAtTheSaveFileStopsWithAnAlert) {
  OpenWindow();
  for (int i = 0; i < 10; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime + UInt64(i));
  Idle();
  const std::string victim = Scratch("private.pkt");
  ASSERT_TRUE(View().SaveBuffer(SpecOf(victim)));
  CloseWindow();
  const auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes(victim);
  const std::string path = Scratch("shared.pkt");
  ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);

  OpenWindow(16 * 1024);
  window->SetSaveOptions(true, true, SpecOf(path), 10485760, false);
  StAlertScript said;
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  while (!buffer->IsBufferFull()) Receive(1);
  Turn();
  TurnUntilSaved();
  EXPECT_FALSE(window->IsSaving()) << "the save did not end";
  EXPECT_FALSE(handler->IsCapturing()) << "the failed save stops the capture";
  ASSERT_EQ(said.Shown().size(), 1u);
  EXPECT_NE(said.Shown()[0].message.find("\xD2shared.pkt\xD3 (a link or something other than a plain file"),
            std::string::npos)
      << said.Shown()[0].message;
  EXPECT_EQ(bytes(victim), before);
  EXPECT_TRUE(fs::is_symlink(path));
  CloseWindow();
}

TEST_F(CaptureWindowTest, ADamagedOrForeignFileSaysSoAndKeepsTheWholePackets) {
  OpenWindow();
  for (int i = 0; i < 10; ++i) Write(TcpFrame(1, 2, 3, 4), kBaseTime + UInt64(i));
  Idle();
  const std::string path = Scratch("cut.pkt");
  ASSERT_TRUE(View().SaveBuffer(SpecOf(path)));
  fs::resize_file(path, fs::file_size(path) - 30);
  {
    StAlertScript alerts;
    std::unique_ptr<LModelObject> document(CPacketDocument::MakeDocument(hub.get(), &(spec = SpecOf(path))));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(static_cast<CPacketDocument&>(*document).GetPacketBuffer()->GetPacketCount(), 9);
    ASSERT_FALSE(alerts.Shown().empty());
  }
  const std::string text = Scratch("notes.txt");
  { std::ofstream(text) << "not packets"; }
  StAlertScript alerts;
  const size_t windows = [] {
    size_t n = 0;
    for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) ++n;
    return n;
  }();
  EXPECT_EQ(CPacketDocument::MakeDocument(hub.get(), &(spec = SpecOf(text))), nullptr);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].message, "The file \xD2notes.txt\xD3 is not a file this program can open.");
  size_t after = 0;
  for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) ++after;
  EXPECT_EQ(after, windows) << "no window left behind";
  EXPECT_THROW(CPacketDocument(nullptr, nullptr), LException);
}

// Buffer Options confirmed with a file chosen for replacing while a full buffer is still
// being saved to the file before: that save appends where it should, and the next one
// replaces the chosen file instead of appending to it.
TEST_F(CaptureWindowTest, AFileChosenForReplacingWhileASaveRunsIsReplacedByTheNextSave) {
  HeldSaveWrites hold;
  const std::string first = Scratch("first.pkt");
  const std::string chosen = Scratch("chosen.pkt");
  { std::ofstream(chosen) << "the user's old file"; }
  OpenWindow(16 * 1024);
  window->SetSaveOptions(true, true, SpecOf(first), 10485760, false);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  while (!buffer->IsBufferFull()) Receive(1);
  const SInt32 held = buffer->GetPacketCount();
  Turn();
  ASSERT_TRUE(window->IsSaving());
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);

  NavTesting::ScriptChoice(chosen);
  {
    uitest::Clicker clicker({9, 1});
    EXPECT_TRUE(window->DoBufferOptions());
    EXPECT_TRUE(clicker.Clicked());
  }
  EXPECT_TRUE(window->IsSaving()) << "the save is still held back";
  hold.Release();
  TurnUntilSaved();
  EXPECT_EQ(SavedCount(first), held);

  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  while (!buffer->IsBufferFull()) Receive(1);
  const SInt32 next = buffer->GetPacketCount();
  Turn();
  TurnUntilSaved();
  EXPECT_EQ(SavedCount(chosen), next) << "the chosen file holds this save alone";
  EXPECT_EQ(SavedCount(first), held);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
}

// An adapter that ended by itself and whose device may be gone.
class GoneDeviceAdapter : public CInterface {
 public:
  bool gone = false;
  void EndByItself() { EndCollectionByItself(); }
  void CheckCollectable() override {
    if (gone) throw std::runtime_error("Capture did not start: the device is gone.");
  }

 protected:
  void InternalSendPacket(UInt8*, UInt16, UInt8) override {}
};

// Start while the adapter's device is still gone says so and keeps the window's packets;
// once it is back, Start empties the buffer and captures.
TEST_F(CaptureWindowTest, StartWhileTheDeviceIsStillGoneKeepsThePackets) {
  auto* adapter = new GoneDeviceAdapter;
  hub->SetInterface(adapter);
  OpenWindow();
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(20);
  Idle();
  adapter->gone = true;
  adapter->EndByItself();
  Idle();
  ASSERT_FALSE(handler->IsCapturing()) << "the window stops with its adapter";
  {
    StAlertScript said;
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    ASSERT_EQ(said.Shown().size(), 1u);
    EXPECT_EQ(said.Shown()[0].message, "Capture did not start: the device is gone.");
  }
  EXPECT_FALSE(handler->IsCapturing());
  EXPECT_EQ(buffer->GetPacketCount(), 20);
  EXPECT_EQ(buffer->GetPacketsSeen(), 20u);
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kStartStopButton),
            window->GetActionString());
  EXPECT_EQ(window->GetActionString().find("Stop"), std::string::npos) << window->GetActionString();

  adapter->gone = false;
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  EXPECT_TRUE(handler->IsCapturing());
  EXPECT_EQ(adapter->GetState(), CInterface::kStateCollecting);
  EXPECT_EQ(buffer->GetPacketCount(), 0);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
}

}  // namespace

// A save of the full buffer that hangs (a disk that does not answer) says so in the
// window once it has run longer than the bound; emptying the buffer is refused while it
// runs; closing the window waits at most the bound, tells the user the save did not
// finish, and leaves the save to end on its own with the packets it was given.
TEST_F(CaptureWindowTest, ASaveThatHangsShowsAndHoldsTheCloseForABoundedTime) {
  // The save is held until the end: a step that waited for it would never return. Each
  // step's time is checked against the bound with room for a loaded, sanitized run.
  const auto kBounded = CHandlePacketBuffer::kWriteWaitBound + std::chrono::seconds(5);
  HeldSaveWrites hold;
  hold.Hold();
  const std::string path = Scratch("hangs\t\xE9.pkt");
  OpenWindow(16 * 1024);
  window->SetSaveOptions(true, true, SpecOf(path), 10485760, false);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  while (!buffer->IsBufferFull()) Receive(1);
  const SInt32 kept = buffer->GetPacketCount();
  Turn();
  ASSERT_TRUE(window->IsSaving());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kFillCaption) != "Saving\xC9" &&
         std::chrono::steady_clock::now() < until) {
    Turn();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, CCaptureWindow::kFillCaption), "Saving\xC9");

  {
    StAlertScript alerts;
    const auto start = std::chrono::steady_clock::now();
    window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBounded);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_NE(alerts.Shown()[0].message.find("still being saved to \xD2"
                                             "hangs\\x09\\xE9.pkt\xD3"),
              std::string::npos);
    EXPECT_EQ(buffer->GetPacketCount(), kept) << "nothing emptied";
  }
  {
    // Save As does not wait on the hanging save either.
    OSErr err = noErr;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(View().SaveBuffer(SpecOf(Scratch("copy.pkt")), &err));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBounded);
    EXPECT_EQ(err, fBsyErr);
    EXPECT_FALSE(fs::exists(Scratch("copy.pkt")));
  }
  {
    StAlertScript alerts;
    const auto start = std::chrono::steady_clock::now();
    CloseWindow();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kBounded);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_NE(alerts.Shown()[0].message.find("save to \xD2"
                                             "hangs\\x09\\xE9.pkt\xD3 did not finish"),
              std::string::npos)
        << alerts.Shown()[0].message;
  }
  EXPECT_EQ(CHandlePacketBuffer::RunningLetGoWrites(), 1);
  hold.Release();
  const auto ended = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (CHandlePacketBuffer::RunningLetGoWrites() != 0 && std::chrono::steady_clock::now() < ended) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(CHandlePacketBuffer::RunningLetGoWrites(), 0);
  EXPECT_EQ(SavedCount(path), kept);
}

// Turns the window and its view until the condition holds, for at most half a minute.
#define TURN_UNTIL(condition)                                                       \
  [&] {                                                                             \
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30); \
    while (!(condition) && std::chrono::steady_clock::now() < until) {              \
      Turn();                                                                       \
      std::this_thread::sleep_for(std::chrono::milliseconds(2));                    \
    }                                                                               \
    return bool(condition);                                                         \
  }()

// A continuous capture saving each full buffer, stopped while a save is held back with
// some buffers' worth of packets behind it: once the disk answers, each full buffer behind
// it is saved in turn and the last packets are the window's. The saved file and the
// window hold every packet received; none is lost, none stays hidden.
TEST_F(CaptureWindowTest, AfterStopTheFullBuffersBehindAHeldSaveAreSavedAndTheLastShown) {
  HeldSaveWrites hold;
  hold.Hold();
  const std::string path = Scratch("behind.pkt");
  int received = StartAndFillWhileSaving(path);
  const int perBuffer = buffer->GetPacketCount();
  ASSERT_TRUE(window->IsSaving());
  Receive(3 * perBuffer + 17);
  received += 3 * perBuffer + 17;
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  ASSERT_FALSE(handler->IsCapturing());
  hold.Release();
  EXPECT_TRUE(TURN_UNTIL(!window->IsSaving() && buffer->GetOverflowCount() == 0))
      << buffer->GetOverflowCount() << " packets stay behind the full buffer";
  EXPECT_FALSE(buffer->IsBufferFull());
  EXPECT_EQ(buffer->GetLostCount(), 0u);
  EXPECT_EQ(UInt64(SavedCount(path)), buffer->GetRollover());
  EXPECT_EQ(SavedCount(path) + buffer->GetPacketCount(), received);
  EXPECT_EQ(buffer->GetPacketsSeen(), UInt64(received));
  CloseWindow();
}

// A Save As once a full buffer's save to the save file has ended, before an idle turn took
// it up and wrapped the buffer, writes what the window holds after the wrap: no packet is
// in both files, and together they hold every packet.
TEST_F(CaptureWindowTest, ASaveAsAfterAFullBuffersSaveHoldsNoneOfItsPackets) {
  HeldSaveWrites hold;
  hold.Hold();
  const std::string path = Scratch("full.pkt");
  const std::string as = Scratch("as.pkt");
  int received = StartAndFillWhileSaving(path);
  const int perBuffer = buffer->GetPacketCount();
  ASSERT_TRUE(window->IsSaving());
  Receive(perBuffer / 2);
  received += perBuffer / 2;
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  hold.Release();
  buffer->WaitForWrite();
  NavTesting::ScriptChoice(as);
  ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
  EXPECT_EQ(SavedCount(path), perBuffer);
  EXPECT_EQ(SavedCount(as), received - perBuffer);
  EXPECT_FALSE(window->IsSaving());
  EXPECT_EQ(buffer->GetPacketCount(), received - perBuffer);
  CloseWindow();
}

// A window that lets go of a save that hangs (it closes over it) sees its buffer emptied:
// the view lets go of its rows first, so that nothing asks the emptied buffer for them,
// and the packets seen stay as many as before.
TEST_F(CaptureWindowTest, LettingGoOfASaveLeavesTheViewNoRowsOfTheEmptiedBuffer) {
  HeldSaveWrites hold;
  hold.Hold();
  OpenWindow(16 * 1024);
  window->SetSaveOptions(true, true, SpecOf(Scratch("letgo.pkt")), 10485760, false);
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  while (!buffer->IsBufferFull()) Receive(1);
  Receive(10);
  Turn();
  ASSERT_TRUE(window->IsSaving());
  ASSERT_TRUE(TURN_UNTIL(List().GetCount() == buffer->GetPacketCount()));
  const UInt64 seen = buffer->GetPacketsSeen();
  const UInt64 behind = UInt64(buffer->GetOverflowCount());
  testsupport::ErrorLog errors;
  {
    StAlertScript alerts;
    window->SetBufferAndHandler(nullptr, nullptr);  // as a close does
    ASSERT_EQ(alerts.Shown().size(), 1u);
    EXPECT_NE(alerts.Shown()[0].message.find("Quit waits for it to end or cuts it. The " + std::to_string(behind) +
                                             " packets that came after the full buffer were not kept."),
              std::string::npos)
        << alerts.Shown()[0].message;
  }
  EXPECT_EQ(List().GetCount(), 0);
  EXPECT_EQ(buffer->GetPacketCount(), 0);
  EXPECT_EQ(buffer->GetPacketsSeen(), seen);
  EXPECT_EQ(buffer->GetLostCount(), behind) << "the packets behind the full buffer are counted lost";
  View().SpendTime(EventRecord{});
  List().Draw(nullptr);
  EXPECT_EQ(errors.Take(), "");
  hold.Release();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (CHandlePacketBuffer::RunningLetGoWrites() != 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(CHandlePacketBuffer::RunningLetGoWrites(), 0);
  CloseWindow();
}

// Save As onto a disk that takes no more (files limited in size) fails: a name where
// there was nothing is left with nothing, a file that was there stays as it was, and no
// temporary file is left.
TEST_F(CaptureWindowTest, ASaveAsThatFailsLeavesNoFileOfItsOwn) {
  OpenWindow(64 * 1024);
  for (int i = 0; i < 50; ++i) Write(TcpFrame(1, 2, 1000, 80), kBaseTime + UInt64(i));
  const std::string folder = Scratch("full");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string kept = folder + "/kept.pkt";
  std::ofstream(kept) << "kept";
  for (const std::string& path : {folder + "/new.pkt", kept}) {
    SCOPED_TRACE(path);
    const pid_t child = forked::Fork([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{100, RLIM_INFINITY};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      OSErr err = noErr;
      return View().SaveBuffer(SpecOf(path), &err) || err == noErr ? 1 : 0;
    });
    ASSERT_GE(child, 0);
    EXPECT_EQ(forked::Wait(child), std::optional<int>(0)) << "the save failed";
  }
  EXPECT_FALSE(fs::exists(folder + "/new.pkt"));
  std::ifstream in(kept);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  CloseWindow();
}

namespace {

// The lines logged under "CCaptureWindow" while it lives.
class CaptureWindowLines {
 public:
  CaptureWindowLines() : mLines(new log4cpp::StringQueueAppender("capture-window-lines")) {
    log4cpp::Category::getInstance("CCaptureWindow").addAppender(mLines);
  }
  ~CaptureWindowLines() { log4cpp::Category::getInstance("CCaptureWindow").removeAppender(mLines); }
  CaptureWindowLines(const CaptureWindowLines&) = delete;
  CaptureWindowLines& operator=(const CaptureWindowLines&) = delete;
  // The lines logged since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    for (auto& queue = mLines->getQueue(); !queue.empty(); queue.pop()) taken.push_back(queue.front());
    return taken;
  }

 private:
  log4cpp::StringQueueAppender* mLines;  // deleted by the category
};

bool AnyHas(const std::vector<std::string>& inLines, const std::string& inWords) {
  for (const std::string& line : inLines) {
    if (line.find(inWords) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

// Resume after a wait given up on (the tool held): the drops of the first span up to its
// stop are not known until the adapter tells them, so Lost is a lower bound ("+") until
// then; once told, they count with the late frames given up on and the resumed span's own
// drops, and the drops between the stop and the resume do not.
TEST_F(CaptureWindowAdapterTest, AResumeAfterAGiveUpCountsTheFirstSpansDropsOnceTheyAreTold) {
  CaptureWindowLines lines;
  const UInt64 stop = CaptureAndStopBeforeTheFlush();
  ASSERT_NE(stop, 0u);
  GiveUp();
  Settle();
  ASSERT_EQ(Shown(CCaptureWindow::kLostCaption), "2");
  adapter->stalled = false;  // the tool is still held: the resume's flush is under way
  while (PreciseNow() < stop + 5000) Idle();
  adapter->droppedBefore = PreciseNow();  // through times before the resume's start
  lines.Take();
  StartStop(true);
  ASSERT_TRUE(handler->IsCapturing());
  EXPECT_TRUE(AnyHas(lines.Take(), "The capture resumed before every packet stamped before Stop ("));
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "2+") << "the drops up to the stop are not told yet";
  // The tool gives again: 30 drops at once, 12 of frames stamped up to the stop and 8
  // between the stop and the resume; and a late frame of the first span.
  adapter->dropped += 30;
  Deliver(stop - 1000);
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "3+");
  adapter->droppedThroughEarlier = 2 + 12;
  adapter->droppedThrough = 2 + 12 + 8;
  adapter->flushed = true;
  Settle();
  EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "25") << "2 + 1 late + 12 up to the stop + 10 after the resume";
  EXPECT_EQ(buffer->GetPacketCount(), 10);
  StartStop();
  CloseWindow();
}

// Quit while a capture window waits for the packets of its stopped capture: the quit waits
// for them and comes again, and each window with packets not saved is asked once, at the
// quit that goes ahead, also one before it in the hub's list.
TEST_F(CaptureWindowAdapterTest, AQuitThatWaitsForAWindowAsksEachWindowOnce) {
  constexpr SInt32 kDontSave = 902;
  prefs->SetValueByKey("ask discard", 1L);
  adapter->tells = true;
  adapter->stamps = true;
  ASSERT_NO_FATAL_FAILURE(OpenBesideWithAPacketNotSaved());
  OpenWindow();
  StartStop();
  for (int i = 0; i < 3; ++i) Deliver(PreciseNow());
  adapter->flushed = false;
  StartStop();
  ASSERT_TRUE(window->IsFinishing());
  StAlertScript said({kDontSave, kDontSave});
  EXPECT_FALSE(hub->AttemptQuit(0)) << "the quit waits";
  EXPECT_EQ(window->GetWaitingAction(), CCaptureWindow::kQuitWaits);
  EXPECT_TRUE(said.Shown().empty()) << "nothing is asked before the quit that goes ahead";
  adapter->flushed = true;
  Idle();
  ASSERT_FALSE(window->IsFinishing());
  EXPECT_TRUE(hub->AttemptQuit(0));
  EXPECT_EQ(said.Shown().size(), 2u) << "each window once";
  CloseBeside();
  CloseWindow();
}

// Quit during a capture stops it before any question, also when a window asked before it
// has packets not saved: the capture takes nothing more behind the question, and the
// packets stamped before the stop that the tool still delivers come first (the quit waits
// for them). So the count the question names is the count saved; after Cancel the capture
// stays stopped with every packet.
TEST_F(CaptureWindowAdapterTest, QuitDuringACaptureAsksAboutTheCountItSaves) {
  constexpr SInt32 kDontSave = 902;
  const struct {
    const char* name;
    bool late;  // the tool still holds packets stamped before the stop
    SInt32 answer;
  } cases[] = {
      {"Save", false, UAlertUtils::kAlertFirstChoice},
      {"Save, a late packet", true, UAlertUtils::kAlertFirstChoice},
      {"Cancel, a late packet", true, UAlertUtils::kAlertCancel},
  };
  prefs->SetValueByKey("ask discard", 1L);
  adapter->tells = true;
  adapter->stamps = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(OpenBesideWithAPacketNotSaved());
    OpenWindow();
    StartStop();
    for (int i = 0; i < 5; ++i) Deliver(PreciseNow());
    Idle();
    adapter->flushed = !c.late;
    adapter->asked.clear();
    const std::string path = Scratch("quit-while-capturing.pkt");
    NavTesting::ScriptChoice(path);
    StAlertScript said({kDontSave, c.answer});
    // The capture's traffic goes on while each question is up.
    said.WhileUp([&](size_t) {
      for (int i = 0; i < 3; ++i) Deliver(PreciseNow());
    });
    bool quits = hub->AttemptQuit(0);
    EXPECT_FALSE(handler->IsCapturing()) << "stopped by the quit";
    if (c.late) {
      EXPECT_FALSE(quits) << "the quit waits for the late packets";
      EXPECT_TRUE(said.Shown().empty()) << "nothing is asked before the quit that goes ahead";
      EXPECT_FALSE(adapter->asked.empty()) << "the stop asked the adapter for its late packets";
      if (!adapter->asked.empty()) Deliver(adapter->asked.back() - 1);
      adapter->flushed = true;
      Idle();
      EXPECT_FALSE(window->IsFinishing());
      quits = hub->AttemptQuit(0);
    }
    EXPECT_EQ(quits, c.answer != UAlertUtils::kAlertCancel);
    EXPECT_EQ(said.Shown().size(), 2u) << "each window once";
    const std::string question = said.Shown().empty() ? std::string() : said.Shown().back().message;
    const std::string named = "Save the " + std::to_string(c.late ? 6 : 5) + " packets of ";
    EXPECT_TRUE(question.find(named) != std::string::npos && question.find(Title(*window)) != std::string::npos)
        << question;
    EXPECT_EQ(buffer->GetPacketCount(), c.late ? 6 : 5) << "nothing came behind the question";
    if (c.answer == UAlertUtils::kAlertFirstChoice) {
      EXPECT_EQ(SavedCount(path), c.late ? 6 : 5);
    }
    EXPECT_FALSE(handler->IsCapturing());
    NavTesting::Reset();
    CloseBeside();
    CloseWindow();
    fs::remove(path);
  }
}

// Two give-ups in one window, each followed by Resume, while the tool is held: Lost counts
// the frames dropped inside the three spans once the tool tells them, whenever it tells,
// and never those between a stop and the next resume; a tool that ends first leaves a
// lower bound ("+") that is not above them.
TEST_F(CaptureWindowAdapterTest, LostAfterTwoGiveUpsAndResumesCountsOnlyTheSpansDrops) {
  enum Told { kAtTheEnd, kFirstBeforeTheSecondHold, kNeverToolEnds };
  const struct {
    const char* name;
    Told told;
  } cases[] = {
      {"told at the end", kAtTheEnd},
      {"first span told before the second hold", kFirstBeforeTheSecondHold},
      {"the tool ends first", kNeverToolEnds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    adapter->tells = true;
    adapter->stamps = true;
    adapter->dropped = 0;
    adapter->dropStamps.clear();
    adapter->flushedUpTo = 0;
    OpenWindow();
    StartStop();
    ASSERT_TRUE(handler->IsCapturing());
    UInt64 inSpans = 0;
    UInt64 told = 0;
    // n frames dropped now, in a span or not; the live tool tells them at once.
    auto drop = [&](UInt64 n, bool inSpan) {
      for (UInt64 i = 0; i < n; ++i) adapter->dropStamps.push_back(PreciseNow());
      if (inSpan) inSpans += n;
    };
    auto tell = [&] {
      adapter->dropped = adapter->dropStamps.size();
      told = adapter->dropped;
    };
    auto later = [] {
      const UInt64 now = PreciseNow();
      while (PreciseNow() <= now + 1000) {}
    };
    drop(2, true);
    tell();
    Idle();
    // Held: nothing more is told or flushed.
    adapter->flushed = false;
    adapter->flushedUpTo = PreciseNow();
    later();
    drop(3, true);
    later();
    StartStop();
    later();
    drop(4, false);
    GiveUp();
    StartStop(true);
    ASSERT_TRUE(handler->IsCapturing());
    later();
    if (c.told == kFirstBeforeTheSecondHold) {
      // The tool gives for a moment: all its drops so far, and every frame up to the resume.
      tell();
      adapter->stalled = false;
      adapter->flushedUpTo = adapter->asked.back();
      Settle();
      EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "5") << "2 + 3 of the first span";
      adapter->stalled = true;
    }
    drop(5, true);
    later();
    StartStop();
    later();
    drop(6, false);
    GiveUp();
    StartStop(true);
    ASSERT_TRUE(handler->IsCapturing());
    later();
    drop(7, true);
    Settle();
    EXPECT_EQ(Shown(CCaptureWindow::kLostCaption).back(), '+') << "more may be missing";
    StAlertScript said;
    if (c.told == kNeverToolEnds) {
      // It tells its drops and ends before it tells their times.
      tell();
      adapter->cutShort = true;
    } else {
      tell();
      adapter->stalled = false;
      adapter->flushed = true;
    }
    Settle();
    const std::string lost = Shown(CCaptureWindow::kLostCaption);
    ASSERT_EQ(inSpans, 17u);
    ASSERT_EQ(told, 27u);
    if (c.told == kNeverToolEnds) {
      ASSERT_EQ(lost.back(), '+');
      EXPECT_LE(std::stoull(lost), inSpans) << lost;
    } else {
      EXPECT_EQ(lost, std::to_string(inSpans));
    }
    StartStop();
    CloseWindow();
    adapter->cutShort = false;
    adapter->stalled = false;
    adapter->flushed = true;
  }
}

// Start, Clear or Save As after a wait given up on, while the tool still holds frames
// stamped before the stop: the old capture's end is logged with the stop's time and its
// lost line (the count a lower bound) as Close and Quit log it, whether the command came
// after the give-up or waited for it; a Save As says the file may lack those frames, and
// writes what the window holds.
TEST_F(CaptureWindowAdapterTest, StartClearAndSaveAsAfterAGiveUpTellWhatTheCaptureLacks) {
  enum Act { kStart, kClear, kSaveAs };
  const struct {
    const char* name;
    Act act;
    bool waited;  // the command came during the wait and waited for the give-up
    const char* cause;
  } cases[] = {
      {"Start", kStart, false, "A new capture started before every packet stamped before Stop ("},
      {"Start that waited", kStart, true, "A new capture started before every packet stamped before Stop ("},
      {"Clear", kClear, false, "The packets were cleared before every packet stamped before Stop ("},
      {"Clear that waited", kClear, true, "The packets were cleared before every packet stamped before Stop ("},
      {"Save As", kSaveAs, false, "The capture tool still holds packets stamped before Stop ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CaptureWindowLines lines;
    const UInt64 stop = CaptureAndStopBeforeTheFlush();
    ASSERT_NE(stop, 0u);
    const std::string path = Scratch(std::string("after-give-up-") + c.name + ".pkt");
    StAlertScript said;
    if (c.waited) {
      if (c.act == kStart) {
        StartStop();
        ASSERT_EQ(window->GetWaitingAction(), CCaptureWindow::kStartWaits);
      } else {
        window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
        ASSERT_EQ(window->GetWaitingAction(), CCaptureWindow::kClearWaits);
      }
      adapter->stalled = true;
      Idle();
      ASSERT_FALSE(window->IsFinishing()) << "given up";
    } else {
      GiveUp();
      if (c.act == kStart) {
        StartStop();
      } else if (c.act == kClear) {
        window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
      } else {
        NavTesting::ScriptChoice(path);
        ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
      }
    }
    const std::vector<std::string> logged = lines.Take();
    const char* stopTime = nullptr;
    for (const std::string& line : logged) {
      if (line.find(c.cause) != std::string::npos) stopTime = "found";
    }
    EXPECT_NE(stopTime, nullptr) << "the end is logged with the stop's time";
    if (c.act == kSaveAs) {
      ASSERT_EQ(said.Shown().size(), 1u) << "no alert, or more than one";
      EXPECT_NE(said.Shown()[0].message.find(".pkt\xD3 may lack them"), std::string::npos)
          << said.Shown()[0].message;
      EXPECT_EQ(SavedCount(path), 10);
      EXPECT_FALSE(handler->IsKeepingLatePackets());
    } else {
      EXPECT_TRUE(AnyHas(logged, "at least 2 packets of this capture were lost")) << "its lost line";
      EXPECT_TRUE(said.Shown().empty()) << "told in the log, as a window that goes tells it";
      EXPECT_EQ(handler->IsCapturing(), c.act == kStart);
      Settle();
      EXPECT_EQ(Shown(CCaptureWindow::kLostCaption), "0");
      EXPECT_EQ(buffer->GetPacketCount(), 0);
    }
    if (handler->IsCapturing()) StartStop();
    CloseWindow();
    fs::remove(path);
    adapter->stalled = false;
    adapter->flushed = true;
    adapter->asked.clear();
  }
}

// An alert that says the wait goes on given up (the give-up's own, or a Save As's made
// after it) goes when the wait ends while it is up, also when the tool hands over
// everything it held (before it dies, say): its words are no longer true.
TEST_F(CaptureWindowAdapterTest, AnAlertOfTheGivenUpWaitGoesWhenTheToolHandsEverythingOver) {
  for (const bool saveAsAfter : {false, true}) {
    SCOPED_TRACE(saveAsAfter ? "a Save As after the give-up" : "the give-up's alert");
    const UInt64 stop = CaptureAndStopBeforeTheFlush();
    ASSERT_NE(stop, 0u);
    const std::string path = Scratch(saveAsAfter ? "after.pkt" : "held.pkt");
    StAlertScript said;
    said.WhileUp([&](size_t inIndex) {
      if (inIndex != 0) return;
      adapter->flushed = true;
      Idle();
    });
    if (saveAsAfter) {
      GiveUp();
      NavTesting::ScriptChoice(path);
      ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
    } else {
      NavTesting::ScriptChoice(path);
      ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
      adapter->stalled = true;
      Idle();
    }
    ASSERT_EQ(said.Shown().size(), 1u);
    EXPECT_TRUE(said.Shown()[0].withdrawn) << said.Shown()[0].message;
    EXPECT_FALSE(window->IsFinishing());
    CloseWindow();
    fs::remove(path);
    adapter->stalled = false;
    adapter->flushed = true;
  }
}

// The question quotes the window's title as the title reads, whatever letter it begins with.
TEST_F(CaptureWindowTest, TheDiscardQuestionQuotesTheTitleAsItReads) {
  prefs->SetValueByKey("ask discard", 1L);
  OpenWindow();
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Receive(5);
  Idle();
  window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
  Idle();
  ASSERT_EQ(buffer->GetPacketCount(), 5);
  for (const std::string title : {"\u00C9coute 1", "\u00E9t\u00E9 2", "\u00DCbung 3", "caf\u00E9 4"}) {
    window->SetTitleUTF8(title);
    StAlertScript said({UAlertUtils::kAlertCancel});
    EXPECT_FALSE(window->ConfirmDiscard(CCaptureWindow::kClosing));
    ASSERT_EQ(said.Shown().size(), 1u);
    EXPECT_EQ(said.Shown()[0].text, "Save the 5 packets of \u201C" + title +
                                        "\u201D before the window closes? Packets not saved are lost.");
  }
  CloseWindow();
}

// With "ask discard" on, Start (a new capture), Close, a new buffer size and Clear All
// Packets ask before they drop packets not saved: Save writes them first and goes on (a
// Save As cancelled goes on as Cancel), Don't Save goes on, Cancel leaves packets and
// window as they were (the dialog stays open). Packets already saved, or the preference
// off, go without a question.
TEST_F(CaptureWindowTest, AskDiscardAsksBeforeStartCloseANewSizeOrClearDropUnsavedPackets) {
  enum Act { kStart, kClose, kResize, kClear };
  constexpr SInt32 kDontSave = 902;
  const struct {
    const char* name;
    Act act;
    long ask;        // the preference
    SInt32 answer;   // 0: no question
    bool savedFirst; // saved by Save As before the command
    bool cancelSaveAs = false;
  } cases[] = {
      {"Clear, Cancel", kClear, 1, UAlertUtils::kAlertCancel, false},
      {"Clear, Don't Save", kClear, 1, kDontSave, false},
      {"Clear, Save", kClear, 1, UAlertUtils::kAlertFirstChoice, false},
      {"Clear, Save As cancelled", kClear, 1, UAlertUtils::kAlertFirstChoice, false, true},
      {"Clear, already saved", kClear, 1, 0, true},
      {"Clear, preference off", kClear, 0, 0, false},
      {"Start, Cancel", kStart, 1, UAlertUtils::kAlertCancel, false},
      {"Start, Don't Save", kStart, 1, kDontSave, false},
      {"Start, Save", kStart, 1, UAlertUtils::kAlertFirstChoice, false},
      {"Close, Cancel", kClose, 1, UAlertUtils::kAlertCancel, false},
      {"Close, Don't Save", kClose, 1, kDontSave, false},
      {"Close, Save", kClose, 1, UAlertUtils::kAlertFirstChoice, false},
      {"new size, Cancel", kResize, 1, UAlertUtils::kAlertCancel, false},
      {"new size, Don't Save", kResize, 1, kDontSave, false},
      {"Start, already saved", kStart, 1, 0, true},
      {"Start, preference off", kStart, 0, 0, false},
      {"Close, preference off", kClose, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs->SetValueByKey("ask discard", c.ask);
    OpenWindow();
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    Receive(5);
    Idle();
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    Idle();
    ASSERT_EQ(buffer->GetPacketCount(), 5);
    const std::string path = Scratch(std::string("discard-") + c.name + ".pkt");
    if (c.savedFirst) {
      NavTesting::ScriptChoice(Scratch("saved-first.pkt"));
      ASSERT_TRUE(View().ObeyCommand(cmd_SaveAs, nullptr));
    }
    if (c.answer == UAlertUtils::kAlertFirstChoice) {
      if (c.cancelSaveAs) {
        NavTesting::ScriptCancel();
      } else {
        NavTesting::ScriptChoice(path);
      }
    }
    const bool goesOn = c.answer != UAlertUtils::kAlertCancel && !c.cancelSaveAs;
    StAlertScript said({c.answer == 0 ? UAlertUtils::kAlertCancel : c.answer});
    if (c.act == kClear) {
      window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
      EXPECT_EQ(buffer->GetPacketCount(), goesOn ? 0 : 5);
      EXPECT_FALSE(handler->IsCapturing());
    } else if (c.act == kStart) {
      window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
      EXPECT_EQ(handler->IsCapturing(), goesOn);
      EXPECT_EQ(buffer->GetPacketCount(), goesOn ? 0 : 5);
    } else if (c.act == kClose) {
      auto* asked = window;
      window->AttemptClose();
      if (goesOn) {
        window = nullptr;  // it went
        handler.reset();
        buffer.reset();
      } else {
        EXPECT_EQ(window, asked);
        EXPECT_EQ(buffer->GetPacketCount(), 5);
      }
    } else {
      // OK with a new size; after Cancel the dialog stays open, and is then cancelled.
      int step = 0;
      uitest::Clicker clicker(goesOn ? std::vector<PaneIDT>{1} : std::vector<PaneIDT>{1, 2}, [&](LWindow& dialog) {
        if (step++ == 0) dialog.SetValueForPaneID(3, 512);
      });
      EXPECT_EQ(window->DoBufferOptions(), goesOn);
      EXPECT_EQ(buffer->GetBufferSize(), goesOn ? 512 * 1024 : 1 << 20);
      EXPECT_EQ(buffer->GetPacketCount(), goesOn ? 0 : 5);
    }
    if (c.answer == 0) {
      EXPECT_TRUE(said.Shown().empty());
    } else {
      ASSERT_EQ(said.Shown().size(), 1u);
      EXPECT_EQ(said.Shown()[0].alertID, 10004);
      EXPECT_NE(said.Shown()[0].message.find("Save the 5 packets of "), std::string::npos) << said.Shown()[0].message;
    }
    if (c.answer == UAlertUtils::kAlertFirstChoice) {
      EXPECT_EQ(SavedCount(path), c.cancelSaveAs ? -1 : 5) << "saved before they went";
    }
    if (window != nullptr && handler->IsCapturing()) window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    NavTesting::Reset();
    CloseWindow();
    fs::remove(path);
  }
}

// Clear All Packets during a capture asks too, and the capture goes on behind the
// question: Save writes every packet in the window by the answer and empties it, Don't
// Save empties it, Cancel keeps them all; none is dropped unasked, and the capture goes
// on into the emptied buffer.
TEST_F(CaptureWindowTest, ClearAllPacketsDuringACaptureAsksAndTheCaptureGoesOn) {
  constexpr SInt32 kDontSave = 902;
  prefs->SetValueByKey("ask discard", 1L);
  for (const SInt32 answer : {SInt32(UAlertUtils::kAlertFirstChoice), kDontSave, SInt32(UAlertUtils::kAlertCancel)}) {
    SCOPED_TRACE(answer);
    OpenWindow();
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    Receive(5);
    Idle();
    const std::string path = Scratch("clear-while-capturing.pkt");
    NavTesting::ScriptChoice(path);
    StAlertScript said({answer});
    said.WhileUp([&](size_t) { Receive(3); });
    window->ObeyCommand(CCaptureWindow::cmd_ClearPackets, nullptr);
    ASSERT_EQ(said.Shown().size(), 1u);
    EXPECT_NE(said.Shown()[0].message.find("Save the 5 packets of "), std::string::npos) << said.Shown()[0].message;
    // The count grows behind the question: it says so, and what it names is saved or dropped.
    EXPECT_NE(said.Shown()[0].message.find("before they are discarded? The capture is running: packets that "
                                           "arrive before you answer are saved or discarded with them."),
              std::string::npos)
        << said.Shown()[0].message;
    EXPECT_EQ(buffer->GetPacketCount(), answer == UAlertUtils::kAlertCancel ? 8 : 0);
    if (answer == UAlertUtils::kAlertFirstChoice) {
      EXPECT_EQ(SavedCount(path), 8);
    }
    EXPECT_TRUE(handler->IsCapturing());
    Receive(2);
    EXPECT_EQ(buffer->GetPacketCount(), answer == UAlertUtils::kAlertCancel ? 10 : 2);
    window->ObeyCommand(CCaptureWindow::cmd_StartStop, nullptr);
    NavTesting::Reset();
    CloseWindow();
    fs::remove(path);
  }
}
