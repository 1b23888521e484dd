// Help tags: a control's tag appears after the mouse rests over it, goes when the mouse
// leaves, and stays away while tags are off.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/toolbox/Timing.h"
#include "tests/platform/nib/NibTestSupport.h"

namespace nibtest {
namespace {

// Shows and hides help tags on the demo window's OK (11) and Cancel (10) buttons. SetUp turns tags
// on with a 300 ms delay, and TearDown restores the global settings. RestAt posts one mouse move,
// then lets the event loop run for a number of 1/60 s ticks, and the tests read the tag shown
// through MacHelpTesting.
class HelpTagTest : public NibTest {
 protected:
  // A string resource whose length byte claims more than it holds.
  std::string Source() const override { return R"(resource 'STR ' (9600) { hex "C8 41 42" })"; }

  void SetUp() override {
    NibTest::SetUp();
    window = MakeNibWindow("demo");
    ok = Control(window, 'demo', 11);
    cancel = Control(window, 'demo', 10);
    // Tag display and delay are global, so both are set for every test.
    HMSetHelpTagsDisplayed(true);
    HMSetTagDelay(300);
  }
  void TearDown() override {
    // Restores the settings, so a test that turned tags off or changed the delay affects no later
    // test.
    HMSetHelpTagsDisplayed(true);
    HMSetTagDelay(750);
    NibTest::TearDown();
  }

  // A Pascal string with the length in its first byte, so the text must fit in 255 bytes. The
  // second content slot is marked empty.
  static HMHelpContentRec Content(const char* text) {
    HMHelpContentRec rec{};
    rec.version = kMacHelpVersion;
    rec.content[kHMMinimumContentIndex].contentType = kHMPascalStrContent;
    const size_t n = std::strlen(text);
    rec.content[kHMMinimumContentIndex].u.tagString[0] = UInt8(n);
    std::memcpy(rec.content[kHMMinimumContentIndex].u.tagString + 1, text, n);
    rec.content[kHMMaximumContentIndex].contentType = kHMNoContent;
    return rec;
  }

  // Moves the mouse there and lets the event loop run for the time.
  void RestAt(Point local, UInt32 ticks) {
    HIToolboxTesting::PostMouseMove(window, local, false);
    // Loops on the tick count rather than on events, so the wait lasts the full time even when the
    // queue is empty.
    const UInt32 until = TickCount() + ticks;
    EventRecord e;
    while (TickCount() < until) WaitNextEvent(everyEvent, &e, 1, nullptr);
  }

  WindowRef window = nullptr;
  ControlRef ok = nullptr;
  ControlRef cancel = nullptr;
};

TEST_F(HelpTagTest, ATagAppearsWhenTheMouseRestsAndGoesWhenItLeaves) {
  const HMHelpContentRec rec = Content("Accept the adapter");
  ASSERT_EQ(HMSetControlHelpContent(ok, &rec), noErr);
  // 9 ticks is 150 ms, under the 300 ms delay.
  RestAt(Center(ok), 9);
  EXPECT_EQ(MacHelpTesting::ShownTagText(), "") << "not before the delay";
  // With another 40 ticks, about 667 ms, the mouse has rested past the delay.
  RestAt(Center(ok), 40);
  EXPECT_EQ(MacHelpTesting::ShownTagText(), "Accept the adapter");
  WindowRef tag = MacHelpTesting::TagWindow();
  ASSERT_NE(tag, nullptr);
  Rect tagBounds, okBounds;
  GetWindowBounds(tag, kWindowContentRgn, &tagBounds);
  GetWindowBounds(window, kWindowContentRgn, &okBounds);
  Rect local;
  GetControlBounds(ok, &local);
  // Global coordinates: the window content's top plus the control's local bottom is the control's
  // bottom on screen.
  EXPECT_GT(tagBounds.top, okBounds.top + local.bottom - 1) << "below the control";

  // Over a control without a tag: gone.
  RestAt(Center(Control(window, 'demo', 8)), 40);
  EXPECT_EQ(MacHelpTesting::ShownTagText(), "");
  EXPECT_EQ(MacHelpTesting::TagWindow(), nullptr);
}

TEST_F(HelpTagTest, TagsCanBeSwitchedOffOrRemoved) {
  HMHelpContentRec rec{};
  rec.version = kMacHelpVersion;
  rec.content[0].contentType = kHMCFStringContent;
  CFStr text("Stop without choosing");
  rec.content[0].u.tagCFString = text;
  rec.content[1].contentType = kHMNoContent;
  ASSERT_EQ(HMSetControlHelpContent(cancel, &rec), noErr);

  // While tags are off, resting over the button shows nothing.
  ASSERT_EQ(HMSetHelpTagsDisplayed(false), noErr);
  EXPECT_FALSE(HMAreHelpTagsDisplayed());
  RestAt(Center(cancel), 40);
  EXPECT_EQ(MacHelpTesting::ShownTagText(), "");
  HMSetHelpTagsDisplayed(true);
  RestAt(Point{SInt16(Center(cancel).v + 1), Center(cancel).h}, 40);
  EXPECT_EQ(MacHelpTesting::ShownTagText(), "Stop without choosing") << "the CFString was copied";

  // Null content removes the tag.
  ASSERT_EQ(HMSetControlHelpContent(cancel, nullptr), noErr);
  RestAt(Center(cancel), 40);
  EXPECT_EQ(MacHelpTesting::ShownTagText(), "");

  // An unknown content type is refused with hmUnknownHelpType.
  rec.content[0].contentType = FOUR_CHAR_CODE("zzzz");
  EXPECT_EQ(HMSetControlHelpContent(cancel, &rec), hmUnknownHelpType);
  // The type is restored first, so only the version is wrong in the next call.
  rec.content[0].contentType = kHMCFStringContent;
  rec.version = 1;
  EXPECT_EQ(HMSetControlHelpContent(cancel, &rec), paramErr);
}

TEST_F(HelpTagTest, AStringResourceShorterThanItsLengthGivesWhatItHolds) {
  HMHelpContentRec rec{};
  rec.version = kMacHelpVersion;
  rec.content[kHMMinimumContentIndex].contentType = kHMStrResContent;
  // The ID of the string resource that Source defines.
  rec.content[kHMMinimumContentIndex].u.tagStrRes = 9600;
  rec.content[kHMMaximumContentIndex].contentType = kHMNoContent;
  ASSERT_EQ(HMSetControlHelpContent(ok, &rec), noErr);
  RestAt(Center(ok), 40);
  // The tag shows the bytes the resource actually holds, not as many as its length byte claims.
  EXPECT_EQ(MacHelpTesting::ShownTagText(), "AB");
}

}  // namespace
}  // namespace nibtest
