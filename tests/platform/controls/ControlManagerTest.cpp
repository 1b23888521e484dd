// The Control Manager on its own: controls made in a window, embedded, found, drawn into
// the window's port, and driven by clicks and keys that come out of the event queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/toolbox/Timing.h"
#include "tests/platform/controls/ControlTestSupport.h"

namespace controltest {
namespace {

// Menu 300 has five items: a separator fourth and a disabled item fifth. Icon suite 300 is what
// the bevel button shows.
constexpr const char* kMenus = R"(
resource 'MENU' (300) {
  menu { title "Sizes"; item "Small"; item "Medium"; item "Large"; separator; item "Custom" disabled }
}
resource 'ics#' (300) {
  hex "FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF"
  hex "FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF"
}
)";

// Fixture: one shown document window whose port is the current port, with its first events
// handled. Controls are made in each test.
class ControlManagerTest : public ResourceTest {
 protected:
  std::string Source() const override { return kMenus; }

  void SetUp() override {
    ResourceTest::SetUp();
    // Rect order is top, left, bottom, right: 300 pixels tall and 400 wide.
    const Rect bounds{100, 100, 400, 500};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &window), noErr);
    ShowWindow(window);
    // QuickDraw calls in the tests, such as EraseRect, SetOrigin and ClipRect, act on the current
    // port, which must be this window.
    SetPortWindowPort(window);
    // Handles the activate and update events that showing the window queued.
    Drain();
  }

  // Takes every pending event, erasing the content white for updates.
  void Drain() {
    EventRecord e;
    // A 2-tick sleep; the loop ends once no event comes.
    while (WaitNextEvent(everyEvent, &e, 2, nullptr)) {
      if (e.what == updateEvt) {
        WindowRef w = EventMessageToWindow(e.message);
        // BeginUpdate and EndUpdate empty the update region. Without them the window would keep
        // asking for updates and the loop would not end.
        BeginUpdate(w);
        EndUpdate(w);
      }
    }
  }

  // The next mouse-down of the queue (others are dropped), in port coordinates.
  bool NextMouseDown(EventRecord& e) {
    // Up to 100 tries of one tick each; non-matching events are taken and dropped.
    for (int i = 0; i < 100; ++i) {
      if (WaitNextEvent(mDownMask, &e, 1, nullptr) && e.what == mouseDown) {
        SetPortWindowPort(window);
        // Event locations are global, and HandleControlClick takes port coordinates.
        GlobalToLocal(&e.where);
        return true;
      }
    }
    return false;
  }

  // Presses at a port point, moves to `release` (when it differs) and lets go there;
  // the mouse-down goes to HandleControlClick as an application's event loop would.
  ControlPartCode Click(ControlRef c, Point press, Point release, ControlActionUPP action = nullptr) {
    // Down, optional move and up are all queued before the down is handed to HandleControlClick,
    // so tracking reads the move and the release from the queue.
    HIToolboxTesting::PostMouseDown(window, press);
    if (release.h != press.h || release.v != press.v) HIToolboxTesting::PostMouseMove(window, release, true);
    HIToolboxTesting::PostMouseUp(window, release);
    EventRecord e;
    // -1 is not a part code, so a lost event fails the caller's check.
    if (!NextMouseDown(e)) return -1;
    return HandleControlClick(c, e.where, e.modifiers, action);
  }
  // Press and release at the same point.
  ControlPartCode Click(ControlRef c, Point at, ControlActionUPP action = nullptr) { return Click(c, at, at, action); }

  static Point Center(ControlRef c) {
    Rect r;
    GetControlBounds(c, &r);
    // Point is vertical, horizontal, as everywhere in these tests.
    return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
  }

  static std::string EditText(ControlRef c, ResType tag = kControlEditTextTextTag) {
    // At most 256 bytes are read; `size` gives the length actually returned.
    char buffer[256] = {};
    Size size = 0;
    EXPECT_EQ(GetControlData(c, kControlEntireControl, tag, sizeof buffer, buffer, &size), noErr);
    return std::string(buffer, size_t(size));
  }

  static void Type(ControlRef c, const std::string& keys, EventModifiers modifiers = 0) {
    // Each character is sent with key code 0.
    for (char ch : keys) HandleControlKey(c, 0, SInt16(UInt8(ch)), modifiers);
  }

  WindowRef window = nullptr;
};

// Action procedures of the tests record the parts they are called with.
std::vector<ControlPartCode> gActions;
// gActions is shared by all tests, so each test clears it before use.
void RecordAction(ControlRef, ControlPartCode part) { gActions.push_back(part); }

// ---- Tree, identity, values, states ----

TEST_F(ControlManagerTest, ControlsLiveInTheWindowsRootAndAreFoundByID) {
  ControlRef none = nullptr;
  // A window gets its root control only once a control is made in it.
  EXPECT_EQ(GetRootControl(window, &none), errNoRootControl) << "no control made yet";

  const Rect boxBounds{10, 10, 150, 200};
  const Rect buttonBounds{40, 30, 60, 110};
  ControlRef box = nullptr, button = nullptr, bar = nullptr;
  ASSERT_EQ(CreateGroupBoxControl(window, &boxBounds, CFStr("Group"), true, &box), noErr);
  ASSERT_EQ(CreatePushButtonControl(window, &buttonBounds, CFStr("OK"), &button), noErr);
  ASSERT_EQ(CreateScrollBarControl(window, &buttonBounds, 0, 0, 10, 0, false, nullptr, &bar), noErr);
  ControlRef root = nullptr;
  ASSERT_EQ(GetRootControl(window, &root), noErr);
  ControlRef parent = nullptr;
  ASSERT_EQ(GetSuperControl(button, &parent), noErr);
  // Controls made in a window go into its root until embedded elsewhere.
  EXPECT_EQ(parent, root);

  EXPECT_EQ(EmbedControl(button, box), noErr);
  // The button is now inside the box, so embedding the box in the button would make a loop.
  EXPECT_EQ(EmbedControl(box, button), errCantEmbedIntoSelf) << "a container inside its own content";
  EXPECT_EQ(EmbedControl(bar, button), errControlIsNotEmbedder);
  EXPECT_EQ(EmbedControl(root, box), errCantEmbedRoot);
  UInt16 count = 0;
  ASSERT_EQ(CountSubControls(box, &count), noErr);
  EXPECT_EQ(count, 1);

  const ControlID id{FOUR_CHAR_CODE("sele"), 3};
  ASSERT_EQ(SetControlID(button, &id), noErr);
  ControlRef found = nullptr;
  ASSERT_EQ(GetControlByID(window, &id, &found), noErr);
  EXPECT_EQ(found, button);
  const ControlID other{FOUR_CHAR_CODE("sele"), 4};
  // A miss also sets `found` to null.
  EXPECT_EQ(GetControlByID(window, &other, &found), errItemNotControl);
  EXPECT_EQ(found, nullptr);

  SetControlReference(button, 1234);
  EXPECT_EQ(GetControlReference(button), 1234);
  ControlKind kind;
  ASSERT_EQ(GetControlKind(button, &kind), noErr);
  EXPECT_EQ(kind.kind, kControlKindPushButton);

  // Disposing of the box takes what is embedded in it along.
  DisposeControl(box);
  EXPECT_EQ(GetControlByID(window, &id, &found), errItemNotControl);
  EXPECT_EQ(GetControlReference(button), 0) << "a disposed control answers nothing";
  DisposeControl(button);  // already gone: ignored
}

TEST_F(ControlManagerTest, ValuesStayWithinTheirRangeAndSixteenBitCallsPin) {
  const Rect r{10, 10, 26, 200};
  ControlRef bar = nullptr;
  // Value 5 in 0–100000, with a view size of 10.
  ASSERT_EQ(CreateScrollBarControl(window, &r, 5, 0, 100000, 10, false, nullptr, &bar), noErr);
  struct Case {
    SInt32 set;
    SInt32 expect32;
    SInt16 expect16;
  } cases[] = {{70000, 70000, 32767}, {-5, 0, 0}, {200000, 100000, 32767}, {42, 42, 42}};
  for (const Case& c : cases) {
    SetControl32BitValue(bar, c.set);
    EXPECT_EQ(GetControl32BitValue(bar), c.expect32) << c.set;
    EXPECT_EQ(GetControlValue(bar), c.expect16) << c.set;
  }
  SetControl32BitMaximum(bar, 20);
  EXPECT_EQ(GetControl32BitValue(bar), 20) << "a lower maximum pulls the value down";
  // A minimum above the value raises the value to it.
  SetControl32BitMinimum(bar, 30);
  EXPECT_EQ(GetControl32BitValue(bar), 30);
  // A maximum set by the 16-bit call reads back as is through the 32-bit getter.
  SetControlMaximum(bar, -1);
  EXPECT_EQ(GetControl32BitMaximum(bar), -1);
}

TEST_F(ControlManagerTest, ContainersHideDeactivateAndDisableWhatIsEmbedded) {
  const Rect boxBounds{10, 10, 150, 200};
  const Rect checkBounds{40, 30, 60, 150};
  ControlRef box = nullptr, check = nullptr;
  ASSERT_EQ(CreateGroupBoxControl(window, &boxBounds, CFStr("Options"), false, &box), noErr);
  ASSERT_EQ(CreateCheckBoxControl(window, &checkBounds, CFStr("Verbose"), 0, true, &check), noErr);
  // The box's bounds enclose the check box's, so the box is chosen as its container.
  ASSERT_EQ(AutoEmbedControl(check, window), noErr);
  ControlRef parent = nullptr;
  GetSuperControl(check, &parent);
  EXPECT_EQ(parent, box) << "embedded in the container that encloses it";

  HideControl(box);
  EXPECT_FALSE(IsControlVisible(check));
  // A hidden control has no part at any point.
  EXPECT_EQ(TestControl(check, Center(check)), kControlNoPart);
  ShowControl(box);
  EXPECT_TRUE(IsControlVisible(check));
  EXPECT_EQ(TestControl(check, Center(check)), kControlCheckBoxPart);

  // Deactivating the container deactivates what is embedded in it.
  DeactivateControl(box);
  EXPECT_FALSE(IsControlActive(check));
  ActivateControl(box);
  DisableControl(check);
  EXPECT_FALSE(IsControlEnabled(check));
  // A disabled control is not hit either.
  EXPECT_EQ(TestControl(check, Center(check)), kControlNoPart);
  EnableControl(check);

  // Hiding the child itself survives showing the container again.
  HideControl(check);
  HideControl(box);
  ShowControl(box);
  EXPECT_FALSE(IsControlVisible(check));
}

// Calls on controls of a disposed window do nothing, and a new window starts without controls.
TEST_F(ControlManagerTest, ControlsOfAWindowThatWentAwayAreForgotten) {
  const Rect r{10, 10, 30, 100};
  ControlRef button = nullptr;
  ASSERT_EQ(CreatePushButtonControl(window, &r, CFStr("Go"), &button), noErr);
  const ControlID id{FOUR_CHAR_CODE("gone"), 1};
  // Set so the lookup in the new window below has something to search for.
  SetControlID(button, &id);
  DisposeWindow(window);
  window = nullptr;
  // Calls on the old control do nothing (and do not touch the freed window).
  Draw1Control(button);
  SetControl32BitValue(button, 1);
  // The value set above was not kept.
  EXPECT_EQ(GetControl32BitValue(button), 0);
  DisposeControl(button);

  const Rect bounds{100, 100, 200, 200};
  ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, 0, &bounds, &window), noErr);
  ControlRef found = nullptr;
  // Even if the new window reuses the old one's memory, the old ID must not be found.
  EXPECT_NE(GetControlByID(window, &id, &found), noErr) << "a new window starts without controls";
}

// ---- Drawing ----

TEST_F(ControlManagerTest, DrawingStaysInTheBoundsWhateverThePortsOriginAndClip) {
  // A 24 by 100 button at (20, 20).
  const Rect r{20, 20, 44, 120};
  ControlRef button = nullptr;
  ASSERT_EQ(CreatePushButtonControl(window, &r, CFStr("Press"), &button), noErr);
  Draw1Control(button);
  // Row-major snapshot, 100 pixels per row, indexed below as (v − 20) × 100 + (h − 20).
  const std::vector<UInt32> drawn = Pixels(window, r);
  // Drain erased the window white, so any non-white pixel was drawn by the control.
  EXPECT_GT(CountNot(window, r, 0xFFFFFF), 200) << "the button and its title";
  EXPECT_EQ(CountNot(window, Rect{0, 0, 20, 400}, 0xFFFFFF), 0) << "nothing above";
  EXPECT_EQ(CountNot(window, Rect{44, 0, 300, 400}, 0xFFFFFF), 0) << "nothing below";

  // Another origin and a clip over its left half: the same pixels, only on the left.
  Rect content;
  GetWindowPortBounds(window, &content);
  EraseRect(&content);
  // Local (h, v) now maps to window pixel (h + 30, v − 50).
  SetOrigin(-30, 50);
  // In local coordinates this is top 70, left −10, bottom 94, right 40. That is window pixels
  // 20–44 down and 20–70 across, the left half of the button.
  const Rect leftHalf{SInt16(20 + 50), SInt16(20 - 30), SInt16(44 + 50), SInt16(70 - 30)};
  ClipRect(&leftHalf);
  Draw1Control(button);
  Rect portBounds;
  GetPortBounds(GetWindowPort(window), &portBounds);
  EXPECT_EQ(portBounds.left, -30) << "the caller's origin is restored";
  // Window pixels 70–120 across are the clipped right half.
  EXPECT_EQ(CountNot(window, Rect{20, 70, 44, 120}, 0xFFFFFF), 0) << "clipped away";
  int same = 0, total = 0;
  for (int v = 20; v < 44; ++v)
    for (int h = 20; h < 70; ++h, ++total) same += Pixel(window, h, v) == drawn[size_t((v - 20) * 100 + (h - 20))];
  EXPECT_EQ(same, total) << "drawn at its own place, not moved by the origin";
  // Restores the origin and clip for the rest of the test.
  SetOrigin(0, 0);
  ClipRect(&content);

  // Hidden: not drawn; hiding invalidates the area for the window's update.
  HideControl(button);
  // The hidden button's area is left for the window's update.
  EXPECT_TRUE(QDWindowNeedsUpdate(window));
}

TEST_F(ControlManagerTest, BoundsMoveWhereTheControlDrawsAndIsHit) {
  const Rect r{20, 20, 44, 120};
  ControlRef button = nullptr;
  ASSERT_EQ(CreatePushButtonControl(window, &r, CFStr("Move"), &button), noErr);
  const Rect moved{100, 200, 124, 300};
  SetControlBounds(button, &moved);
  // (30, 60) is inside the old bounds only.
  EXPECT_EQ(TestControl(button, Point{30, 60}), kControlNoPart);
  EXPECT_EQ(TestControl(button, Point{110, 250}), kControlButtonPart);
  Draw1Control(button);
  // Nothing is drawn at the old place after the move.
  EXPECT_EQ(CountNot(window, r, 0xFFFFFF), 0);
  EXPECT_GT(CountNot(window, moved, 0xFFFFFF), 200);
  // MoveControl takes h, then v, and keeps the size: 24 × 100 at (10, 150).
  MoveControl(button, 10, 150);
  Rect now;
  GetControlBounds(button, &now);
  EXPECT_EQ(now, (Rect{150, 10, 174, 110}));
}

TEST_F(ControlManagerTest, ContentAndAnimationShowInTheDrawing) {
  // A bevel button with an icon (a black square) shows it in its middle.
  const Rect r{20, 20, 60, 60};
  ControlButtonContentInfo icon{};
  icon.contentType = kControlContentIconSuiteRes;
  icon.u.resID = 300;
  ControlRef bevel = nullptr;
  ASSERT_EQ(CreateBevelButtonControl(window, &r, nullptr, kControlBevelButtonNormalBevel, kControlBehaviorPushbutton,
                                     &icon, 0, 0, 0, &bevel),
            noErr);
  Draw1Control(bevel);
  // Centre and off-centre points of the button that the icon must cover.
  EXPECT_EQ(Pixel(window, 40, 40), 0x000000u);
  EXPECT_EQ(Pixel(window, 32, 32), 0x000000u);

  // An indeterminate progress bar moves while it animates, and stays still otherwise.
  const Rect bar{80, 20, 96, 220};
  ControlRef progress = nullptr;
  // The last argument makes the bar indeterminate, the kind that animates.
  ASSERT_EQ(CreateProgressBarControl(window, &bar, 0, 0, 100, true, &progress), noErr);
  Draw1Control(progress);
  // Idles for at most inTicks ticks, until the bar's pixels change.
  auto changesWhileIdling = [&](UInt32 inTicks) {
    const std::vector<UInt32> before = Pixels(window, bar);
    const UInt32 start = TickCount();
    while (TickCount() - start < inTicks) {
      Delay(1, nullptr);
      IdleControls(window);
      if (Pixels(window, bar) != before) return true;
    }
    return false;
  };
  EXPECT_TRUE(changesWhileIdling(600)) << "the animating bar did not move within 10 s";
  const Boolean still = false;
  // Stops the animation; then 20 ticks of idling must leave the bar unchanged.
  SetControlData(progress, 0, kControlProgressBarAnimatingTag, sizeof still, &still);
  EXPECT_FALSE(changesWhileIdling(20));
}

TEST_F(ControlManagerTest, EditTextSetsTheTextCursorOverItsText) {
  const Rect field{20, 20, 44, 220};
  const Rect push{60, 20, 84, 120};
  ControlRef text = nullptr, button = nullptr;
  ASSERT_EQ(CreateEditTextControl(window, &field, CFStr("abc"), false, false, nullptr, &text), noErr);
  ASSERT_EQ(CreatePushButtonControl(window, &push, CFStr("OK"), &button), noErr);
  Boolean set = false;
  // (v 32, h 100) lies over the field's text.
  ASSERT_EQ(HandleControlSetCursor(text, Point{32, 100}, 0, &set), noErr);
  EXPECT_TRUE(set);
  // (70, 60) is in the button, outside the field.
  HandleControlSetCursor(text, Point{70, 60}, 0, &set);
  EXPECT_FALSE(set) << "outside the field";
  HandleControlSetCursor(button, Point{70, 60}, 0, &set);
  EXPECT_FALSE(set) << "a button leaves the cursor alone";
}

// ---- Clicks ----

TEST_F(ControlManagerTest, ButtonsActWhenReleasedOverThemAndToggleThemselves) {
  const Rect checkBounds{20, 20, 40, 160};
  const Rect radioBounds{50, 20, 70, 160};
  const Rect pushBounds{80, 20, 102, 120};
  const Rect triangleBounds{110, 20, 126, 160};
  ControlRef check = nullptr, radio = nullptr, push = nullptr, plain = nullptr, triangle = nullptr;
  ASSERT_EQ(CreateCheckBoxControl(window, &checkBounds, CFStr("Check"), 0, true, &check), noErr);
  ASSERT_EQ(CreateRadioButtonControl(window, &radioBounds, CFStr("Radio"), 0, true, &radio), noErr);
  ASSERT_EQ(CreatePushButtonControl(window, &pushBounds, CFStr("Push"), &push), noErr);
  ASSERT_EQ(CreateDisclosureTriangleControl(window, &triangleBounds, kControlDisclosureTrianglePointDefault,
                                            CFStr("More"), 0, true, true, &triangle),
            noErr);
  const Rect plainBounds{140, 20, 160, 160};
  // The last-but-one argument turns auto-toggle off.
  ASSERT_EQ(CreateCheckBoxControl(window, &plainBounds, CFStr("Manual"), 0, false, &plain), noErr);

  EXPECT_EQ(Click(check, Center(check)), kControlCheckBoxPart);
  EXPECT_EQ(GetControl32BitValue(check), 1);
  EXPECT_EQ(Click(check, Center(check)), kControlCheckBoxPart);
  EXPECT_EQ(GetControl32BitValue(check), 0);
  // 2 is the mixed state, which a click turns off.
  SetControl32BitValue(check, 2);
  Click(check, Center(check));
  EXPECT_EQ(GetControl32BitValue(check), 0) << "mixed goes off";

  EXPECT_EQ(Click(radio, Center(radio)), kControlRadioButtonPart);
  EXPECT_EQ(Click(radio, Center(radio)), kControlRadioButtonPart);
  EXPECT_EQ(GetControl32BitValue(radio), 1) << "a radio button stays on";

  // (118, 26) is near the triangle's left end, on the triangle rather than its title.
  EXPECT_EQ(Click(triangle, Point{118, 26}), kControlTrianglePart);
  EXPECT_EQ(GetControl32BitValue(triangle), 1);
  SInt16 last = -1;
  // The value before the last click.
  GetControlData(triangle, 0, kControlDisclosureTriangleLastValueTag, sizeof last, &last, nullptr);
  EXPECT_EQ(last, 0);

  EXPECT_EQ(Click(plain, Center(plain)), kControlCheckBoxPart);
  EXPECT_EQ(GetControl32BitValue(plain), 0) << "without auto-toggle the caller decides";

  // Released elsewhere: nothing happens.
  EXPECT_EQ(Click(check, Center(check), Point{250, 300}), kControlNoPart);
  EXPECT_EQ(GetControl32BitValue(check), 0);
  EXPECT_EQ(Click(push, Center(push), Point{250, 300}), kControlNoPart);
  EXPECT_EQ(GetControlHilite(push), kControlNoPart) << "the highlight goes with the mouse";
  EXPECT_EQ(Click(push, Center(push)), kControlButtonPart);

  // A button with a command sends it to its window as a command event.
  struct Commands {
    // Records the command ID of each command event sent to the window.
    static OSStatus Handler(EventHandlerCallRef, EventRef inEvent, void* inUserData) {
      HICommand command{};
      GetEventParameter(inEvent, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
      static_cast<std::vector<UInt32>*>(inUserData)->push_back(command.commandID);
      return noErr;
    }
  };
  std::vector<UInt32> commands;
  const EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
  EventHandlerRef handler = nullptr;
  ASSERT_EQ(InstallWindowEventHandler(window, &Commands::Handler, 1, &spec, &commands, &handler), noErr);
  SetControlCommandID(push, kHICommandOK);
  Click(push, Center(push));
  // Released away: the click is not completed, so no command is sent.
  Click(push, Center(push), Point{250, 300});
  EXPECT_EQ(commands, std::vector<UInt32>{kHICommandOK}) << "only the completed click";
  RemoveEventHandler(handler);

  // Disabled controls take no clicks.
  DisableControl(check);
  EXPECT_EQ(Click(check, Center(check)), kControlNoPart);
}

TEST_F(ControlManagerTest, ScrollBarArrowsCallTheActionAndTheThumbFollowsTheMouse) {
  const Rect vertical{20, 300, 220, 316};
  ControlRef bar = nullptr, live = nullptr;
  // Value 0 in 0–100 with a view size of 20; not live, and no action procedure of its own.
  ASSERT_EQ(CreateScrollBarControl(window, &vertical, 0, 0, 100, 20, false, nullptr, &bar), noErr);
  gActions.clear();
  // Two pixels inside each end of the middle column. The check accepts either arrows or page parts
  // there.
  const Point top{22, 308}, bottom{217, 308};
  const ControlPartCode up = TestControl(bar, top), down = TestControl(bar, bottom);
  ASSERT_TRUE((up == kControlUpButtonPart && down == kControlDownButtonPart) ||
              (up == kControlPageUpPart && down == kControlPageDownPart))
      << up << " " << down;
  // The action procedure passed to the click is called once, with the part clicked.
  EXPECT_EQ(Click(bar, bottom, RecordAction), down);
  EXPECT_EQ(gActions, std::vector<ControlPartCode>{down}) << "one step for one click";
  EXPECT_EQ(GetControl32BitValue(bar), 0) << "the action procedure moves the value, not the bar";
  EXPECT_EQ(TestControl(bar, Point{200, 308}), kControlPageDownPart);

  // Dragging the thumb to the far end: the value follows when let go.
  gActions.clear();
  // Scans down the middle column for the first point in the thumb.
  Point thumb{0, 308};
  for (SInt16 v = 20; v < 220; ++v) {
    if (TestControl(bar, Point{v, 308}) == kControlIndicatorPart) {
      thumb.v = v;
      break;
    }
  }
  ASSERT_GT(thumb.v, 0) << "a thumb";
  // Released 400 pixels below the thumb: the value pins at the maximum 100.
  EXPECT_EQ(Click(bar, thumb, Point{SInt16(thumb.v + 400), 308}, RecordAction), kControlIndicatorPart);
  EXPECT_EQ(GetControl32BitValue(bar), 100);
  EXPECT_TRUE(gActions.empty()) << "not live: no action while dragging";

  // A live bar tells its action procedure as the value changes.
  const Rect horizontal{240, 20, 256, 220};
  // Live, with RecordAction as its own action procedure: value 50 in 0–100, view size 10.
  ASSERT_EQ(CreateScrollBarControl(window, &horizontal, 50, 0, 100, 10, true, RecordAction, &live), noErr);
  gActions.clear();
  Point liveThumb{248, 0};
  for (SInt16 h = 20; h < 220; ++h) {
    if (TestControl(live, Point{248, h}) == kControlIndicatorPart) {
      liveThumb.h = h;
      break;
    }
  }
  ASSERT_GT(liveThumb.h, 0);
  // No action procedure is passed here, so the calls come from the control's own. The drag 500
  // pixels left pins the value at 0.
  EXPECT_EQ(Click(live, liveThumb, Point{248, SInt16(liveThumb.h - 500)}), kControlIndicatorPart);
  EXPECT_EQ(GetControl32BitValue(live), 0);
  ASSERT_FALSE(gActions.empty());
  EXPECT_EQ(gActions.back(), kControlIndicatorPart);
}

TEST_F(ControlManagerTest, LittleArrowsStepByTheirIncrementWithinTheRange) {
  const Rect r{20, 20, 42, 33};
  ControlRef arrows = nullptr;
  // Value 8 in 0–10, stepping by 3.
  ASSERT_EQ(CreateLittleArrowsControl(window, &r, 8, 0, 10, 3, &arrows), noErr);
  // The upper half of the 22-pixel-tall arrows is up.
  EXPECT_EQ(Click(arrows, Point{24, 26}), kControlUpButtonPart);
  EXPECT_EQ(GetControl32BitValue(arrows), 10) << "8 + 3 pinned to 10";
  // The lower half is down: 10 − 3 = 7.
  EXPECT_EQ(Click(arrows, Point{38, 26}), kControlDownButtonPart);
  EXPECT_EQ(GetControl32BitValue(arrows), 7);
  const SInt32 step = 5;
  ASSERT_EQ(SetControlData(arrows, 0, kControlLittleArrowsIncrementValueTag, sizeof step, &step), noErr);
  Click(arrows, Point{38, 26});
  // The new step of 5: 7 − 5 = 2.
  EXPECT_EQ(GetControl32BitValue(arrows), 2);
}

TEST_F(ControlManagerTest, PopupButtonsShowTheirMenuAndTakeTheChosenItem) {
  const Rect r{20, 20, 42, 220};
  ControlRef popup = nullptr;
  // Menu 300 with a 60-pixel title, so the button part starts at h 80.
  ASSERT_EQ(CreatePopupButtonControl(window, &r, CFStr("Size:"), 300, false, 60, 0, 0, &popup), noErr);
  EXPECT_EQ(GetControl32BitValue(popup), 1);
  // The maximum counts the separator as an item.
  EXPECT_EQ(GetControl32BitMaximum(popup), 5) << "one value per item";
  ASSERT_NE(GetControlPopupMenuHandle(popup), nullptr);

  // Count of menus shown before this click, to show that exactly one more opens.
  const int shown = ControlsTesting::PopUpMenusShown();
  ControlsTesting::ChoosePopUpItem(3);
  // (31, 150) is mid-height, right of the title.
  EXPECT_EQ(Click(popup, Point{31, 150}), kControlMenuPart);
  EXPECT_EQ(GetControl32BitValue(popup), 3);
  EXPECT_EQ(ControlsTesting::PopUpMenusShown(), shown + 1);
  const std::vector<std::string> items{"Small", "Medium", "Large", "-", "Custom"};
  EXPECT_EQ(ControlsTesting::LastPopUpItemTexts().size(), items.size());
  EXPECT_EQ(ControlsTesting::LastPopUpItemTexts()[1], "Medium");

  ControlsTesting::ChoosePopUpItem(5);  // disabled
  // Choosing the disabled item is no choice, so the value stays 3.
  EXPECT_EQ(Click(popup, Point{31, 150}), kControlNoPart);
  ControlsTesting::ChoosePopUpItem(0);  // dismissed
  EXPECT_EQ(Click(popup, Point{31, 150}), kControlNoPart);
  EXPECT_EQ(GetControl32BitValue(popup), 3);
  EXPECT_EQ(TestControl(popup, Point{31, 30}), kControlNoPart) << "the title is not the button";

  // A menu of its own replaces the one it had and sets the range.
  MenuRef menu = NewMenu(301, PStr("Two"));
  AppendMenuItemText(menu, PStr("A"));
  AppendMenuItemText(menu, PStr("B"));
  SetControlPopupMenuHandle(popup, menu);
  EXPECT_EQ(GetControl32BitMaximum(popup), 2);
  // A two-item menu pulls value 3 down to the new maximum 2.
  EXPECT_EQ(GetControl32BitValue(popup), 2);
}

TEST_F(ControlManagerTest, BevelButtonsToggleOrPopUpTheirMenu) {
  const Rect r{20, 20, 44, 120};
  ControlRef toggle = nullptr, menuButton = nullptr;
  ASSERT_EQ(CreateBevelButtonControl(window, &r, CFStr("Bold"), kControlBevelButtonNormalBevel,
                                     kControlBehaviorToggles, nullptr, 0, 0, 0, &toggle),
            noErr);
  Click(toggle, Center(toggle));
  EXPECT_EQ(GetControl32BitValue(toggle), 1);
  Click(toggle, Center(toggle));
  EXPECT_EQ(GetControl32BitValue(toggle), 0);

  const Rect m{60, 20, 84, 120};
  // Menu 300 with multi-value behaviour.
  ASSERT_EQ(CreateBevelButtonControl(window, &m, CFStr("Size"), kControlBevelButtonNormalBevel,
                                     kControlBehaviorPushbutton, nullptr, 300, kControlBehaviorMultiValueMenu, 0,
                                     &menuButton),
            noErr);
  ControlsTesting::ChoosePopUpItem(2);
  EXPECT_EQ(Click(menuButton, Center(menuButton)), kControlMenuPart);
  SInt16 item = 0;
  // The item chosen from the bevel button's menu.
  GetControlData(menuButton, 0, kControlBevelButtonMenuValueTag, sizeof item, &item, nullptr);
  EXPECT_EQ(item, 2);
  CharParameter mark = 0;
  GetItemMark(GetControlPopupMenuHandle(menuButton), 2, &mark);
  EXPECT_EQ(mark, checkMark) << "a multi-value menu marks the chosen item";
}

TEST_F(ControlManagerTest, TabsSelectTheClickedEnabledTab) {
  const Rect r{20, 20, 200, 380};
  const CFStr general("General"), advanced("Advanced"), hiddenTab("Hidden");
  // The third tab is created disabled.
  const ControlTabEntry tabs[] = {{nullptr, general, true}, {nullptr, advanced, true}, {nullptr, hiddenTab, false}};
  ControlRef control = nullptr;
  ASSERT_EQ(CreateTabsControl(window, &r, kControlTabSizeLarge, kControlTabDirectionNorth, 3, tabs, &control), noErr);
  EXPECT_EQ(GetControl32BitValue(control), 1);
  std::vector<SInt16> partAt;
  // The part under each column of a row 10 pixels into the tabs; index 0 is h 20.
  for (SInt16 h = 20; h < 380; ++h) partAt.push_back(TestControl(control, Point{30, h}));
  const auto second = std::find(partAt.begin(), partAt.end(), 2);
  ASSERT_NE(second, partAt.end());
  EXPECT_EQ(std::count(partAt.begin(), partAt.end(), 3), 0) << "a disabled tab is no part";
  // Five pixels into tab 2 from its first column.
  const SInt16 h = SInt16(20 + (second - partAt.begin()) + 5);
  EXPECT_EQ(Click(control, Point{30, h}), 2);
  EXPECT_EQ(GetControl32BitValue(control), 2);
  // (150, 200) is inside the content area below the tabs.
  EXPECT_EQ(TestControl(control, Point{150, 200}), kControlNoPart) << "the content area";

  ControlTabInfoRec info{};
  ASSERT_EQ(GetControlData(control, 2, kControlTabInfoTag, sizeof info, &info, nullptr), noErr);
  EXPECT_EQ(Text(info.name), "Advanced");
  Rect content;
  // The content is below the tab row and reaches the control's bottom.
  ASSERT_EQ(GetControlData(control, 0, kControlTabContentRectTag, sizeof content, &content, nullptr), noErr);
  EXPECT_GT(content.top, r.top);
  EXPECT_EQ(content.bottom, r.bottom);
}

// ---- Keys and focus ----

TEST_F(ControlManagerTest, EditTextTakesClicksAndKeysAndKeepsASelection) {
  const Rect r{20, 20, 44, 220};
  ControlRef field = nullptr;
  ASSERT_EQ(CreateEditUnicodeTextControl(window, &r, CFStr("Hi"), false, nullptr, &field), noErr);
  // Near the right end, so the caret lands after "Hi".
  EXPECT_EQ(Click(field, Point{32, 215}), kControlEditTextPart);
  ControlRef focus = nullptr;
  GetKeyboardFocus(window, &focus);
  EXPECT_EQ(focus, field) << "a click gives it the focus";

  Type(field, " there");
  EXPECT_EQ(EditText(field), "Hi there");
  // Key 0x33 with char 0x08 is delete-backward: "Hi there" loses its final e.
  HandleControlKey(field, 0x33, 0x08, 0);
  EXPECT_EQ(EditText(field), "Hi ther");
  // Shift-left twice selects "er"; typing replaces it.
  HandleControlKey(field, 0x7B, 0x1C, shiftKey);
  HandleControlKey(field, 0x7B, 0x1C, shiftKey);
  ControlEditTextSelectionRec sel{};
  GetControlData(field, 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr);
  EXPECT_EQ(sel.selStart, 5);
  EXPECT_EQ(sel.selEnd, 7);
  Type(field, "y");
  EXPECT_EQ(EditText(field), "Hi thy");
  // Home, then forward delete.
  HandleControlKey(field, 0x73, 0x01, 0);
  HandleControlKey(field, 0x75, 0x7F, 0);
  EXPECT_EQ(EditText(field), "i thy");

  // Keys for the commander chain are not taken.
  EXPECT_EQ(HandleControlKey(field, 0x30, 0x09, 0), kControlNoPart) << "tab";
  EXPECT_EQ(HandleControlKey(field, 0x24, 0x0D, 0), kControlNoPart) << "return";
  EXPECT_EQ(HandleControlKey(field, 0x00, 'a', cmdKey), kControlNoPart) << "command keys";

  // Selecting all by data, replacing by typing, a length limit, locking.
  const ControlEditTextSelectionRec all{0, 32767};
  SetControlData(field, 0, kControlEditTextSelectionTag, sizeof all, &all);
  Type(field, "abc");
  EXPECT_EQ(EditText(field), "abc");
  const SInt32 limit = 4;
  SetControlData(field, 0, kControlEditTextMaxLengthTag, sizeof limit, &limit);
  // With a limit of 4 after "abc", only 'd' fits.
  Type(field, "defg");
  EXPECT_EQ(EditText(field), "abcd");
  const Boolean locked = true;
  SetControlData(field, 0, kControlEditTextLockedTag, sizeof locked, &locked);
  HandleControlKey(field, 0x33, 0x08, 0);
  EXPECT_EQ(EditText(field), "abcd");

  // A drag over the text selects it.
  const Boolean unlocked = false;
  SetControlData(field, 0, kControlEditTextLockedTag, sizeof unlocked, &unlocked);
  // A drag from h 24 to h 215 covers all four characters.
  Click(field, Point{32, 24}, Point{32, 215});
  GetControlData(field, 0, kControlEditTextSelectionTag, sizeof sel, &sel, nullptr);
  EXPECT_EQ(sel.selStart, 0);
  EXPECT_EQ(sel.selEnd, 4);
}

TEST_F(ControlManagerTest, PasswordFieldsShowBulletsAndKeepTheClearText) {
  const Rect r{20, 20, 44, 220};
  ControlRef field = nullptr;
  ASSERT_EQ(CreateEditTextControl(window, &r, CFStr(""), true, false, nullptr, &field), noErr);
  SetKeyboardFocus(window, field, kControlFocusNextPart);
  Type(field, "pw1");
  // The text tag gives one bullet byte per typed character.
  EXPECT_EQ(EditText(field), std::string(3, char(0xA5)));
  EXPECT_EQ(EditText(field, kControlEditTextPasswordTag), "pw1");
  const char text[] = "new";
  // Setting the text of a password field sets its clear text.
  SetControlData(field, 0, kControlEditTextTextTag, 3, text);
  EXPECT_EQ(EditText(field, kControlEditTextPasswordTag), "new");
}

TEST_F(ControlManagerTest, TheKeyboardFocusMovesOverControlsThatTakeIt) {
  const Rect a{20, 20, 44, 120}, b{60, 20, 84, 120}, c{100, 20, 124, 120}, d{140, 20, 162, 120};
  ControlRef first = nullptr, second = nullptr, hidden = nullptr, button = nullptr;
  ASSERT_EQ(CreateEditTextControl(window, &a, CFStr("1"), false, false, nullptr, &first), noErr);
  // Created between the fields, so focus order has to pass over it.
  ASSERT_EQ(CreatePushButtonControl(window, &d, CFStr("OK"), &button), noErr);
  ASSERT_EQ(CreateEditTextControl(window, &b, CFStr("2"), false, false, nullptr, &second), noErr);
  ASSERT_EQ(CreateEditTextControl(window, &c, CFStr("3"), false, false, nullptr, &hidden), noErr);
  HideControl(hidden);
  // A push button does not take the keyboard focus.
  EXPECT_EQ(SetKeyboardFocus(window, button, kControlFocusNextPart), errControlDoesntSupportFocus);

  ControlRef focus = nullptr;
  // With nothing focused, advancing goes to the first field.
  ASSERT_EQ(AdvanceKeyboardFocus(window), noErr);
  GetKeyboardFocus(window, &focus);
  EXPECT_EQ(focus, first);
  AdvanceKeyboardFocus(window);
  GetKeyboardFocus(window, &focus);
  EXPECT_EQ(focus, second) << "the button and hidden field are passed over";
  AdvanceKeyboardFocus(window);
  GetKeyboardFocus(window, &focus);
  EXPECT_EQ(focus, first) << "round again";
  // Backwards from the first field wraps to the second.
  ReverseKeyboardFocus(window);
  GetKeyboardFocus(window, &focus);
  EXPECT_EQ(focus, second);
  ClearKeyboardFocus(window);
  GetKeyboardFocus(window, &focus);
  EXPECT_EQ(focus, nullptr);
}

TEST_F(ControlManagerTest, ClocksEditTheirFieldsWithTheKeyboard) {
  const Rect r{20, 20, 44, 160};
  ControlRef clock = nullptr;
  // Hours, minutes and seconds, with the hours first.
  ASSERT_EQ(CreateClockControl(window, &r, kControlClockTypeHourMinuteSecond, 0, &clock), noErr);
  LongDateRec date{};
  date.ld.year = 2024;
  date.ld.month = 2;
  date.ld.day = 29;
  date.ld.hour = 23;
  date.ld.minute = 59;
  date.ld.second = 30;
  ASSERT_EQ(SetControlData(clock, 0, kControlClockLongDateTag, sizeof date, &date), noErr);
  // Focuses the first field, the hours.
  ASSERT_EQ(SetKeyboardFocus(window, clock, kControlFocusNextPart), noErr);
  HandleControlKey(clock, 0x7E, 0x1E, 0);  // up: hour 23 wraps to 0
  // Tab returns the part it moved to.
  EXPECT_EQ(HandleControlKey(clock, 0x30, 0x09, 0), kControlClockMinuteMonthPart) << "tab: to the minutes";
  Type(clock, "07");
  EXPECT_EQ(HandleControlKey(clock, 0x30, 0x09, 0), kControlClockSecondYearPart);
  // Past the seconds, Tab returns no part, so the key is left for the window.
  EXPECT_EQ(HandleControlKey(clock, 0x30, 0x09, 0), kControlNoPart) << "past the last field";
  LongDateRec out{};
  GetControlData(clock, 0, kControlClockLongDateTag, sizeof out, &out, nullptr);
  EXPECT_EQ(out.ld.hour, 0);
  EXPECT_EQ(out.ld.minute, 7);
  EXPECT_EQ(out.ld.second, 30);
  // Hour 23 wrapped to 0 without carrying into day 29.
  EXPECT_EQ(out.ld.day, 29);

  // A date clock: typing a day beyond the month's length starts the number again.
  const Rect dr{60, 20, 84, 200};
  ControlRef dateClock = nullptr;
  ASSERT_EQ(CreateClockControl(window, &dr, kControlClockTypeMonthDayYear, 0, &dateClock), noErr);
  SetControlData(dateClock, 0, kControlClockLongDateTag, sizeof date, &date);
  // Focuses the day field directly.
  SetKeyboardFocus(window, dateClock, kControlClockHourDayPart);
  Type(dateClock, "31");
  GetControlData(dateClock, 0, kControlClockLongDateTag, sizeof out, &out, nullptr);
  EXPECT_EQ(out.ld.day, 1) << "February 2024 has 29 days: '3', then '31' is too big, so '1'";
  SetKeyboardFocus(window, dateClock, kControlClockSecondYearPart);
  // Four digits type a whole year.
  Type(dateClock, "1999");
  GetControlData(dateClock, 0, kControlClockLongDateTag, sizeof out, &out, nullptr);
  EXPECT_EQ(out.ld.year, 1999);
}

// ---- Data ----

TEST_F(ControlManagerTest, DataTagsCheckTheirSizeAndKind) {
  const Rect r{20, 20, 40, 220};
  ControlRef progress = nullptr, text = nullptr, swatch = nullptr;
  // Value 3 in 0–10, determinate.
  ASSERT_EQ(CreateProgressBarControl(window, &r, 3, 0, 10, false, &progress), noErr);
  Boolean flag = true;
  EXPECT_EQ(SetControlData(progress, 0, kControlProgressBarAnimatingTag, sizeof flag, &flag), noErr);
  // 4 bytes is not the size of a Boolean.
  EXPECT_EQ(SetControlData(progress, 0, kControlProgressBarAnimatingTag, 4, "abcd"), errDataSizeMismatch);
  // An edit-text tag is not one the progress bar takes.
  EXPECT_EQ(SetControlData(progress, 0, kControlEditTextTextTag, 1, "a"), errDataNotSupported);
  const ControlSize large = kControlSizeLarge;
  EXPECT_EQ(SetControlData(progress, 0, kControlSizeTag, sizeof large, &large), noErr);
  Size size = 0;
  // The size of the tag's data is one Boolean.
  EXPECT_EQ(GetControlDataSize(progress, 0, kControlProgressBarIndeterminateTag, &size), noErr);
  EXPECT_EQ(size, Size(sizeof(Boolean)));

  // A static text's height grows as it wraps into a narrower box.
  const Rect wide{60, 20, 120, 380};
  ASSERT_EQ(CreateStaticTextControl(window, &wide, CFStr("one two three four five six seven eight"), nullptr, &text),
            noErr);
  SInt16 oneLine = 0, narrowHeight = 0;
  ASSERT_EQ(GetControlData(text, 0, kControlStaticTextTextHeightTag, sizeof oneLine, &oneLine, nullptr), noErr);
  // 60 pixels wide makes the text wrap onto at least three lines.
  SizeControl(text, 60, 60);
  GetControlData(text, 0, kControlStaticTextTextHeightTag, sizeof narrowHeight, &narrowHeight, nullptr);
  EXPECT_GT(oneLine, 0);
  EXPECT_GE(narrowHeight, 3 * oneLine);
  const char replacement[] = "Done";
  // Four bytes without a terminator; the length is the data size.
  ASSERT_EQ(SetControlData(text, 0, kControlStaticTextTextTag, 4, replacement), noErr);
  char back[16] = {};
  // `size` reports how many bytes were returned.
  GetControlData(text, 0, kControlStaticTextTextTag, sizeof back, back, &size);
  EXPECT_EQ(std::string(back, size_t(size)), "Done");

  // A colour swatch asks for a colour when clicked.
  const Rect s{140, 20, 164, 80};
  const RGBColor red{0xFFFF, 0, 0};
  ASSERT_EQ(CreateColorSwatchControl(window, &s, &red, &swatch), noErr);
  ControlsTesting::ChooseColor(RGBColor{0, 0x8080, 0xFFFF});
  // The click opens the chooser, whose preset answer becomes the colour.
  EXPECT_EQ(Click(swatch, Center(swatch)), kControlButtonPart);
  RGBColor color{};
  GetControlData(swatch, 0, kControlColorSwatchColorTag, sizeof color, &color, nullptr);
  EXPECT_EQ(color.green, 0x8080);
  EXPECT_EQ(color.blue, 0xFFFF);
  // The next chooser is cancelled, so the colour stays as it was.
  ControlsTesting::CancelColorChooser();
  Click(swatch, Center(swatch));
  GetControlData(swatch, 0, kControlColorSwatchColorTag, sizeof color, &color, nullptr);
  EXPECT_EQ(color.green, 0x8080) << "cancelled: unchanged";
}

}  // namespace
}  // namespace controltest
