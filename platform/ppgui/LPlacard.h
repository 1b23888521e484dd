// A placard: a raised panel, for example under a status caption.
#pragma once

#include "platform/ppgui/LControlPane.h"

class LPlacard : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("plcd");

  explicit LPlacard(const SPaneInfo& inPaneInfo);
  // The pane and control records.
  explicit LPlacard(LStream* inStream);

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;
};
