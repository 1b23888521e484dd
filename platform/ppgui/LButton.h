// A button drawn with a graphic from the resources: the normal graphic, or the pushed
// one while the mouse is inside during a click; a release inside broadcasts the value
// message. Graphics types: 'ICN#' (icon family), 'cicn', 'PICT'.
#pragma once

#include "platform/ppgui/LControl.h"

class LButton : public LControl {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("butn");

  LButton() = default;
  LButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, ResType inGraphicsType, ResIDT inNormalID,
          ResIDT inPushedID);
  // The pane and control records, then the graphics type (four characters), the normal
  // and the pushed graphic IDs (s16 each).
  explicit LButton(LStream* inStream);

  void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside) override;
  void HotSpotResult(SInt16 inHotSpot) override;
  bool IsPushed() const { return mPushed; }

 protected:
  void DrawSelf() override;
  void DrawGraphic(ResIDT inGraphicID);

  ResType mGraphicsType = FOUR_CHAR_CODE("ICN#");
  ResIDT mNormalID = 0;
  ResIDT mPushedID = 0;
  bool mPushed = false;
};
