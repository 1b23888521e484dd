// Fixture of the list tests: the list demonstration window (resources/ListDemo.skr) in
// a running event loop, its lists filled with numbered rows, and clicks that travel
// through the event queue and the list's mouse tracking. A drag is scripted: each step
// of the list's tracking posts the next mouse event, as a moving hand would.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/hitoolbox/HIToolbox.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/host/HostWindow.h"
#include "platform/powerplant/LArray.h"
#include "platform/powerplant/LListener.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LFocusBox.h"
#include "platform/ppgui/LPane.h"
#include "platform/ppgui/LScrollBar.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/resources/Resources.h"
#include "tests/support/CompiledResources.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CCMAttachment.h"
#include "ui/CListScroller.h"
#include "ui/CListView.h"

namespace listtest {

using uitest::RowItem;

// A list that records its selection changes and plays a scripted drag.
class TestList : public CListView {
 public:
  static constexpr ClassIDT class_ID = CListView::class_ID;
  explicit TestList(LStream* inStream) : CListView(inStream) {}

  struct Step {
    Point port;
    bool up;
  };
  std::deque<Step> script;  // posted one per tracking step
  std::vector<Point> tracked;
  int selectionChanges = 0;

  void SelectionChanged() override { ++selectionChanges; }
  void DoOneTrackMouse(const Point& inLocal, UInt16 inModifiers) override {
    tracked.push_back(inLocal);
    CListView::DoOneTrackMouse(inLocal, inModifiers);
    if (!script.empty()) {
      const Step step = script.front();
      script.pop_front();
      step.up ? HIToolboxTesting::PostMouseUp(GetMacWindow(), step.port, mModifiers)
              : HIToolboxTesting::PostMouseMove(GetMacWindow(), step.port, true, mModifiers);
    }
  }
  UInt16 mModifiers = 0;

  using CListView::GetLocalCellRect;
  using CListView::GetSelect;
};

class Recorder : public LListener {
 public:
  std::vector<std::pair<MessageT, void*>> heard;
  void ListenToMessage(MessageT inMessage, void* ioParam) override { heard.emplace_back(inMessage, ioParam); }
};

class ListViewTest : public ::testing::Test {
 protected:
  virtual std::string ExtraSource() const { return ""; }

  void SetUp() override {
    ResourcesTesting::Reset();
    ASSERT_TRUE(testresources::CompileAndOpen("list", {"resources/ListDemo.skr", "resources/Strings.skr"}, ExtraSource(), dir, resFile));
    URegistrar::UnregisterAll();
    URegistrar::RegisterType<LPane>();
    URegistrar::RegisterType<LView>();
    URegistrar::RegisterType<LWindow>();
    URegistrar::RegisterType<LFocusBox>();
    URegistrar::RegisterType<CListScroller>();
    URegistrar::RegisterType<TestList>();
    URegistrar::RegisterType<CCMAttachment>();

    app = std::make_unique<LApplication>();
    window = LWindow::CreateWindow(9300, app.get());
    ASSERT_NE(window, nullptr);
    list = dynamic_cast<TestList*>(window->FindPaneByID(11));
    single = dynamic_cast<TestList*>(window->FindPaneByID(20));
    scroller = dynamic_cast<CListScroller*>(window->FindPaneByID(10));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(single, nullptr);
    ASSERT_NE(scroller, nullptr);
    Fill(*list, 100);
    Fill(*single, 10);
    ASSERT_TRUE(RunUntil([&] { return window->IsActive() && !QDWindowNeedsUpdate(window->GetMacWindow()); }));
  }

  void TearDown() override {
    uitest::CloseAllWindows();
    app.reset();
    uitest::ForgetInterface(dir);
  }

  static void Fill(CListView& inList, int inRows) {
    for (int i = 1; i <= inRows; ++i) {
      const std::vector<UInt8> item = RowItem("Row " + std::to_string(i));
      inList.InsertRows(1, CListView::kLastRow, item.data(), UInt32(item.size()), false);
    }
  }

  bool RunUntil(const std::function<bool()>& inDone) { return uitest::RunUntil(*app, inDone); }
  void Settle() {
    RunUntil([&] { return !QDWindowNeedsUpdate(window->GetMacWindow()); });
    for (int i = 0; i < 3; ++i) app->ProcessNextEvent();
  }

  // The port point in the middle of a row of a list (the row must show).
  Point RowPoint(TestList& inList, SInt32 inRow, SInt16 inH = 40) {
    Rect rect;
    EXPECT_TRUE(inList.GetLocalCellRect(inRow, rect)) << "row " << inRow;
    Point p{SInt16((rect.top + rect.bottom) / 2), SInt16(rect.left + inH)};
    inList.FocusDraw();
    inList.LocalToPortPoint(p);
    return p;
  }

  // A click (down, tracking, up) through the event loop.
  void Click(TestList& inList, Point inPort, EventModifiers inModifiers = 0) {
    inList.script.clear();
    HIToolboxTesting::PostClick(window->GetMacWindow(), inPort, inModifiers);
    Settle();
  }
  // A press at the first point, moves through the others, release at the last.
  void Drag(TestList& inList, const std::vector<Point>& inPath, EventModifiers inModifiers = 0) {
    inList.mModifiers = inModifiers;
    inList.script.clear();
    for (size_t i = 1; i < inPath.size(); ++i) inList.script.push_back({inPath[i], false});
    inList.script.push_back({inPath.back(), true});
    HIToolboxTesting::PostMouseDown(window->GetMacWindow(), inPath.front(), inModifiers);
    RunUntil([&] { return inList.script.empty(); });
    Settle();
  }

  static std::vector<SInt32> Selected(const CListView& inList) { return uitest::SelectedRows(inList); }

  SInt32 ScrollTop(const CListView& inList) {
    SPoint32 position;
    inList.GetScrollPosition(position);
    return position.v;
  }

  UInt32 Pixel(int h, int v) { return window->GetMacWindow()->HostWindow().Raster().PixelAt(h, v) & 0xFFFFFF; }

  std::string dir;
  ResFileRefNum resFile = -1;
  std::unique_ptr<LApplication> app;
  LWindow* window = nullptr;
  TestList* list = nullptr;
  TestList* single = nullptr;
  CListScroller* scroller = nullptr;
};

}  // namespace listtest
