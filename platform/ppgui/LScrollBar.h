// A scroll bar. Besides its value it broadcasts msg_ScrollAction (an SScrollMessage) for
// each step of its arrows and pages while they are held, for each move of a live thumb,
// and for a thumb let go; a scroller view listens to it.
#pragma once

#include "platform/ppgui/LControlPane.h"

class LScrollBar;

constexpr MessageT msg_ScrollAction = FOUR_CHAR_CODE("sact");

struct SScrollMessage {
  LScrollBar* scrollBar;
  SInt16 hotSpot;  // kControlUpButtonPart ... kControlPageDownPart, kControlIndicatorPart
  SInt32 value;
};

class LScrollBar : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("sbar");

  LScrollBar(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
             SInt32 inMaxValue, Boolean inLiveTracking);
  // The pane and control records, then u8 live tracking.
  explicit LScrollBar(LStream* inStream);

  Boolean IsLiveTracking() const { return mLiveTracking; }
  // How much of the range shows at once (sets the thumb's length).
  void SetViewSize(SInt32 inViewSize);
  SInt32 GetViewSize() const;

  void DoTrackAction(SInt16 inHotSpot, SInt32 inValue) override;
  void HotSpotResult(SInt16 inHotSpot) override;

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;

  Boolean mLiveTracking = false;
  SInt32 mViewSize = 0;
};
