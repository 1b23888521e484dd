// A check box: a click turns it on when off, off when on or mixed (value 2). A new
// value is broadcast.
#pragma once

#include "platform/ppgui/LControlPane.h"

class LCheckBox : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("chbx");

  LCheckBox(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, ConstStringPtr inTitle,
            ResIDT inTextTraitsID = 0);
  // The pane and control records (a maximum of 2 allows the mixed value), then s16 text
  // traits ID and the title (Pascal string).
  explicit LCheckBox(LStream* inStream);

  void HotSpotResult(SInt16 inHotSpot) override;

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;
};
