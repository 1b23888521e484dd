// The classic text field of layouts: an LEditText under its own class ID, with the same
// stream and behaviour.
#pragma once

#include "platform/ppgui/LEditText.h"

class LEditField : public LEditText {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("edit");

  using LEditText::LEditText;
};
