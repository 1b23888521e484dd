// Fixture of the name window tests: the window, alert and name resources compiled and
// current, the classes registered, a name table, and a script that plays the user in
// the modal dialogs (fills panes, then clicks a button) while the code under test runs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "names/CNameTable.h"
#include "names/INameTableUI.h"
#include "names/ui/CNameListItem.h"
#include "names/ui/CNameTableList.h"
#include "names/ui/CNameTableWindow.h"
#include "names/ui/UNameWindows.h"
#include "packets/Tkyr.h"
#include "platform/hitoolbox/HIToolbox.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/hitoolbox/NavigationTesting.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/UViewReanimator.h"
#include "platform/powerplant/URegistrar.h"
#include "platform/powerplant/LException.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LCaption.h"
#include "platform/ppgui/LDialogBox.h"
#include "platform/ppgui/LIconPane.h"
#include "platform/ppgui/LRadioGroup.h"
#include "platform/ppgui/LTabGroup.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/LWindow.h"
#include "platform/ppgui/UControlRegistry.h"
#include "platform/resources/Resources.h"
#include "tests/support/CompiledResources.h"
#include "ui/CListScroller.h"
#include "ui/UAlertUtils.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UKitchenSink.h"
#include "ui/UToolkitPanesRegistry.h"
#include "ui/UToolkitRegistry.h"
#include "ui/UToolkitTablesRegistry.h"

namespace namewin {

// One turn of the user in a modal dialog: once the front window is the dialog with
// that ID and visible, fill (may be empty) runs on it, then the pane is clicked (0: no
// click; the fill's own changes end the turn).
struct SStep {
  PaneIDT dialog;
  std::function<void(LWindow&)> fill;
  PaneIDT click;
};

// Plays the user in modal dialogs from idle time, taking its steps strictly in order; a step is
// taken only once its dialog is the visible front window and, when it clicks, its pane exists, so
// the script simply waits across idle calls until the code under test brings the dialog up.
class DialogScript : public LPeriodical {
 public:
  // Idling starts at construction and stops at destruction, so the script must live as long as the
  // event loop that should play it.
  explicit DialogScript(std::vector<SStep> inSteps) : mSteps(std::move(inSteps)) { StartIdling(); }
  ~DialogScript() override { StopIdling(); }
  // An empty script is done from the start.
  bool Done() const { return mNext == mSteps.size(); }
  size_t Taken() const { return mNext; }

  void SpendTime(const EventRecord&) override {
    if (Done()) return;
    WindowRef front = FrontWindow();
    LWindow* window = front != nullptr ? LWindow::FetchWindowObject(front) : nullptr;
    const SStep& step = mSteps[mNext];
    // A front window that is not the step's dialog, or not yet visible, leaves the step for a
    // later idle call.
    if (window == nullptr || !window->IsVisible() || window->GetPaneID() != step.dialog) return;
    LPane* pane = step.click != 0 ? window->FindPaneByID(step.click) : nullptr;
    // A click pane not yet found also waits, so no step is taken half-way.
    if (step.click != 0 && pane == nullptr) return;
    // The step counts as taken before its fill and click run.
    ++mNext;
    if (step.fill) step.fill(*window);
    // With click 0, the turn ends after the fill.
    if (pane == nullptr) return;
    Rect frame;
    pane->CalcPortFrameRect(frame);
    // Clicks the centre of the pane's port frame, vertical first: top 10, bottom 30, left 40,
    // right 100 gives Point{20, 70}.
    HIToolboxTesting::PostClick(front, Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
  }

 private:
  std::vector<SStep> mSteps;
  size_t mNext = 0;
};

inline void SetText(LWindow& inWindow, PaneIDT inPane, const std::string& inText) {
  UKitchenSink::SetDescriptorForPaneID(inWindow, inPane, inText);
}

// Item inItem of the string list 2000; the Str255 holds a length byte and then the characters, so
// the text starts at text + 1 and is text[0] long.
inline std::string AlertText(short inItem) {
  Str255 text;
  GetIndString(text, 2000, inItem);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The four bytes go into the spec in the order given.
inline CMediaSpec IPSpec(UInt8 a, UInt8 b, UInt8 c, UInt8 d) {
  const UInt8 bytes[4] = {a, b, c, d};
  return MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, bytes);
}

// A user-resolved entry; without a group it gets kNoGroup.
inline SNameTableEntry MakeEntry(const CMediaSpec& inSpec, const char* inName, UInt8 inGroup = kNoGroup) {
  SNameTableEntry entry{};
  entry.fSpec = inSpec;
  entry.SetName(inName);
  entry.fResolveType = kResolveType_User;
  entry.fGroup = inGroup;
  return entry;
}

class NameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResourcesTesting::Reset();
    ASSERT_TRUE(testresources::CompileAndOpen(
        "names-ui",
        {"resources/Alerts.skr", "resources/Strings.skr", "resources/Names.skr", "resources/NameWindows.skr",
         "resources/Tierkey.skr"},
        "", dir, resFile));
    // The tables load once per process; a failed load leaves the flag false, so the next test
    // tries again.
    static bool tablesLoaded = false;
    if (!tablesLoaded) {
      ASSERT_TRUE(UTierkeyUtils::InitTierkeyUtils(nullptr));
      tablesLoaded = true;
    }
    // Clearing the registrar first keeps classes from an earlier test from lingering.
    URegistrar::UnregisterAll();
    URegistrar::RegisterType<LPane>();
    URegistrar::RegisterType<LView>();
    URegistrar::RegisterType<LWindow>();
    URegistrar::RegisterType<LDialogBox>();
    URegistrar::RegisterType<LCaption>();
    URegistrar::RegisterType<LIconPane>();
    URegistrar::RegisterType<LTabGroup>();
    URegistrar::RegisterType<LRadioGroup>();
    UControlRegistry::RegisterClasses();
    UToolkitRegistry::RegisterClasses();
    UToolkitPanesRegistry::RegisterClasses();
    UToolkitTablesRegistry::RegisterClasses();
    URegistrar::RegisterType<CListScroller>();
    UNameWindows::RegisterClasses();
    NavTesting::Reset();
    app = std::make_unique<LApplication>();
    table = std::make_unique<CNameTable>(nullptr);
    // The names alert through the reporter the application installs.
    outerReporter = UReporter::Install(&UAlertUtils::Reporter());
  }

  void TearDown() override {
    // Each pass takes the first window in the list: windows with an LWindow object are deleted as
    // objects, the rest disposed. Windows go before the table, as OpenWindow handed them a pointer
    // to it.
    while (WindowRef w = GetWindowList()) {
      if (LWindow* window = LWindow::FetchWindowObject(w)) {
        delete window;
      } else {
        DisposeWindow(w);
      }
    }
    table.reset();
    // Puts back the reporter that SetUp replaced.
    UReporter::Install(outerReporter);
    INameTableUI::SetCurrent(nullptr);
    LCommander::SwitchTarget(nullptr);
    // Pumping and flushing drop any click or event still queued, so none reaches the next test.
    HIToolboxTesting::PumpHost();
    FlushEvents(everyEvent, 0);
    URegistrar::UnregisterAll();
    ResourcesTesting::Reset();
    NavTesting::Reset();
    std::filesystem::remove_all(dir);
    app.reset();
  }

  // Builds layout 5300 under the application; a throw is recorded as a failure and leaves the view
  // null, so nullptr is returned. The table is set before the window is shown.
  CNameTableWindow* OpenWindow() {
    LView* view = nullptr;
    try {
      view = UViewReanimator::CreateView(5300, nullptr, app.get());
    } catch (const LException& e) {
      ADD_FAILURE() << "layout 5300: " << e.what() << " " << e.GetErrorCode();
    }
    auto* window = dynamic_cast<CNameTableWindow*>(view);
    EXPECT_NE(window, nullptr);
    if (window == nullptr) return nullptr;
    window->SetNameTable(table.get());
    window->Show();
    HIToolboxTesting::PumpHost();
    return window;
  }

  // Runs the event loop until the condition holds (at most 400 events).
  bool RunUntil(const std::function<bool()>& inDone) {
    // The condition is checked before each event, and once more after the 400th.
    for (int turn = 0; turn < 400; ++turn) {
      if (inDone()) return true;
      app->ProcessNextEvent();
    }
    return inDone();
  }

  void Click(LWindow& inWindow, PaneIDT inPane) {
    LPane* pane = inWindow.FindPaneByID(inPane);
    // A missing pane fails the test and returns without posting a click.
    ASSERT_NE(pane, nullptr) << inPane;
    Rect frame;
    pane->CalcPortFrameRect(frame);
    HIToolboxTesting::PostClick(inWindow.GetMacWindow(),
                                Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)});
  }

  // Clicks a button of the window and runs the loop until the script has played.
  void ClickThrough(LWindow& inWindow, PaneIDT inButton, DialogScript& ioScript) {
    Click(inWindow, inButton);
    // Done once the script has played and this window is front again, that is, its dialogs have
    // closed.
    EXPECT_TRUE(RunUntil([&] { return ioScript.Done() && FrontWindow() == inWindow.GetMacWindow(); }))
        << "script stopped after " << ioScript.Taken() << " steps";
  }

  // The rows of a list as their name column.
  static std::vector<std::string> Names(CNameTableList& inList) {
    std::vector<std::string> names;
    // Rows count from 1; column 1 holds the name.
    for (SInt32 row = 1; row <= inList.GetCount(); ++row) names.push_back(inList.GetTableCellString(row, 1));
    return names;
  }

  SInt32 IndexOf(const CMediaSpec& inSpec) {
    SInt32 index = 0;
    // 0 stands for a spec not found in the address subtable.
    return table->GetAddressSubTable()->SpecToIndex(inSpec, index) ? index : 0;
  }

  // Filled by CompileAndOpen and removed in TearDown.
  std::string dir;
  ResFileRefNum resFile = -1;
  std::unique_ptr<LApplication> app;
  std::unique_ptr<CNameTable> table;
  // The reporter in place before SetUp, restored in TearDown.
  IReporter* outerReporter = nullptr;
};

}  // namespace namewin
