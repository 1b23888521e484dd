// A scroller whose thumbs scroll the view live while they are dragged, whatever its
// stream says.
#pragma once

#include "platform/ppgui/LScroller.h"

class LActiveScroller : public LScroller {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("ascr");

  LActiveScroller(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, const SScrollerViewInfo& inScrollerInfo,
                  LView* inScrollingView)
      : LScroller(inPaneInfo, inViewInfo, inScrollerInfo, inScrollingView, true) {}
  explicit LActiveScroller(LStream* inStream) : LScroller(inStream, true) {}
};
