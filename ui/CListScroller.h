// The scroller of the program's lists. LScrollerView already steps its view by whole
// scroll units (arrows by one unit, pages by the frame less one unit, the thumb to a
// multiple of the unit), so a list whose vertical unit is its row height scrolls by
// whole rows.
#pragma once

#include "platform/ppgui/LScrollerView.h"

class CListScroller : public LScrollerView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("LstS");

  CListScroller(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, SInt16 inHorizBarLeftIndent,
                SInt16 inHorizBarRightIndent, SInt16 inVertBarTopIndent, SInt16 inVertBarBottomIndent,
                SInt16 inBarThickness, LView* inScrollingView, Boolean inLiveScrolling);
  // What LScrollerView reads.
  explicit CListScroller(LStream* inStream);
  ~CListScroller() override;
};
