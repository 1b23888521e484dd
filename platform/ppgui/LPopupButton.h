// A pop-up button: its value is the chosen item of its menu (1-based; 0 with a minimum
// of 0 shows no item). Choosing another item broadcasts the value message.
#pragma once

#include "platform/ppgui/LControlPane.h"
#include "platform/ppgui/LMenuController.h"

class LPopupButton : public LControlPane, public LMenuController {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("popb");

  // inTitleOptions: the title's style; inTitleWidth: a label of that width left of the
  // button (0: none); inPopupVariation is accepted for its variants and not used.
  LPopupButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt16 inTitleOptions, ResIDT inMENUid,
               SInt16 inTitleWidth, SInt16 inPopupVariation, ResIDT inTextTraitsID, ConstStringPtr inTitle,
               SInt16 inInitialMenuItem);
  // The pane and control records (value: the initial item; minimum 0 or 1), then s16
  // text traits ID, the title (Pascal string), s16 'MENU' ID, s16 title width, s16 title
  // justification and u8 title style.
  explicit LPopupButton(LStream* inStream);

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;

  ResIDT mMENUid = 0;
  SInt16 mTitleWidth = 0;
  SInt16 mTitleJustification = 0;
  Style mTitleStyle = 0;
};
