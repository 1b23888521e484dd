/*
 * A draggable divider between two lists of panes, laid out along one axis. AddPane records each
 * pane's gap to the divider. A drag on the grip resizes the top/left panes and moves, and may
 * resize, the bottom/right ones. When the superview is resized, KeepSidesAtTheirMinimums clamps
 * the divider between the minimums. It keeps mHeldBy, so the divider returns towards its wanted
 * place once there is room again. The divider must stay the last subpane so it adapts after its
 * panes.
 */
#include "ui/CDividerPane.h"

#include <algorithm>

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/UDrawingState.h"
#include "ui/UDrawUtils.h"

namespace {

constexpr RGBColor kLight{0xBBBB, 0xBBBB, 0xBBBB};
constexpr RGBColor kDark{0x9999, 0x9999, 0x9999};
constexpr RGBColor kDarker{0x8888, 0x8888, 0x8888};

// Both 16-bit halves are 0x8000, which is the same as dh and dv of −32768.
constexpr SInt32 kDragAborted = SInt32(0x80008000);
enum DragAxis : SInt16 { kBothAxes = 0, kHorizontalAxis = 1, kVerticalAxis = 2 };

void PenTo(int inH, int inV) { LineTo(SInt16(inH), SInt16(inV)); }

// Follows the pointer from inStart while the button is down, showing a grey outline of
// the rectangle moved along the axis; answers the move as (dv << 16) | dh, or
// kDragAborted when the button goes up with the pointer outside inSlop. The pointer is
// held inside inLimit. Local coordinates of the current port.
SInt32 DragGrayRect(const Rect& inRect, Point inStart, const Rect& inLimit, const Rect& inSlop, SInt16 inAxis) {
  Pattern grey;
  GetQDGlobalsGray(&grey);
  const StPenState penSaver;
  PenNormal();
  PenPat(&grey);
  // XOR drawing: framing the same outline twice erases it, which is how each step removes the
  // previous outline.
  PenMode(patXor);
  SInt16 dh = 0, dv = 0;
  auto outline = [&] {
    Rect r = inRect;
    OffsetRect(&r, dh, dv);
    FrameRect(&r);
  };
  outline();
  Point where = inStart;
  for (;;) {
    MouseTrackingResult result = kMouseTrackingMouseUp;
    if (TrackMouseLocation(nullptr, &where, &result) != noErr) break;
    Point held = where;
    // The pointer is clamped inside the limit, so the offset never leaves it; `where` itself stays
    // unclamped for the final slop test.
    held.h = std::clamp<SInt16>(held.h, inLimit.left, SInt16(inLimit.right - 1));
    held.v = std::clamp<SInt16>(held.v, inLimit.top, SInt16(inLimit.bottom - 1));
    // Motion on the other axis is dropped: a vertical drag keeps dh at 0.
    const SInt16 newH = inAxis == kVerticalAxis ? 0 : SInt16(held.h - inStart.h);
    const SInt16 newV = inAxis == kHorizontalAxis ? 0 : SInt16(held.v - inStart.v);
    if (newH != dh || newV != dv) {
      outline();
      dh = newH;
      dv = newV;
      outline();
    }
    if (result == kMouseTrackingMouseUp) break;
  }
  // Erases the last outline before returning.
  outline();
  if (!PtInRect(where, &inSlop)) return kDragAborted;
  // dv goes in the high half and dh in the low half: dv −3 and dh 5 give 0xFFFD0005.
  return SInt32((UInt32(UInt16(dv)) << 16) | UInt16(dh));
}

}  // namespace

CDividerPane::CDividerPane(SInt16 inCursorID, SInt16 inMinTopLeft, SInt16 inMinBotRight)
    : mCursorID(inCursorID), mMinTopLeft(inMinTopLeft), mMinBotRight(inMinBotRight) {}

// Reads from the stream, in this order, the cursor resource ID and the minimum sizes for the
// top/left and bottom/right sides.
CDividerPane::CDividerPane(LStream* inStream) : LPane(inStream) {
  *inStream >> mCursorID >> mMinTopLeft >> mMinBotRight;
}

CDividerPane::~CDividerPane() = default;

CDividerPane* CDividerPane::CreateDividerPaneStream(LStream* inStream) { return new CDividerPane(inStream); }

namespace {

// A port frame along an axis: near (top or left) and far (bottom or right) edges.
struct Span {
  SInt32 near = 0;
  SInt32 far = 0;
};

// Takes the port frame along one axis: at v 100 with height 8, the vertical span is {100, 108}.
Span SpanOf(const LPane& inPane, bool inVertical) {
  SPoint32 at;
  inPane.GetFrameLocation(at);
  SDimension16 size;
  inPane.GetFrameSize(size);
  return inVertical ? Span{at.v, at.v + size.height} : Span{at.h, at.h + size.width};
}

bool BoundToFarSide(const LPane& inPane, bool inVertical) {
  SBooleanRect binding;
  inPane.GetFrameBinding(binding);
  // Reads the frame binding for the axis's far edge: bottom for the vertical axis, right for the
  // horizontal one.
  return inVertical ? binding.bottom : binding.right;
}

}  // namespace

void CDividerPane::AddTopLeftPane(LPane* inPane, unsigned char inResize) { AddPane(mTopLeftPanes, inPane, inResize); }

void CDividerPane::AddBotRightPane(LPane* inPane, unsigned char inResize) { AddPane(mBotRightPanes, inPane, inResize); }

void CDividerPane::AddPane(std::vector<SDividedPane>& ioList, LPane* inPane, unsigned char inResize) {
  SDividedPane entry{inPane, inResize};
  if (inPane != nullptr) {
    // A wide divider moves up and down, so its measurements are taken on the vertical axis.
    const bool vertical = IsHorizontal();
    const Span divider = SpanOf(*this, vertical);
    const Span pane = SpanOf(*inPane, vertical);
    if (&ioList == &mTopLeftPanes) {
      // The space between the pane's far edge and the divider: a pane ending at 195 beside a
      // divider at 200 gives 5.
      entry.gap = divider.near - pane.far;
    } else {
      entry.gap = pane.near - divider.far;
      // farGap is the distance from the pane's far edge to its superview's far edge. It is used
      // for panes bound to that edge.
      if (LView* super = inPane->GetSuperView()) entry.farGap = SpanOf(*super, vertical).far - pane.far;
    }
  }
  ioList.push_back(entry);
  // The divider adapts to a new size after the panes it divides, as the last of its
  // superview's panes.
  if (mSuperView != nullptr && mSuperView->GetSubPanes().back() != this) PutInside(mSuperView, false);
}

void CDividerPane::AdaptToSuperFrameSize(SInt32 inSurrWidthDelta, SInt32 inSurrHeightDelta, Boolean inRefresh) {
  LPane::AdaptToSuperFrameSize(inSurrWidthDelta, inSurrHeightDelta, inRefresh);
  // Applied after the base class has moved the divider by its bindings.
  KeepSidesAtTheirMinimums(inRefresh);
}

// Adding mHeldBy back recovers where the divider would stand without earlier clamping. For
// example, take wanted 300, an area of 0–320, mMinBotRight 30 and thickness 6. Then highest is 320
// − 30 − 1 − 3 = 286, so the divider is placed at 286 and mHeldBy becomes −14. On the next call,
// 286 − (−14) gives 300 again. Nothing happens while either side has no panes.
void CDividerPane::KeepSidesAtTheirMinimums(Boolean inRefresh) {
  if (mTopLeftPanes.empty() || mBotRightPanes.empty()) return;
  const bool vertical = IsHorizontal();
  const SInt32 near = SpanOf(*this, vertical).near;
  const SInt32 wanted = near - mHeldBy;  // where the user's drags and the bindings put it
  SInt32 areaNear = SpanOf(*mTopLeftPanes.front().pane, vertical).near;
  // The area starts at the nearest edge of any top/left pane.
  for (const SDividedPane& entry : mTopLeftPanes) areaNear = std::min(areaNear, SpanOf(*entry.pane, vertical).near);
  SInt32 areaFar = areaNear;
  for (const SDividedPane& entry : mBotRightPanes) {
    LView* super = entry.pane->GetSuperView();
    // A pane bound to the far side ends at its superview's far edge less farGap; any other pane
    // ends at its own far edge.
    const SInt32 far = super != nullptr && BoundToFarSide(*entry.pane, vertical)
                           ? SpanOf(*super, vertical).far - entry.farGap
                           : SpanOf(*entry.pane, vertical).far;
    areaFar = std::max(areaFar, far);
  }
  // The grip's centre stays as far from each end as a drag keeps the pointer.
  const SInt32 thickness = SpanOf(*this, vertical).far - near;
  const SInt32 lowest = areaNear + mMinTopLeft - thickness / 2;
  const SInt32 highest = areaFar - mMinBotRight - 1 - thickness / 2;
  // highest takes precedence if the two limits cross, unless it is below lowest, in which case
  // lowest wins.
  const SInt32 placed = std::max(lowest, std::min(wanted, highest));
  mHeldBy = placed - wanted;
  PlaceAt(placed, inRefresh);
}

// Places the divider's near edge at inNear, then moves the panes to match. For example, inNear
// 286, gap 5 and a top/left pane starting at 0 give a pane 281 long. A size that would be negative
// becomes 0.
void CDividerPane::PlaceAt(SInt32 inNear, Boolean inRefresh) {
  const bool vertical = IsHorizontal();
  const Span divider = SpanOf(*this, vertical);
  const SInt32 thickness = divider.far - divider.near;
  auto resize = [&](LPane& inPane, SInt32 inBy) {
    if (inBy != 0) inPane.ResizeFrameBy(SInt16(vertical ? 0 : inBy), SInt16(vertical ? inBy : 0), inRefresh);
  };
  auto move = [&](LPane& inPane, SInt32 inBy) {
    if (inBy != 0) inPane.MoveBy(vertical ? 0 : inBy, vertical ? inBy : 0, inRefresh);
  };
  for (const SDividedPane& entry : mTopLeftPanes) {
    if (!entry.resize) continue;
    const Span pane = SpanOf(*entry.pane, vertical);
    resize(*entry.pane, std::max<SInt32>(inNear - entry.gap - pane.near, 0) - (pane.far - pane.near));
  }
  for (const SDividedPane& entry : mBotRightPanes) {
    const Span pane = SpanOf(*entry.pane, vertical);
    LView* super = entry.pane->GetSuperView();
    const SInt32 far = super != nullptr && BoundToFarSide(*entry.pane, vertical)
                           ? SpanOf(*super, vertical).far - entry.farGap
                           : pane.far;
    const SInt32 newNear = inNear + thickness + entry.gap;
    // Bottom/right panes always move to keep their gap behind the divider. Only resizable ones
    // also stretch or shrink to the far edge.
    move(*entry.pane, newNear - pane.near);
    if (entry.resize) resize(*entry.pane, std::max<SInt32>(far - newNear, 0) - (pane.far - pane.near));
  }
  // The divider moves last, after its spans have been read for the panes.
  move(*this, inNear - divider.near);
}

// Wider than tall counts as horizontal; a square divider counts as vertical.
bool CDividerPane::IsHorizontal() const { return mFrameSize.width > mFrameSize.height; }

// The grip is 20 × 5, or 5 × 20 when vertical, centred in the frame. A frame 100 wide and 6 high
// gives left 40 and top 1.
void CDividerPane::CalcHotSpot(Rect& outRect) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  const int width = IsHorizontal() ? 20 : 5;
  const int height = IsHorizontal() ? 5 : 20;
  outRect.left = SInt16((frame.left + frame.right) / 2 - width / 2);
  outRect.top = SInt16((frame.top + frame.bottom) / 2 - height / 2);
  outRect.right = SInt16(outRect.left + width);
  outRect.bottom = SInt16(outRect.top + height);
}

void CDividerPane::DrawSelf() {
  const StColorPenState saver;
  PenNormal();
  Rect grip;
  CalcHotSpot(grip);
  const int t = grip.top, l = grip.left, b = grip.bottom, r = grip.right;
  // Draws two light grooves three pixels apart, each closed by dark ends, with darker pixels at
  // the four groove ends.
  if (IsHorizontal()) {
    RGBForeColor(&kLight);
    UDrawUtils::DrawLine(l + 1, t + 1, r - 1, t + 1);
    UDrawUtils::DrawLine(l + 1, t + 4, r - 1, t + 4);
    RGBForeColor(&kDark);
    UDrawUtils::DrawLine(l, t + 1, l, t);
    PenTo(r, t);
    PenTo(r, t + 1);
    UDrawUtils::DrawLine(l, t + 4, l, t + 3);
    PenTo(r, t + 3);
    PenTo(r, t + 4);
    for (const Point p : {Point{SInt16(t + 1), SInt16(l)}, Point{SInt16(t + 1), SInt16(r)},
                          Point{SInt16(t + 4), SInt16(l)}, Point{SInt16(t + 4), SInt16(r)}}) {
      SetCPixel(p.h, p.v, &kDarker);
    }
  } else {
    RGBForeColor(&kLight);
    UDrawUtils::DrawLine(l + 1, t + 1, l + 1, b - 1);
    UDrawUtils::DrawLine(l + 4, t + 1, l + 4, b - 1);
    RGBForeColor(&kDark);
    UDrawUtils::DrawLine(l + 1, t, l, t);
    PenTo(l, b);
    PenTo(l + 1, b);
    UDrawUtils::DrawLine(l + 4, t, l + 3, t);
    PenTo(l + 3, b);
    PenTo(l + 4, b);
    for (const Point p : {Point{SInt16(t), SInt16(l + 1)}, Point{SInt16(b), SInt16(l + 1)},
                          Point{SInt16(t), SInt16(l + 4)}, Point{SInt16(b), SInt16(l + 4)}}) {
      SetCPixel(p.h, p.v, &kDarker);
    }
  }
}

void CDividerPane::AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) {
  Point local = inPortPt;
  PortToLocalPoint(local);
  Rect grip;
  CalcHotSpot(grip);
  if (PtInRect(local, &grip)) {
    // When the cursor resource is missing, the cursor is left unchanged. It is still not passed to
    // the base class.
    if (CursHandle cursor = GetCursor(mCursorID)) SetCursor(*cursor);
    return;
  }
  LPane::AdjustMouseSelf(inPortPt, inMacEvent, outMouseRgn);
}

void CDividerPane::ClickSelf(const SMouseDownEvent& inMouseDown) {
  if (mTopLeftPanes.empty() && mBotRightPanes.empty()) return;
  Rect grip;
  CalcHotSpot(grip);
  if (!PtInRect(inMouseDown.whereLocal, &grip)) return;

  // The drag limit is the union of the port frames of every divided pane. It starts from one pane
  // so that the union does not include the origin.
  const SDividedPane& first = mTopLeftPanes.empty() ? mBotRightPanes.front() : mTopLeftPanes.front();
  Rect limit{0, 0, 0, 0};
  if (!first.pane->CalcPortFrameRect(limit)) return;
  for (const auto* list : {&mTopLeftPanes, &mBotRightPanes}) {
    for (const SDividedPane& entry : *list) {
      Rect r;
      if (entry.pane->CalcPortFrameRect(r)) UnionRect(&limit, &r, &limit);
    }
  }
  const bool horizontal = IsHorizontal();
  if (horizontal) {
    // The limit is shrunk by the minimums along the drag axis, so each side keeps at least its
    // minimum.
    limit.top = SInt16(limit.top + mMinTopLeft);
    limit.bottom = SInt16(limit.bottom - mMinBotRight);
  } else {
    limit.left = SInt16(limit.left + mMinTopLeft);
    limit.right = SInt16(limit.right - mMinBotRight);
  }
  // No drag when the minimums leave no room.
  if (limit.bottom <= limit.top || limit.right <= limit.left) return;

  if (!FocusDraw()) return;
  Rect frame;
  CalcPortFrameRect(frame);
  SInt32 moved = kDragAborted;
  {
    // Port coordinates for the drag.
    SetOrigin(0, 0);
    LView::OutOfFocus(nullptr);
    ClipRect(&limit);
    // The event's global point is converted only after the origin reset, so it matches the
    // port-coordinate frame and limit.
    Point start = inMouseDown.macEvent.where;
    GlobalToLocal(&start);
    // The limit also serves as slop, so a release outside it cancels. A horizontal divider is
    // dragged along the vertical axis.
    moved = DragGrayRect(frame, start, limit, limit, horizontal ? kVerticalAxis : kHorizontalAxis);
  }
  LView::OutOfFocus(nullptr);
  if (moved == kDragAborted) return;
  // Unpacks DragGrayRect's result: dv from the high 16 bits, dh from the low 16.
  const SInt16 dv = SInt16(UInt32(moved) >> 16);
  const SInt16 dh = SInt16(moved & 0xFFFF);
  const SInt16 delta = horizontal ? dv : dh;
  if (delta == 0) return;
  auto resizeBy = [&](LPane* inPane, SInt16 inBy) {
    inPane->ResizeFrameBy(horizontal ? 0 : inBy, horizontal ? inBy : 0, true);
  };
  auto moveBy = [&](LPane* inPane) { inPane->MoveBy(horizontal ? 0 : delta, horizontal ? delta : 0, true); };
  // Resizable top/left panes grow by the delta. Bottom/right panes move by it, and resizable ones
  // shrink by the same amount, so their far edges stay fixed.
  for (const SDividedPane& entry : mTopLeftPanes) {
    if (entry.resize) resizeBy(entry.pane, delta);
  }
  for (const SDividedPane& entry : mBotRightPanes) {
    moveBy(entry.pane);
    if (entry.resize) resizeBy(entry.pane, SInt16(-delta));
  }
  moveBy(this);
  mHeldBy = 0;  // the user put it here
}
