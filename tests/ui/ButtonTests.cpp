// The self-drawn buttons in a window driven through a dialog handler: what a click
// broadcasts, the values of checkboxes and radio buttons, the default ring's frame,
// the repeating button while held, and the faces' colours read back from the window.
#include <gtest/gtest.h>

#include <vector>

#include "platform/powerplant/LListener.h"
#include "platform/ppgui/StDialogHandler.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CButtonControl.h"
#include "ui/CCheckBoxButton.h"
#include "ui/CRepeatingButton.h"
#include "ui/UAGAUtils.h"
#include "ui/UDeviceLoop.h"

namespace uitest {
namespace {

// One broadcast as it was received, with its parameter pointer kept so a test can tell which
// control sent msg_ControlClicked.
struct Heard {
  MessageT message;
  void* param;
};

// onHear runs after each message is recorded, so a test can act at an exact count, as the
// repeating-button test does when it releases the mouse at the fifth broadcast.
class Recorder : public LListener {
 public:
  std::vector<Heard> heard;
  std::function<void()> onHear;
  void ListenToMessage(MessageT inMessage, void* ioParam) override {
    heard.push_back({inMessage, ioParam});
    if (onHear) onHear();
  }
};

// Turns ramp entry n into the expected pixel by repeating the high byte of its red channel into
// all three bytes, so a red of 0xEEEE gives 0xEEEEEE; this only matches if the ramp entries are
// neutral greys.
UInt32 RampPixel(int n) { return UInt32(UAGAUtils::sColorRamp[n].red >> 8) * 0x010101u; }

class ButtonTest : public DialogTest {
 protected:
  // Four controls, IDs 1 to 4, whose class codes are registered in SetUp. Frames read as left,
  // top, width, height: the push button is later measured at 80 by 24, located at (20, 20). The
  // checkbox and radio button take a maximum of 2, which lets a checkbox hold the mixed value.
  std::string ExtraSource() const override {
    return R"(
resource 'PPob' (9600) {
  window 'wind' {
    id 9600; title "Buttons"; bounds 100, 100, 300, 120
    attributes regular | titleBar | enabled | targetable | eraseOnUpdate
    control 'Tpsh' { id 1; frame 20, 20, 80, 24; message 'Push'; extra { s16 0; s16 0; pstring "Push"; s32 0 } }
    control 'Tchk' { id 2; frame 120, 20, 120, 18; message 'Chck'; max 2; extra { s16 0; s16 0; pstring "Check"; s32 0 } }
    control 'Trad' { id 3; frame 120, 50, 120, 18; message 'Radi'; max 2; extra { s16 0; s16 0; pstring "Radio"; s32 0 } }
    control 'Trep' { id 4; frame 20, 70, 32, 32; message 'Rept'; userCon 0; extra { ostype 'ICN#'; s16 128; s16 128 } }
  }
}
)";
  }
  void SetUp() override {
    DialogTest::SetUp();
    // Registration has to come before the handler is made, because building window 9600 looks
    // these codes up.
    URegistrar::RegisterType<CPushButton>(FOUR_CHAR_CODE("Tpsh"));
    URegistrar::RegisterType<CCheckBoxButton>(FOUR_CHAR_CODE("Tchk"));
    URegistrar::RegisterType<CRadioButton>(FOUR_CHAR_CODE("Trad"));
    URegistrar::RegisterClass(FOUR_CHAR_CODE("Trep"), &CRepeatingButton::CreateRepeatingButtonStream);
    handler = std::make_unique<StDialogHandler>(9600, nullptr);
    window = handler->GetDialog();
    ASSERT_NE(window, nullptr);
    // One recorder listens to all four controls, so heard holds every broadcast in the order it
    // arrived.
    for (PaneIDT id : {1, 2, 3, 4}) dynamic_cast<LBroadcaster*>(window->FindPaneByID(id))->AddListener(&recorder);
    // The first turns let the window open and draw before any test posts events or reads pixels.
    Turns(5);
  }
  void TearDown() override {
    // Undoes any depth a test set, before the handler closes the window.
    UDeviceLoopTesting::SetDepth(0);
    handler.reset();
    DialogTest::TearDown();
  }
  void Turns(int inCount) {
    // Each DoDialog is one event turn; a posted event is only handled when one of these turns
    // delivers it.
    for (int i = 0; i < inCount; ++i) handler->DoDialog();
  }
  Point Center(PaneIDT inID) {
    Rect frame;
    window->FindPaneByID(inID)->CalcPortFrameRect(frame);
    // A Point is {v, h}, so the vertical midpoint goes first; a frame with top 20, left 20, bottom
    // 44 and right 100 gives {32, 60}.
    return Point{SInt16((frame.top + frame.bottom) / 2), SInt16((frame.left + frame.right) / 2)};
  }
  void Click(PaneIDT inID) {
    HIToolboxTesting::PostClick(window->GetMacWindow(), Center(inID));
    Turns(5);
  }
  template <class T>
  T* Button(PaneIDT inID) {
    return dynamic_cast<T*>(window->FindPaneByID(inID));
  }

  std::unique_ptr<StDialogHandler> handler;
  LWindow* window = nullptr;
  Recorder recorder;
};

TEST_F(ButtonTest, APushButtonBroadcastsOnlyWhenReleasedOverIt) {
  Click(1);
  ASSERT_EQ(recorder.heard.size(), 1u);
  EXPECT_EQ(recorder.heard[0].message, MessageT(FOUR_CHAR_CODE("Push")));
  EXPECT_FALSE(Button<CPushButton>(1)->IsPushed()) << "drawn released again";

  // The second press starts on the button but the mouse goes up at (5, 5), outside it; heard
  // staying at one shows that a release off the button sends nothing.
  WindowRef mac = window->GetMacWindow();
  HIToolboxTesting::PostMouseDown(mac, Center(1));
  HIToolboxTesting::PostMouseUp(mac, Point{5, 5});  // released outside
  Turns(5);
  EXPECT_EQ(recorder.heard.size(), 1u);
}

TEST_F(ButtonTest, CheckboxesToggleAndRadioButtonsTurnOn) {
  auto* check = Button<CCheckBoxButton>(2);
  Click(2);
  EXPECT_EQ(check->GetValue(), 1);
  ASSERT_FALSE(recorder.heard.empty());
  EXPECT_EQ(recorder.heard.back().message, msg_ControlClicked);
  EXPECT_EQ(recorder.heard.back().param, check);
  Click(2);
  EXPECT_EQ(check->GetValue(), 0);
  check->SetValue(2);
  Click(2);
  EXPECT_EQ(check->GetValue(), 0) << "a mixed checkbox turns off";

  auto* radio = Button<CRadioButton>(3);
  auto clickedCount = [&] {
    int n = 0;
    for (const Heard& h : recorder.heard) n += h.message == msg_ControlClicked && h.param == radio;
    return n;
  };
  // Setting the value to 0 broadcasts nothing, yet setting it to 1 broadcasts every time, even
  // when it is already 1, so the group can turn its other buttons off.
  radio->SetValue(0);
  EXPECT_EQ(clickedCount(), 0) << "turning off tells no group";
  Click(3);
  EXPECT_EQ(radio->GetValue(), 1);
  EXPECT_EQ(clickedCount(), 1);
  radio->SetValue(1);
  EXPECT_EQ(clickedCount(), 2) << "set to 1 again, the group hears it again";
  Click(3);
  EXPECT_EQ(radio->GetValue(), 1) << "a click never turns a radio button off";
}

TEST_F(ButtonTest, TheDefaultRingGrowsTheFrameOnce) {
  auto* push = Button<CPushButton>(1);
  auto size = [&] {
    SDimension16 s;
    push->GetFrameSize(s);
    return s;
  };
  // Asked twice, the ring is added once: 80 by 24 grows by 3 on each side to 86 by 30, and taking
  // it away gives back 80 with the location still at (20, 20).
  push->SetDefaultButton(true, true);
  push->SetDefaultButton(true, true);
  EXPECT_EQ(size().width, 86);
  EXPECT_EQ(size().height, 30);
  push->SetDefaultButton(false, true);
  EXPECT_EQ(size().width, 80);
  SPoint32 where;
  push->GetFrameLocation(where);
  EXPECT_EQ(where.h, 20);
  EXPECT_EQ(where.v, 20);
}

TEST_F(ButtonTest, ARepeatingButtonBroadcastsWhileHeld) {
  WindowRef mac = window->GetMacWindow();
  const Point center = Center(4);
  // The mouse-up is posted from inside the fifth broadcast, so the button finds the release at its
  // next check and stops repeating.
  recorder.onHear = [&] {
    if (recorder.heard.size() == 5) HIToolboxTesting::PostMouseUp(mac, center);
  };
  HIToolboxTesting::PostMouseDown(mac, center);
  Turns(5);
  EXPECT_EQ(recorder.heard.size(), 5u) << "one broadcast per action while held, none at the release";
  for (const Heard& h : recorder.heard) EXPECT_EQ(h.message, MessageT(FOUR_CHAR_CODE("Rept")));
}

TEST_F(ButtonTest, FacesAreDrawnInTheGreyRamp) {
  WindowRef mac = window->GetMacWindow();
  Rect frame;
  window->FindPaneByID(1)->CalcPortFrameRect(frame);
  const int midV = (frame.top + frame.bottom) / 2;
  EXPECT_EQ(Pixel(mac, frame.left, midV), RampPixel(13)) << "black outline";
  EXPECT_EQ(Pixel(mac, frame.left + 6, frame.bottom - 5), RampPixel(2)) << "light grey face";
  EXPECT_EQ(Pixel(mac, frame.left + 2, frame.top + 1), RampPixel(0)) << "white top bevel";

  window->FindPaneByID(1)->Disable();
  Turns(3);
  EXPECT_EQ(Pixel(mac, frame.left, midV), RampPixel(7)) << "dimmed outline";

  Rect check;
  window->FindPaneByID(2)->CalcPortFrameRect(check);
  // The box is centred on the control's vertical middle and its top is 6 pixels above it; a sample
  // at left + 2 hits the frame line and one at left + 8, 8 down, hits the fill.
  const int boxTop = (check.top + check.bottom) / 2 - 6;
  EXPECT_EQ(Pixel(mac, check.left + 2, boxTop), RampPixel(13)) << "box frame";
  EXPECT_EQ(Pixel(mac, check.left + 8, boxTop + 8), RampPixel(2)) << "box fill";
}

TEST_F(ButtonTest, OnABlackAndWhiteDeviceTheFaceIsPlain) {
  // Refreshes after forcing depth 1, so the buttons redraw at that depth before any pixel is read;
  // TearDown restores the depth.
  UDeviceLoopTesting::SetDepth(1);
  window->Refresh();
  Turns(3);
  WindowRef mac = window->GetMacWindow();
  Rect frame;
  window->FindPaneByID(1)->CalcPortFrameRect(frame);
  const int midV = (frame.top + frame.bottom) / 2;
  EXPECT_EQ(Pixel(mac, frame.left, midV), 0x000000u) << "black outline";
  EXPECT_EQ(Pixel(mac, frame.left + 6, frame.bottom - 5), 0xFFFFFFu) << "white face, no grey";
}

}  // namespace
}  // namespace uitest
