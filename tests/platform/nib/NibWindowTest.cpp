// NIB windows built from the demo NIB: their controls found by ID, read and set; bad
// descriptions refused without leftovers; sheets and app-modal loops driven by clicks
// and keys through the standard window handler.
#include <gtest/gtest.h>

#include "tests/platform/nib/NibTestSupport.h"

namespace nibtest {
namespace {

// CreateNibReference fails for a missing file, including for a path naming a window inside a file.
// CreateWindowFromNib fails for a window name the file lacks. Both failures leave their output
// null.
TEST_F(NibTest, MissingFilesAndWindowsAreReported) {
  IBNibRef nib = nullptr;
  EXPECT_EQ(CreateNibReference(CFStr("NoSuchNib"), &nib), kIBCarbonRuntimeCantFindNibFile);
  EXPECT_EQ(nib, nullptr);
  // A window name is not a NIB file name.
  EXPECT_EQ(CreateNibReference(CFStr("NibDemo/demo"), &nib), kIBCarbonRuntimeCantFindNibFile);
  ASSERT_EQ(CreateNibReference(CFStr("NibDemo"), &nib), noErr);
  // Preset to a non-null value, so the check below proves the failed call writes null.
  WindowRef window = reinterpret_cast<WindowRef>(1);
  EXPECT_EQ(CreateWindowFromNib(nib, CFStr("nowhere"), &window), kIBCarbonRuntimeCantFindObject);
  EXPECT_EQ(window, nullptr);
  DisposeNibReference(nib);
}

TEST_F(NibTest, TheWindowHoldsItsControlsByIDWithTheirValues) {
  // Not shown, to check that creating a window does not make it visible.
  WindowRef window = MakeNibWindow("demo", false);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(IsWindowVisible(window)) << "the caller shows a NIB window";
  CFStringRef title = nullptr;
  ASSERT_EQ(CopyWindowTitleAsCFString(window, &title), noErr);
  char buffer[64] = {};
  CFStringGetCString(title, buffer, sizeof buffer, kCFStringEncodingMacRoman);
  EXPECT_STREQ(buffer, "NIB Demo");
  CFRelease(title);
  Rect bounds;
  GetWindowBounds(window, kWindowContentRgn, &bounds);
  // The content left edge is 100 and the height is 420.
  EXPECT_EQ(bounds.left, 100);
  EXPECT_EQ(bounds.bottom - bounds.top, 420);
  WindowClass cls = 0;
  GetWindowClass(window, &cls);
  EXPECT_EQ(cls, kDocumentWindowClass);

  // For each control ID: its kind, its value, and its command (0 where it has none).
  struct Case {
    SInt32 id;
    OSType kind;
    SInt32 value;
    UInt32 command;
  } cases[] = {
      {1, kControlKindStaticText, 0, 0},          {2, kControlKindEditUnicodeText, 0, 0},
      {3, kControlKindCheckBox, 1, 'remb'},       {4, kControlKindPopupButton, 2, 0},
      {5, kControlKindGroupBox, 0, 0},            {6, kControlKindRadioButton, 1, 0},
      {7, kControlKindRadioButton, 0, 0},         {8, kControlKindProgressBar, 40, 0},
      {9, kControlKindDataBrowser, 0, 0},         {10, kControlKindPushButton, 0, kHICommandCancel},
      {11, kControlKindPushButton, 0, kHICommandOK}, {12, kControlKindSeparator, 0, 0},
  };
  for (const Case& c : cases) {
    ControlRef control = Control(window, 'demo', c.id);
    ASSERT_NE(control, nullptr) << c.id;
    ControlKind kind{};
    GetControlKind(control, &kind);
    EXPECT_EQ(kind.kind, c.kind) << c.id;
    EXPECT_EQ(GetControl32BitValue(control), c.value) << c.id;
    // Preset to 1, so 0 proves the call wrote the value.
    UInt32 command = 1;
    GetControlCommandID(control, &command);
    EXPECT_EQ(command, c.command) << c.id;
  }
  // The pop-up's maximum is its menu's item count.
  EXPECT_EQ(GetControl32BitMaximum(Control(window, 'demo', 4)), 3) << "the pop-up's menu came from its 'MENU'";
  EXPECT_EQ(GetControl32BitMaximum(Control(window, 'demo', 8)), 100);
  ControlRef parent = nullptr;
  GetSuperControl(Control(window, 'demo', 7), &parent);
  EXPECT_EQ(parent, Control(window, 'demo', 5)) << "embedded in the group box";
  Rect r;
  GetControlBounds(Control(window, 'demo', 11), &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.bottom, 400);

  ControlRef defaultButton = nullptr, cancelButton = nullptr;
  GetWindowDefaultButton(window, &defaultButton);
  GetWindowCancelButton(window, &cancelButton);
  EXPECT_EQ(defaultButton, Control(window, 'demo', 11));
  EXPECT_EQ(cancelButton, Control(window, 'demo', 10));

  ControlRef list = Control(window, 'demo', 9);
  UInt32 columns = 0;
  GetDataBrowserTableViewColumnCount(list, &columns);
  // Two columns, 'name' 200 px wide, then 'size'; the Data Browser tests build their points on
  // this.
  EXPECT_EQ(columns, 2u);
  DataBrowserTableViewColumnID second = 0;
  GetDataBrowserTableViewColumnProperty(list, 1, &second);
  EXPECT_EQ(second, FOUR_CHAR_CODE("size"));
  UInt16 width = 0;
  GetDataBrowserTableViewNamedColumnWidth(list, 'name', &width);
  EXPECT_EQ(width, 200);
}

TEST_F(NibTest, TextsAndValuesCanBeReadAndSet) {
  WindowRef window = MakeNibWindow("demo");
  ControlRef caption = Control(window, 'demo', 1);
  ControlRef field = Control(window, 'demo', 2);
  EXPECT_EQ(TextOf(caption), "Name:");
  EXPECT_EQ(TextOf(field), "Alice");
  const std::string text = "Loading decoders";
  // The text is passed with an explicit length and no terminator.
  ASSERT_EQ(SetControlData(caption, kControlEntireControl, kControlStaticTextTextTag, Size(text.size()), text.data()),
            noErr);
  EXPECT_EQ(TextOf(caption), text);
  SetControl32BitValue(Control(window, 'demo', 8), 75);
  EXPECT_EQ(GetControl32BitValue(Control(window, 'demo', 8)), 75);

  // A click on the check box goes through the standard handler: it toggles and sends its command.
  CommandLog log;
  // Logs every command the window's handler hears from here on.
  Listen(log, window);
  Click(window, Center(Control(window, 'demo', 3)));
  // The check box started at 1, so one click turns it off.
  EXPECT_EQ(GetControl32BitValue(Control(window, 'demo', 3)), 0);
  EXPECT_EQ(log.heard, std::vector<UInt32>{'remb'});
  // Typing goes to the focused field.
  Click(window, Center(field));
  HIToolboxTesting::PostKey(window, 'x');
  Drain();
  // Only the presence of 'x' is checked, not where it was inserted.
  EXPECT_NE(TextOf(field).find('x'), std::string::npos);
}

TEST_F(NibTest, AnAppModalLoopEndsFromACommandHandler) {
  WindowRef window = MakeNibWindow("demo");
  CommandLog log;
  // The OK command ends the modal loop.
  Listen(log, window, kHICommandOK);
  // The click is posted without Drain, so it is handled inside the modal loop. RunModal is true
  // only if the command, not the 5 s timer, ended it.
  HIToolboxTesting::PostClick(window, Center(Control(window, 'demo', 11)));
  ASSERT_TRUE(RunModal(window));
  EXPECT_EQ(log.heard, std::vector<UInt32>{kHICommandOK});
  // The loop has already ended, so a second quit fails.
  EXPECT_EQ(QuitAppModalLoopForWindow(window), errAppModalLoopNotRunning);

  // Return presses the default button, Escape and Command-period the cancel button.
  struct Key {
    UInt8 keyCode;
    UInt8 charCode;
    EventModifiers modifiers;
    UInt32 command;
  } keys[] = {{0x24, 0x0D, 0, kHICommandOK}, {0x35, 0x1B, 0, kHICommandCancel}, {0x2F, '.', cmdKey, kHICommandCancel}};
  for (const Key& k : keys) {
    log.heard.clear();
    // Each key's own command ends its loop.
    log.quitOn = k.command;
    HIToolboxTesting::PostKeyCode(window, k.keyCode, k.charCode, k.modifiers);
    ASSERT_TRUE(RunModal(window));
    EXPECT_EQ(log.heard, std::vector<UInt32>{k.command});
  }
  // Without a cancel button Escape presses the only button, and nothing when there are two.
  SetWindowCancelButton(window, nullptr);
  log.heard.clear();
  HIToolboxTesting::PostKeyCode(window, 0x35, 0x1B);
  Drain();
  EXPECT_TRUE(log.heard.empty());
  // Hiding Cancel leaves OK as the only button, and Escape presses it.
  HideControl(Control(window, 'demo', 10));
  log.quitOn = kHICommandOK;
  HIToolboxTesting::PostKeyCode(window, 0x35, 0x1B);
  ASSERT_TRUE(RunModal(window));
  EXPECT_EQ(log.heard, std::vector<UInt32>{kHICommandOK});
  // A disabled default button is not pressed.
  DisableControl(Control(window, 'demo', 11));
  log.heard.clear();
  HIToolboxTesting::PostKeyCode(window, 0x24, 0x0D);
  Drain();
  EXPECT_TRUE(log.heard.empty());
}

TEST_F(NibTest, ASheetIsWindowModalOverItsParent) {
  WindowRef parent = MakeNibWindow("demo");
  // Kept hidden until ShowSheetWindow attaches it to the parent.
  WindowRef sheet = MakeNibWindow("sheet", false);
  ASSERT_NE(sheet, nullptr);
  CommandLog parentLog, sheetLog;
  Listen(parentLog, parent);
  // The sheet's loop ends on Cancel.
  Listen(sheetLog, sheet, kHICommandCancel);
  ASSERT_EQ(ShowSheetWindow(sheet, parent), noErr);
  WindowRef sheetParent = nullptr;
  GetSheetWindowParent(sheet, &sheetParent);
  EXPECT_EQ(sheetParent, parent);
  Drain();

  // The parent refuses clicks while the sheet is up; the sheet's controls work.
  HIToolboxTesting::PostClick(parent, Center(Control(parent, 'demo', 11)));
  HIToolboxTesting::PostClick(sheet, Center(Control(sheet, 'keyc', 5)));
  HIToolboxTesting::PostClick(sheet, Center(Control(sheet, 'keyc', 2)));
  ASSERT_TRUE(RunModal(sheet));
  EXPECT_TRUE(parentLog.heard.empty());
  EXPECT_EQ(sheetLog.heard, (std::vector<UInt32>{'keyT', kHICommandCancel}));
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'keyc', 5)), 1);

  // Hiding the sheet frees the parent for clicks.
  ASSERT_EQ(HideSheetWindow(sheet), noErr);
  EXPECT_FALSE(IsWindowVisible(sheet));
  Click(parent, Center(Control(parent, 'demo', 11)));
  EXPECT_EQ(parentLog.heard, std::vector<UInt32>{kHICommandOK}) << "the parent takes clicks again";
}

// Damaged descriptions: each is refused with a clear status and leaves no window.
class BrokenNibTest : public NibTest {
 protected:
  // Each resource is named "Broken/<window>", so the NIB file is "Broken" and the part after the
  // slash is the window name. Each is damaged in the part its name says.
  std::string Source() const override {
    return R"(
resource 'NIBw' (29100, "Broken/truncated") { u16 1; u32 6; u32 0; rect 100, 100, 200, 300; pstring "T"; u16 1; ostype 'push' }
resource 'NIBw' (29101, "Broken/kind") {
  u16 1; u32 6; u32 0; rect 100, 100, 200, 300; pstring "K"; u16 1
  ostype 'zzzz'; ostype 'demo'; s32 1; u32 0; s16 0; rect 0, 0, 20, 20; s32 0, 0, 0; u16 0; s16 0; s16 0; pstring ""
}
resource 'NIBw' (29102, "Broken/parent") {
  u16 1; u32 6; u32 0; rect 100, 100, 200, 300; pstring "P"; u16 1
  ostype 'push'; ostype 'demo'; s32 1; u32 0; s16 1; rect 0, 0, 20, 20; s32 0, 0, 0; u16 0; s16 0; s16 0; pstring ""
}
resource 'NIBw' (29103, "Broken/version") { u16 2; u32 6; u32 0; rect 100, 100, 200, 300; pstring "V"; u16 0 }
resource 'NIBw' (29104, "Broken/class") { u16 1; u32 999; u32 0; rect 100, 100, 200, 300; pstring "C"; u16 0 }
)";
  }
};

TEST_F(BrokenNibTest, DamagedDescriptionsAreRefused) {
  IBNibRef nib = nullptr;
  // The file itself opens; only its windows are damaged.
  ASSERT_EQ(CreateNibReference(CFStr("Broken"), &nib), noErr);
  struct Case {
    const char* window;
    OSStatus expected;
  } cases[] = {
      {"truncated", eofErr},
      {"kind", kIBCarbonRuntimeObjectNotOfRequestedType},
      {"parent", kIBCarbonRuntimeObjectNotOfRequestedType},
      {"version", kIBCarbonRuntimeObjectNotOfRequestedType},
  };
  for (const Case& c : cases) {
    WindowRef window = nullptr;
    EXPECT_EQ(CreateWindowFromNib(nib, CFStr(c.window), &window), c.expected) << c.window;
    EXPECT_EQ(window, nullptr) << c.window;
    // No window from a failed creation stays in the window list.
    EXPECT_EQ(GetWindowList(), nullptr) << c.window << ": nothing is left behind";
  }
  WindowRef window = nullptr;
  // For the bad class, any error status is accepted.
  EXPECT_NE(CreateWindowFromNib(nib, CFStr("class"), &window), noErr);
  EXPECT_EQ(window, nullptr);
  DisposeNibReference(nib);
}

}  // namespace
}  // namespace nibtest
