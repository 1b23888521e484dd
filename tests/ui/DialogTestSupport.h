// Shared fixture of the toolkit's window tests: the alert resources plus sources of the
// test compiled into a resource file that is current for the test, the interface and
// toolkit classes registered, and nothing (windows, commanders, events) left behind.
// A "clicker" idles inside modal loops and clicks a pane of the front window once it
// is shown, as a user would.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/hitoolbox/HIToolbox.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/host/HostWindow.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LDialogBox.h"
#include "platform/ppgui/LIconPane.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/UControlRegistry.h"
#include "platform/resources/Resources.h"
#include "tests/platform/ppgui/PPGuiTestSupport.h"
#include "tests/support/CompiledResources.h"
#include "ui/UToolkitRegistry.h"

namespace uitest {

using ppguitest::PStr;
using ppguitest::Text;

// Row items of the lists and tables: a Str31 naming the row.
inline std::vector<UInt8> RowItem(const std::string& inText) {
  std::vector<UInt8> item(32, 0);
  item[0] = UInt8(inText.size());
  for (size_t i = 0; i < inText.size() && i < 31; ++i) item[1 + i] = UInt8(inText[i]);
  return item;
}

// The selected rows of a list, in order.
template <class List>
std::vector<SInt32> SelectedRows(const List& inList) {
  std::vector<SInt32> rows;
  SInt32 row = 0;
  while (inList.GetNextSelectedCell(row)) rows.push_back(row);
  return rows;
}

// Runs the application's event loop, at most 200 events, until the condition holds.
inline bool RunUntil(LApplication& ioApp, const std::function<bool()>& inDone) {
  for (int turn = 0; turn < 200; ++turn) {
    if (inDone()) return true;
    ioApp.ProcessNextEvent();
  }
  return inDone();
}

// Deletes every window, through its object where it has one.
inline void CloseAllWindows() {
  while (WindowRef w = GetWindowList()) {
    if (LWindow* window = LWindow::FetchWindowObject(w)) {
      delete window;
    } else {
      DisposeWindow(w);
    }
  }
}

// Leaves no target, host work, queued event, registered class or resource file behind,
// and removes the test's folder.
inline void ForgetInterface(const std::string& inDir) {
  LCommander::SwitchTarget(nullptr);
  HIToolboxTesting::PumpHost();
  FlushEvents(everyEvent, 0);
  URegistrar::UnregisterAll();
  ResourcesTesting::Reset();
  std::filesystem::remove_all(inDir);
}

// Clicks the panes with the IDs, one per idle turn and in order, in the front window
// once that window is visible; before each click it hands the window to the observer.
class Clicker : public LPeriodical {
 public:
  explicit Clicker(PaneIDT inPaneID, std::function<void(LWindow&)> inObserve = {})
      : Clicker(std::vector<PaneIDT>{inPaneID}, std::move(inObserve)) {}
  explicit Clicker(std::vector<PaneIDT> inPaneIDs, std::function<void(LWindow&)> inObserve = {})
      : mPaneIDs(std::move(inPaneIDs)), mObserve(std::move(inObserve)) {
    StartIdling();
  }
  ~Clicker() override { StopIdling(); }
  // All clicks posted.
  bool Clicked() const { return mNext == mPaneIDs.size(); }
  void SpendTime(const EventRecord&) override {
    if (Clicked()) return;
    WindowRef front = FrontWindow();
    LWindow* window = front != nullptr ? LWindow::FetchWindowObject(front) : nullptr;
    if (window == nullptr || !window->IsVisible()) return;
    LPane* pane = window->FindPaneByID(mPaneIDs[mNext]);
    if (pane == nullptr) return;
    if (mObserve) mObserve(*window);
    Rect frame;
    pane->CalcPortFrameRect(frame);
    HIToolboxTesting::PostClick(front, Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
    ++mNext;
  }

 private:
  std::vector<PaneIDT> mPaneIDs;
  std::function<void(LWindow&)> mObserve;
  size_t mNext = 0;
};

class DialogTest : public ::testing::Test {
 protected:
  // Extra resource source compiled with the alert resources.
  virtual std::string ExtraSource() const { return ""; }
  // Further resource files of the application (paths from the source root).
  virtual std::vector<std::string> ExtraFiles() const { return {}; }

  void SetUp() override {
    ResourcesTesting::Reset();
    std::vector<std::string> files = {"resources/Alerts.skr"};
    for (const std::string& file : ExtraFiles()) files.push_back(file);
    ASSERT_TRUE(testresources::CompileAndOpen("ui", files, ExtraSource(), dir, resFile));
    URegistrar::UnregisterAll();
    URegistrar::RegisterType<LPane>();
    URegistrar::RegisterType<LView>();
    URegistrar::RegisterType<LWindow>();
    URegistrar::RegisterType<LDialogBox>();
    URegistrar::RegisterType<LCaption>();
    URegistrar::RegisterType<LIconPane>();
    UControlRegistry::RegisterClasses();
    UToolkitRegistry::RegisterClasses();
  }

  void TearDown() override {
    CloseAllWindows();
    ForgetInterface(dir);
  }

  // 0xRRGGBB at a port pixel.
  static UInt32 Pixel(WindowRef w, int h, int v) { return w->HostWindow().Raster().PixelAt(h, v) & 0xFFFFFF; }

  std::string dir;
  ResFileRefNum resFile = -1;
};

}  // namespace uitest
