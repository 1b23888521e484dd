// Dividers dragged with injected mouse events resize the panes on both sides; separators
// and the switching view.
#include <gtest/gtest.h>

#include "tests/ui/PanesTestSupport.h"
#include "ui/CDividerPane.h"
#include "ui/CSeparatorPane.h"
#include "ui/CSwitchingView.h"
#include "ui/UAGAUtils.h"

namespace uitest {
namespace {

// Each test starts with window 9751 open and divider pane 5 linked to pane 1 above it and pane 3
// below it, both passed 1; the square-divider test passes 0 for pane 3 and then expects that pane
// moved rather than resized.
class DividerTest : public PanesTest {
 protected:
  // View list 300 names the two views that window 9762's first switching view can build. The
  // second switching view points at list 301, which the last test expects to find no list for.
  std::string TestSource() const override {
    return R"(
resource 'VLst' (300) { s16 9760, 9761 }
resource 'PPob' (9760) { view 'view' { id 60; frame 0, 0, 100, 50 } }
resource 'PPob' (9761) { view 'view' { id 61; frame 0, 0, 100, 50 } }
resource 'PPob' (9762) {
  window 'wind' {
    id 9762; title "Switching"; bounds 100, 100, 200, 100
    attributes regular | titleBar | enabled | targetable | eraseOnUpdate
    view 'swvw' { id 1; frame 0, 0, 200, 100; userCon 300 }
    view 'swvw' { id 2; frame 0, 0, 10, 10; userCon 301 }
  }
}
)";
  }
  void SetUp() override {
    PanesTest::SetUp();
    // The 'swvw' creator must be registered before window 9762 is opened, or its two switching
    // views could not be built from the stream.
    URegistrar::RegisterClass(FOUR_CHAR_CODE("swvw"), &CSwitchingView::CreateSwitchingViewStream);
    ASSERT_NE(Open(9751), nullptr);
    divider = Pane<CDividerPane>(5);
    ASSERT_NE(divider, nullptr);
    divider->AddTopLeftPane(window->FindPaneByID(1), 1);
    divider->AddBotRightPane(window->FindPaneByID(3), 1);
  }
  // Presses on the grip's centre, drags by dv and releases.
  void Drag(int inDH, int inDV) {
    // The grip can be larger than the divider's frame (the square test gets a grip 20 high on an
    // 8-high pane), so the press goes to the grip's centre rather than the frame's.
    Rect grip;
    divider->CalcHotSpot(grip);
    // Point is {v, h}, so the first field is the vertical centre.
    Point start{SInt16((grip.top + grip.bottom) / 2), SInt16((grip.left + grip.right) / 2)};
    // The posted mouse events take port coordinates, so the local grip centre is converted first.
    divider->LocalToPortPoint(start);
    const Point end{SInt16(start.v + inDV), SInt16(start.h + inDH)};
    WindowRef mac = window->GetMacWindow();
    HIToolboxTesting::PostMouseDown(mac, start);
    // A move to the halfway point with the button held comes before the final one. Integer
    // division truncates, so Drag(0, -95) first moves by -47.
    HIToolboxTesting::PostMouseMove(mac, Point{SInt16(start.v + inDV / 2), SInt16(start.h + inDH / 2)}, true);
    HIToolboxTesting::PostMouseMove(mac, end, true);
    HIToolboxTesting::PostMouseUp(mac, end);
    // Gives the event loop time to take the queued down, moves and up before the test reads any
    // frames.
    Turns(8);
  }
  CDividerPane* divider = nullptr;
};

// Divider top starts at 100 and the divider is 8 high. Drag(40, 30) takes it to 130, pane 3's top
// to 130 + 8 = 138, and leaves left at 0 despite the 40-pixel sideways drag. Drag(0, -50) then
// gives 80 and 88.
TEST_F(DividerTest, DraggingTheGripResizesBothSides) {
  EXPECT_TRUE(divider->IsHorizontal());
  Drag(40, 30);
  EXPECT_EQ(PortFrame(1).bottom, 130) << "the upper pane grows";
  EXPECT_EQ(PortFrame(5).top, 130) << "the divider follows, vertically only";
  EXPECT_EQ(PortFrame(5).left, 0);
  EXPECT_EQ(PortFrame(3).top, 138);
  EXPECT_EQ(PortFrame(3).bottom, 220) << "the lower pane keeps its bottom";
  Drag(0, -50);
  EXPECT_EQ(PortFrame(1).bottom, 80);
  EXPECT_EQ(PortFrame(3).top, 88);
}

TEST_F(DividerTest, ADragOutsideTheLimitsOrBackToTheStartChangesNothing) {
  Drag(0, 0);
  EXPECT_EQ(PortFrame(5).top, 100);
  // 100 + 115 = 215 goes past 220 - 30 = 190. The drag is not clamped to 190; it is dropped, and
  // the divider stays at 100.
  Drag(0, 115) ;  // past the lower pane's bottom minus its 30-pixel minimum
  EXPECT_EQ(PortFrame(5).top, 100) << "released outside the limit rectangle";
  // 100 - 95 = 5 lies inside the top margin, so pane 1 keeps its bottom of 100.
  Drag(0, -95);  // within 20 pixels of the top
  EXPECT_EQ(PortFrame(1).bottom, 100);
}

TEST_F(DividerTest, MinimumsThatMeetStartNoDrag) {
  // The limit spans 0..220; 120 + 100 leaves nothing.
  auto* tight = new CDividerPane(0x7FFF, 120, 100);
  // Placed like the fixture's divider: 300 wide, 8 high, at v 100. The fixture's divider is hidden
  // so the posted clicks reach this one, and `divider` is reassigned so Drag uses its grip.
  tight->PutInside(window, false);
  tight->ResizeFrameTo(300, 8, false);
  tight->PlaceInSuperFrameAt(0, 100, false);
  divider->Hide();
  tight->AddTopLeftPane(window->FindPaneByID(1), 1);
  tight->AddBotRightPane(window->FindPaneByID(3), 1);
  divider = tight;
  Drag(0, 10);
  EXPECT_EQ(PortFrame(1).bottom, 100);
}

// An 8 x 8 frame is not taken as horizontal, so the divider is vertical. Drag(20, 10) then moves
// it sideways only: pane 1 widens from 300 to 320 and keeps its 100-pixel height, and pane 3
// shifts from 0..300 to 20..320.
TEST_F(DividerTest, ASquareDividerIsVerticalAndDragsSideways) {
  auto* square = new CDividerPane(0x7FFF, 0, 0);
  square->PutInside(window, false);
  square->ResizeFrameTo(8, 8, false);
  square->PlaceInSuperFrameAt(150, 100, false);
  divider->Hide();
  EXPECT_FALSE(square->IsHorizontal());
  Rect grip;
  square->CalcHotSpot(grip);
  EXPECT_EQ(grip.right - grip.left, 5);
  EXPECT_EQ(grip.bottom - grip.top, 20);
  square->AddTopLeftPane(window->FindPaneByID(1), 1);
  square->AddBotRightPane(window->FindPaneByID(3), 0);
  divider = square;
  Drag(20, 10);
  SDimension16 size;
  window->FindPaneByID(1)->GetFrameSize(size);
  EXPECT_EQ(size.width, 320);
  EXPECT_EQ(size.height, 100);
  EXPECT_EQ(PortFrame(3).left, 20) << "moved, not resized";
  EXPECT_EQ(PortFrame(3).right, 320);
}

TEST_F(DividerTest, TheGripIsDrawnAsTwoRidges) {
  Rect grip;  // the window's top-level panes draw in port coordinates
  divider->CalcHotSpot(grip);
  // Pixels are read at offsets from the grip's top-left corner; rows top and top + 1 are expected
  // in different shades.
  EXPECT_EQ(At(grip.left + 5, grip.top + 1), 0xBBBBBBu);
  EXPECT_EQ(At(grip.left + 5, grip.top), 0x999999u);
  EXPECT_EQ(At(grip.left, grip.top + 4), 0x888888u);
}

TEST_F(DividerTest, SeparatorsAreEtchedOrBlack) {
  auto* separator = new CSeparatorPane();
  separator->PutInside(window, false);
  // A 100 x 2 separator at h 10, v 50: row 50 and row 51 are expected in different colours.
  separator->ResizeFrameTo(100, 2, false);
  separator->PlaceInSuperFrameAt(10, 50, false);
  Redraw();
  EXPECT_EQ(At(20, 50), 0x888888u);
  EXPECT_EQ(At(20, 51), 0xFFFFFFu);
  UDeviceLoopTesting::SetDepth(1);
  // After the depth drops to 1, pane 1, which covers the separator's rows, is refreshed so the
  // next Redraw repaints the separator.
  window->FindPaneByID(1)->Refresh();
  Redraw();
  EXPECT_EQ(At(20, 50), 0x000000u);
}

TEST_F(DividerTest, TheSwitchingViewBuildsTheChosenView) {
  Open(9762);
  auto* switching = Pane<CSwitchingView>(1);
  ASSERT_NE(switching, nullptr);
  // Indexes count from 1 in the order of list 300; an ID not in the list gives 0, and index 3 is
  // out of range for a two-entry list.
  EXPECT_EQ(switching->ViewIDToIndex(9761), 2);
  EXPECT_EQ(switching->ViewIDToIndex(1), 0);
  EXPECT_TRUE(switching->IsValidViewIndex(2));
  EXPECT_FALSE(switching->IsValidViewIndex(3));
  switching->SwitchToView(2);
  ASSERT_NE(switching->GetCurrentView(), nullptr);
  EXPECT_EQ(switching->GetCurrentView()->GetPaneID(), 61);
  switching->SwitchToView(1);
  EXPECT_EQ(switching->GetCurrentView()->GetPaneID(), 60);
  EXPECT_EQ(window->FindPaneByID(61), nullptr) << "the previous view is gone";
  // The flag is cleared first so that leaving it cleared shows the repeated switch to the current
  // view did nothing.
  LCommander::SetUpdateCommandStatus(false);
  switching->SwitchToView(1);
  EXPECT_FALSE(LCommander::GetUpdateCommandStatus()) << "the view already shown: nothing happens";

  auto* missing = Pane<CSwitchingView>(2);
  EXPECT_FALSE(missing->HasViewList()) << "a missing list is swallowed";
  missing->SwitchToView(1);
  EXPECT_EQ(missing->GetCurrentView(), nullptr);
}

}  // namespace
}  // namespace uitest
