// The keyboard layout gives back the characters of the key codes the host puts into
// key events.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "platform/hitoolbox/KeyTranslate.h"
#include "tests/platform/hitoolbox/HIToolboxTestSupport.h"

namespace hittest {
namespace {

using KeyTranslateTest = HIToolboxTest;

// Reads the Script Manager's cached keyboard layout on each call, so both tests pass KeyTranslate
// the layout that is current at that moment.
const void* Layout() { return reinterpret_cast<const void*>(GetScriptManagerVariable(smKCHRCache)); }

TEST_F(KeyTranslateTest, LayoutMatchesTheKeyCodesOfHostKeyEvents) {
  WindowRef w = MakeWindow(100, 100);
  Drain();
  for (int c = 0x20; c < 0x7F; ++c) {
    SCOPED_TRACE(char(c));
    // Upper-case letters and the listed punctuation need Shift; without shiftKey their key code
    // would come back as the unshifted character.
    const bool shifted = std::isupper(c) || std::strchr("~!@#$%^&*()_+{}|:\"<>?", c) != nullptr;
    HIToolboxTesting::PostKey(w, UInt8(c), shifted ? shiftKey : 0);
    EventRecord e;
    ASSERT_TRUE(Next(e, keyDownMask));
    // Drops the matching key-up so a later Next cannot mistake it for the following character's
    // key-down.
    FlushEvents(keyUpMask, 0);
    ASSERT_EQ(e.message & charCodeMask, UInt32(c));
    const UInt16 keyCode = UInt16((e.message & keyCodeMask) >> 8);
    // State starts nonzero so the check below shows KeyTranslate clears it for a printing key.
    UInt32 state = 7;
    EXPECT_EQ(KeyTranslate(Layout(), UInt16(keyCode | (e.modifiers & 0xFF00)), &state), UInt32(c));
    EXPECT_EQ(state, 0u);
  }
}

TEST_F(KeyTranslateTest, ModifiersAndKeysWithoutPrintingCharacters) {
  struct Case {
    UInt16 keycode;  // modifiers | key code
    UInt32 result;
  };
  // Each value holds modifier bits in the high byte and the key code in the low byte.
  const Case cases[] = {
      {0x00, 'a'},
      {alphaLock | 0x00, 'A'},
      {alphaLock | 0x12, '1'},  // Caps Lock leaves digits alone
      {shiftKey | alphaLock | 0x00, 'A'},
      {cmdKey | 0x2F, '.'},
      {optionKey | controlKey | 0x2F, '.'},
      {0x80 | 0x2F, '.'},  // key up
      {0x41, '.'},         // keypad
      {0x24, 0x0D},
      {0x35, 0x1B},
      {0x7B, 0x1C},
      {0x7A, 0x10},
      {0x3A, 0},  // Option alone
      {0x7F, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keycode);
    UInt32 state = 0;
    EXPECT_EQ(KeyTranslate(Layout(), c.keycode, &state), c.result);
  }
  EXPECT_NE(Layout(), nullptr);
  EXPECT_EQ(GetScriptManagerVariable(0), 0);
  UInt32 state = 0;
  // A pointer that is not a layout yields 0.
  EXPECT_EQ(KeyTranslate(&state, 0x2F, &state), 0u);  // not a layout
}

}  // namespace
}  // namespace hittest
