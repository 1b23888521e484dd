/*
 * Classifies a key event's character by comparing it against the named character codes.
 */
#include "platform/ppgui/UKeyFilters.h"

#include "platform/ppgui/PPKeyCodes.h"

bool UKeyFilters::IsNavigationKey(UInt16 inChar) {
  switch (inChar) {
    case char_Home:
    case char_End:
    case char_PageUp:
    case char_PageDown:
    case char_LeftArrow:
    case char_RightArrow:
    case char_UpArrow:
    case char_DownArrow:
      return true;
    default:
      return false;
  }
}

bool UKeyFilters::IsPrintingChar(UInt16 inChar) {
  // Codes above 0xFF never count as printing, and char_FwdDelete is excluded from the range.
  return inChar >= char_Space && inChar <= 0xFF && inChar != char_FwdDelete;
}

bool UKeyFilters::IsTEDeleteKey(UInt16 inChar) { return inChar == char_Backspace || inChar == char_FwdDelete; }
