// Keyboard layouts: the characters of virtual key codes. There is one layout, the US
// layout, whose key codes are the ones the host gives key events.
#pragma once

#include "platform/toolbox/MacTypes.h"

enum : short { smKCHRCache = 38 };

// smKCHRCache: the address of the current keyboard layout; 0 for other selectors.
long GetScriptManagerVariable(short selector);

// keycode: the virtual key code in bits 0-6 (bit 7, key up, is ignored) and the
// EventRecord modifier bits 8-15. Shift selects the shifted character, Caps Lock upper-case
// letters; Command, Option and Control do not change the character. The result holds the
// character in bits 0-7 and a second character (never used by this layout, 0) in bits
// 16-23; 0 for keys without a character or a transData that is not a layout. The layout
// has no dead keys: *state is set to 0.
UInt32 KeyTranslate(const void* transData, UInt16 keycode, UInt32* state);
