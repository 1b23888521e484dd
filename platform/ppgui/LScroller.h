// The older scroller of layouts: a scroller view under its own class ID, with the same
// stream and behaviour.
#pragma once

#include "platform/ppgui/LScrollerView.h"

class LScroller : public LScrollerView {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("scrl");

  using LScrollerView::LScrollerView;
  explicit LScroller(LStream* inStream) : LScrollerView(inStream, false) {}

 protected:
  LScroller(LStream* inStream, Boolean inForceLive) : LScrollerView(inStream, inForceLive) {}
};
