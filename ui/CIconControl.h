// An icon control showing the application's own icon.
#pragma once

#include "ui/CControlPane.h"

class CIconControl : public CControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("ICON");

  explicit CIconControl(LStream* inStream);
  ~CIconControl() override;

 protected:
  ControlRef MakeMacControl() override;
};
