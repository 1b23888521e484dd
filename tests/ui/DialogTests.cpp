// Validating dialogs, the progress dialog and the dialog box with the toolkit's push
// buttons, run through their modal loops with a clicker standing in for the user.
#include <gtest/gtest.h>

#include "platform/powerplant/LException.h"
#include "platform/powerplant/PPMessages.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/PPKeyCodes.h"
#include "platform/ppgui/StDialogHandler.h"
#include "platform/toolbox/Timing.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CAGADialogBox.h"
#include "ui/CButtonControl.h"
#include "ui/CDialog.h"
#include "ui/ProgressDialog.h"
#include "ui/UAlertUtilsTesting.h"
#include "ui/UKitchenSink.h"

namespace uitest {
namespace {

// Class ID under which CPushButton is registered in SetUp, so the 'Tpsh' controls of dialog 9501
// are built as CPushButton objects.
constexpr ClassIDT kTestPushButtonID = FOUR_CHAR_CODE("Tpsh");

class DialogsTest : public DialogTest {
 protected:
  std::string ExtraSource() const override {
    // Dialog 9500 starts hidden, with OK as default and Cancel as cancel; 9501 is built by the
    // 'AGAD' class from the test push buttons, and the handler test expects panes 1 and 2
    // (messages 900 and 901) to give msg_OK and msg_Cancel.
    return R"(
resource 'PPob' (9500) {
  dialog 'dlog' {
    id 9500; title "Input"; bounds 100, 100, 240, 80; proc movableModal; hidden
    attributes modal | titleBar | enabled | targetable | eraseOnUpdate
    default 1; cancel 2
    control 'push' { id 1; frame 150, 40, 70, 20; message 900; extra { s16 0; pstring "OK"; u8 1 } }
    control 'push' { id 2; frame 70, 40, 70, 20; message 901; extra { s16 0; pstring "Cancel"; u8 0 } }
  }
}
resource 'PPob' (9501) {
  dialog 'AGAD' {
    id 9501; title "Buttons"; bounds 100, 100, 300, 80; proc movableModal
    attributes modal | titleBar | enabled | targetable | eraseOnUpdate
    default 1; cancel 2
    control 'Tpsh' { id 1; frame 200, 40, 70, 20; message 900; extra { s16 0; s16 0; pstring "OK"; s32 0 } }
    control 'Tpsh' { id 2; frame 110, 40, 70, 20; message 901; extra { s16 0; s16 0; pstring "Cancel"; s32 0 } }
    control 'Tpsh' { id 3; frame 20, 40, 70, 20; message 'Othr'; extra { s16 0; s16 0; pstring "Other"; s32 0 } }
  }
}
)";
  }
  void SetUp() override {
    DialogTest::SetUp();
    // Registered after the base SetUp, which unregisters every class before making its own
    // registrations.
    URegistrar::RegisterType<CPushButton>(kTestPushButtonID);
  }
};

class PickyDialog : public CDialog {
 public:
  PickyDialog() : CDialog(9500, nullptr) {}
  bool valid = false;
  std::string reason;
  int validations = 0;
  // Counts each call and returns whatever reason and verdict the test has set, so a test can
  // change them between clicks.
  bool Validate(std::string& outErrorText) override {
    ++validations;
    outErrorText = reason;
    return valid;
  }
};

TEST_F(DialogsTest, OKIsRefusedWhileTheInputIsInvalidAndCancelEndsTheDialog) {
  StAlertScript alerts;
  PickyDialog dialog;
  // The first click, on OK, is refused and explained by an alert; the second, on Cancel, ends the
  // dialog without another validation.
  Clicker clicker({1, 2});
  dialog.Run();
  EXPECT_TRUE(dialog.IsDone());
  EXPECT_FALSE(dialog.IsOK());
  EXPECT_EQ(dialog.validations, 1);
  ASSERT_EQ(alerts.Shown().size(), 1u) << "the refusal is explained, then the dialog stays";
  // With no reason set, the alert shows the generic text.
  EXPECT_EQ(alerts.Shown()[0].alertID, 10000);
  EXPECT_EQ(alerts.Shown()[0].message, "Dialog input invalid.");
}

TEST_F(DialogsTest, AValidatorsOwnTextIsShownAndValidInputEndsWithOK) {
  StAlertScript alerts;
  PickyDialog dialog;
  dialog.reason = "The port must lie between 1 and 65535.";
  // The observer runs before each click; once the first refusal's alert is recorded it makes the
  // input valid, so the second OK is accepted.
  Clicker clicker({1, 1}, [&](LWindow&) {
    if (alerts.Shown().size() == 1) dialog.valid = true;
  });
  dialog.Run();
  EXPECT_TRUE(dialog.IsOK());
  EXPECT_EQ(dialog.validations, 2);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].message, "The port must lie between 1 and 65535.");
}

TEST_F(DialogsTest, ADialogWithoutAWindowThrows) {
  class Missing : public CDialog {
   public:
    // Resource 4242 yields no window, so both running the dialog and asking for its window throw.
    Missing() : CDialog(4242, nullptr) {}
  } dialog;
  EXPECT_THROW(dialog.Run(), LException);
  EXPECT_THROW(dialog.GetWindow(), LException);
}

// Waits until TickCount has moved past the tick.
void WaitPast(UInt32 inTick) {
  while (TickCount() <= inTick) Delay(1, nullptr);
}

TEST_F(DialogsTest, AProgressDialogShowsAfterItsDelay) {
  {
    // With a delay of zero ticks, the dialog is visible as soon as it is made.
    StProgressDialog progress(8001, 0);
    ASSERT_NE(progress.GetDialog(), nullptr);
    EXPECT_TRUE(progress.GetDialog()->IsVisible()) << "no delay: shown at once";
  }
  {
    // Thirty ticks is far longer than this block takes, so the value is set within the delay.
    StProgressDialog progress(8001, 30);
    progress.SetValue(10);
    EXPECT_FALSE(progress.GetDialog()->IsVisible()) << "within the delay";
  }
  StProgressDialog progress(8001, 3);
  // The delay counts from the dialog's making, which ended before this tick was read.
  const UInt32 start = TickCount();
  EXPECT_FALSE(progress.GetDialog()->IsVisible());
  // Waiting past start + 4 clears the three-tick delay with a tick to spare, since the dialog was
  // made before start was read.
  WaitPast(start + 4);
  progress.SetValue(10);
  EXPECT_TRUE(progress.GetDialog()->IsVisible()) << "the first value after the delay shows it";
}

TEST_F(DialogsTest, AProgressDialogDrawsANewValueAtMostEveryTenTicks) {
  // start is read before the dialog exists and built after it, bracketing the moment its ten-tick
  // period begins.
  const UInt32 start = TickCount();
  StProgressDialog progress(8001, 0);
  const UInt32 built = TickCount();  // the first update is due ten ticks after set-up at most
  auto* bar = dynamic_cast<LControl*>(progress.GetDialog()->FindPaneByID(1));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetMaxValue(), 100);
  progress.SetRange(0, 1000);
  EXPECT_EQ(bar->GetMaxValue(), 1000);
  progress.SetCaption(PStr("Saving packets"));
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*progress.GetDialog(), 2), "Saving packets");

  progress.SetValue(50);
  // Checked only if fewer than ten ticks have passed since before the dialog was made; a slow run
  // skips the check instead of failing.
  if (TickCount() - start < 10) {
    EXPECT_EQ(bar->GetValue(), 0) << "nothing drawn in the first ten ticks";
  }

  // Past built + 11 the first ten ticks have surely passed, so the next value is drawn at once.
  WaitPast(built + 11);
  const UInt32 beforeDrawing = TickCount();
  progress.SetValue(60);
  EXPECT_EQ(bar->GetValue(), 60);
  const UInt32 drawn = TickCount();
  progress.SetValue(70);
  // Only when both calls fall within ten ticks is 70 expected to stay undrawn.
  if (TickCount() - beforeDrawing <= 10) {
    EXPECT_EQ(bar->GetValue(), 60) << "a second value within ten ticks is not drawn";
  }

  WaitPast(drawn + 11);
  progress.SetStep(1);
  const UInt32 stepping = TickCount();
  for (int i = 0; i < 100; ++i) progress.StepIt();
  if (TickCount() - stepping < 10) {
    // The first step after the pause gives 71 and may be drawn; further steps are within ten ticks
    // of it, so nothing above 71 may show.
    EXPECT_LE(bar->GetValue(), 71) << "at most one redraw while stepping";
  }
  WaitPast(TickCount() + 11);
  progress.StepIt();
  // 70, plus 100 steps in the loop, plus this one gives 171; it is drawn because more than ten
  // ticks have passed since the last redraw.
  EXPECT_EQ(bar->GetValue(), 171) << "every step counts, drawn or not: 70, then 101 steps";
}

TEST_F(DialogsTest, ThePushButtonDialogRingsItsDefaultButtonAndMovesTheRing) {
  LWindow* window = LWindow::CreateWindow(9501, nullptr);
  auto* dialog = dynamic_cast<CAGADialogBox*>(window);
  ASSERT_NE(dialog, nullptr);
  auto button = [&](PaneIDT id) { return dynamic_cast<CPushButton*>(dialog->FindPaneByID(id)); };
  auto frameOf = [&](PaneIDT id) {
    Rect r;
    button(id)->CalcPortFrameRect(r);
    return r;
  };
  ASSERT_NE(button(1), nullptr);
  EXPECT_TRUE(button(1)->IsDefaultButton());
  EXPECT_FALSE(button(2)->IsDefaultButton());
  EXPECT_EQ(dialog->GetDefaultButtonID(), 1);
  EXPECT_EQ(dialog->GetCancelButtonID(), 2);
  const Rect ringed = frameOf(1);
  // The default button's frame grows by 3 on each side: the face of 70 becomes 76, and the left
  // edge moves from 200 to 197.
  EXPECT_EQ(ringed.right - ringed.left, 76) << "the ring's border around the face";
  EXPECT_EQ(ringed.left, 197);

  dialog->SetDefaultButton(1);
  EXPECT_EQ(frameOf(1).right - frameOf(1).left, 76) << "the same ID again changes nothing";

  dialog->SetDefaultButton(3);
  EXPECT_FALSE(button(1)->IsDefaultButton());
  EXPECT_EQ(frameOf(1).left, 200) << "the old button back to its face";
  EXPECT_EQ(frameOf(1).right - frameOf(1).left, 70);
  EXPECT_TRUE(button(3)->IsDefaultButton());
  EXPECT_EQ(frameOf(3).right - frameOf(3).left, 76);

  dialog->SetDefaultButton(99);  // no such button: signalled, nothing else
  EXPECT_EQ(dialog->GetDefaultButtonID(), 99);
  EXPECT_FALSE(button(3)->IsDefaultButton()) << "the ring left the old default first";
  delete window;
}

TEST_F(DialogsTest, ThePushButtonDialogsButtonsEndItsHandler) {
  StDialogHandler handler(9501, nullptr);
  ASSERT_NE(handler.GetDialog(), nullptr);
  // Each pass makes a new clicker for one pane and polls DoDialog at most 300 times, until it
  // returns something other than msg_Nothing.
  for (const auto& [pane, expected] : {std::pair{1, msg_OK}, std::pair{2, msg_Cancel}}) {
    Clicker clicker(pane);
    MessageT message = msg_Nothing;
    for (int turn = 0; turn < 300 && message == msg_Nothing; ++turn) message = handler.DoDialog();
    EXPECT_EQ(message, expected) << pane;
  }
  // Posted directly to the dialog's window with no click, so only the default button can answer
  // it.
  HIToolboxTesting::PostKeyCode(handler.GetDialog()->GetMacWindow(), 0x24, char_Return);
  MessageT message = msg_Nothing;
  for (int turn = 0; turn < 300 && message == msg_Nothing; ++turn) message = handler.DoDialog();
  EXPECT_EQ(message, msg_OK) << "Return presses the default button";
}

}  // namespace
}  // namespace uitest
