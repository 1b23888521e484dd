// An etched line across the longer side of its frame.
#pragma once

#include "platform/ppgui/LControlPane.h"

class LSeparatorLine : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("sepl");

  explicit LSeparatorLine(const SPaneInfo& inPaneInfo);
  // The pane and control records.
  explicit LSeparatorLine(LStream* inStream);

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;
};
