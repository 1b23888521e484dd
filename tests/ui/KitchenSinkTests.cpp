// The window and pane functions: panes reached by ID (enabling groups, descriptors,
// listeners), the numbers (logarithmic scale, clamping), the debug texts, commands sent
// to windows and the large progress bar.
#include <gtest/gtest.h>

#include <log4cpp/Category.hh>
#include <log4cpp/StringQueueAppender.hh>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/Controls.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LControl.h"
#include "platform/ppgui/LControlPane.h"
#include "tests/ui/DialogTestSupport.h"
#include "names/CNameTable.h"
#include "names/INamePrefsStore.h"
#include "names/SNameTableEntry.h"
#include "names/ui/USpecText.h"
#include "ui/StNibReference.h"
#include "ui/UDisclosureTriangle.h"
#include "ui/UKitchenSink.h"
#include "ui/UViewUtils.h"

namespace uitest {
namespace {

// Counts every message heard, whatever its kind.
class Counter : public LListener {
 public:
  int heard = 0;
  void ListenToMessage(MessageT, void*) override { ++heard; }
};

class PaneFunctionsTest : public DialogTest {
 protected:
  // Window 9700 holds checkbox 4, captions 5, 6 and 7 with the descriptors "five", "six" and
  // "seven", progress bar 8 and view 20. The 'NIBw' resource named "Probe/main" backs the NIB
  // test.
  std::string ExtraSource() const override {
    return R"(
resource 'PPob' (9700) {
  window 'wind' {
    id 9700; title "Panes"; bounds 100, 100, 300, 200; hidden
    attributes regular | titleBar | enabled | targetable
    control 'chbx' { id 4; frame 10, 10, 100, 18; max 1; message 'Chck'; extra { s16 0; pstring "Options" } }
    pane 'capt' { id 5; frame 10, 40, 100, 18; extra { pstring "five"; s16 0 } }
    pane 'capt' { id 6; frame 10, 60, 100, 18; extra { pstring "six"; s16 0 } }
    pane 'capt' { id 7; frame 10, 80, 100, 18; extra { pstring "seven"; s16 0 } }
    control 'pbar' { id 8; frame 10, 110, 180, 16; max 100; extra { u8 0 } }
    view 'view' { id 20; frame 0, 140, 300, 60 }
  }
}
resource 'NIBw' (29500, "Probe/main") {
  u16 1; u32 6; u32 0; rect 100, 100, 200, 300; pstring "Probe"; u16 0
}
)";
  }
  void SetUp() override {
    DialogTest::SetUp();
    window = LWindow::CreateWindow(9700, nullptr);
    ASSERT_NE(window, nullptr);
  }
  LPane* Pane(PaneIDT id) { return window->FindPaneByID(id); }

  LWindow* window = nullptr;
};

TEST_F(PaneFunctionsTest, EnablingGroupsSkipsZeroAndMissingPanes) {
  // With false, panes 5 and 7 are disabled. ID 0 and the absent 99 are skipped without an
  // exception, and pane 6 is untouched.
  UKitchenSink::EnableIf(*window, false, 5, 0, 7, 99);
  EXPECT_FALSE(Pane(5)->IsEnabled());
  EXPECT_TRUE(Pane(6)->IsEnabled());
  EXPECT_FALSE(Pane(7)->IsEnabled());

  Pane(4)->SetValue(1);
  // The first ID is the checkbox that decides; the rest follow its state, enabled while it is
  // checked.
  UKitchenSink::EnableIfChecked(*window, 4, 5, 6, 7);
  EXPECT_TRUE(Pane(5)->IsEnabled() && Pane(6)->IsEnabled() && Pane(7)->IsEnabled());
  UKitchenSink::CheckIf(*window, false, 4);
  EXPECT_EQ(Pane(4)->GetValue(), 0);
  UKitchenSink::EnableIfChecked(*window, 4, 6);
  EXPECT_FALSE(Pane(6)->IsEnabled());
  // The deciding pane must exist, unlike the followers.
  EXPECT_THROW(UKitchenSink::EnableIfChecked(*window, 99, 6), LException) << "the test pane must exist";

  UViewUtils::EnableDisablePaneByID(window, 6, true);
  EXPECT_TRUE(Pane(6)->IsEnabled());
  UViewUtils::ShowHidePaneByID(window, 6, false);
  EXPECT_EQ(Pane(6)->GetVisibleState(), triState_Off);
  UViewUtils::ShowHidePaneByID(nullptr, 6, true);  // signalled, nothing else
  UViewUtils::EnableDisablePaneByID(window, 99, false);
}

TEST_F(PaneFunctionsTest, DescriptorsByIDAndTheirLimits) {
  // An absent ID reads as an empty string.
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, 6), "six");
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, 99), "");
  // A 300-character descriptor is cut to 255 characters. Setting one for an absent ID does
  // nothing.
  UKitchenSink::SetDescriptorForPaneID(*window, 6, std::string(300, 'x'));
  EXPECT_EQ(UKitchenSink::GetDescriptorForPaneID(*window, 6), std::string(255, 'x'));
  UKitchenSink::SetDescriptorForPaneID(*window, 99, "nobody");  // nothing happens
}

TEST_F(PaneFunctionsTest, ListenersLinkToAtMostAHundredBroadcasters) {
  auto* view = dynamic_cast<LView*>(Pane(20));
  ASSERT_NE(view, nullptr);
  std::vector<PaneIDT> ids;
  // 101 controls with IDs 1000..1100 inside view 20, one more than the linking limit, each
  // broadcasting 'ping'.
  for (int i = 0; i < 101; ++i) {
    SPaneInfo info{};
    info.paneID = 1000 + i;
    info.width = 2;
    info.height = 2;
    info.visible = true;
    info.enabled = true;
    info.superView = view;
    new LControl(info, 'ping', 0, 0, 1);
    ids.push_back(1000 + i);
  }
  auto broadcast = [&](int count) {
    // Broadcasts 'ping' from the first `count` controls, in ID order.
    for (int i = 0; i < count; ++i) dynamic_cast<LControl*>(Pane(1000 + i))->BroadcastMessage('ping');
  };
  Counter listener;
  // Linking 101 IDs throws before any is linked, so no broadcast is heard.
  EXPECT_THROW(UViewUtils::LinkListenerToBroadcasters(&listener, window, ids.data(), 101), LException);
  broadcast(101);
  EXPECT_EQ(listener.heard, 0) << "thrown before linking any";

  // With exactly 100, every one is linked; control 1100 stays unlinked, so 101 broadcasts give
  // 100.
  UViewUtils::LinkListenerToBroadcasters(&listener, window, ids.data(), 100);
  broadcast(101);
  EXPECT_EQ(listener.heard, 100);

  Counter partial;
  const PaneIDT mixed[] = {1000, 1001, 5, 1002};  // pane 5 is a caption, no broadcaster
  // Linking stops with an exception at the caption: 1000 and 1001 stay linked and 1002 is never
  // reached, so three broadcasts give 2.
  EXPECT_THROW(UViewUtils::LinkListenerToBroadcasters(&partial, window, mixed, 4), LException);
  broadcast(3);
  EXPECT_EQ(partial.heard, 2) << "the panes before the failing one stay linked";
  EXPECT_THROW(UViewUtils::LinkListenerToBroadcasters(nullptr, window, ids.data(), 1), LException);

  Counter single;
  // Changing the checkbox's value broadcasts once to a listener linked by ID.
  UViewUtils::LinkListenerToControlByID(&single, window, 4);
  Pane(4)->SetValue(1);
  EXPECT_EQ(single.heard, 1);
}

TEST_F(PaneFunctionsTest, TheProgressBarIsMadeLarge) {
  // The control's size is read back through the Control Manager data tag. A caption has no
  // control, so fattening it throws.
  UKitchenSink::FattenProgressBar(*window, 8);
  auto* bar = dynamic_cast<LControlPane*>(Pane(8));
  ASSERT_NE(bar, nullptr);
  ControlSize size = 0;
  ASSERT_EQ(GetControlData(bar->GetMacControl(), kControlEntireControl, kControlSizeTag, sizeof(size), &size, nullptr),
            noErr);
  EXPECT_EQ(size, kControlSizeLarge);
  EXPECT_THROW(UKitchenSink::FattenProgressBar(*window, 5), LException) << "a caption has no control";
}

TEST_F(PaneFunctionsTest, CommandsReachTheWindowsHandler) {
  // A capture-less lambda is needed to convert to the handler function pointer, so the result
  // travels through a static. The static is reset because it outlives each run.
  static UInt32 received = 0;
  received = 0;
  const EventTypeSpec kinds[] = {{kEventClassCommand, kEventCommandProcess}};
  auto handler = [](EventHandlerCallRef, EventRef event, void*) -> OSStatus {
    HICommand command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof(command), nullptr, &command);
    received = command.commandID;
    return noErr;
  };
  EventHandlerRef ref = nullptr;
  ASSERT_EQ(InstallWindowEventHandler(window->GetMacWindow(), NewEventHandlerUPP(handler), 1, kinds, nullptr, &ref),
            noErr);
  UKitchenSink::SendHICommandToWindow(FOUR_CHAR_CODE("Go! "), window->GetMacWindow());
  EXPECT_EQ(received, UInt32(FOUR_CHAR_CODE("Go! ")));
  // The handler is removed so it does not stay on the window after the test.
  RemoveEventHandler(ref);
}

TEST_F(PaneFunctionsTest, DebugTextsOfPanesAndHierarchies) {
  Pane(6)->Disable();
  const std::string text = UKitchenSink::ToString(*Pane(6));
  // The text starts with the class name and has fragments for the ID, the frame location as h,v,
  // the size as width,height and the quoted descriptor.
  EXPECT_EQ(text.substr(0, text.find(' ')), "LCaption");
  EXPECT_NE(text.find(" id=6("), std::string::npos) << text;
  EXPECT_NE(text.find(") aev frameLocation hv=10,60 frameSize wh=100,18 descriptor=\"six\""), std::string::npos)
      << text;

  const std::string tree = UKitchenSink::ViewHierarchyToString(window);
  // The tree must start with "LWindow"; each sub-pane level is indented by two spaces.
  EXPECT_EQ(tree.rfind("LWindow", 0), 0u) << tree;
  EXPECT_NE(tree.find("\n  LCaption id=5("), std::string::npos) << "sub-panes one level in";
  // At depth 2 a null view prints as four spaces and "NULL".
  EXPECT_EQ(UKitchenSink::RViewHierarchyToString(nullptr, 2), "    NULL\n");
}

TEST_F(PaneFunctionsTest, WindowsFromNIBFilesAndTheirFailures) {
  auto cf = [](const char* text) { return CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman); };
  CFStringRef probe = cf("Probe");
  CFStringRef main = cf("main");
  CFStringRef other = cf("other");
  // The first argument names the NIB file and the second the window in it.
  WindowRef made = UKitchenSink::CreateWindowFromNIB(probe, main);
  ASSERT_NE(made, nullptr);
  DisposeWindow(made);
  // Returns the error code of a thrown LException, or 0 if the call returns.
  auto codeOf = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const LException& e) {
      return long(e.GetErrorCode());
    }
    return 0L;
  };
  // A wrong file and a wrong window name give different errors.
  EXPECT_EQ(codeOf([&] { UKitchenSink::CreateWindowFromNIB(other, main); }), long(kIBCarbonRuntimeCantFindNibFile));
  EXPECT_EQ(codeOf([&] { UKitchenSink::CreateWindowFromNIB(probe, other); }), long(kIBCarbonRuntimeCantFindObject));
  EXPECT_EQ(codeOf([&] { StNibReference nib(other); }), long(kIBCarbonRuntimeCantFindNibFile));
  {
    StNibReference nib(probe);
    EXPECT_NE(nib.get(), nullptr);
  }
  CFRelease(probe);
  CFRelease(main);
  CFRelease(other);
}

TEST_F(PaneFunctionsTest, ADisclosureTriangleTurnsOnlyWhenReleasedOnIt) {
  window->Show();
  WindowRef mac = window->GetMacWindow();
  SetPortWindowPort(mac);
  // The press at {108, 48} is on the triangle. Points are {v, h}.
  const Rect cell{100, 40, 117, 200};  // the triangle: 40..56 across, 102..114 down
  // Waits up to 50 calls for the posted press, posts the release with the given modifiers, then
  // tracks. FlushEvents clears leftovers so they do not reach the next call.
  auto track = [&](Point inUp, EventModifiers inModifiers, unsigned short& outModifiers) {
    HIToolboxTesting::PostMouseDown(mac, Point{108, 48});
    EventRecord down;
    for (int i = 0; i < 50 && !WaitNextEvent(mDownMask, &down, 1, nullptr); ++i) {
    }
    HIToolboxTesting::PostMouseUp(mac, inUp, inModifiers);
    const bool turned = UDisclosureTriangle::TrackClick(cell, Point{108, 48}, false, outModifiers, false);
    FlushEvents(everyEvent, 0);
    return turned;
  };
  // Starts at 1 so that overwriting it is visible.
  unsigned short modifiers = 1;
  EXPECT_TRUE(track(Point{110, 50}, shiftKey, modifiers));
  EXPECT_EQ(modifiers & shiftKey, shiftKey) << "the release's modifiers";
  EXPECT_FALSE(track(Point{108, 90}, 0, modifiers)) << "released beside the triangle";
  // A press off the triangle returns false. After these calls the modifiers are 0.
  EXPECT_FALSE(UDisclosureTriangle::TrackClick(cell, Point{108, 90}, false, modifiers, false)) << "not on it";
  EXPECT_EQ(modifiers, 0);
}

TEST_F(PaneFunctionsTest, TheCommanderChainIsLoggedOnlyAtDebug) {
  log4cpp::Category& category = log4cpp::Category::getInstance("CommanderChainProbe");
  auto* appender = new log4cpp::StringQueueAppender("probe");
  category.addAppender(appender);
  // Without additivity the messages go only to this appender.
  category.setAdditivity(false);
  LCommander top(nullptr);
  window->SetSuperCommander(&top);

  category.setPriority(log4cpp::Priority::INFO);
  UKitchenSink::DumpCommanderChain(category, window);
  // At INFO nothing is logged.
  EXPECT_TRUE(appender->getQueue().empty());

  category.setPriority(log4cpp::Priority::DEBUG);
  UKitchenSink::DumpCommanderChain(category, window);
  // At DEBUG one message lists each commander on its own line, up to the top commander.
  ASSERT_EQ(appender->getQueue().size(), 1u);
  const std::string text = appender->getQueue().front();
  EXPECT_NE(text.find("\nLWindow  paneID=9700 "), std::string::npos) << text;
  EXPECT_NE(text.find("\nLCommander  duty="), std::string::npos) << "up to the top commander: " << text;
  // The window is unhooked before `top`, a local, is destroyed.
  window->SetSuperCommander(nullptr);
  category.removeAllAppenders();
}

TEST_F(PaneFunctionsTest, AWindowOffTheScreenIsBroughtBack) {
  window->Show();
  window->MoveWindowTo(-1000, -1000);
  // A window at -1000,-1000 must come back within the main screen's left, top and right edges.
  UKitchenSink::DuckTheDock(*window);
  Rect bounds;
  window->GetGlobalBounds(bounds);
  const Rect screen = (*GetMainDevice())->gdRect;
  EXPECT_GE(bounds.left, screen.left);
  EXPECT_GE(bounds.top, screen.top);
  EXPECT_LE(bounds.right, screen.right);
}

class SpecTextTest : public DialogTest {
 protected:
  std::vector<std::string> ExtraFiles() const override { return {"resources/Names.skr"}; }
  class NoPrefs : public INamePrefsStore {
   public:
    // Reading fails with resNotFound and writing is ignored, so the name table gets no stored
    // preferences.
    void ReadPreferences(ResType, SInt16, Handle&) override { throw LException(resNotFound); }
    void WritePreferences(ResType, SInt16, Handle) override {}
  };
};

TEST_F(SpecTextTest, SpecificationsAsNamesOrPrefixedText) {
  NoPrefs prefs;
  CNameTable names(&prefs);
  const UInt8 bytes[4] = {192, 168, 1, 20};
  CMediaSpec gateway = MakeFullSpec(kMediaSpecClass_Address, kMediaSpecType_IPAddr, bytes);
  gateway.fMask = 0xFFFFFFFF;

  // Starts at 7 so that overwriting it is visible.
  unsigned long color = 7;
  // With no name entry, the spec is shown as "IP-" and the address.
  EXPECT_EQ(USpecText::SpecToString(true, gateway, names, nullptr), "IP-192.168.1.20") << "no name yet";

  SNameTableEntry entry;
  // Zeroes every field before the used ones are set.
  std::memset(static_cast<void*>(&entry), 0, sizeof entry);
  entry.fSpec = gateway;
  entry.SetName("gateway");
  entry.fColor = 0x00112233;
  entry.fResolveType = kResolveType_User;
  entry.fGroup = kNoGroup;
  ASSERT_TRUE(names.AddEntry(entry, false, true, true, true));
  EXPECT_EQ(USpecText::SpecToString(true, gateway, names, &color), "gateway");
  EXPECT_EQ(color, 0x00112233u);
  // With false the name is never used, and the colour is set to 0.
  EXPECT_EQ(USpecText::SpecToString(false, gateway, names, &color), "IP-192.168.1.20") << "never the name";
  EXPECT_EQ(color, 0u);
}

TEST(KitchenSinkTest, NumbersAndTexts) {
  const struct {
    long min, max, value;
    float expected;
  } logs[] = {{0, 1000000, 1000, 0.5f}, {0, 1000000, 0, 0.0f}, {10, 1000, 1000, 1.5f}, {1, 100, 10, 0.5f}};
  for (const auto& c : logs) {
    EXPECT_NEAR(UKitchenSink::CalcLogValue(c.min, c.max, c.value), c.expected, 1e-6) << c.min << " " << c.value;
  }

  short s = -5;
  // Pin takes low, value, high and clamps the value in place. With low above high, high is applied
  // last and wins.
  UKitchenSink::Pin(0, s, short(100));
  EXPECT_EQ(s, 0);
  long l = 250;
  UKitchenSink::Pin(0L, l, 100L);
  EXPECT_EQ(l, 100);
  float f = 50;
  UKitchenSink::Pin(80.0f, f, 20.0f);
  EXPECT_EQ(f, 20.0f) << "low above high: high wins";
  unsigned short u = 7;
  UKitchenSink::Pin(0, u, 5);
  EXPECT_EQ(u, 5);

  // Printed in the order left, top, right, bottom.
  EXPECT_EQ(UKitchenSink::ToString(Rect{1, 2, 3, 4}), "{ 2 1 4 3 }");
  // Converted to 16.16 fixed point: 3 becomes 0x30000.
  EXPECT_EQ(UKitchenSink::ToFixed(3), 0x30000);
  try {
    // The message is the text, a space, then the code.
    UKitchenSink::ThrowRuntimeError("Cannot open", -43);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot open -43");
  }
}

}  // namespace
}  // namespace uitest
