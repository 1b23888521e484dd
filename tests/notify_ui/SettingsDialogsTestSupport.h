// Shared fixture of the settings windows' tests: the program's alerts, strings and
// settings windows compiled into a resource file that is current for the test, their
// classes registered, and a stepper that plays the user in the modal dialogs.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "notify/ui/USettingsWindowsRegistry.h"
#include "platform/ppgui/LBorderAttachment.h"
#include "platform/ppgui/LClipboard.h"
#include "platform/ppgui/LTabGroup.h"
#include "platform/resources/Resources.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CCMAttachment.h"
#include "ui/CListScroller.h"
#include "ui/CTableHeader.h"
#include "ui/UToolkitPanesRegistry.h"

namespace settingstest {

// Item inItem of string list inList.
inline std::string ListText(SInt16 inList, SInt16 inItem) {
  Str255 text;
  GetIndString(text, inList, inItem);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class SettingsWindowsTest : public uitest::DialogTest {
 protected:
  std::vector<std::string> ExtraFiles() const override {
    return {"resources/Strings.skr", "resources/SettingsWindows.skr"};
  }
  void SetUp() override {
    uitest::DialogTest::SetUp();
    UToolkitPanesRegistry::RegisterClasses();
    URegistrar::RegisterType<LTabGroup>();
    URegistrar::RegisterType<LBorderAttachment>();
    URegistrar::RegisterType<CListScroller>();
    URegistrar::RegisterType<CTableHeader>();
    URegistrar::RegisterType<CCMAttachment>();
    USettingsWindowsRegistry::RegisterClasses();
  }
};

// One thing the user does: once the front window is the one with windowID (its pane
// ID, the layout's number) and visible, act on it, then click the pane (0: none).
struct Step {
  Step(PaneIDT inWindowID, std::function<void(LWindow&)> inAct = {}, PaneIDT inClick = 0,
       std::function<bool()> inReady = {})
      : windowID(inWindowID), act(std::move(inAct)), click(inClick), ready(std::move(inReady)) {}

  PaneIDT windowID = 0;
  std::function<void(LWindow&)> act;
  PaneIDT click = 0;
  // When set, the step also waits for this to hold, ten seconds at most (then it is
  // played anyway, and the test's own checks tell).
  std::function<bool()> ready;
};

// Plays the steps in order, one per idle turn.
class Stepper : public LPeriodical {
 public:
  explicit Stepper(std::vector<Step> inSteps) : mSteps(std::move(inSteps)) { StartIdling(); }
  ~Stepper() override { StopIdling(); }
  bool Done() const { return mNext == mSteps.size(); }
  void SpendTime(const EventRecord&) override {
    if (Done()) return;
    WindowRef front = FrontWindow();
    LWindow* window = front != nullptr ? LWindow::FetchWindowObject(front) : nullptr;
    const Step& step = mSteps[mNext];
    if (window == nullptr || !window->IsVisible() || window->GetPaneID() != step.windowID) return;
    if (step.ready) {
      const auto now = std::chrono::steady_clock::now();
      if (mWaitingSince == std::chrono::steady_clock::time_point{}) mWaitingSince = now;
      if (!step.ready() && now - mWaitingSince < std::chrono::seconds(10)) return;
      mWaitingSince = {};
    }
    if (step.act) step.act(*window);
    if (step.click != 0) {
      LPane* pane = window->FindPaneByID(step.click);
      if (pane == nullptr) return;
      Rect frame;
      pane->CalcPortFrameRect(frame);
      HIToolboxTesting::PostClick(front, Point{SInt16((frame.top + frame.bottom) / 2),
                                               SInt16((frame.left + frame.right) / 2)});
    }
    ++mNext;
  }

 private:
  std::vector<Step> mSteps;
  size_t mNext = 0;
  std::chrono::steady_clock::time_point mWaitingSince;
};

}  // namespace settingstest
