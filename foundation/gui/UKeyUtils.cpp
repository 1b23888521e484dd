/*
 * Reads the keyboard state and the event queue for the key utilities, and interprets key events
 * through the current keyboard layout.
 */
#include "foundation/gui/UKeyUtils.h"

#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/KeyTranslate.h"

namespace {

enum : short { kShiftKeyCode = 56, kOptionKeyCode = 58 };

}  // namespace

Boolean IsKeyCurrentlyDown(short keyCode) {
  // KeyMap covers 128 keys, so other codes return false before any byte is indexed.
  if (keyCode < 0 || keyCode > 127) {
    return false;
  }
  KeyMap keys;
  GetKeys(keys);
  const auto* bytes = reinterpret_cast<const UInt8*>(keys);
  // Bit keyCode % 8 of byte keyCode / 8: the option key, code 58, is bit 2 of byte 7.
  return (bytes[keyCode / 8] >> (keyCode % 8)) & 1;
}

Boolean IsOptionKeyCurrentlyDown() { return IsKeyCurrentlyDown(kOptionKeyCode); }

Boolean IsShiftKeyCurrentlyDown() { return IsKeyCurrentlyDown(kShiftKeyCode); }

Boolean IsCancelInQueue() { return CheckEventQueueForUserCancel(); }

Boolean IsCmdPeriod(const EventRecord& event) {
  if ((event.modifiers & cmdKey) == 0) {
    return false;
  }
  const UInt16 keyCode = UInt16((event.message & keyCodeMask) >> 8);
  // The command key is removed so the translation gives the character the key types without it.
  const UInt16 otherModifiers = UInt16(event.modifiers & 0xFF00 & ~cmdKey);
  UInt32 state = 0;
  const UInt32 chars = KeyTranslate(reinterpret_cast<const void*>(GetScriptManagerVariable(smKCHRCache)),
                                    UInt16(otherModifiers | (keyCode & 0x7F)), &state);
  // KeyTranslate can give two characters, one in each 16-bit half; a '.' in either counts.
  return (chars & 0xFF) == '.' || ((chars >> 16) & 0xFF) == '.';
}
