// Control panes: the disposer's ownership, a pane's control kept at its frame and told
// of its states, clicks tracked by the Control Manager (which sends the control's
// command), the Unicode edit field that takes every key, and the application icon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hitoolbox/Icons.h"
#include "platform/ppgui/LEventDispatcher.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CControlDisposer.h"
#include "ui/CControlPane.h"
#include "ui/CEditUnicodeText.h"
#include "ui/CIconControl.h"

namespace uitest {
namespace {

// The class library's event loop, one turn at a time.
struct Dispatcher : LEventDispatcher {
  using LEventDispatcher::DoEventTurn;
};


// A pane with a push button that sends the command 'prss'.
class ButtonPane : public CControlPane {
 public:
  explicit ButtonPane(const SPaneInfo& inInfo) : CControlPane(inInfo) {}

 protected:
  // Builds the native control from the pane's local frame, so the control starts where the pane
  // is; the frame test checks that its bounds match the pane's port frame.
  ControlRef MakeMacControl() override {
    Rect frame;
    CalcLocalFrameRect(frame);
    ControlRef control = nullptr;
    CFStringRef title = CFStringCreateWithCString(nullptr, "Press", kCFStringEncodingMacRoman);
    CreatePushButtonControl(GetMacWindow(), &frame, title, &control);
    // This function created the title, so it releases it once the control has been made.
    CFRelease(title);
    // The click test expects exactly this command to arrive as kEventCommandProcess when the
    // button is pressed.
    SetControlCommandID(control, FOUR_CHAR_CODE("prss"));
    return control;
  }
};

// The window's super commander: records the keys that reach it.
class KeyRecorder : public LCommander {
 public:
  // Built with no super commander of its own, so it is the top of the window's commander chain.
  KeyRecorder() : LCommander(nullptr) {}
  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override {
    keys.push_back(char(inKeyEvent.message & charCodeMask));
    // Returning true claims the key, so it goes no further; the test needs only the list.
    return true;
  }
  std::vector<char> keys;
};

class ControlPaneTest : public DialogTest {
 protected:
  std::string ExtraSource() const override {
    // The window is hidden, which the Unicode field test needs in order to see its control
    // invisible before Show; panes 1 and 2 are the edit field and the icon control, found later by
    // these IDs.
    return R"(
resource 'PPob' (29200, "Unicode text") {
  window 'wind' {
    id 29200; title "Edit"; bounds 60, 80, 320, 160; hidden
    attributes titleBar | enabled | targetable
    pane 'EUTX' { id 1; frame 20, 20, 200, 24 }
    pane 'ICON' { id 2; frame 20, 80, 32, 32 }
  }
}
)";
  }

  // A window made in code with one button pane at (left, top).
  LWindow* MakeButtonWindow(ButtonPane*& outPane, SInt32 left = 30, SInt32 top = 40) {
    // Zeroed first, so every field not set below is zero.
    SWindowInfo info{};
    info.paneID = 29201;
    info.procID = 0;
    info.bounds = Rect{100, 100, 300, 400};
    info.attributes = windAttr_TitleBar | windAttr_Enabled | windAttr_Targetable;
    info.maximumSize = SDimension16{32767, 32767};
    auto* window = new LWindow(info);
    SPaneInfo pane{};
    pane.paneID = 5;
    pane.width = 80;
    pane.height = 20;
    pane.visible = true;
    pane.enabled = true;
    pane.left = left;
    pane.top = top;
    // Naming the window as super view puts the pane in it; FinishCreate runs only after that, so
    // the window is finished with its pane already inside.
    pane.superView = window;
    outPane = new ButtonPane(pane);
    window->FinishCreate();
    return window;
  }

  static Rect Bounds(ControlRef c) {
    Rect r;
    GetControlBounds(c, &r);
    return r;
  }

  static void Pump(Dispatcher& dispatcher, int turns = 20) {
    // A fixed number of single turns rather than a condition; callers check their results only
    // after every turn has run.
    for (int i = 0; i < turns; ++i) dispatcher.DoEventTurn(nullptr, 1);
  }
};

TEST_F(ControlPaneTest, TheDisposerOwnsItsControlUntilReleased) {
  ButtonPane* pane = nullptr;
  LWindow* window = MakeButtonWindow(pane);
  // Check boxes tagged with a control ID, so alive can look each one up again; disposal shows only
  // as the lookup no longer finding it.
  auto make = [&](SInt32 id) {
    const Rect r{0, 0, 10, 10};
    ControlRef c = nullptr;
    CreateCheckBoxControl(window->GetMacWindow(), &r, nullptr, 0, true, &c);
    const ControlID cid{FOUR_CHAR_CODE("prob"), id};
    SetControlID(c, &cid);
    return c;
  };
  auto alive = [&](SInt32 id) {
    const ControlID cid{FOUR_CHAR_CODE("prob"), id};
    ControlRef found = nullptr;
    // Needs both a good status and a non-null result, so a lookup that fails without setting found
    // still counts as gone.
    return GetControlByID(window->GetMacWindow(), &cid, &found) == noErr && found != nullptr;
  };

  ControlRef first = make(1);
  {
    CControlDisposer disposer(first);
    disposer.Reset(first);
    EXPECT_TRUE(alive(1)) << "resetting to the same control keeps it";
    EXPECT_EQ(ControlRef(disposer), first);
    // make(2) runs before Reset, so the new control already exists when the old one is disposed
    // of.
    disposer.Reset(make(2));
    EXPECT_FALSE(alive(1)) << "resetting to another control disposes of the old one";
    EXPECT_TRUE(alive(2));
  }
  EXPECT_FALSE(alive(2)) << "disposed at the end of the disposer";

  ControlRef kept = make(3);
  {
    CControlDisposer disposer(kept);
    // Release hands the control back and empties the disposer, so its end disposes of nothing.
    EXPECT_EQ(disposer.Release(), kept);
    EXPECT_EQ(ControlRef(disposer), nullptr);
  }
  EXPECT_TRUE(alive(3)) << "a released control is not disposed of";
  CControlDisposer empty(nullptr);
  empty.Dispose();  // nothing held: nothing happens
}

TEST_F(ControlPaneTest, TheControlFollowsThePaneFrameAndStates) {
  ButtonPane* pane = nullptr;
  LWindow* window = MakeButtonWindow(pane);
  ControlRef control = pane->GetMacControl();
  ASSERT_NE(control, nullptr);
  ControlRef root = nullptr, parent = nullptr;
  GetRootControl(window->GetMacWindow(), &root);
  GetSuperControl(control, &parent);
  EXPECT_EQ(parent, root) << "embedded in the window's root control";

  Rect frame;
  // CalcPortFrameRect succeeds while the frame fits in 16-bit coordinates, which is why it fails
  // after the 70000-pixel move below.
  ASSERT_TRUE(pane->CalcPortFrameRect(frame));
  const Rect made = Bounds(control);
  EXPECT_EQ(made.left, frame.left);
  EXPECT_EQ(made.top, frame.top);

  // Moves right 10 and down 5, then grows by 20 and 4 without refreshing; the 80-by-20 pane
  // becomes 100 by 24, and all four control edges must follow.
  pane->MoveBy(10, 5, false);
  pane->ResizeFrameBy(20, 4, false);
  pane->CalcPortFrameRect(frame);
  const Rect moved = Bounds(control);
  EXPECT_EQ(moved.left, frame.left);
  EXPECT_EQ(moved.top, frame.top);
  EXPECT_EQ(moved.right, frame.right);
  EXPECT_EQ(moved.bottom, frame.bottom);

  // A frame beyond 16 bits: out of sight, the pane's size kept.
  pane->MoveBy(70000, 0, false);
  // The frame no longer fits, so the control is parked at -32768, -32768 with the pane's size of
  // 100 by 24 (80 + 20 wide, 20 + 4 high).
  ASSERT_FALSE(pane->CalcPortFrameRect(frame));
  const Rect away = Bounds(control);
  EXPECT_EQ(away.left, -32768);
  EXPECT_EQ(away.top, -32768);
  EXPECT_EQ(away.right - away.left, 100);
  EXPECT_EQ(away.bottom - away.top, 24);
  // Moved back so the frame is valid again before the window is shown.
  pane->MoveBy(-70000, 0, false);

  // Point is vertical first, so h is 4 before the conversion and must still be 4 after it.
  Point p{3, 4};
  pane->PortToLocalPoint(p);
  EXPECT_EQ(p.h, 4) << "local coordinates are port coordinates";

  // The window is shown, selected and pumped, so it is active before hide, show, deactivate and
  // activate are checked against the control.
  window->Show();
  window->Select();
  Dispatcher dispatcher;
  Pump(dispatcher);
  pane->Hide();
  EXPECT_FALSE(IsControlVisible(control));
  pane->Show();
  EXPECT_TRUE(IsControlVisible(control));
  pane->Deactivate();
  EXPECT_FALSE(IsControlActive(control));
  pane->Activate();
  EXPECT_TRUE(IsControlActive(control));
}

TEST_F(ControlPaneTest, AClickIsTrackedAndSendsTheControlsCommandAndTheButtonIsDrawn) {
  ButtonPane* pane = nullptr;
  LWindow* window = MakeButtonWindow(pane);
  window->Show();
  window->Select();
  Dispatcher dispatcher;
  Pump(dispatcher);

  Rect frame;
  pane->CalcPortFrameRect(frame);
  // Background is sampled 20 pixels right of the button and 10 down; more than ten differing
  // pixels along the button's middle row count as drawn.
  const int background = Pixel(window->GetMacWindow(), frame.right + 20, frame.top + 10);
  int differing = 0;
  for (int h = frame.left; h < frame.right; ++h) differing += Pixel(window->GetMacWindow(), h, (frame.top + frame.bottom) / 2) != UInt32(background);
  EXPECT_GT(differing, 10) << "the button is drawn in the pane";

  std::vector<UInt32> commands;
  const EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
  EventHandlerRef handler = nullptr;
  // The lambda captures nothing, so it converts to the plain function pointer NewEventHandlerUPP
  // needs; the vector reaches it through the user-data pointer instead.
  InstallWindowEventHandler(
      window->GetMacWindow(),
      NewEventHandlerUPP([](EventHandlerCallRef, EventRef e, void* data) -> OSStatus {
        HICommand command{};
        GetEventParameter(e, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
        static_cast<std::vector<UInt32>*>(data)->push_back(command.commandID);
        // Returning noErr marks the command as handled.
        return noErr;
      }),
      1, &spec, &commands, &handler);
  // Point takes the vertical first: the click lands 10 pixels inside the button's top-left corner.
  HIToolboxTesting::PostClick(window->GetMacWindow(), Point{SInt16(frame.top + 10), SInt16(frame.left + 10)});
  Pump(dispatcher);
  // Exactly one entry, so a click reported twice fails too.
  EXPECT_EQ(commands, std::vector<UInt32>{FOUR_CHAR_CODE("prss")});
  // Removed before returning, because the handler's user data points at the local vector.
  RemoveEventHandler(handler);
}

TEST_F(ControlPaneTest, TheUnicodeFieldTakesEveryKeyOnceClicked) {
  KeyRecorder super;
  // The recorder is the window's super commander, so any key the field passed on would land in its
  // list.
  LWindow* window = LWindow::CreateWindow(29200, &super);
  ASSERT_NE(window, nullptr);
  auto* field = dynamic_cast<CEditUnicodeText*>(window->FindPaneByID(1));
  ASSERT_NE(field, nullptr);
  ControlRef control = field->GetMacControl();
  ASSERT_NE(control, nullptr);
  EXPECT_FALSE(IsControlVisible(control)) << "hidden until the pane is shown";
  char text[64] = {};
  Size size = 0;
  GetControlData(control, kControlEntireControl, kControlEditTextTextTag, sizeof text, text, &size);
  // Text is read back through the edit-text data tag as raw bytes, up to the size returned.
  EXPECT_EQ(std::string(text, size_t(size)), "Hi");

  window->Show();
  window->Select();
  Dispatcher dispatcher;
  Pump(dispatcher);
  EXPECT_TRUE(IsControlVisible(control));
  Rect frame;
  field->CalcPortFrameRect(frame);
  // Clicked 8 pixels down and 4 in from the right edge of the field.
  HIToolboxTesting::PostClick(window->GetMacWindow(), Point{SInt16(frame.top + 8), SInt16(frame.right - 4)});
  Pump(dispatcher);
  EXPECT_TRUE(field->IsTarget()) << "a click makes the field the target";

  HIToolboxTesting::PostKey(window->GetMacWindow(), 'x');
  // Return and Command-W are keys a field might pass up its chain; the recorder's empty list shows
  // the field kept them as well.
  HIToolboxTesting::PostKeyCode(window->GetMacWindow(), 0x24, 0x0D);  // Return
  HIToolboxTesting::PostKey(window->GetMacWindow(), 'w', cmdKey);
  Pump(dispatcher);
  GetControlData(control, kControlEntireControl, kControlEditTextTextTag, sizeof text, text, &size);
  // Only the presence of 'x' is checked, since Return and Command-W may change the text; on
  // failure the message shows the whole text.
  EXPECT_NE(std::string(text, size_t(size)).find('x'), std::string::npos) << std::string(text, size_t(size));
  EXPECT_TRUE(super.keys.empty()) << "no key reaches the super commander";
  // Deleted here, while the recorder it names as super commander is still in scope.
  delete window;
}

TEST_F(ControlPaneTest, TheIconControlShowsTheApplicationIcon) {
  // The same resource window, with no super commander this time; only its icon pane is examined.
  LWindow* window = LWindow::CreateWindow(29200, nullptr);
  ASSERT_NE(window, nullptr);
  auto* icon = dynamic_cast<CIconControl*>(window->FindPaneByID(2));
  ASSERT_NE(icon, nullptr);
  ControlRef control = icon->GetMacControl();
  ASSERT_NE(control, nullptr);
  ControlKind kind{};
  GetControlKind(control, &kind);
  EXPECT_EQ(kind.kind, kControlKindIcon);
  // Unlike the edit field's control in the same hidden window, this one reports visible before
  // Show.
  EXPECT_TRUE(IsControlVisible(control)) << "visible from the start";
  ControlButtonContentInfo content{};
  ASSERT_EQ(GetControlData(control, kControlEntireControl, kControlIconContentTag, sizeof content, &content, nullptr),
            noErr);
  EXPECT_EQ(content.contentType, kControlContentIconRef);
  ASSERT_NE(content.u.iconRef, nullptr);
  UInt16 owners = 0;
  // GetIconRefOwners counts the references on the icon, so at least one shows that the content
  // holds a live icon.
  GetIconRefOwners(content.u.iconRef, &owners);
  EXPECT_GE(owners, 1) << "the control holds its own reference";
  delete window;
}

}  // namespace
}  // namespace uitest
