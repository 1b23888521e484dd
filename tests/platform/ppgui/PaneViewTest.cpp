// Panes and views without a window: frames, images and 32-bit image coordinates,
// scrolling, bindings, hit testing, the visible/enabled tri-states, click routing and
// saved places.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/powerplant/LAttachment.h"
#include "platform/powerplant/LHandleStream.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/PPCommands.h"

namespace {

// Builds a visible, enabled pane with no bindings by default; left and top place it in the super
// view's image, not in the port.
SPaneInfo PaneInfo(PaneIDT inID, SInt32 inLeft, SInt32 inTop, SInt16 inWidth, SInt16 inHeight, LView* inSuper,
                   SBooleanRect inBindings = {false, false, false, false}) {
  SPaneInfo info{};
  info.paneID = inID;
  info.width = inWidth;
  info.height = inHeight;
  info.visible = true;
  info.enabled = true;
  info.bindings = inBindings;
  info.left = inLeft;
  info.top = inTop;
  info.superView = inSuper;
  return info;
}

// An image of the given size, scrolled to (0, 0), with the same scroll unit both ways and the last
// field zero.
SViewInfo ViewInfo(SInt32 inWidth, SInt32 inHeight, SInt32 inUnit = 1) {
  return SViewInfo{{inWidth, inHeight}, {0, 0}, {inUnit, inUnit}, 0};
}

// Records its hooks and clicks.
class Probe : public LPane {
 public:
  using LPane::LPane;
  // Hook names in call order; tests compare the whole log, so any extra hook call shows up.
  std::vector<std::string> log;
  Point lastLocal{0, 0};

 protected:
  // Keeps the point in this pane's local coordinates and the click count seen when the click
  // arrived.
  void ClickSelf(const SMouseDownEvent& inMouseDown) override {
    lastLocal = inMouseDown.whereLocal;
    log.push_back("click " + std::to_string(GetClickCount()));
  }
  void ShowSelf() override { log.push_back("show"); }
  void HideSelf() override { log.push_back("hide"); }
  void EnableSelf() override { log.push_back("enable"); }
  void DisableSelf() override { log.push_back("disable"); }
};

// Point is {v, h}, so the arguments are swapped into it; what 1 is a mouse-down, and `when` is the
// tick count that click counting compares.
SMouseDownEvent MouseDown(SInt16 inH, SInt16 inV, UInt32 inWhen) {
  SMouseDownEvent event{};
  event.wherePort = Point{inV, inH};
  event.macEvent.what = 1;
  event.macEvent.when = inWhen;
  return event;
}

// Super's frame sits at port (10, 20) and is not scrolled, so the sub at image (30, 40) lands at
// port (40, 60); its local rect {top 40, left 30, bottom 60, right 80} is that same image place.
TEST(PaneView, SubPanesLiveInTheImageAndMoveWithIt) {
  LView super(PaneInfo(1, 10, 20, 200, 100, nullptr), ViewInfo(1000, 500));
  auto* sub = new Probe(PaneInfo(2, 30, 40, 50, 20, &super));

  SPoint32 location;
  sub->GetFrameLocation(location);
  EXPECT_EQ(location.h, 40);
  EXPECT_EQ(location.v, 60);
  Rect local;
  ASSERT_TRUE(sub->CalcLocalFrameRect(local));
  EXPECT_EQ(local, (Rect{40, 30, 60, 80})) << "local coordinates of the view are image coordinates";

  // Scrolled by (100, 50), the sub's port location becomes 10 + 30 − 100 = −60 and 20 + 40 − 50 =
  // 10; the frame now shows image h 100..299 and v 50..149, so (99, 50) and (300, 50) fall
  // outside, and a rect ending at (100, 50) touches the frame without overlapping it.
  super.ScrollImageBy(100, 50, false);
  sub->GetFrameLocation(location);
  EXPECT_EQ(location.h, -60);
  EXPECT_EQ(location.v, 10);
  ASSERT_TRUE(sub->CalcLocalFrameRect(local));
  EXPECT_EQ(local, (Rect{40, 30, 60, 80})) << "the same place in the image";
  SPoint32 position;
  super.GetScrollPosition(position);
  EXPECT_EQ(position.h, 100);
  EXPECT_EQ(position.v, 50);
  EXPECT_TRUE(super.ImagePointIsInFrame(100, 50));
  EXPECT_FALSE(super.ImagePointIsInFrame(99, 50));
  EXPECT_FALSE(super.ImagePointIsInFrame(300, 50));
  EXPECT_TRUE(super.ImageRectIntersectsFrame(0, 0, 101, 51));
  EXPECT_FALSE(super.ImageRectIntersectsFrame(0, 0, 100, 50));

  // Moving the view moves its image and sub-panes in the port.
  super.MoveBy(5, 7, false);
  // MoveBy(5, 7) shifts the port location: −60 + 5 = −55 and 10 + 7 = 17.
  sub->GetFrameLocation(location);
  EXPECT_EQ(location.h, -55);
  EXPECT_EQ(location.v, 17);
}

// The image is ten million pixels tall, far beyond 16-bit Point range; once scrolled near
// 5,000,000, local points stay small and the image point survives the round trip exactly.
TEST(PaneView, ImageCoordinatesHoldFarBeyondSixteenBits) {
  LView view(PaneInfo(1, 0, 0, 300, 200, nullptr), ViewInfo(400, 10'000'000));
  auto* sub = new Probe(PaneInfo(2, 10, 5'000'020, 100, 16, &view));
  view.ScrollImageTo(0, 5'000'000, false);

  const SPoint32 image{10, 5'000'010};
  Point local;
  view.ImageToLocalPoint(image, local);
  SPoint32 back;
  view.LocalToImagePoint(local, back);
  EXPECT_EQ(back.h, image.h);
  EXPECT_EQ(back.v, image.v);

  Rect frame;
  ASSERT_TRUE(view.CalcLocalFrameRect(frame));
  SPoint32 topLeft;
  view.LocalToImagePoint(Point{frame.top, frame.left}, topLeft);
  EXPECT_EQ(topLeft.v, 5'000'000) << "the frame's top-left is the scroll position";

  Rect subFrame;
  ASSERT_TRUE(sub->CalcLocalFrameRect(subFrame));
  SPoint32 subTopLeft;
  view.LocalToImagePoint(Point{subFrame.top, subFrame.left}, subTopLeft);
  EXPECT_EQ(subTopLeft.h, 10);
  EXPECT_EQ(subTopLeft.v, 5'000'020);
  // In port terms the view's top is 0, so the sub's image v of 5,000,020 minus the 5,000,000
  // scroll gives 20.
  Point port{subFrame.top, subFrame.left};
  sub->LocalToPortPoint(port);
  EXPECT_EQ(port.v, 20);
  EXPECT_EQ(sub->FindConstPaneByID(2), sub);
  // Hit testing takes port coordinates: (15, 25) lies inside the sub's port frame, h 10..110 and v
  // 20..36.
  EXPECT_EQ(view.FindSubPaneHitBy(15, 25), sub);
}

TEST(PaneView, PinnedScrollingStopsAtTheImageEdges) {
  struct Case {
    SInt32 start;  // scrolled there unpinned first
    SInt32 delta;
    SInt32 end;
    bool moved;
  };
  // Image 300 high, frame 100: positions 0..200 are inside.
  for (const Case& c : {Case{0, 50, 50, true}, Case{0, 500, 200, true}, Case{120, -1000, 0, true},
                        Case{0, -10, 0, false}, Case{200, 10, 200, false}, Case{250, 10, 250, false},
                        Case{250, -10, 240, true}, Case{-30, -5, -30, false}, Case{-30, 5, -25, true}}) {
    // Each case is first scrolled without pinning, so it can start outside 0..200. Pinning stops
    // at the nearest edge, but it never pulls an overhang back: from 250, +10 stays put and
    // returns false, while −10 moves to 240.
    LView view(PaneInfo(1, 0, 0, 100, 100, nullptr), ViewInfo(100, 300));
    view.ScrollImageTo(0, c.start, false);
    EXPECT_EQ(bool(view.ScrollPinnedImageBy(0, c.delta, false)), c.moved) << c.start << " " << c.delta;
    SPoint32 position;
    view.GetScrollPosition(position);
    EXPECT_EQ(position.v, c.end) << c.start << " " << c.delta;
  }
}

// The frame is 100 high at scroll 200, so its bottom is at image 300. Grown to 150, reconciling
// scrolls back to 300 − 150 = 150; with the image cut to 180 it goes to 180 − 150 = 30. Without
// reconciling it stays at 200 both times.
TEST(PaneView, ReconcilingScrollsBackWhenTheFrameGrowsPastTheImage) {
  for (bool reconcile : {true, false}) {
    LView view(PaneInfo(1, 0, 0, 100, 100, nullptr), ViewInfo(100, 300));
    view.SetReconcileOverhang(reconcile);
    view.ScrollImageTo(0, 200, false);
    view.ResizeFrameBy(0, 50, false);
    SPoint32 position;
    view.GetScrollPosition(position);
    EXPECT_EQ(position.v, reconcile ? 150 : 200);
    view.ResizeImageTo(100, 180, false);
    view.GetScrollPosition(position);
    EXPECT_EQ(position.v, reconcile ? 30 : 200);
  }
}

// Bindings are left, top, right, bottom. A right binding alone moves the sub 20 across, left and
// right together widen it by 20, bottom alone moves it 10 down, and top, right and bottom move it
// 20 across and make it 10 taller.
TEST(PaneView, SubPanesFollowTheirBindings) {
  struct Case {
    SBooleanRect bindings;
    SInt32 left, top;
    SInt16 width, height;
  };
  // Sub at (10, 10), 50 × 30 in a 200 × 100 view that grows by 20 × 10.
  const Case cases[] = {
      {{false, false, false, false}, 10, 10, 50, 30}, {{false, false, true, false}, 30, 10, 50, 30},
      {{true, false, true, false}, 10, 10, 70, 30},   {{false, false, false, true}, 10, 20, 50, 30},
      {{true, true, true, true}, 10, 10, 70, 40},     {{false, true, true, true}, 30, 10, 50, 40},
  };
  for (const Case& c : cases) {
    LView view(PaneInfo(1, 0, 0, 200, 100, nullptr), ViewInfo(200, 100));
    auto* sub = new Probe(PaneInfo(2, 10, 10, 50, 30, &view, c.bindings));
    view.ResizeFrameBy(20, 10, false);
    SPoint32 location;
    SDimension16 size;
    sub->GetFrameLocation(location);
    sub->GetFrameSize(size);
    EXPECT_EQ(location.h, c.left);
    EXPECT_EQ(location.v, c.top);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

// A tree of bound panes shrunk below what its panes can give and grown back, in steps
// of every kind, is where it started: what a frame could not give while it had no
// width or height left is given back before it grows.
TEST(PaneView, BoundPanesComeBackAfterAnySequenceOfResizes) {
  constexpr SBooleanRect kAll{true, true, true, true};
  constexpr SBooleanRect kLeftTopRight{true, true, true, false};
  constexpr SBooleanRect kRightBottom{false, false, true, true};
  constexpr SBooleanRect kLeftBottom{true, false, false, true};
  // The window's root 400 × 300: a list view bound all round holding a header along its
  // top and a view bound all round (itself holding a footer at its bottom and a corner
  // box at its bottom-right); buttons along the root's bottom; a side panel on the right.
  LView root(PaneInfo(1, 0, 0, 400, 300, nullptr), ViewInfo(400, 300));
  // The list is bound all round inside root and holds a header plus a body view, which holds a
  // footer and a corner box.
  auto* list = new LView(PaneInfo(2, 10, 40, 300, 200, &root, kAll), ViewInfo(300, 200));
  new Probe(PaneInfo(3, 0, 0, 300, 20, list, kLeftTopRight));
  auto* body = new LView(PaneInfo(4, 0, 20, 300, 180, list, kAll), ViewInfo(300, 180));
  new Probe(PaneInfo(5, 0, 164, 284, 16, body, {true, false, true, true}));
  new Probe(PaneInfo(6, 284, 164, 16, 16, body, kRightBottom));
  new Probe(PaneInfo(7, 10, 260, 80, 20, &root, kLeftBottom));
  new Probe(PaneInfo(8, 310, 260, 80, 20, &root, kRightBottom));
  new Probe(PaneInfo(9, 320, 40, 70, 210, &root, {false, true, true, true}));

  using Frame = std::array<SInt32, 4>;
  // Walks the tree depth-first in sub-pane order, recording each pane's location and size, so
  // comparing two layouts compares every frame in the tree.
  auto layout = [&] {
    std::vector<Frame> frames;
    std::function<void(const LPane&)> walk = [&](const LPane& pane) {
      SPoint32 at;
      SDimension16 size;
      pane.GetFrameLocation(at);
      pane.GetFrameSize(size);
      frames.push_back(Frame{at.h, at.v, size.width, size.height});
      if (auto* view = dynamic_cast<const LView*>(&pane)) {
        for (const LPane* sub : view->GetSubPanes()) walk(*sub);
      }
    };
    walk(root);
    return frames;
  };
  const std::vector<Frame> before = layout();
  struct Case {
    const char* name;
    std::vector<std::pair<SInt16, SInt16>> steps;  // resize deltas; the last step brings it back
  };
  const Case cases[] = {
      {"to nothing and back at once", {{-400, -300}, {400, 300}}},
      {"past nothing in one step", {{-380, -280}, {380, 280}}},
      {"down in small steps, up in one", {{-100, -90}, {-100, -90}, {-100, -90}, {300, 270}}},
      {"down in one step, up in small ones", {{-330, -250}, {110, 50}, {110, 100}, {110, 100}}},
      {"width only, then height only", {{-350, 0}, {0, -280}, {350, 0}, {0, 280}}},
      {"down, part way up, further down, back", {{-300, -250}, {100, 100}, {-50, -40}, {250, 190}}},
  };
  for (const Case& c : cases) {
    // The steps of each case add up to zero, and the cases run one after another on the same tree,
    // so whatever a case leaves behind carries into the next one.
    for (const auto& [dw, dh] : c.steps) root.ResizeFrameBy(dw, dh, false);
    EXPECT_EQ(layout(), before) << c.name;
  }
  // Set outright, a frame owes nothing: what the bindings owed before is forgotten.
  root.ResizeFrameBy(-350, -280, false);
  list->ResizeFrameTo(20, 10, false);
  root.ResizeFrameBy(350, 280, false);
  SDimension16 size;
  list->GetFrameSize(size);
  EXPECT_EQ(size.width, 20 + 350);
  EXPECT_EQ(size.height, 10 + 280);
}

TEST(PaneView, FindingPanesByIDAndByPoint) {
  LView top(PaneInfo(1, 0, 0, 300, 300, nullptr), ViewInfo(300, 300));
  auto* inner = new LView(PaneInfo(2, 0, 0, 200, 200, &top), ViewInfo(200, 200));
  auto* deep = new Probe(PaneInfo(3, 10, 10, 50, 50, inner));
  auto* below = new Probe(PaneInfo(4, 100, 100, 50, 50, &top));
  auto* above = new Probe(PaneInfo(5, 120, 120, 50, 50, &top));

  // The search includes the view itself and descends into nested views; an unknown ID gives
  // nullptr, but setting a value for one throws.
  EXPECT_EQ(top.FindPaneByID(1), &top);
  EXPECT_EQ(top.FindPaneByID(3), deep);
  EXPECT_EQ(top.FindPaneByID(99), nullptr);
  EXPECT_THROW(top.SetValueForPaneID(99, 1), LException);

  // below (100..150) and above (120..170) overlap at 130, and the later-added pane wins.
  // FindSubPaneHitBy looks one level down only; FindDeepSubPaneContaining descends, and it gives
  // nullptr where no sub-pane lies, even inside top.
  EXPECT_EQ(top.FindSubPaneHitBy(130, 130), above) << "the last added lies on top";
  EXPECT_EQ(top.FindSubPaneHitBy(20, 20), inner) << "not deeper";
  EXPECT_EQ(top.FindDeepSubPaneContaining(20, 20), deep);
  EXPECT_EQ(top.FindDeepSubPaneContaining(150, 150), above);
  above->Hide();
  EXPECT_EQ(top.FindSubPaneHitBy(130, 130), below) << "hidden panes are not hit";
  EXPECT_EQ(top.FindDeepSubPaneContaining(250, 250), nullptr);
}

TEST(PaneView, VisibleAndEnabledAreTriStates) {
  LView top(PaneInfo(1, 0, 0, 300, 300, nullptr), ViewInfo(300, 300));
  auto* view = new LView(PaneInfo(2, 0, 0, 200, 200, &top), ViewInfo(200, 200));
  auto* a = new Probe(PaneInfo(3, 0, 0, 10, 10, view));
  auto* b = new Probe(PaneInfo(4, 20, 0, 10, 10, view));

  // b, hidden by itself, is Off; a is on by itself, but inside a hidden view it is Latent. Each
  // log ends up with exactly one hide and one show, so hooks follow changes in what is actually
  // shown.
  b->Hide();
  view->Hide();
  EXPECT_EQ(a->GetVisibleState(), triState_Latent);
  EXPECT_EQ(b->GetVisibleState(), triState_Off);
  EXPECT_FALSE(a->IsVisible());
  b->Show();
  EXPECT_EQ(b->GetVisibleState(), triState_Latent) << "on by itself, but its view is hidden";
  view->Show();
  EXPECT_TRUE(a->IsVisible());
  EXPECT_TRUE(b->IsVisible());
  EXPECT_EQ(a->log, (std::vector<std::string>{"hide", "show"}));
  EXPECT_EQ(b->log, (std::vector<std::string>{"hide", "show"}));

  a->log.clear();
  // a, disabled by itself, stays Off through top's disable and enable; view only goes Latent. a's
  // log gains nothing from top's changes, only its own disable and enable.
  a->Disable();
  top.Disable();
  EXPECT_EQ(view->GetEnabledState(), triState_Latent);
  EXPECT_EQ(a->GetEnabledState(), triState_Off);
  top.Enable();
  EXPECT_TRUE(view->IsEnabled());
  EXPECT_FALSE(a->IsEnabled()) << "disabled by itself stays off";
  a->Enable();
  EXPECT_EQ(a->log, (std::vector<std::string>{"disable", "enable"}));

  // A pane made inside a hidden view starts latent.
  view->Hide();
  // A pane added to a hidden view starts latent, not visible.
  auto* late = new Probe(PaneInfo(5, 40, 0, 10, 10, view));
  EXPECT_EQ(late->GetVisibleState(), triState_Latent);
}

TEST(PaneView, ClicksReachTheTopmostPaneWithLocalPointsAndClickCounts) {
  LView top(PaneInfo(1, 0, 0, 300, 300, nullptr), ViewInfo(300, 300));
  auto* view = new LView(PaneInfo(2, 50, 50, 200, 200, &top), ViewInfo(400, 400));
  view->ScrollImageTo(100, 100, false);
  auto* probe = new Probe(PaneInfo(3, 110, 120, 40, 40, view));

  // The view's frame sits at port (50, 50) and is scrolled to (100, 100), so port (70, 80) is
  // image h 70 − 50 + 100 = 120 and v 80 − 50 + 100 = 130, inside the probe. The probe's local
  // point is the view's image point.
  SMouseDownEvent click = MouseDown(70, 80, 1000);  // port point: image (120, 130) of the view
  top.Click(click);
  ASSERT_EQ(probe->log, (std::vector<std::string>{"click 1"}));
  EXPECT_EQ(probe->lastLocal.h, 120);
  EXPECT_EQ(probe->lastLocal.v, 130);

  // `again` comes 5 ticks later, 2 pixels away, and counts as a second click; `far` moves about 15
  // pixels and `late` comes 600 ticks later, and each restarts the count at 1.
  SMouseDownEvent again = MouseDown(72, 81, 1005);
  top.Click(again);
  SMouseDownEvent far = MouseDown(85, 95, 1008);
  top.Click(far);
  SMouseDownEvent late = MouseDown(85, 95, 1008 + 600);
  top.Click(late);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"click 1", "click 2", "click 1", "click 1"}));

  // `fresh` comes 1 tick after `late` at the same point and would otherwise count as a second
  // click.
  LPane::SetLastPaneClicked(nullptr);
  SMouseDownEvent fresh = MouseDown(85, 95, 1609);
  top.Click(fresh);
  EXPECT_EQ(probe->log.back(), "click 1") << "a cleared last pane makes the next click a first one";

  class Swallow : public LAttachment {
   public:
    // Made with false for msg_Click; as the expected log shows, the pane's own ClickSelf then does
    // not run for that click.
    Swallow() : LAttachment(msg_Click, false) {}
  };
  probe->AddAttachment(new Swallow);
  SMouseDownEvent swallowed = MouseDown(70, 80, 3000);
  top.Click(swallowed);
  // A disabled pane gets no click; the only new entry is the "disable" hook.
  probe->Disable();
  probe->RemoveAllAttachments();
  SMouseDownEvent disabled = MouseDown(70, 80, 4000);
  top.Click(disabled);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"click 1", "click 2", "click 1", "click 1", "click 1", "disable"}))
      << "neither the swallowed nor the disabled click arrived";
}

TEST(PaneView, SavedPlacesComeBack) {
  LView top(PaneInfo(1, 0, 0, 300, 300, nullptr), ViewInfo(300, 300));
  auto* view = new LView(PaneInfo(2, 10, 20, 100, 80, &top), ViewInfo(500, 600));
  view->ScrollImageTo(30, 40, false);
  LHandleStream place;
  // Saves the frame size and location, the image size and the scroll position; the marker must go
  // back to the start before RestorePlace reads them.
  view->SavePlace(&place);

  view->ResizeFrameTo(50, 50, false);
  view->PlaceInSuperImageAt(0, 0, false);
  view->ResizeImageTo(60, 60, false);
  view->ScrollImageTo(0, 0, false);
  place.SetMarker(0, streamFrom_Start);
  view->RestorePlace(&place);

  SDimension16 size;
  SPoint32 location, position;
  SDimension32 image;
  view->GetFrameSize(size);
  view->GetFrameLocation(location);
  view->GetImageSize(image);
  view->GetScrollPosition(position);
  EXPECT_EQ(size.width, 100);
  EXPECT_EQ(size.height, 80);
  EXPECT_EQ(location.h, 10);
  EXPECT_EQ(location.v, 20);
  EXPECT_EQ(image.width, 500);
  EXPECT_EQ(image.height, 600);
  EXPECT_EQ(position.h, 30);
  EXPECT_EQ(position.v, 40);
}

}  // namespace
