// Character codes of keys without a printing character (low byte of a key event's message).
#pragma once

#include "platform/toolbox/MacTypes.h"

enum : UInt8 {
  char_Home = 0x01,
  char_Enter = 0x03,
  char_End = 0x04,
  char_Help = 0x05,
  char_Backspace = 0x08,
  char_Tab = 0x09,
  char_PageUp = 0x0B,
  char_PageDown = 0x0C,
  char_Return = 0x0D,
  char_Escape = 0x1B,
  char_LeftArrow = 0x1C,
  char_RightArrow = 0x1D,
  char_UpArrow = 0x1E,
  char_DownArrow = 0x1F,
  char_Space = 0x20,
  char_FwdDelete = 0x7F,
};
