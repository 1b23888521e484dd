// Classification of the character codes of key-down events. A "key" argument holds the
// key code in its high byte and the character in its low byte. The keyboard-state and
// user-cancel functions need the event queue: foundation/gui/UKeyUtils.h.
#pragma once

#include "platform/toolbox/MacTypes.h"

Boolean IsTEDeleteKey(char c);
// The arrow characters 28 to 31.
Boolean IsTECursorKey(char c);
// Home, end, page up, page down and the arrows.
Boolean IsNavigationKey(char c);
// Home, end, page up, page down, forward delete, and the clear key.
Boolean IsExtraEditKey(UInt16 key);
// Enter, tab, return, and the escape key.
Boolean IsActionKey(UInt16 key);
Boolean IsNonprintingChar(short c);
Boolean IsPrintingChar(short c);
Boolean IsNumberChar(short c);
Boolean IsLetterChar(short c);
