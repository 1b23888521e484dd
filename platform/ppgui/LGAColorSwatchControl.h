// A colour swatch: shows a colour; a click asks the user for another with the colour
// chooser, and a new colour broadcasts the value message with the swatch as parameter.
#pragma once

#include "platform/ppgui/LControlPane.h"

class LGAColorSwatchControl : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("gcsw");

  LGAColorSwatchControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, const RGBColor& inColor);
  // The pane and control records, then the colour (3 × u16).
  explicit LGAColorSwatchControl(LStream* inStream);

  void GetSwatchColor(RGBColor& outColor) const;
  void SetSwatchColor(const RGBColor& inColor);

  Boolean TrackHotSpot(SInt16 inHotSpot, Point inPoint, SInt16 inModifiers) override;

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;

  RGBColor mColor{0, 0, 0};
};
