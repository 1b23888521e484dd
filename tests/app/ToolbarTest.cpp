// The hub's toolbar: the Toolbar command opens and closes it, and its buttons give their
// commands to the target while the target enables them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/CPrefsFile.h"
#include "app/CQuibSetup.h"
#include "app/RegisterClasses.h"
#include "packets/Tkyr.h"
#include "platform/hitoolbox/HIToolboxTesting.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/LControl.h"
#include "tests/app/ScratchHome.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CToolbarWindow.h"
#include "tests/support/InstalledUIs.h"

namespace {

// A preferences store opened under the name "Toolbar.prefs". SetUp makes it only after the scratch
// home is in place, so any folder it takes from the environment is the scratch one.
struct TestStore : CPrefsFile {
  TestStore() { InitPrefsFile(uitest::PStr("Toolbar.prefs"), 'zkSV', 'pref'); }
};

// A target that enables only the commands it is given and records what it obeys.
class RecordingTarget : public LCommander {
 public:
  RecordingTarget(LCommander* inSuper, std::vector<CommandT> inEnabled)
      : LCommander(inSuper), mEnabled(std::move(inEnabled)) {}
  // Records every command it is handed, enabled or not. The button test can only see just the
  // enabled ones here if the toolbar checks FindCommandStatus before it sends.
  Boolean ObeyCommand(CommandT inCommand, void*) override {
    obeyed.push_back(inCommand);
    return true;
  }
  // Sets only outEnabled and leaves the mark and name outputs as the caller passed them.
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean&, UInt16&, Str255) override {
    outEnabled = std::find(mEnabled.begin(), mEnabled.end(), inCommand) != mEnabled.end();
  }
  std::vector<CommandT> obeyed;

 private:
  std::vector<CommandT> mEnabled;
};

// A document window with a command of its own, as a capture window has Start/Stop.
class DocumentWindow : public LWindow {
 public:
  DocumentWindow(LCommander* inSuper, CommandT inOwn)
      : LWindow(inSuper, Rect{200, 100, 500, 600}, nullptr, documentProc,
                windAttr_Regular | windAttr_TitleBar | windAttr_Enabled | windAttr_Targetable, kFirstWindowOfClass),
        mOwn(inOwn) {}
  // Commands other than its own go on to LWindow, so obeyed only ever holds mOwn.
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override {
    if (inCommand != mOwn) return LWindow::ObeyCommand(inCommand, ioParam);
    obeyed.push_back(inCommand);
    return true;
  }
  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override {
    if (inCommand == mOwn) outEnabled = true;
    else LWindow::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
  }
  std::vector<CommandT> obeyed;

 private:
  CommandT mOwn;
};

class ToolbarTest : public uitest::DialogTest {
 protected:
  std::vector<std::string> ExtraFiles() const override {
    return {"resources/App.skr", "resources/Strings.skr", "resources/Tierkey.skr"};
  }
  // The order matters: classes are registered before any window is built, and the hub is made last
  // because it takes a pointer to the store.
  void SetUp() override {
    uitest::DialogTest::SetUp();
    RegisterClasses();
    home = std::make_unique<StScratchHome>("toolbar");
    prefs = std::make_unique<TestStore>();
    hub = std::make_unique<CQuibSetup>(nullptr, prefs.get(), nullptr);
  }
  // Undoes SetUp in reverse. The hub goes before the store it points to, and the scratch home goes
  // last, which puts the environment back and deletes the folder.
  void TearDown() override {
    hub.reset();
    prefs.reset();
    UTierkeyUtils::CleanupTierkeyUtils();
    home.reset();
    uitest::DialogTest::TearDown();
  }

  // Asks the hub for the status of the Toolbar command and reports whether it carries a mark. In
  // every state the command is also expected to be enabled and to use a mark.
  bool ToolbarMarked() {
    Boolean enabled = false, usesMark = false;
    UInt16 mark = 0;
    Str255 name{};
    hub->ProcessCommandStatus(CQuibSetup::cmd_ShowHideToolbar, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(usesMark);
    return mark != 0;
  }

  StInstalledUIs installed;
  std::unique_ptr<StScratchHome> home;
  std::unique_ptr<TestStore> prefs;
  std::unique_ptr<CQuibSetup> hub;
};

// Toggles three times: closed to open (visible and marked), then closed, then open again.
TEST_F(ToolbarTest, TheCommandOpensAVisibleToolbarAndClosesIt) {
  EXPECT_FALSE(ToolbarMarked());
  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_ShowHideToolbar, nullptr));
  auto* toolbar = dynamic_cast<CToolbarWindow*>(LWindow::FindWindowByID(1500));
  ASSERT_NE(toolbar, nullptr);
  EXPECT_TRUE(toolbar->IsVisible());
  EXPECT_TRUE(ToolbarMarked());

  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_ShowHideToolbar, nullptr));
  // A null result here shows that closing destroys window 1500 rather than hiding it.
  EXPECT_EQ(LWindow::FindWindowByID(1500), nullptr);
  EXPECT_FALSE(ToolbarMarked());

  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_ShowHideToolbar, nullptr));
  EXPECT_NE(LWindow::FindWindowByID(1500), nullptr);
}

TEST_F(ToolbarTest, ButtonsGiveTheirCommandsToTheTargetOnlyWhenEnabled) {
  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_ShowHideToolbar, nullptr));
  LWindow* toolbar = LWindow::FindWindowByID(1500);
  ASSERT_NE(toolbar, nullptr);
  // Every button is a control with a command.
  std::vector<CommandT> commands;
  // Panes 1 to 8 must all be controls with a nonzero message; commands[i] belongs to pane i + 1.
  for (PaneIDT id = 1; id <= 8; ++id) {
    auto* button = dynamic_cast<LControl*>(toolbar->FindPaneByID(id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_NE(button->GetValueMessage(), 0) << id;
    commands.push_back(CommandT(button->GetValueMessage()));
  }
  // Only the commands of panes 1 and 7 are enabled. Clicking panes 1, 3 and 7 must therefore give
  // those two and not pane 3's. The target's super is the hub, so whatever the target does not
  // handle goes up to the hub.
  RecordingTarget target(hub.get(), {commands[0], commands[6]});
  LCommander::SwitchTarget(&target);
  for (PaneIDT id : {1, 3, 7}) dynamic_cast<LControl*>(toolbar->FindPaneByID(id))->SimulateHotSpotClick(1);
  EXPECT_EQ(target.obeyed, (std::vector<CommandT>{commands[0], commands[6]}));
  // The target is a local object, so the hub takes the target back before it is destroyed.
  LCommander::SwitchTarget(hub.get());
}

TEST_F(ToolbarTest, AClickOnAButtonReachesTheWindowInFrontWhichStaysInFront) {
  // An application is needed so that RunUntil and ProcessNextEvent have an event loop to turn.
  auto app = std::make_unique<LApplication>();
  ASSERT_TRUE(hub->ObeyCommand(CQuibSetup::cmd_ShowHideToolbar, nullptr));
  LWindow* toolbar = LWindow::FindWindowByID(1500);
  ASSERT_NE(toolbar, nullptr);
  auto* capture = dynamic_cast<LControl*>(toolbar->FindPaneByID(3));
  ASSERT_NE(capture, nullptr);
  const CommandT own = CommandT(capture->GetValueMessage());
  // The document takes pane 3's command as its own, so that button is enabled only because the
  // document is the target.
  auto* document = new DocumentWindow(hub.get(), own);
  document->Show();
  document->Select();
  ASSERT_TRUE(uitest::RunUntil(*app, [&] { return document->IsActive() && LCommander::GetTarget() == document; }));
  // The toolbar floats over the document, and its buttons take clicks while it does.
  EXPECT_EQ(FrontNonFloatingWindow(), document->GetMacWindow());
  EXPECT_TRUE(IsWindowVisible(toolbar->GetMacWindow()));
  EXPECT_TRUE(toolbar->IsActive());
  // Clear of the document windows, which open from the top.
  Rect desktop, bounds;
  GetRegionBounds(GetGrayRgn(), &desktop);
  toolbar->GetGlobalBounds(bounds);
  EXPECT_EQ(bounds.bottom, desktop.bottom - CToolbarWindow::kDesktopMargin);

  Rect frame;
  capture->CalcPortFrameRect(frame);
  // A QuickDraw Point is vertical first. For example, a frame with top 10, bottom 30, left 40 and
  // right 80 gives {20, 60}, in the toolbar's port coordinates.
  const Point middle{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)};
  HIToolboxTesting::PostClick(toolbar->GetMacWindow(), middle);
  ASSERT_TRUE(uitest::RunUntil(*app, [&] { return !document->obeyed.empty(); }));
  EXPECT_EQ(document->obeyed, std::vector<CommandT>{own});
  // The click on the floating toolbar must not bring the toolbar forward or take the target from
  // the document.
  EXPECT_EQ(FrontNonFloatingWindow(), document->GetMacWindow());
  EXPECT_TRUE(document->IsActive());
  EXPECT_EQ(LCommander::GetTarget(), document);

  // A second click needs no click to bring anything forward first.
  HIToolboxTesting::PostClick(toolbar->GetMacWindow(), middle);
  ASSERT_TRUE(uitest::RunUntil(*app, [&] { return document->obeyed.size() == 2; }));

  // Nothing goes through while a modal window is in front.
  auto* modal = new LWindow(document, Rect{250, 150, 350, 450}, nullptr, movableDBoxProc,
                            windAttr_Modal | windAttr_TitleBar | windAttr_Enabled | windAttr_Targetable, nullptr);
  modal->Show();
  ASSERT_TRUE(uitest::RunUntil(*app, [&] { return modal->IsActive(); }));
  HIToolboxTesting::PostClick(toolbar->GetMacWindow(), middle);
  // Nothing is expected to happen, so there is no condition to wait for. Ten turns of the loop are
  // processed instead, and the count must still be 2.
  for (int turn = 0; turn < 10; ++turn) app->ProcessNextEvent();
  EXPECT_EQ(document->obeyed.size(), 2u);
  // The modal is deleted first because its super commander is the document.
  delete modal;
  delete document;
  LCommander::SwitchTarget(hub.get());
}

}  // namespace

