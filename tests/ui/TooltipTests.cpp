// Tooltips, help tags and window attachments, driven through the class library's event
// dispatching with injected mouse moves and wheel steps: a tooltip shows centred below
// its pane after the rest delay and goes when the mouse leaves; the tooltip window
// lives as long as some tooltip attachment; help tags take their texts from a string
// list; the wheel scrolls the view under the mouse, and its handler goes with the
// attachment; the modifier attachment remembers the last event's keys.
#include <gtest/gtest.h>

#include <string>

#include "platform/hitoolbox/MacHelp.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/toolbox/Timing.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CHelpTagAttachment.h"
#include "ui/CMouseWheelWindowAttachment.h"
#include "ui/ModifierAttachment.h"
#include "ui/TooltipAttachment.h"
#include "ui/TooltipMouseTracker.h"

namespace uitest {
namespace {

// The class library's event loop, one turn at a time.
struct Dispatcher : LEventDispatcher {
  using LEventDispatcher::DoEventTurn;
};

TEST(ModifierAttachmentTest, RemembersTheModifiersOfTheLastEventOnly) {
  CModifierAttachment attachment;
  LAttachable host;
  host.AddAttachment(&attachment, nullptr, false);
  // Earlier tests of the process leave the modifiers of their last event.
  EventRecord none{};
  EXPECT_TRUE(host.ExecuteAttachments(msg_Event, &none));
  EXPECT_EQ(CModifierAttachment::GetModifiers(), 0);
  EventRecord event{};
  event.modifiers = shiftKey | cmdKey;
  EXPECT_TRUE(host.ExecuteAttachments(msg_Event, &event)) << "the host carries on";
  EXPECT_EQ(CModifierAttachment::GetModifiers(), shiftKey | cmdKey);
  EventRecord other{};
  other.modifiers = optionKey;
  EXPECT_TRUE(host.ExecuteAttachments(msg_Click, &other));
  EXPECT_EQ(CModifierAttachment::GetModifiers(), shiftKey | cmdKey) << "only events count";
  host.RemoveAttachment(&attachment);
}

class AttachmentTest : public DialogTest {
 protected:
  // Window 29400: a 100-pixel pane with a tooltip (delay 6 ticks), a second pane with
  // another, a push button with a help tag, and a scrolling view with a pane inside.
  std::string ExtraSource() const override {
    return R"(
resource 'STR#' (29400, "help tags") {
  strings { "Start capturing"; "Starts capturing on the chosen adapter" }
}
resource 'PPob' (29400, "attachments") {
  window 'wind' {
    id 29400; title "Attachments"; bounds 120, 140, 360, 260
    attributes titleBar | enabled | targetable
    pane 'pane' {
      id 1; frame 20, 20, 100, 30
      attachment 'Tatc' { message -2; extra { s16 0; pstring "Tip one"; u32 6; u16 0xFFFF, 0xFFFF, 0x9C9C; u16 0xFFFF, 0xFFFF, 0xFFFF; u16 0xCD0C, 0xCD0C, 0x3131 } }
    }
    pane 'pane' {
      id 2; frame 140, 20, 100, 30
      attachment 'Tatc' { message -2; extra { s16 0; pstring "Tip two"; u32 6; u16 0xFFFF, 0xFFFF, 0x9C9C; u16 0xFFFF, 0xFFFF, 0xFFFF; u16 0xCD0C, 0xCD0C, 0x3131 } }
    }
    control 'push' {
      id 3; frame 20, 70, 90, 20; message 1
      extra { s16 0; pstring "Start"; u8 0 }
      attachment 'HeAt' { message 817; extra { s16 0; s16 29400; u16 1; u16 2 } }
    }
    view 'view' {
      id 4; frame 20, 110, 200, 100; image 200, 1000; scrollPos 0, 64; scrollUnit 1, 16
      attachment 'Wee!' { message -2 }
      pane 'pane' { id 5; frame 0, 0, 200, 1000 }
    }
  }
}
)";
  }

  void SetUp() override {
    DialogTest::SetUp();
    window = LWindow::CreateWindow(29400, nullptr);
    ASSERT_NE(window, nullptr);
    window->Select();
    Run(5);
  }

  void TearDown() override {
    delete window;
    LPane::SetLastPaneMoused(nullptr);
    HMSetTagDelay(750);
    DialogTest::TearDown();
  }

  // Runs the event loop for the ticks.
  void Run(UInt32 ticks) {
    const UInt32 until = TickCount() + ticks;
    do {
      dispatcher.DoEventTurn(nullptr, 1);
    } while (TickCount() < until);
  }

  Point CenterOf(PaneIDT id) {
    Rect r;
    window->FindPaneByID(id)->CalcPortFrameRect(r);
    return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
  }

  void MoveTo(Point local) { HIToolboxTesting::PostMouseMove(window->GetMacWindow(), local, false); }

  static bool TooltipShown() {
    CTooltipWindow* tip = UTooltip::GetTooltipWindow();
    return tip != nullptr && tip->IsVisible();
  }
  static std::string TooltipText() { return Text(UTooltip::GetTooltipWindow()->GetText()); }

  Dispatcher dispatcher;
  LWindow* window = nullptr;
};

TEST_F(AttachmentTest, ATooltipShowsCentredBelowThePaneAfterTheRest) {
  MoveTo(CenterOf(1));
  Run(2);
  EXPECT_FALSE(TooltipShown()) << "not before the delay";
  Run(12);
  ASSERT_TRUE(TooltipShown());
  EXPECT_EQ(TooltipText(), "Tip one");

  Rect pane, tip;
  window->FindPaneByID(1)->CalcPortFrameRect(pane);
  Point topLeft{pane.top, pane.left}, botRight{pane.bottom, pane.right};
  window->PortToGlobalPoint(topLeft);
  window->PortToGlobalPoint(botRight);
  UTooltip::GetTooltipWindow()->GetGlobalBounds(tip);
  UTextTraits::SetPortTextTraits(SInt16(0));
  const int width = StringWidth(PStr("Tip one")) + 9;
  EXPECT_EQ(tip.right - tip.left, width);
  EXPECT_EQ(tip.left, topLeft.h + (100 - width) / 2);
  EXPECT_EQ(tip.top, botRight.v + 3);
  EXPECT_TRUE(window->IsActive()) << "the tooltip does not take activation";

  // Leaving hides it; coming back waits for the delay again.
  MoveTo(Point{5, 5});
  Run(3);
  EXPECT_FALSE(TooltipShown());
  MoveTo(CenterOf(1));
  Run(2);
  EXPECT_FALSE(TooltipShown()) << "the delay restarts";
  Run(12);
  EXPECT_TRUE(TooltipShown());

  // Switched off: none.
  UTooltip::SetTooltipState(false);
  EXPECT_FALSE(TooltipShown());
  MoveTo(CenterOf(2));
  Run(14);
  EXPECT_FALSE(TooltipShown());
  UTooltip::SetTooltipState(true);
}

TEST_F(AttachmentTest, TheTooltipWindowLivesAsLongAsATooltipAttachment) {
  MoveTo(CenterOf(2));
  Run(16);
  ASSERT_TRUE(TooltipShown());
  EXPECT_EQ(TooltipText(), "Tip two");
  EXPECT_EQ(CTooltipAttachment::CountAttachments(), 2);

  // The other pane's attachment goes: the tooltip stays.
  window->FindPaneByID(1)->RemoveAllAttachments();
  EXPECT_EQ(CTooltipAttachment::CountAttachments(), 1);
  EXPECT_TRUE(TooltipShown());
  // The last one goes: the window with it.
  window->FindPaneByID(2)->RemoveAllAttachments();
  EXPECT_EQ(CTooltipAttachment::CountAttachments(), 0);
  EXPECT_EQ(UTooltip::GetTooltipWindow(), nullptr);
}

TEST_F(AttachmentTest, TheTrackerTellsPanesOfTheMouseWithoutTheDispatcher) {
  CTooltipMouseTracker tracker;
  EventRecord event{};
  event.what = nullEvent;
  Point global = CenterOf(1);
  window->PortToGlobalPoint(global);
  event.where = global;
  LPane::SetLastPaneMoused(nullptr);
  tracker.SpendTime(event);
  EXPECT_EQ(LPane::GetLastPaneMoused(), window->FindPaneByID(1));
  const UInt32 until = TickCount() + 10;
  while (TickCount() < until) tracker.SpendTime(event);
  EXPECT_TRUE(TooltipShown());
  event.where = Point{-5000, -5000};
  tracker.SpendTime(event);
  EXPECT_FALSE(TooltipShown()) << "outside every window the tooltip goes";
}

TEST_F(AttachmentTest, AHelpTagShowsTheStringListTexts) {
  HMSetTagDelay(50);
  MoveTo(CenterOf(3));
  Run(30);
  EXPECT_EQ(MacHelpTesting::ShownTagText(), "Start capturing");
  MoveTo(Point{5, 5});
  Run(5);
  EXPECT_EQ(MacHelpTesting::ShownTagText(), "");
}

// Counts the wheel events that reach the application target (not consumed before).
struct WheelCount {
  int reachedApplication = 0;
};

TEST_F(AttachmentTest, TheWheelScrollsTheViewUnderTheMouseAndGoesWithTheAttachment) {
  WheelCount count;
  const EventTypeSpec spec{kEventClassMouse, kEventMouseWheelMoved};
  EventHandlerRef appHandler = nullptr;
  InstallApplicationEventHandler(
      NewEventHandlerUPP([](EventHandlerCallRef, EventRef, void* data) -> OSStatus {
        ++static_cast<WheelCount*>(data)->reachedApplication;
        return noErr;
      }),
      1, &spec, &count, &appHandler);

  MoveTo(CenterOf(5));
  Run(3);  // the attachment hears a message and installs its handler
  auto* view = dynamic_cast<LView*>(window->FindPaneByID(4));
  ASSERT_NE(view, nullptr);
  SPoint32 position;
  view->GetScrollPosition(position);
  ASSERT_EQ(position.v, 64);

  HIToolboxTesting::PostWheel(window->GetMacWindow(), CenterOf(5), 1);
  Run(3);
  view->GetScrollPosition(position);
  EXPECT_EQ(position.v, 48) << "one step up is one scroll unit towards the top";
  HIToolboxTesting::PostWheel(window->GetMacWindow(), CenterOf(5), 10);
  Run(3);
  view->GetScrollPosition(position);
  EXPECT_EQ(position.v, 0) << "pinned to the image";
  HIToolboxTesting::PostWheel(window->GetMacWindow(), CenterOf(5), -2);
  Run(3);
  view->GetScrollPosition(position);
  EXPECT_EQ(position.v, 32);

  // Over no pane of the view: nothing scrolls, and the event is still consumed.
  HIToolboxTesting::PostWheel(window->GetMacWindow(), Point{5, 5}, 1);
  Run(3);
  view->GetScrollPosition(position);
  EXPECT_EQ(position.v, 32);
  EXPECT_EQ(count.reachedApplication, 0);

  // The attachment goes before its window: so does its handler.
  view->RemoveAllAttachments();
  HIToolboxTesting::PostWheel(window->GetMacWindow(), CenterOf(5), 1);
  Run(3);
  view->GetScrollPosition(position);
  EXPECT_EQ(position.v, 32);
  EXPECT_EQ(count.reachedApplication, 1) << "no handler left on the window";
  RemoveEventHandler(appHandler);
}

}  // namespace
}  // namespace uitest
