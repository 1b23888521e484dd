// Self-drawn checkbox and radio button: a 12 × 12 box beside the title (at the left, or
// at the right for right-justified text traits). Values: 0 off, 1 on, 2 mixed.
// A click toggles the checkbox (a mixed one turns off) and broadcasts msg_ControlClicked;
// it turns the radio button on, which broadcasts msg_ControlClicked whenever the value
// is set to 1.
#pragma once

#include "ui/CButtonControl.h"

class CToggleButton : public CButtonControl {
 public:
  using CButtonControl::CButtonControl;

 protected:
  void DrawButtonTitle(SInt16 inDepth, const Rect& inTitle) override;
  void CalcButtonRects(Rect& outButton, Rect& outTitle) override;
};

class CCheckBoxButton : public CToggleButton {
 public:
  using CToggleButton::CToggleButton;
  ~CCheckBoxButton() override;

  void SetValue(SInt32 inValue) override;
  void HotSpotResult(SInt16 inHotSpot) override;

 protected:
  void DrawButtonNormal(SInt16 inDepth, const Rect& inButton) override { DrawCheckbox(inDepth, inButton, true, false); }
  void DrawButtonPressed(SInt16 inDepth, const Rect& inButton) override { DrawCheckbox(inDepth, inButton, true, true); }
  void DrawButtonDimmed(SInt16 inDepth, const Rect& inButton) override {
    DrawCheckbox(inDepth, inButton, false, false);
  }
  void DrawCheckbox(SInt16 inDepth, const Rect& inBox, bool inEnabled, bool inPressed);
};

class CRadioButton : public CToggleButton {
 public:
  using CToggleButton::CToggleButton;
  ~CRadioButton() override;

  void SetValue(SInt32 inValue) override;
  void HotSpotResult(SInt16 inHotSpot) override;

 protected:
  void DrawButtonNormal(SInt16 inDepth, const Rect& inButton) override { DrawRadio(inDepth, inButton, true, false); }
  void DrawButtonPressed(SInt16 inDepth, const Rect& inButton) override { DrawRadio(inDepth, inButton, true, true); }
  void DrawButtonDimmed(SInt16 inDepth, const Rect& inButton) override { DrawRadio(inDepth, inButton, false, false); }
  void DrawRadio(SInt16 inDepth, const Rect& inBox, bool inEnabled, bool inPressed);
};
