// A view that scrolls another view (its scrolling view, one of its sub-panes) with a
// vertical scroll bar along its right side and a horizontal one along its bottom. The
// bars follow the scrolling view's image, frame and scroll position (in scroll units)
// and scroll it: arrows by one unit, pages by a frame less one unit, the thumb to its
// place (live while dragged when the scroller says so).
#pragma once

#include "platform/powerplant/LListener.h"
#include "platform/ppgui/LView.h"

class LScrollBar;

struct SScrollerViewInfo {
  SInt16 horizBarLeftIndent;  // negative: no horizontal bar
  SInt16 horizBarRightIndent;
  SInt16 vertBarTopIndent;  // negative: no vertical bar
  SInt16 vertBarBottomIndent;
  SInt16 barThickness;  // 0: the style's
};

class LScrollerView : public LView, public LListener {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("sclv");

  LScrollerView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, const SScrollerViewInfo& inScrollerInfo,
                LView* inScrollingView, Boolean inLiveScrolling);
  // The same with the five settings one by one.
  LScrollerView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, SInt16 inHorizBarLeftIndent,
                SInt16 inHorizBarRightIndent, SInt16 inVertBarTopIndent, SInt16 inVertBarBottomIndent,
                SInt16 inBarThickness, LView* inScrollingView, Boolean inLiveScrolling)
      : LScrollerView(inPaneInfo, inViewInfo,
                      SScrollerViewInfo{inHorizBarLeftIndent, inHorizBarRightIndent, inVertBarTopIndent,
                                        inVertBarBottomIndent, inBarThickness},
                      inScrollingView, inLiveScrolling) {}
  // The pane and view records, then s16 × 5 (SScrollerViewInfo, in order), s32 the pane
  // ID of the scrolling view and u8 live scrolling.
  explicit LScrollerView(LStream* inStream) : LScrollerView(inStream, false) {}

  LView* GetScrollingView() const { return mScrollingView; }
  // The view to scroll; its frame is not changed.
  virtual void InstallView(LView* inScrollingView);
  LScrollBar* GetVScrollbar() const { return mVerticalBar; }
  LScrollBar* GetHScrollbar() const { return mHorizontalBar; }
  Boolean IsLiveScrolling() const { return mLiveScrolling; }
  // True while a thumb scrolls the view (the bars are not adjusted meanwhile).
  Boolean IsTrackingScroll() const { return mIsTrackingScroll; }

  // Scrolling by a part of a bar (kControlUpButtonPart ... kControlPageDownPart).
  virtual void VertScroll(SInt16 inPart);
  virtual void HorizScroll(SInt16 inPart);
  // The thumb of a bar at a value.
  virtual void ThumbScroll(LScrollBar* inScrollBar, SInt32 inThumbValue);
  // Brings the bars' ranges, values and view sizes in line with the scrolling view.
  virtual void AdjustScrollBars();

  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  void SubImageChanged(LView* inSubView) override;
  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;

 protected:
  // inForceLive: live scrolling whatever the stream says.
  LScrollerView(LStream* inStream, Boolean inForceLive);
  void FinishCreateSelf() override;

  SScrollerViewInfo mScrollerInfo{};
  PaneIDT mScrollingViewID = 0;
  LView* mScrollingView = nullptr;
  LScrollBar* mVerticalBar = nullptr;
  LScrollBar* mHorizontalBar = nullptr;
  Boolean mLiveScrolling = false;
  Boolean mIsTrackingScroll = false;

 private:
  void MakeScrollBars();
};
