// Windows among each other: activation moving the target between windows and restoring
// each one's latent target, closing that the super commander may refuse, the mouse
// entering, moving within and leaving panes, hiding, lookup, and zoom without the zoom
// attribute.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/host/HostWindow.h"
#include "platform/powerplant/LAttachment.h"
#include "platform/powerplant/LException.h"
#include "platform/ppgui/LApplication.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UDesktop.h"
#include "tests/platform/ppgui/PPGuiTestSupport.h"

namespace ppguitest {
namespace {

// A pane that is also a commander; clicking it makes it the target through SwitchTarget. Layouts
// build it by class_ID 'fild' once SetUp has registered it.
class Field : public LPane, public LCommander {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("fild");
  explicit Field(LStream* inStream) : LPane(inStream) {}

 protected:
  void ClickSelf(const SMouseDownEvent&) override { SwitchTarget(this); }
};

// Records the mouse messages its host pane gets.
class MouseLog : public LAttachment {
 public:
  // Listens for every message and keeps only the three mouse messages. log refers to a vector the
  // test owns, so that vector must outlive any message the attachment gets.
  explicit MouseLog(std::vector<std::string>& outLog) : LAttachment(msg_AnyMessage, true), log(outLog) {}
  std::vector<std::string>& log;

 protected:
  void ExecuteSelf(MessageT inMessage, void*) override {
    if (inMessage == msg_MouseEntered) log.push_back("enter");
    if (inMessage == msg_MouseWithin) log.push_back("within");
    if (inMessage == msg_MouseLeft) log.push_back("leave");
  }
};

// Paints its image in bands 10 pixels high, red and blue by turns.
class Stripes : public LView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("strp");
  explicit Stripes(LStream* inStream) : LView(inStream) {}
  // Counts DrawSelf calls, so the scroll test can tell that ScrollImageBy copied pixels without
  // drawing.
  int draws = 0;

 protected:
  // Walks the image in 10-row bands, skips bands outside the frame, and maps each band's corners
  // from image to local coordinates. With the 80 × 1000 image from the layout there are 100 bands:
  // band 0 covers rows 0–10 in red, band 1 covers rows 10–20 in blue, and so on.
  void DrawSelf() override {
    ++draws;
    for (SInt32 band = 0; band * 10 < mImageSize.height; ++band) {
      if (!ImageRectIntersectsFrame(0, band * 10, mImageSize.width, band * 10 + 10)) continue;
      Point topLeft, bottomRight;
      ImageToLocalPoint(SPoint32{0, band * 10}, topLeft);
      ImageToLocalPoint(SPoint32{mImageSize.width, band * 10 + 10}, bottomRight);
      const RGBColor red{0xFFFF, 0, 0}, blue{0, 0, 0xFFFF};
      RGBForeColor(band % 2 ? &blue : &red);
      // QuickDraw Rect order is top, left, bottom, right, so the vertical coordinates come first.
      const Rect r{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
      PaintRect(&r);
    }
  }
};

// An application whose AllowSubRemoval answers with allow, so a test can refuse a window's close.
// ProcessNextEvent is made public for the fixture's event loops.
class Keeper : public LApplication {
 public:
  bool allow = true;
  Boolean AllowSubRemoval(LCommander*) override { return allow; }
  using LApplication::ProcessNextEvent;
};

class WindowTest : public PPGuiTest {
 protected:
  // Frames and bounds read horizontal, vertical, width, height. Window 9402 nests the stripes view
  // at h −10 inside a view at (20, 20), so it starts 10 pixels left of its super view. The picture
  // view's extra s16 matches the PICT resource id 9400.
  std::string ExtraSource() const override {
    return R"(
resource 'PPob' (9400) {
  window 'wind' {
    id 9400; title "One"; bounds 40, 40, 200, 120
    attributes regular | titleBar | closeBox | enabled | targetable
    pane 'fild' { id 1; frame 10, 10, 80, 30 }
    pane 'fild' { id 2; frame 10, 60, 80, 30 }
  }
}
resource 'PPob' (9402) {
  window 'wind' {
    id 9402; title "Stripes"; bounds 40, 300, 200, 120
    attributes regular | titleBar | enabled | eraseOnUpdate
    view 'view' {
      id 1; frame 20, 20, 100, 60
      view 'strp' { id 2; frame -10, 0, 80, 60; image 80, 1000 }
    }
    view 'pict' { id 3; frame 130, 20, 40, 40; extra { s16 9400 } }
  }
}
// 20 × 20, its top half painted black.
resource 'PICT' (9400) { hex "0016 0000 0000 0014 0014 1101 31 0000 0000 000A 0014 FF" }
resource 'PPob' (9401) {
  window 'wind' {
    id 9401; title "Two"; bounds 300, 40, 200, 120
    attributes regular | titleBar | closeBox | enabled | targetable
    pane 'fild' { id 1; frame 10, 10, 80, 30 }
  }
}
)";
  }
  // The two pane classes are registered before any window is made, so CreateWindow can build the
  // 'fild' and 'strp' panes.
  void SetUp() override {
    PPGuiTest::SetUp();
    URegistrar::RegisterType<Field>();
    URegistrar::RegisterType<Stripes>();
    app = std::make_unique<Keeper>();
  }
  void TearDown() override {
    // The application is destroyed before the base fixture tears down.
    app.reset();
    PPGuiTest::TearDown();
  }
  // Checks the condition before each event, for up to 200 events. The final check means a
  // condition that becomes true on the 200th event still passes.
  bool RunUntil(const std::function<bool()>& inDone) {
    for (int turn = 0; turn < 200; ++turn) {
      if (inDone()) return true;
      app->ProcessNextEvent();
    }
    return inDone();
  }
  // Runs a fixed number of events whatever the state, to let follow-up events settle before a
  // check.
  void Turns(int inCount) {
    for (int i = 0; i < inCount; ++i) app->ProcessNextEvent();
  }
  // Adds half the frame size to the frame location. For field 1, location (10, 10) and size 80 ×
  // 30 give Point{v 25, h 50}.
  static Point Center(LPane* inPane) {
    SPoint32 location;
    SDimension16 size;
    inPane->GetFrameLocation(location);
    inPane->GetFrameSize(size);
    return Point{SInt16(location.v + size.height / 2), SInt16(location.h + size.width / 2)};
  }

  std::unique_ptr<Keeper> app;
};

// Window one's target is set to field 2. Opening window two takes the target away. Clicking field
// 1 in window one then brings back field 2 as the target, not the pane under the click.
TEST_F(WindowTest, ActivationMovesTheTargetAndEachWindowKeepsItsOwn) {
  LWindow* one = LWindow::CreateWindow(9400, app.get());
  ASSERT_TRUE(RunUntil([&] { return one->IsActive(); }));
  auto* second = one->FindPaneByID(2);
  HIToolboxTesting::PostClick(one->GetMacWindow(), Center(second));
  // Field derives from both LPane and LCommander, so the pane pointer must be cast before
  // comparing it with the target.
  ASSERT_TRUE(RunUntil([&] { return LCommander::GetTarget() == dynamic_cast<LCommander*>(second); }));

  LWindow* two = LWindow::CreateWindow(9401, app.get());
  ASSERT_TRUE(RunUntil([&] { return two->IsActive() && !one->IsActive(); }));
  // No field in window two was clicked, so the window itself is the target.
  EXPECT_EQ(LCommander::GetTarget(), two);
  EXPECT_FALSE(second->IsActive()) << "panes follow their window";
  EXPECT_EQ(UDesktop::FetchTopRegular(), two);
  EXPECT_EQ(UDesktop::FetchNextRegular(two), one);

  // A click in the inactive window only selects it (no click-through attribute).
  HIToolboxTesting::PostClick(one->GetMacWindow(), Center(one->FindPaneByID(1)));
  ASSERT_TRUE(RunUntil([&] { return one->IsActive(); }));
  // Events after the activation may still move the target, so a few more turns run before
  // checking.
  Turns(3);
  EXPECT_EQ(LCommander::GetTarget(), dynamic_cast<LCommander*>(second)) << "its own target came back";
  EXPECT_TRUE(second->IsActive());
  EXPECT_EQ(LWindow::FindWindowByID(9401), two);
  EXPECT_EQ(LWindow::FetchWindowObject(one->GetMacWindow()), one);
}

TEST_F(WindowTest, TheSuperCommanderMayRefuseToLetAWindowClose) {
  LWindow* one = LWindow::CreateWindow(9400, app.get());
  WindowRef mac = one->GetMacWindow();
  ASSERT_TRUE(RunUntil([&] { return one->IsActive(); }));
  // With allow false, Keeper refuses the removal, and the close request leaves the window
  // registered under its WindowRef.
  app->allow = false;
  HIToolboxTesting::PostCloseRequest(mac);
  Turns(5);
  EXPECT_EQ(LWindow::FetchWindowObject(mac), one);

  Boolean enabled = false, usesMark = false;
  UInt16 mark = 0;
  Str255 name = {0};
  // Close is still reported enabled while the application refuses the removal.
  one->ProcessCommandStatus(cmd_Close, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  app->allow = true;
  HIToolboxTesting::PostCloseRequest(mac);
  // Once removal is allowed, the same request unregisters the window and leaves the window list
  // empty.
  ASSERT_TRUE(RunUntil([&] { return LWindow::FetchWindowObject(mac) == nullptr; }));
  EXPECT_EQ(GetWindowList(), nullptr);
}

TEST_F(WindowTest, PanesHearTheMouseEnterMoveWithinAndLeave) {
  LWindow* one = LWindow::CreateWindow(9400, app.get());
  ASSERT_TRUE(RunUntil([&] { return one->IsActive(); }));
  std::vector<std::string> first, second;
  one->FindPaneByID(1)->AddAttachment(new MouseLog(first));
  one->FindPaneByID(2)->AddAttachment(new MouseLog(second));
  WindowRef mac = one->GetMacWindow();

  // The three moves run in order: into field 1 ("enter"), 5 pixels right inside field 1
  // ("within"), then into field 2. The last move gives field 1 its "leave" and field 2 its
  // "enter".
  HIToolboxTesting::PostMouseMove(mac, Center(one->FindPaneByID(1)), false);
  ASSERT_TRUE(RunUntil([&] { return !first.empty(); }));
  Point moved = Center(one->FindPaneByID(1));
  moved.h = SInt16(moved.h + 5);
  HIToolboxTesting::PostMouseMove(mac, moved, false);
  ASSERT_TRUE(RunUntil([&] { return first.size() >= 2; }));
  HIToolboxTesting::PostMouseMove(mac, Center(one->FindPaneByID(2)), false);
  ASSERT_TRUE(RunUntil([&] { return !second.empty(); }));
  EXPECT_EQ(first, (std::vector<std::string>{"enter", "within", "leave"}));
  EXPECT_EQ(second, (std::vector<std::string>{"enter"}));
  EXPECT_EQ(LPane::GetLastPaneMoused(), one->FindPaneByID(2));
}

TEST_F(WindowTest, ScrollingMovesThePixelsAndAsksOnlyForTheUncoveredStrip) {
  LWindow* window = LWindow::CreateWindow(9402, app.get());
  // The window must be active with no pending update, so the first stripes are fully drawn before
  // the pixels are read.
  ASSERT_TRUE(RunUntil([&] { return window->IsActive() && !QDWindowNeedsUpdate(window->GetMacWindow()); }));
  auto* stripes = dynamic_cast<Stripes*>(window->FindPaneByID(2));
  ASSERT_NE(stripes, nullptr);
  host::HostRaster& raster = window->GetMacWindow()->HostWindow().Raster();
  // Masks off the top byte so that only the RGB value is compared.
  auto pixel = [&](int h, int v) { return raster.PixelAt(h, v) & 0xFFFFFF; };
  // The view lies at port (10, 20) to (90, 80); its super view's frame starts at h = 20.
  EXPECT_EQ(pixel(25, 25), 0xFF0000u);
  EXPECT_EQ(pixel(25, 35), 0x0000FFu);
  // Port h 15 lies inside the stripes frame (10 to 90) but left of the super view, which starts at
  // 20.
  EXPECT_EQ(pixel(15, 25), 0xFFFFFFu) << "clipped to the super view";

  const int drawsBefore = stripes->draws;
  // Scrolls 15 image rows down. Port v 20 is frame row 0 and now shows image row 15 (band 1,
  // blue), and port v 25 shows row 20 (band 2, red).
  stripes->ScrollImageBy(0, 15, true);
  EXPECT_EQ(stripes->draws, drawsBefore) << "nothing drawn yet";
  EXPECT_EQ(pixel(25, 20), 0x0000FFu) << "image row 15, moved up";
  EXPECT_EQ(pixel(25, 25), 0xFF0000u) << "image row 20";
  RgnHandle update = stripes->GetLocalUpdateRgn();
  ASSERT_NE(update, nullptr);
  Rect pending;
  GetRegionBounds(update, &pending);
  DisposeRgn(update);
  // The frame is 60 high, so after a 15-row scroll it shows image rows 15–75, and only rows 60–75
  // are new. Columns 10–80 are the part the super view does not clip.
  EXPECT_EQ(pending, (Rect{60, 10, 75, 80})) << "the strip uncovered at the bottom, in image coordinates";

  // The update events call DrawSelf for the pending strip.
  ASSERT_TRUE(RunUntil([&] { return !QDWindowNeedsUpdate(window->GetMacWindow()); }));
  // Port v 78 maps to image row 78 − 20 + 15 = 73, in band 7 (blue). Port v 66 maps to row 61, in
  // band 6 (red).
  EXPECT_EQ(pixel(25, 78), 0x0000FFu) << "image row 73";
  EXPECT_EQ(pixel(25, 66), 0xFF0000u) << "image row 61";

  // The picture is drawn over its 40 × 40 image: the top half black.
  EXPECT_EQ(pixel(131, 21), 0x000000u);
  EXPECT_EQ(pixel(168, 38), 0x000000u);
  EXPECT_EQ(pixel(131, 42), 0xFFFFFFu);
  EXPECT_EQ(pixel(171, 21), 0xFFFFFFu);
}

// Made with empty bounds, the window stays hidden until Show. It then sits in front of window one
// while window one stays the active regular window.
TEST_F(WindowTest, AWindowMadeInCodeFloatsWithoutTakingTheActivation) {
  LWindow* one = LWindow::CreateWindow(9400, app.get());
  ASSERT_TRUE(RunUntil([&] { return one->IsActive(); }));
  // As a tooltip is made: no bounds yet, a plain frame, floating, selected on a click.
  auto* tip = new LWindow(app.get(), Rect{0, 0, 0, 0}, nullptr, 1040, windAttr_Floating | windAttr_DelaySelect,
                          kFirstWindowOfClass);
  EXPECT_FALSE(tip->IsVisible());
  tip->ResizeWindowTo(49, 20);
  tip->MoveWindowTo(100, 300);
  tip->Select();
  tip->Show();
  Turns(5);
  Rect bounds;
  tip->GetGlobalBounds(bounds);
  // MoveWindowTo(100, 300) sets left 100 and top 300, and the 49 × 20 size gives bottom 320 and
  // right 149.
  EXPECT_EQ(bounds, (Rect{300, 100, 320, 149}));
  EXPECT_TRUE(IsWindowVisible(tip->GetMacWindow()));
  EXPECT_EQ(FrontWindow(), tip->GetMacWindow());
  EXPECT_TRUE(one->IsActive()) << "the regular window stays the active one";
  EXPECT_TRUE(tip->IsActive()) << "a floating window is active while it shows";
  SDimension16 size;
  tip->GetFrameSize(size);
  EXPECT_EQ(size.width, 49);
  tip->DoClose();
  // Closing the floating window makes window one the front window again.
  EXPECT_EQ(FrontWindow(), one->GetMacWindow());
}

TEST_F(WindowTest, AModalWindowComesUpInFrontOfTheModalWindowBelowIt) {
  const UInt32 modal = windAttr_Modal | windAttr_TitleBar | windAttr_Enabled | windAttr_Targetable;
  // Made behind every window, as layouts make them.
  auto* dialog = new LWindow(app.get(), Rect{100, 100, 300, 400}, nullptr, movableDBoxProc, modal, nullptr);
  dialog->Show();
  ASSERT_TRUE(RunUntil([&] { return dialog->IsActive(); }));
  // The alert's super commander is the dialog. The front-window check comes straight after Show,
  // before any event runs.
  auto* alert = new LWindow(dialog, Rect{150, 150, 250, 350}, nullptr, movableDBoxProc, modal, nullptr);
  alert->Show();
  EXPECT_EQ(FrontWindow(), alert->GetMacWindow()) << "in front at once, whatever the host does";
  ASSERT_TRUE(RunUntil([&] { return alert->IsActive(); }));
  Turns(5);
  EXPECT_FALSE(dialog->IsActive());
  EXPECT_EQ(LCommander::GetTarget(), alert) << "keys go to the alert";
  EXPECT_EQ(UDesktop::FetchTopModal(), alert);
  // Deleting the alert hands activation back to the dialog below it.
  delete alert;
  ASSERT_TRUE(RunUntil([&] { return dialog->IsActive(); }));
  delete dialog;
}

TEST_F(WindowTest, HiddenWindowsHidePanesAndZoomNeedsTheAttribute) {
  LWindow* one = LWindow::CreateWindow(9400, app.get());
  LPane* field = one->FindPaneByID(1);
  EXPECT_TRUE(field->IsVisible());
  // Hiding the window leaves each pane's visible state latent rather than off.
  one->Hide();
  EXPECT_FALSE(IsWindowVisible(one->GetMacWindow()));
  EXPECT_EQ(field->GetVisibleState(), triState_Latent);
  const Rect all{0, 0, 200, 200};
  // Clears any pending update, so the next check sees only what Refresh asked for.
  ValidWindowRect(one->GetMacWindow(), &all);  // nothing pending
  field->Refresh();
  EXPECT_FALSE(QDWindowNeedsUpdate(one->GetMacWindow())) << "a hidden pane asks for no drawing";
  one->Show();
  EXPECT_TRUE(field->IsVisible());
  // Showing the window makes the field visible again and leaves an update pending.
  EXPECT_TRUE(QDWindowNeedsUpdate(one->GetMacWindow()));

  try {
    // The layout has no zoom attribute, so this throws an LException carrying errAENotModifiable.
    // FAIL runs only if nothing is thrown.
    one->DoSetZoom(true);
    FAIL() << "no zoom attribute";
  } catch (const LException& e) {
    EXPECT_EQ(e.GetErrorCode(), errAENotModifiable);
  }
  Str255 title;
  // The new title is read back through GetDescriptor into title.
  one->SetDescriptor(PStr("Renamed"));
  EXPECT_EQ(Text(one->GetDescriptor(title)), "Renamed");
}

}  // namespace
}  // namespace ppguitest
