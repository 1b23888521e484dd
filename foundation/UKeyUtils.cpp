/*
 * Classifies key-down input by comparing a key's low byte (the character) with fixed character
 * values and, where the character alone is ambiguous, also its high byte (the key code).
 */
#include "foundation/UKeyUtils.h"

namespace {

enum : UInt8 {
  kHomeChar = 1,
  kEnterChar = 3,
  kEndChar = 4,
  kBackspaceChar = 8,
  kTabChar = 9,
  kPageUpChar = 11,
  kPageDownChar = 12,
  kReturnChar = 13,
  kEscapeChar = 27,
  kLeftArrowChar = 28,
  kDownArrowChar = 31,
  kDeleteChar = 127,
};

// The escape and clear keys both give character 27, so only these key codes tell them apart.
enum : UInt8 { kClearKeyCode = 0x47, kEscapeKeyCode = 0x35 };

UInt8 CharOf(UInt16 key) { return UInt8(key & 0xFF); }
UInt8 KeyCodeOf(UInt16 key) { return UInt8(key >> 8); }

}  // namespace

Boolean IsTEDeleteKey(char c) { return UInt8(c) == kBackspaceChar; }

// A range test over the four values 28 to 31.
Boolean IsTECursorKey(char c) { return UInt8(c) >= kLeftArrowChar && UInt8(c) <= kDownArrowChar; }

Boolean IsNavigationKey(char c) {
  UInt8 u = UInt8(c);
  return u == kHomeChar || u == kEndChar || u == kPageUpChar || u == kPageDownChar ||
         IsTECursorKey(c);
}

Boolean IsExtraEditKey(UInt16 key) {
  UInt8 c = CharOf(key);
  return c == kHomeChar || c == kEndChar || c == kPageUpChar || c == kPageDownChar ||
         c == kDeleteChar || (c == kEscapeChar && KeyCodeOf(key) == kClearKeyCode);
}

Boolean IsActionKey(UInt16 key) {
  UInt8 c = CharOf(key);
  return c == kEnterChar || c == kTabChar || c == kReturnChar ||
         (c == kEscapeChar && KeyCodeOf(key) == kEscapeKeyCode);
}

// Only codes 0 to 31 and 127 count as nonprinting, so values above 127 count as printing.
Boolean IsNonprintingChar(short c) { return c < 32 || c == 127; }

Boolean IsPrintingChar(short c) { return !IsNonprintingChar(c); }

Boolean IsNumberChar(short c) { return c >= '0' && c <= '9'; }

Boolean IsLetterChar(short c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
