/*
 * Pairs a scrolling view with up to two scroll bars that it makes itself. The bars broadcast
 * msg_ScrollAction to this view. It turns arrow and page clicks into steps of the scroll unit, and
 * thumb values into positions, then scrolls the view. AdjustScrollBars sets each bar's range,
 * thumb size and value from the view's image, frame and position. The bars are made before the
 * scrolling view is installed, because installing adjusts them.
 */
#include "platform/ppgui/LScrollerView.h"

#include <algorithm>

#include "platform/hitoolbox/Controls.h"
#include "platform/host/HostControlStyle.h"
#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LScrollBar.h"

LScrollerView::LScrollerView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
                             const SScrollerViewInfo& inScrollerInfo, LView* inScrollingView, Boolean inLiveScrolling)
    : LView(inPaneInfo, inViewInfo), mScrollerInfo(inScrollerInfo), mLiveScrolling(inLiveScrolling) {
  MakeScrollBars();
  if (inScrollingView != nullptr) {
    InstallView(inScrollingView);
  }
}

LScrollerView::LScrollerView(LStream* inStream, Boolean inForceLive) : LView(inStream) {
  UInt8 live = 0;
  *inStream >> mScrollerInfo.horizBarLeftIndent >> mScrollerInfo.horizBarRightIndent >>
      mScrollerInfo.vertBarTopIndent >> mScrollerInfo.vertBarBottomIndent >> mScrollerInfo.barThickness >>
      mScrollingViewID >> live;
  if (mScrollerInfo.barThickness < 0) {
    // A thickness of zero is allowed and means the host's scroll bar width, at least 8.
    Throw_(err_BadStreamData);
  }
  // A subclass can force live scrolling, whatever the stream says.
  mLiveScrolling = live != 0 || inForceLive;
  MakeScrollBars();
}

void LScrollerView::MakeScrollBars() {
  const SInt16 thickness = mScrollerInfo.barThickness > 0
                               ? mScrollerInfo.barThickness
                               : SInt16(std::max(8, host::GetStyleMetric(host::StyleMetric::ScrollBarExtent)));
  const SInt32 width = mFrameSize.width, height = mFrameSize.height;
  SPaneInfo info{};
  info.visible = true;
  info.enabled = true;
  info.superView = this;
  // A negative indent means no bar on that side. With a 200 by 150 frame, thickness 15 and all
  // indents 0, the vertical bar is 15 by 135 at (185, 0) and the horizontal bar is 185 by 15 at
  // (0, 135), which leaves the corner free.
  if (mScrollerInfo.vertBarTopIndent >= 0) {
    const SInt32 bottom = height - mScrollerInfo.vertBarBottomIndent - (mScrollerInfo.horizBarLeftIndent >= 0 ? thickness : 0);
    info.width = thickness;
    // Sizes are held to 0..0x7FFF, so indents larger than the frame give an empty bar rather than
    // a negative size.
    info.height = SInt16(std::clamp<SInt32>(bottom - mScrollerInfo.vertBarTopIndent, 0, 0x7FFF));
    info.left = std::max<SInt32>(0, width - thickness);
    info.top = mScrollerInfo.vertBarTopIndent;
    info.bindings = SBooleanRect{false, true, true, true};
    mVerticalBar = new LScrollBar(info, msg_Nothing, 0, 0, 0, mLiveScrolling);
    mVerticalBar->AddListener(this);
  }
  if (mScrollerInfo.horizBarLeftIndent >= 0) {
    const SInt32 right = width - mScrollerInfo.horizBarRightIndent - (mVerticalBar != nullptr ? thickness : 0);
    info.width = SInt16(std::clamp<SInt32>(right - mScrollerInfo.horizBarLeftIndent, 0, 0x7FFF));
    info.height = thickness;
    info.left = mScrollerInfo.horizBarLeftIndent;
    info.top = std::max<SInt32>(0, height - thickness);
    info.bindings = SBooleanRect{true, false, true, true};
    mHorizontalBar = new LScrollBar(info, msg_Nothing, 0, 0, 0, mLiveScrolling);
    mHorizontalBar->AddListener(this);
  }
}

void LScrollerView::FinishCreateSelf() {
  // By now the sub-panes exist, so the view named in the stream can be found. If it is missing,
  // this is signalled and AdjustScrollBars then returns without changes.
  if (mScrollingView == nullptr && mScrollingViewID != 0) {
    LView* view = dynamic_cast<LView*>(FindPaneByID(mScrollingViewID));
    if (view == nullptr) {
      SignalString_("LScrollerView: the scrolling view is missing");
    } else {
      InstallView(view);
    }
  }
  AdjustScrollBars();
}

void LScrollerView::InstallView(LView* inScrollingView) {
  mScrollingView = inScrollingView;
  // A view that is already inside is not moved again.
  if (mScrollingView != nullptr && mScrollingView->GetSuperView() != this) {
    mScrollingView->PutInside(this);
  }
  AdjustScrollBars();
}

void LScrollerView::AdjustScrollBars() {
  if (mScrollingView == nullptr) {
    return;
  }
  SDimension32 image;
  mScrollingView->GetImageSize(image);
  SDimension16 frame;
  mScrollingView->GetFrameSize(frame);
  SPoint32 position, unit;
  mScrollingView->GetScrollPosition(position);
  mScrollingView->GetScrollUnit(unit);
  auto adjust = [](LScrollBar* bar, SInt32 imageSize, SInt32 frameSize, SInt32 pos, SInt32 scrollUnit) {
    if (bar == nullptr) {
      return;
    }
    const SInt32 step = std::max<SInt32>(1, scrollUnit);
    // The range is in scroll units, rounded up. Image 1000, frame 300 and unit 16 give (700 + 15)
    // / 16 = 44, a view size of 300 / 16 = 18, and for position 695 a value of 43.
    const SInt32 maximum = std::max<SInt32>(0, (imageSize - frameSize + step - 1) / step);
    bar->SetMinValue(0);
    bar->SetMaxValue(maximum);
    bar->SetViewSize(std::max<SInt32>(1, frameSize / step));
    // A view scrolled to the end of its image shows the thumb at the end, also when the
    // image is not a whole number of units longer than the frame.
    bar->SetValue(pos >= imageSize - frameSize ? maximum : std::clamp<SInt32>(pos / step, 0, maximum));
    // A bar with nothing to scroll is disabled.
    maximum > 0 ? bar->Enable() : bar->Disable();
  };
  adjust(mVerticalBar, image.height, frame.height, position.v, unit.v);
  adjust(mHorizontalBar, image.width, frame.width, position.h, unit.h);
}

void LScrollerView::VertScroll(SInt16 inPart) {
  if (mScrollingView == nullptr || mVerticalBar == nullptr) {
    return;
  }
  SDimension16 frame;
  mScrollingView->GetFrameSize(frame);
  SPoint32 unit;
  mScrollingView->GetScrollUnit(unit);
  // A page step is one unit less than the frame's height in units, and at least one. A frame of
  // 300 with unit 16 gives 18 units, so a page moves 17; a frame under two units still moves 1.
  const SInt32 page = frame.height / std::max<SInt32>(1, unit.v);
  SInt32 delta = 0;
  switch (inPart) {
    case kControlUpButtonPart: delta = -1; break;
    case kControlDownButtonPart: delta = 1; break;
    case kControlPageUpPart: delta = std::min<SInt32>(-1, 1 - page); break;
    case kControlPageDownPart: delta = std::max<SInt32>(1, page - 1); break;
    default: break;
  }
  if (delta == 0) {
    return;
  }
  // The bar's value and the view move by the same number of units.
  mVerticalBar->IncrementValue(delta);
  mScrollingView->ScrollPinnedImageBy(0, delta * unit.v, true);
}

void LScrollerView::HorizScroll(SInt16 inPart) {
  if (mScrollingView == nullptr || mHorizontalBar == nullptr) {
    return;
  }
  SDimension16 frame;
  mScrollingView->GetFrameSize(frame);
  SPoint32 unit;
  mScrollingView->GetScrollUnit(unit);
  // Same steps as VertScroll, using the frame's width and the horizontal unit.
  const SInt32 page = frame.width / std::max<SInt32>(1, unit.h);
  SInt32 delta = 0;
  switch (inPart) {
    case kControlUpButtonPart: delta = -1; break;
    case kControlDownButtonPart: delta = 1; break;
    case kControlPageUpPart: delta = std::min<SInt32>(-1, 1 - page); break;
    case kControlPageDownPart: delta = std::max<SInt32>(1, page - 1); break;
    default: break;
  }
  if (delta == 0) {
    return;
  }
  mHorizontalBar->IncrementValue(delta);
  mScrollingView->ScrollPinnedImageBy(delta * unit.h, 0, true);
}

void LScrollerView::ThumbScroll(LScrollBar* inScrollBar, SInt32 inThumbValue) {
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
  // Set while the thumb moves, so SubImageChanged does not reset the bars from the view in the
  // middle of the drag.
  mIsTrackingScroll = true;
  mScrollingView->ScrollPinnedImageTo(position.h, position.v, true);
  mIsTrackingScroll = false;
}

void LScrollerView::ListenToMessage(MessageT inMessage, void* ioParam) {
  if (inMessage != msg_ScrollAction || ioParam == nullptr) {
    return;
  }
  const auto* scroll = static_cast<const SScrollMessage*>(ioParam);
  // Thumb messages name their bar, so ThumbScroll picks the axis; other parts are routed by which
  // bar sent them.
  if (scroll->hotSpot == kControlIndicatorPart) {
    ThumbScroll(scroll->scrollBar, scroll->value);
  } else if (scroll->scrollBar == mVerticalBar) {
    VertScroll(scroll->hotSpot);
  } else if (scroll->scrollBar == mHorizontalBar) {
    HorizScroll(scroll->hotSpot);
  }
}

void LScrollerView::SubImageChanged(LView* inSubView) {
  if (inSubView == mScrollingView && !mIsTrackingScroll) {
    AdjustScrollBars();
  }
}

// Recomputes the bars after the frame changes.
void LScrollerView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  LView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  AdjustScrollBars();
}
