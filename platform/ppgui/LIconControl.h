// An icon (or picture) from the resources; a click on it broadcasts the value message
// unless it does not track.
#pragma once

#include "platform/ppgui/LControlPane.h"

class LIconControl : public LControlPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("ictl");

  LIconControl(const SPaneInfo& inPaneInfo, MessageT inValueMessage, const ControlButtonContentInfo& inContent,
               Boolean inTracks);
  // The pane and control records, then s16 content type (1 icon family, 2 'cicn', 3
  // 'PICT', 4 'ICON'), s16 resource ID and u8 tracks clicks.
  explicit LIconControl(LStream* inStream);

  void SetContentInfo(const ControlButtonContentInfo& inInfo);
  void HotSpotResult(SInt16 inHotSpot) override;

 protected:
  ControlRef MakeMacControl(WindowRef inWindow, const Rect& inBounds) override;

  ControlButtonContentInfo mContent{};
  Boolean mTracks = true;
};
