// Keys held now, and Command-period through the keyboard layout.
#include <gtest/gtest.h>

#include "foundation/gui/UKeyUtils.h"
#include "tests/platform/hitoolbox/HIToolboxTestSupport.h"

namespace hittest {
namespace {

enum : UInt8 { kShift = 0x38, kOption = 0x3A };

class KeyUtilsTest : public HIToolboxTest {
 protected:
  // Lets go of the keys a test may hold.
  void TearDown() override {
    if (WindowRef w = GetWindowList()) {
      for (UInt8 code : {kShift, kOption}) HIToolboxTesting::PostKeyUp(w, code, 0, 0);
      HIToolboxTesting::PostKeyUp(w, 0x00, 'a', 0);
      HIToolboxTesting::PumpHost();
    }
    HIToolboxTest::TearDown();
  }
};

TEST_F(KeyUtilsTest, KeysHeldFollowTheKeyboard) {
  WindowRef w = MakeWindow(100, 100);
  Drain();
  EXPECT_FALSE(IsShiftKeyCurrentlyDown());
  EXPECT_FALSE(IsOptionKeyCurrentlyDown());

  HIToolboxTesting::PostKeyDown(w, kShift, 0, shiftKey);
  HIToolboxTesting::PumpHost();
  EXPECT_TRUE(IsShiftKeyCurrentlyDown());
  EXPECT_FALSE(IsOptionKeyCurrentlyDown());

  HIToolboxTesting::PostKeyDown(w, kOption, 0, shiftKey | optionKey);
  HIToolboxTesting::PostKeyDown(w, 0x00, 'a', shiftKey | optionKey);
  HIToolboxTesting::PumpHost();
  EXPECT_TRUE(IsOptionKeyCurrentlyDown());
  EXPECT_TRUE(IsKeyCurrentlyDown(0x00));
  EXPECT_FALSE(IsKeyCurrentlyDown(0x01));
  // Codes outside the key map are never down (and read nothing outside it).
  for (short code : {-1, -8, 128, 136, 32767}) EXPECT_FALSE(IsKeyCurrentlyDown(code)) << code;

  HIToolboxTesting::PostKeyUp(w, kShift, 0, optionKey);
  HIToolboxTesting::PumpHost();
  EXPECT_FALSE(IsShiftKeyCurrentlyDown());
  EXPECT_TRUE(IsOptionKeyCurrentlyDown());
  HIToolboxTesting::PostKeyUp(w, kOption, 0, 0);
  HIToolboxTesting::PumpHost();
  EXPECT_FALSE(IsOptionKeyCurrentlyDown());
}

TEST_F(KeyUtilsTest, CommandPeriodIsTheCommandKeyOnThePeriodKey) {
  struct Case {
    UInt8 keyCode;
    UInt8 charCode;
    EventModifiers modifiers;
    bool cmdPeriod;
  };
  const Case cases[] = {
      {0x2F, '.', cmdKey, true},
      {0x2F, '.', cmdKey | alphaLock | btnState, true},
      {0x41, '.', cmdKey, true},              // keypad
      {0x2F, '.', 0, false},                  // no Command key
      {0x2F, '>', cmdKey | shiftKey, false},  // Shift makes it ">"
      {0x2B, ',', cmdKey, false},
      {0x2B, '.', cmdKey, false},  // the key decides, not the character of the event
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.keyCode) << " " << c.charCode << " " << c.modifiers);
    EventRecord e{};
    e.what = keyDown;
    e.message = UInt32(c.keyCode) << 8 | c.charCode;
    e.modifiers = c.modifiers;
    EXPECT_EQ(bool(IsCmdPeriod(e)), c.cmdPeriod);
  }

  // Keys from the host.
  WindowRef w = MakeWindow(100, 100);
  Drain();
  HIToolboxTesting::PostKey(w, '.', cmdKey);
  HIToolboxTesting::PostKey(w, 'x', cmdKey);
  EventRecord e;
  ASSERT_TRUE(Next(e, keyDownMask));
  EXPECT_TRUE(IsCmdPeriod(e));
  ASSERT_TRUE(Next(e, keyDownMask));
  EXPECT_FALSE(IsCmdPeriod(e));
}

}  // namespace
}  // namespace hittest
