// NIB dialogs: a dialog from a NIB window runs its app-modal loop until the button the
// user pressed ends it, commands it does not claim go on to the standard handlers, its
// controls are reached by ID; the window holder's ownership; the keychain sheet ends on
// OK or Cancel and gives back the authorization it obtained.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/hitoolbox/IBCarbonRuntime.h"
#include "platform/powerplant/LException.h"
#include "tests/ui/DialogTestSupport.h"
#include "ui/CCarbonDialog.h"
#include "ui/CKeychainDialog.h"
#include "ui/StWindowRef.h"

namespace uitest {
namespace {

// Owns a CFString made from a C string in MacRoman and releases it on destruction. The conversion
// operator lets a temporary be passed wherever a CFStringRef is wanted, and it lives until the end
// of the full expression.
class StCFStr {
 public:
  explicit StCFStr(const char* s) : mString(CFStringCreateWithCString(nullptr, s, kCFStringEncodingMacRoman)) {}
  ~StCFStr() { CFRelease(mString); }
  operator CFStringRef() const { return mString; }

 private:
  CFStringRef mString;
};

// Ends its loop on OK and Cancel and remembers every command it was asked about.
class AskDialog : public CCarbonDialog {
 public:
  // Loads the window "ask" from the NIB "TestDialogs", which ExtraSource supplies as the resource
  // named "TestDialogs/ask". The two temporary strings are released once the base constructor has
  // returned.
  AskDialog() : CCarbonDialog(StCFStr("TestDialogs"), StCFStr("ask")) {}
  // Records each command before deciding on it, so tests can also see the commands it turns down.
  // OK and Cancel quit the app-modal loop of its own window and count as handled. Any other
  // command returns false and goes on to the standard handlers.
  bool ObeyHICommand(const HICommand& inCommand) override {
    heard.push_back(inCommand.commandID);
    if (inCommand.commandID == kHICommandOK || inCommand.commandID == kHICommandCancel) {
      QuitAppModalLoopForWindow(GetWindow());
      return true;
    }
    return false;
  }
  std::vector<UInt32> heard;
};

class NibDialogTest : public DialogTest {
 protected:
  // Appends the ask window to the shared NIB dialog source: a static text with ID 1 and push
  // buttons with IDs 2, 3 and 4. The command codes of buttons 2 and 3 are those of
  // kHICommandCancel and kHICommandOK, so clicking either one reaches ObeyHICommand as that
  // command.
  std::string ExtraSource() const override {
    std::ifstream in(std::string(SKELVAR_SOURCE_DIR) + "/resources/NibDialogs.skr");
    std::stringstream text;
    text << in.rdbuf();
    return text.str() + R"(
resource 'NIBw' (29500, "TestDialogs/ask") {
  u16 1; u32 4; u32 0x02000000
  rect 150, 150, 250, 450
  pstring "Ask"
  u16 4
  ostype 'stxt'; ostype 'test'; s32 1; u32 0; s16 0
  rect 10, 20, 30, 280; s32 0, 0, 0; u16 0; s16 0; s16 0; pstring "Go on?"
  ostype 'push'; ostype 'test'; s32 2; u32 'not!'; s16 0
  rect 60, 110, 80, 190; s32 0, 0, 0; u16 0x0008; s16 0; s16 0; pstring "Cancel"
  ostype 'push'; ostype 'test'; s32 3; u32 'ok  '; s16 0
  rect 60, 200, 80, 280; s32 0, 0, 0; u16 0x0004; s16 0; s16 0; pstring "OK"
  ostype 'push'; ostype 'test'; s32 4; u32 'more'; s16 0
  rect 60, 20, 80, 100; s32 0, 0, 0; u16 0; s16 0; s16 0; pstring "More"
}
)";
  }

  // Point lists v before h. For the OK button's bounds (60, 200, 80, 280) this gives v 70, h 240.
  static Point Center(ControlRef c) {
    Rect r;
    GetControlBounds(c, &r);
    return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)};
  }

  // Input the user gives once the modal loop runs: posted by a timer, with a guard
  // that ends the loop after five seconds.
  struct Script {
    // The guard needs this window in order to quit its modal loop.
    WindowRef window = nullptr;
    // Each step runs on its own timer firing, so step n is posted about 0.1 s × (n + 1) after the
    // loop starts.
    std::vector<std::function<void()>> steps;
    size_t next = 0;
    bool timedOut = false;
  };
  // The step timer first fires after 0.1 s and then repeats every 0.1 s. The guard has no repeat
  // interval, so it fires once, after 5 s. Both timers hold the Script's address, so the Script
  // must outlive them. Timers fire only while the event loop runs, which means the steps run
  // inside the modal loop while the dialog is shown.
  static void ScheduleInput(Script& script, EventLoopTimerRef& step, EventLoopTimerRef& guard) {
    InstallEventLoopTimer(
        GetMainEventLoop(), 0.1, 0.1,
        [](EventLoopTimerRef, void* data) {
          auto* s = static_cast<Script*>(data);
          // Once every step has run, further firings do nothing until the timer is removed.
          if (s->next < s->steps.size()) s->steps[s->next++]();
        },
        &script, &step);
    InstallEventLoopTimer(
        GetMainEventLoop(), 5.0, 0,
        [](EventLoopTimerRef, void* data) {
          auto* s = static_cast<Script*>(data);
          s->timedOut = true;
          // Quitting the loop is the only way the guard has to stop a dialog that never received
          // its input.
          QuitAppModalLoopForWindow(s->window);
        },
        &script, &guard);
  }

  // Runs the dialog modally with the input; false when the guard had to end it.
  template <class Dialog>
  static bool RunWith(Dialog& dialog, std::vector<std::function<void()>> steps) {
    Script script;
    script.window = dialog.GetWindow();
    script.steps = std::move(steps);
    EventLoopTimerRef step = nullptr, guard = nullptr;
    // The timers are installed before the loop starts, because DoThatModalThing does not return
    // until something quits the loop.
    ScheduleInput(script, step, guard);
    dialog.DoThatModalThing();
    // The timers are removed as soon as the loop ends. Otherwise they would keep firing into the
    // event loop with a pointer to a Script that no longer exists.
    RemoveEventLoopTimer(step);
    RemoveEventLoopTimer(guard);
    return !script.timedOut;
  }
};

// 0x24 and 0x35 are the Mac virtual key codes for Return and Escape. 0x0D and 0x1B are their
// characters. Return is expected to arrive as OK and Escape as Cancel, the same as clicking those
// buttons.
TEST_F(NibDialogTest, TheModalLoopEndsWithTheButtonPressed) {
  const struct {
    const char* what;
    std::function<void(AskDialog&)> press;
    UInt32 ends;
  } cases[] = {
      {"click OK", [](AskDialog& d) { HIToolboxTesting::PostClick(d.GetWindow(), Center(d.GetControlByID({'test', 3}))); },
       kHICommandOK},
      {"click Cancel",
       [](AskDialog& d) { HIToolboxTesting::PostClick(d.GetWindow(), Center(d.GetControlByID({'test', 2}))); },
       kHICommandCancel},
      {"Return", [](AskDialog& d) { HIToolboxTesting::PostKeyCode(d.GetWindow(), 0x24, 0x0D); }, kHICommandOK},
      {"Escape", [](AskDialog& d) { HIToolboxTesting::PostKeyCode(d.GetWindow(), 0x35, 0x1B); }, kHICommandCancel},
  };
  // A fresh dialog for each case. It must be hidden before the loop, shown while the loop runs,
  // and hidden again once the pressed button has ended the loop.
  for (const auto& c : cases) {
    AskDialog dialog;
    EXPECT_FALSE(IsWindowVisible(dialog.GetWindow()));
    bool visibleDuringLoop = false;
    ASSERT_TRUE(RunWith(dialog, {[&] {
                          // Visibility is read inside the first step, because only then is the
                          // loop running.
                          visibleDuringLoop = IsWindowVisible(dialog.GetWindow());
                          c.press(dialog);
                        }}))
        << c.what;
    EXPECT_TRUE(visibleDuringLoop) << c.what;
    ASSERT_FALSE(dialog.heard.empty()) << c.what;
    // The last command heard is checked, because other commands may have reached the handler
    // first.
    EXPECT_EQ(dialog.heard.back(), c.ends) << c.what;
    EXPECT_FALSE(IsWindowVisible(dialog.GetWindow())) << "hidden afterwards: " << c.what;
  }

  // The loop can run again on the same dialog.
  AskDialog dialog;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(RunWith(dialog, {[&] { HIToolboxTesting::PostKeyCode(dialog.GetWindow(), 0x24, 0x0D); }}));
  }
  // Two rounds leave exactly two OKs. So each run ended on its own Return, and nothing else
  // reached ObeyHICommand.
  EXPECT_EQ(dialog.heard, (std::vector<UInt32>{kHICommandOK, kHICommandOK}));
}

TEST_F(NibDialogTest, CommandsTheDialogDoesNotClaimGoOn) {
  AskDialog dialog;
  // Builds a kEventCommandProcess event with the HICommand as its direct object and sends it to
  // the dialog window's target. It returns the status the handlers gave back.
  auto send = [&](UInt32 command) {
    EventRef event = nullptr;
    CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event);
    HICommand hc{};
    hc.commandID = command;
    SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof hc, &hc);
    const OSStatus status = SendEventToEventTarget(event, GetWindowEventTarget(dialog.GetWindow()));
    ReleaseEvent(event);
    return status;
  };
  // ObeyHICommand returned false for 'more', so it went on and came back unhandled.
  EXPECT_EQ(send(FOUR_CHAR_CODE("more")), eventNotHandledErr);
  EXPECT_EQ(dialog.heard, std::vector<UInt32>{FOUR_CHAR_CODE("more")});
  // OK is handled. Its call to QuitAppModalLoopForWindow comes while no loop is running.
  EXPECT_EQ(send(kHICommandOK), noErr);

  // Another event class at the handler is not taken either.
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassWindow, kEventWindowActivated, 0, 0, &event);
  // The handler is called directly, with a null handler-call reference and the dialog as user
  // data.
  EXPECT_EQ(CCarbonDialog::HICommandEventHandler(nullptr, event, &dialog), eventNotHandledErr);
  ReleaseEvent(event);
}

TEST_F(NibDialogTest, ControlsAreReachedByID) {
  AskDialog dialog;
  // Control 1 is the static text. Its text is read back with the static-text tag, and size gives
  // the number of bytes actually copied.
  dialog.SetStaticText({'test', 1}, "Capture on en0?");
  char text[64] = {};
  Size size = 0;
  GetControlData(dialog.GetControlByID({'test', 1}), kControlEntireControl, kControlStaticTextTextTag, sizeof text,
                 text, &size);
  EXPECT_EQ(std::string(text, size_t(size)), "Capture on en0?");
  dialog.FlushPortBuffer({'test', 1});
  // An ID that no control in the window has throws rather than returning null.
  EXPECT_THROW(dialog.GetControlByID({'test', 99}), LException);
}

TEST_F(NibDialogTest, AMissingNibWindowIsThrown) {
  // A missing window name and a missing NIB both throw from the constructor.
  EXPECT_THROW(CCarbonDialog(StCFStr("TestDialogs"), StCFStr("nowhere")), LException);
  EXPECT_THROW(CCarbonDialog(StCFStr("NoSuchNib"), StCFStr("ask")), LException);
}

TEST_F(NibDialogTest, TheWindowHolderOwnsItsWindow) {
  auto make = [] {
    const Rect r{100, 100, 200, 200};
    WindowRef w = nullptr;
    CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &r, &w);
    return w;
  };
  auto count = [] {
    int n = 0;
    // Counts the windows in the window list, so creation and disposal can be seen.
    for (WindowRef w = GetWindowList(); w != nullptr; w = GetNextWindow(w)) ++n;
    return n;
  };
  const int before = count();
  WindowRef kept = make();
  {
    StWindowRef holder(kept);
    // Resetting to the window already held must not dispose of it.
    holder.reset(kept);
    EXPECT_EQ(count(), before + 1) << "resetting to the same window keeps it";
    EXPECT_EQ(holder.release(), kept);
    EXPECT_EQ(holder.get(), nullptr);
  }
  EXPECT_EQ(count(), before + 1) << "released: not disposed of";
  {
    StWindowRef holder(kept);
    // Resetting to a new window disposes of the old one, so the count stays at one extra. The
    // holder's destructor then disposes of the new one, which brings the count back to before.
    holder.reset(make());
    EXPECT_EQ(count(), before + 1) << "the old window went";
  }
  EXPECT_EQ(count(), before);
}

TEST_F(NibDialogTest, TheKeychainSheetEndsOnOKOrCancel) {
  const Rect r{100, 100, 400, 500};
  WindowRef parent = nullptr;
  CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &r, &parent);
  ShowWindow(parent);
  // In the 'keyc' controls, 2 is the button that cancels and 3 is the one that confirms. A fresh
  // sheet is used for each, on a shown parent.
  for (SInt32 button : {2, 3}) {
    CKeychainDialog sheet(parent);
    ASSERT_TRUE(RunWith(sheet, {[&] {
                          HIToolboxTesting::PostClick(sheet.GetWindow(), Center(sheet.GetControlByID({'keyc', button})));
                        }}));
    EXPECT_EQ(sheet.WasCanceled(), button == 2) << button;
  }
  DisposeWindow(parent);
}

TEST_F(NibDialogTest, TheKeychainCheckboxObtainsAndGivesBackTheAuthorization) {
  const Rect r{100, 100, 400, 500};
  WindowRef parent = nullptr;
  CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &r, &parent);
  {
    CKeychainDialog sheet(parent);
    ControlRef box = sheet.GetControlByID(CKeychainDialog::kCheckboxID);
    // Setting the checkbox value does not act by itself. KeychainCheckboxToggled reads the value:
    // on obtains an authorization, off frees it.
    SetControl32BitValue(box, 1);
    sheet.KeychainCheckboxToggled();
    ASSERT_NE(sheet.GetAuthorization(), nullptr);
    SetControl32BitValue(box, 0);
    sheet.KeychainCheckboxToggled();
    EXPECT_EQ(sheet.GetAuthorization(), nullptr) << "locking frees the authorization";
    SetControl32BitValue(box, 1);
    sheet.KeychainCheckboxToggled();
    sheet.AskUnlockKeychain();  // a second request replaces the first
    EXPECT_NE(sheet.GetAuthorization(), nullptr);
  }
  DisposeWindow(parent);
}

}  // namespace
}  // namespace uitest
