#include "ui/CListScroller.h"

#include "platform/hitoolbox/Controls.h"
#include "platform/ppgui/LScrollBar.h"

namespace {

// The number of units a bar part moves: one for the arrows, a frame less one unit for
// the pages (at least one), none for anything else.
SInt32 StepFor(SInt16 inPart, SInt32 inFrame, SInt32 inUnit) {
  const SInt32 unit = inUnit > 0 ? inUnit : 1;
  switch (inPart) {
    case kControlUpButtonPart:
      return -1;
    case kControlDownButtonPart:
      return 1;
    case kControlPageUpPart: {
      const SInt32 delta = 1 - inFrame / unit;
      return delta >= 0 ? -1 : delta;
    }
    case kControlPageDownPart: {
      const SInt32 delta = inFrame / unit - 1;
      return delta <= 0 ? 1 : delta;
    }
    default:
      return 0;
  }
}

}  // namespace

CListScroller::CListScroller(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, SInt16 inHorizBarLeftIndent,
                             SInt16 inHorizBarRightIndent, SInt16 inVertBarTopIndent, SInt16 inVertBarBottomIndent,
                             SInt16 inBarThickness, LView* inScrollingView, Boolean inLiveScrolling)
    : LScrollerView(inPaneInfo, inViewInfo, inHorizBarLeftIndent, inHorizBarRightIndent, inVertBarTopIndent,
                    inVertBarBottomIndent, inBarThickness, inScrollingView, inLiveScrolling) {}

CListScroller::CListScroller(LStream* inStream) : LScrollerView(inStream) {}

CListScroller::~CListScroller() = default;

void CListScroller::VertScroll(SInt16 inPart) {
  if (mScrollingView == nullptr) {
    return;
  }
  SPoint32 unit;
  mScrollingView->GetScrollUnit(unit);
  SDimension16 frame;
  mScrollingView->GetFrameSize(frame);
  const SInt32 delta = StepFor(inPart, frame.height, unit.v);
  if (delta == 0) {
    return;
  }
  if (mVerticalBar != nullptr) {
    mVerticalBar->IncrementValue(delta);
  }
  mScrollingView->ScrollPinnedImageBy(0, delta * unit.v, true);
}

void CListScroller::HorizScroll(SInt16 inPart) {
  if (mScrollingView == nullptr) {
    return;
  }
  SPoint32 unit;
  mScrollingView->GetScrollUnit(unit);
  SDimension16 frame;
  mScrollingView->GetFrameSize(frame);
  const SInt32 delta = StepFor(inPart, frame.width, unit.h);
  if (delta == 0) {
    return;
  }
  if (mHorizontalBar != nullptr) {
    mHorizontalBar->IncrementValue(delta);
  }
  mScrollingView->ScrollPinnedImageBy(delta * unit.h, 0, true);
}

void CListScroller::ThumbScroll(LScrollBar* inScrollBar, SInt32 inThumbValue) {
  if (mScrollingView == nullptr) {
    return;
  }
  SPoint32 position, unit;
  mScrollingView->GetScrollPosition(position);
  mScrollingView->GetScrollUnit(unit);
  if (inScrollBar == mHorizontalBar) {
    position.h = inThumbValue * unit.h;
  } else if (inScrollBar == mVerticalBar) {
    position.v = inThumbValue * unit.v;
  }
  mIsTrackingScroll = true;
  mScrollingView->ScrollPinnedImageTo(position.h, position.v, true);
  mIsTrackingScroll = false;
}
