// Classifies the character of a key event (Mac Roman).
#pragma once

#include "platform/toolbox/MacTypes.h"

class UKeyFilters {
 public:
  // Home, End, Page Up, Page Down and the four arrows.
  static bool IsNavigationKey(UInt16 inChar);
  // A character that shows: space and above, except Delete (0x7F).
  static bool IsPrintingChar(UInt16 inChar);
  // Backspace or forward delete.
  static bool IsTEDeleteKey(UInt16 inChar);
};
