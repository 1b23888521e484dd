// Little arrows: a click on the upper arrow raises the value by one, on the lower one
// lowers it, repeating while held; each new value is broadcast.
#pragma once

#include "platform/ppgui/LControlPane.h"

class LLittleArrows : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("larr");

  LLittleArrows(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
                SInt32 inMaxValue);
  // The pane and control records.
  explicit LLittleArrows(LStream* inStream);

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;
};
