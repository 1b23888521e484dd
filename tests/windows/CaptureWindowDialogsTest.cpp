// The capture window's dialogs closed every way a user closes them (Cancel, OK, Escape,
// Command-period, after changing controls, through their sub-dialogs, opened again with
// triggers set) log no error: no pane looked up that a layout lacks, nothing looked up
// after its dialog is gone.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "filters/CFilterManager.h"
#include "notify/CNotificationSetup.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LWindow.h"
#include "tests/support/ErrorLog.h"
#include "tests/windows/WindowsTestSupport.h"
#include "windows/CCaptureFilterChecklist.h"
#include "windows/CPacketListView.h"

namespace {

using wintest::kBaseTime;
using wintest::TcpFrame;
using testsupport::ErrorLog;

// One thing the user does in the front dialog: a click on a pane, or a key.
struct Step {
  PaneIDT pane = 0;
  UInt8 keyCode = 0;
  UInt8 charCode = 0;
  EventModifiers modifiers = 0;
};
Step Click(PaneIDT inPane) { return Step{inPane}; }
const Step kEscape{0, 0x35, 0x1B, 0};
const Step kCommandPeriod{0, 0x2F, '.', cmdKey};

// Takes the steps one per idle turn, each in the front window once that is a visible
// window other than the capture window (so a step never lands on the window behind).
class User : public LPeriodical {
 public:
  User(std::vector<Step> inSteps, LWindow& inBehind) : mSteps(std::move(inSteps)), mBehind(inBehind) { StartIdling(); }
  ~User() override { StopIdling(); }
  bool Done() const { return mNext == mSteps.size(); }

  void SpendTime(const EventRecord&) override {
    if (Done()) return;
    WindowRef front = FrontWindow();
    LWindow* window = front != nullptr ? LWindow::FetchWindowObject(front) : nullptr;
    if (window == nullptr || window == &mBehind || !window->IsVisible()) return;
    const Step& step = mSteps[mNext];
    if (step.pane == 0) {
      HIToolboxTesting::PostKeyCode(front, step.keyCode, step.charCode, step.modifiers);
    } else {
      LPane* pane = window->FindPaneByID(step.pane);
      if (pane == nullptr) return;
      Rect frame;
      pane->CalcPortFrameRect(frame);
      const Point centre{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)};
      HIToolboxTesting::PostClick(front, centre);
    }
    ++mNext;
  }

 private:
  std::vector<Step> mSteps;
  LWindow& mBehind;
  size_t mNext = 0;
};

class CaptureWindowDialogsTest : public wintest::WindowsTest {
 protected:
  std::vector<std::string> ExtraFiles() const override {
    std::vector<std::string> files = WindowsTest::ExtraFiles();
    files.push_back("resources/FilterWindows.skr");
    return files;
  }
};

// Pane IDs of the trigger dialogs: the overview's boxes and buttons, the event dialog's
// time box.
constexpr PaneIDT kStartBox = 10, kStartEvent = 11, kStartAction = 12;
constexpr PaneIDT kStopBox = 20, kStopEvent = 21, kStopAction = 22;
constexpr PaneIDT kAtTheTime = 502101;
constexpr PaneIDT kOK = 1, kCancel = 2;

TEST_F(CaptureWindowDialogsTest, EveryWayOfClosingTheWindowsDialogsLogsNoError) {
  OpenWindow();
  for (int i = 0; i < 5; ++i) Write(TcpFrame(UInt8(1 + i), 9, 1000, 80), kBaseTime + UInt64(i) * 1000);
  Idle();
  CFilterManager& filters = *hub->GetFilterManager();
  filters.NewFilter();
  filters.NewFilter();
  window->GetFilterChecklist()->SelectCell(1);
  window->Show();
  window->Select();

  auto command = [&](CommandT inCommand) { return [&, inCommand] { window->ObeyCommand(inCommand, nullptr); }; };
  auto listCommand = [&](CommandT inCommand) { return [&, inCommand] { List().ObeyCommand(inCommand, nullptr); }; };
  const auto triggers = command(CCaptureWindow::cmd_Triggers);
  const auto editFilter = [&] { window->ListenToMessage(CCaptureWindow::msg_EditFilter, nullptr); };
  const auto notifications = [&] { hub->GetNotificationSetup()->ConfigureNotifications(); };
  struct Case {
    const char* what;
    std::function<void()> open;
    std::vector<Step> steps;
    std::function<bool()> holds = [] { return true; };
  };
  const auto stopTriggerShown = [&] {
    return window->FindPaneByID(CCaptureWindow::kStopTriggerIndicator)->IsVisible();
  };
  // In order: the trigger cases build on the triggers set before them.
  const Case cases[] = {
      {"triggers: Cancel", triggers, {Click(kCancel)}},
      {"triggers: both boxes checked, Escape", triggers, {Click(kStartBox), Click(kStopBox), kEscape}},
      {"triggers: Command-period", triggers, {kCommandPeriod}},
      {"triggers: twice in a row, Cancel", triggers, {Click(kCancel)}},
      {"triggers: event dialog cancelled, then Cancel", triggers,
       {Click(kStopBox), Click(kStopEvent), Click(kCancel), Click(kCancel)}},
      {"triggers: event dialog by Escape, then Escape", triggers,
       {Click(kStartBox), Click(kStartEvent), kEscape, kEscape}},
      {"triggers: action dialog cancelled, then Cancel", triggers,
       {Click(kStartBox), Click(kStartAction), Click(kCancel), Click(kCancel)}},
      {"triggers: a stop trigger at a time, OK", triggers,
       {Click(kStopBox), Click(kStopEvent), Click(kAtTheTime), Click(kOK), Click(kOK)},
       stopTriggerShown},
      {"triggers set: Cancel", triggers, {Click(kCancel)}, stopTriggerShown},
      {"triggers set: Escape", triggers, {kEscape}},
      {"triggers set: both editors with OK, then Cancel", triggers,
       {Click(kStopEvent), Click(kOK), Click(kStopAction), Click(kOK), Click(kCancel)}},
      {"triggers set: unchecked, Cancel", triggers, {Click(kStopBox), Click(kCancel)}, stopTriggerShown},
      {"triggers set: unchecked, OK", triggers, {Click(kStopBox), Click(kOK)}},
      {"capture options: Cancel", command(CCaptureWindow::cmd_BufferOptions), {Click(kCancel)}},
      {"capture options: OK", command(CCaptureWindow::cmd_BufferOptions), {Click(kOK)}},
      {"display options: Cancel", listCommand(CPacketListView::cmd_ViewOptions), {Click(kCancel)}},
      {"display options: OK", listCommand(CPacketListView::cmd_ViewOptions), {Click(kOK)}},
      {"go to packet: Cancel", listCommand(CPacketListView::cmd_GoTo), {Click(kCancel)}},
      {"find: Escape", listCommand(CPacketListView::cmd_Find), {kEscape}},
      {"filter: Cancel", editFilter, {Click(kCancel)}},
      {"filter without a condition: OK refused, then Cancel", editFilter, {Click(kOK), Click(kCancel)}},
      {"notifications: Cancel", notifications, {Click(kCancel)}},
      {"notifications: OK", notifications, {Click(kOK)}},
  };
  ErrorLog errors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    User user(c.steps, *window);
    c.open();
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(FrontWindow(), window->GetMacWindow()) << "the dialog is gone";
    EXPECT_EQ(errors.Take(), "");
    EXPECT_TRUE(c.holds());
  }
  EXPECT_FALSE(stopTriggerShown()) << "the last trigger case removed the stop trigger";
}

}  // namespace
