// A splitter between panes above (or left of) it and panes below (or right of) it:
// dragging its grip moves it and resizes the panes on both sides. Wider than high it is
// horizontal and drags up and down; otherwise vertical, dragging left and right.
#pragma once

#include <vector>

#include "platform/ppgui/LPane.h"

struct SDividedPane {
  LPane* pane;    // not owned
  UInt8 resize;   // top/left panes: resized; bottom/right panes: resized as well as moved
  // Along the divider's axis, as registered: the space between the pane and the divider,
  // and (bottom/right panes bound to their superview's far side) between the pane's far
  // edge and that side.
  SInt32 gap = 0;
  SInt32 farGap = 0;
};

class CDividerPane : public LPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("DivP");

  CDividerPane(SInt16 inCursorID, SInt16 inMinTopLeft, SInt16 inMinBotRight);
  // After the pane record: s16 cursor ID, s16 minimum top/left, s16 minimum bottom/right.
  explicit CDividerPane(LStream* inStream);
  ~CDividerPane() override;

  static CDividerPane* CreateDividerPaneStream(LStream* inStream);

  void AddTopLeftPane(LPane* inPane, unsigned char inResize);
  void AddBotRightPane(LPane* inPane, unsigned char inResize);

  bool IsHorizontal() const;
  // The panes and the divider follow their bindings; then, where a side would be smaller
  // than its minimum, the divider moves (taking the room from the other side) for as
  // long as the window is that small.
  void AdaptToSuperFrameSize(SInt32 inSurrWidthDelta, SInt32 inSurrHeightDelta, Boolean inRefresh) override;
  // The grip, centred on the frame, in local coordinates.
  void CalcHotSpot(Rect& outRect) const;

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) override;
  void DrawSelf() override;

 private:
  void AddPane(std::vector<SDividedPane>& ioList, LPane* inPane, unsigned char inResize);
  // Places the divider at inNear (port coordinates along its axis) and the panes' near
  // and far edges from it; where they end up when dragged there.
  void PlaceAt(SInt32 inNear, Boolean inRefresh);
  void KeepSidesAtTheirMinimums(Boolean inRefresh);

  std::vector<SDividedPane> mTopLeftPanes;
  std::vector<SDividedPane> mBotRightPanes;
  SInt16 mCursorID = 0x7FFF;
  SInt16 mMinTopLeft = 0;
  SInt16 mMinBotRight = 0;
  // How far the divider stands from where the user left it, to keep a side's minimum.
  SInt32 mHeldBy = 0;
};
