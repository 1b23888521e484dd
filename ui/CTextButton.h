// A text button that erases behind its text and, while it is on, draws the text with its
// selected style toggled against the traits' style.
#pragma once

#include "platform/ppgui/LTextButton.h"

class CTextButton : public LTextButton {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("TxtB");

  CTextButton();
  explicit CTextButton(LStream* inStream);
  ~CTextButton() override;

  static CTextButton* CreateTextButtonStream(LStream* inStream);

 protected:
  void DrawSelf() override;
};
