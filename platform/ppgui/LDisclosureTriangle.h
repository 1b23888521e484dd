// A disclosure triangle: a click flips its value between 0 (pointing right) and 1
// (pointing down) and broadcasts it.
#pragma once

#include "platform/ppgui/LControlPane.h"

class LDisclosureTriangle : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("dtri");

  LDisclosureTriangle(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                      ConstStringPtr inTitle, ResIDT inTextTraitsID = 0);
  // The pane and control records, then s16 text traits ID and the title (Pascal
  // string; none when empty).
  explicit LDisclosureTriangle(LStream* inStream);

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;
};
