// A graphic button that broadcasts its value message over and over while it is held
// down with the mouse inside it, at most once per interval; the interval in ticks is the
// pane's user constant. Nothing more is broadcast at the release.
#pragma once

#include "platform/ppgui/LButton.h"

class CRepeatingButton : public LButton {
 public:
  CRepeatingButton(const CRepeatingButton& inOriginal);
  CRepeatingButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage, UInt32 inGraphicsType, SInt16 inNormalID,
                   SInt16 inPushedID);
  explicit CRepeatingButton(LStream* inStream);
  ~CRepeatingButton() override;

  static CRepeatingButton* CreateRepeatingButtonStream(LStream* inStream);

  void HotSpotResult(SInt16 inHotSpot) override;
  void HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean inPrevInside) override;
  // Follows the mouse as the base does, but also acts while the mouse rests (every
  // tick), so that holding the button repeats.
  Boolean TrackHotSpot(SInt16 inHotSpot, Point inPoint, SInt16 inModifiers) override;

 private:
  UInt32 mLastRepeat = 0;
};
