// A radio button: a click turns it on. Turning on (also when it already was) broadcasts
// msg_ControlClicked with the button, so that a radio group turns the others off; a
// new value is broadcast with the value message too. A button named in a radio group
// attachment of a view above it joins that group when the layout is finished.
#pragma once

#include "platform/ppgui/LControlPane.h"

class LRadioButton : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("rdbt");

  LRadioButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, ConstStringPtr inTitle,
               ResIDT inTextTraitsID = 0);
  // The pane and control records, then s16 text traits ID and the title (Pascal string).
  explicit LRadioButton(LStream* inStream);

  void SetValue(SInt32 inValue) override;
  void HotSpotResult(SInt16 inHotSpot) override;

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;
  void FinishCreateSelf() override;
};
