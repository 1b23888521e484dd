// A push button: a click broadcasts its value message (with a pointer to its value).
// The default button of a dialog shows a default ring.
#pragma once

#include "platform/ppgui/LControlPane.h"

class LPushButton : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("push");

  LPushButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, ConstStringPtr inTitle,
              ResIDT inTextTraitsID = 0, Boolean inIsDefault = false);
  // The pane and control records, then s16 text traits ID, the title (Pascal string)
  // and u8 default (0 or 1).
  explicit LPushButton(LStream* inStream);

  Boolean IsDefaultButton() const { return mIsDefault; }
  virtual void SetDefaultButton(Boolean inDefault);

  void HotSpotResult(SInt16 inHotSpot) override;

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;

  Boolean mIsDefault = false;
};
