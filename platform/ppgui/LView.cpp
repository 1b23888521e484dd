/*
 * Implements a pane that holds sub-panes and an image that scrolls inside its frame. The image's
 * place is kept as mImageLocation in port coordinates, which is the frame location minus the
 * scroll position. CalcPortOrigin derives the 16-bit QuickDraw origin from it after every scroll,
 * shift or resize, and the coordinate converters and FocusDraw depend on that origin. Drawing,
 * printing, clicks and state changes walk the sub-pane list, working on a copy wherever a call
 * might add or remove panes. sInFocusView records which view last set the port's origin and clip;
 * anything that moves the image clears it, so the next FocusDraw sets them again.
 */
#include "platform/ppgui/LView.h"

#include <algorithm>
#include <cstdlib>

#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/PPCommands.h"

// The view whose origin and clip the current port holds; null forces the next FocusDraw to set
// them again.
LView* LView::sInFocusView = nullptr;

namespace {

// Saturates into the QuickDraw range: 40000 becomes 32767 and -40000 becomes -32768.
SInt16 Clamp16(SInt64 inValue) { return SInt16(std::clamp<SInt64>(inValue, -32768, 32767)); }

// Accepts only values within ±0x3FFF, half of the 16-bit range.
bool Near16(SInt64 inValue) { return inValue >= -0x3FFF && inValue <= 0x3FFF; }

}  // namespace

LView::LView() { CalcPortOrigin(); }

LView::LView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo) : LPane(inPaneInfo) {
  InitView(inViewInfo);
}

LView::LView(LStream* inStream) : LPane(inStream) {
  SViewInfo info;
  ReadViewInfo(inStream, info);
  InitView(info);
}

// Sub-panes go first, then both static pointers are cleared so that neither keeps pointing at the
// deleted view.
LView::~LView() {
  DeleteAllSubPanes();
  if (sInFocusView == this) {
    sInFocusView = nullptr;
  }
  if (GetDefaultView() == this) {
    SetDefaultView(nullptr);
  }
}

void LView::ReadViewInfo(LStream* inStream, SViewInfo& outViewInfo) {
  // The stream holds image width and height, scroll h and v, scroll unit h and v, then a reconcile
  // byte. Negative sizes, coordinates outside the layout range and units under 1 throw
  // err_BadStreamData.
  ThrowIfNil_(inStream);
  UInt8 reconcile;
  *inStream >> outViewInfo.imageSize.width >> outViewInfo.imageSize.height >> outViewInfo.scrollPos.h >>
      outViewInfo.scrollPos.v >> outViewInfo.scrollUnit.h >> outViewInfo.scrollUnit.v >> reconcile;
  const SViewInfo& v = outViewInfo;
  if (v.imageSize.width < 0 || v.imageSize.height < 0 || !IsLayoutCoordinate(v.imageSize.width) ||
      !IsLayoutCoordinate(v.imageSize.height) || !IsLayoutCoordinate(v.scrollPos.h) ||
      !IsLayoutCoordinate(v.scrollPos.v) || v.scrollUnit.h < 1 || v.scrollUnit.v < 1) {
    Throw_(err_BadStreamData);
  }
  outViewInfo.reconcileOverhang = reconcile != 0;
}

void LView::InitView(const SViewInfo& inViewInfo) {
  mImageSize = inViewInfo.imageSize;
  mScrollUnit = inViewInfo.scrollUnit;
  mReconcileOverhang = inViewInfo.reconcileOverhang != 0;
  // Image location is frame location minus scroll position: a frame at (10,20) scrolled to (0,100)
  // puts the image at (10,-80).
  mImageLocation = SPoint32{mFrameLocation.h - inViewInfo.scrollPos.h, mFrameLocation.v - inViewInfo.scrollPos.v};
  CalcPortOrigin();
}

void LView::FinishCreate() {
  // Iterates a copy because a sub-pane's FinishCreate may add or remove panes.
  std::vector<LPane*> subs = mSubPanes;
  for (LPane* sub : subs) {
    sub->FinishCreate();
  }
  FinishCreateSelf();
}

// ---- Sub-panes ----

void LView::AddSubPane(LPane* inSub) {
  // Null panes and panes already in the list are ignored, so adding twice keeps one entry.
  if (inSub != nullptr && std::find(mSubPanes.begin(), mSubPanes.end(), inSub) == mSubPanes.end()) {
    mSubPanes.push_back(inSub);
  }
}

void LView::RemoveSubPane(LPane* inSub) {
  mSubPanes.erase(std::remove(mSubPanes.begin(), mSubPanes.end(), inSub), mSubPanes.end());
}

void LView::DeleteAllSubPanes() {
  // Each pane takes itself out of the list as it goes.
  while (!mSubPanes.empty()) {
    delete mSubPanes.back();
  }
}

template <class F>
void LView::ForEachSub(F inAction) {
  std::vector<LPane*> subs = mSubPanes;
  for (LPane* sub : subs) {
    if (std::find(mSubPanes.begin(), mSubPanes.end(), sub) != mSubPanes.end()) {
      inAction(sub);
    }
  }
}

LPane* LView::FindPaneByID(PaneIDT inPaneID) {
  // Depth-first search: this view matches before its sub-panes, and the first match in list order
  // wins.
  if (inPaneID == mPaneID) {
    return this;
  }
  for (LPane* sub : mSubPanes) {
    if (LPane* found = sub->FindPaneByID(inPaneID)) {
      return found;
    }
  }
  return nullptr;
}

LPane* LView::FindSubPaneHitBy(SInt32 inHorizPort, SInt32 inVertPort) const {
  // Walks back to front so that the pane added last, which draws on top, takes the hit.
  for (auto it = mSubPanes.rbegin(); it != mSubPanes.rend(); ++it) {
    if ((*it)->IsHitBy(inHorizPort, inVertPort)) {
      return *it;
    }
  }
  return nullptr;
}

// Descends while the hit pane is a view, and keeps that view when none of its own sub-panes is
// hit; returns null when nothing here is hit.
LPane* LView::FindDeepSubPaneContaining(SInt32 inHorizPort, SInt32 inVertPort) const {
  LPane* sub = FindSubPaneHitBy(inHorizPort, inVertPort);
  if (auto* view = dynamic_cast<LView*>(sub)) {
    if (LPane* deeper = view->FindDeepSubPaneContaining(inHorizPort, inVertPort)) {
      return deeper;
    }
  }
  return sub;
}

void LView::SetValueForPaneID(PaneIDT inPaneID, SInt32 inValue) {
  LPane* pane = FindPaneByID(inPaneID);
  // Throws when no pane in this tree has the ID.
  ThrowIfNil_(pane);
  pane->SetValue(inValue);
}

SInt32 LView::GetValueForPaneID(PaneIDT inPaneID) {
  LPane* pane = FindPaneByID(inPaneID);
  ThrowIfNil_(pane);
  return pane->GetValue();
}

void LView::SetDescriptorForPaneID(PaneIDT inPaneID, ConstStringPtr inDescriptor) {
  LPane* pane = FindPaneByID(inPaneID);
  ThrowIfNil_(pane);
  pane->SetDescriptor(inDescriptor);
}

StringPtr LView::GetDescriptorForPaneID(PaneIDT inPaneID, Str255 outDescriptor) {
  LPane* pane = FindPaneByID(inPaneID);
  ThrowIfNil_(pane);
  return pane->GetDescriptor(outDescriptor);
}

// ---- Image ----

void LView::GetScrollPosition(SPoint32& outPosition) const {
  // The inverse of InitView: scroll position is frame location minus image location.
  outPosition = SPoint32{mFrameLocation.h - mImageLocation.h, mFrameLocation.v - mImageLocation.v};
}

void LView::SetScrollUnit(const SPoint32& inUnit) {
  // Units below 1 are raised to 1.
  mScrollUnit = SPoint32{std::max<SInt32>(inUnit.h, 1), std::max<SInt32>(inUnit.v, 1)};
}

void LView::SetReconcileOverhang(bool inSetting) {
  mReconcileOverhang = inSetting;
  // Turning reconciling on pulls any overhang back at once.
  if (inSetting) {
    ReconcileFrameAndImage(false);
  }
}

void LView::ResizeImageBy(SInt32 inWidthDelta, SInt32 inHeightDelta, Boolean inRefresh) {
  if (inWidthDelta == 0 && inHeightDelta == 0) {
    return;
  }
  // Sizes floor at 0: a width of 50 with delta -80 becomes 0. A zero delta returns early without
  // telling the superview.
  mImageSize.width = std::max<SInt32>(0, mImageSize.width + inWidthDelta);
  mImageSize.height = std::max<SInt32>(0, mImageSize.height + inHeightDelta);
  if (mReconcileOverhang) {
    ReconcileFrameAndImage(inRefresh);
  }
  if (mSuperView != nullptr) {
    mSuperView->SubImageChanged(this);
  }
}

void LView::ResizeImageTo(SInt32 inWidth, SInt32 inHeight, Boolean inRefresh) {
  ResizeImageBy(inWidth - mImageSize.width, inHeight - mImageSize.height, inRefresh);
}

void LView::ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) {
  if (inLeftDelta == 0 && inTopDelta == 0) {
    return;
  }
  const bool visible = inRefresh && IsVisible();
  // Bits are moved only when the shift is smaller than the frame on both axes; scrolling a
  // 200-wide frame by 250 leaves nothing to reuse, so the view is refreshed instead.
  const bool moveBits = visible && std::abs(inLeftDelta) < mFrameSize.width && std::abs(inTopDelta) < mFrameSize.height;
  mImageLocation.h -= inLeftDelta;
  mImageLocation.v -= inTopDelta;
  CalcPortOrigin();
  for (LPane* sub : mSubPanes) {
    // Sub-panes move opposite to the scroll, along with the image.
    sub->ShiftPortLocation(-inLeftDelta, -inTopDelta);
  }
  // The port origin has changed, so every focus is dropped.
  OutOfFocus(nullptr);
  if (moveBits) {
    ScrollBits(inLeftDelta, inTopDelta);
  } else if (visible) {
    Refresh();
  }
  if (mSuperView != nullptr) {
    mSuperView->SubImageChanged(this);
  }
}

void LView::ScrollImageTo(SInt32 inLeftLocation, SInt32 inTopLocation, Boolean inRefresh) {
  SPoint32 position;
  GetScrollPosition(position);
  ScrollImageBy(inLeftLocation - position.h, inTopLocation - position.v, inRefresh);
}

namespace {

// The new scroll position along one axis: moves by delta but not beyond the image,
// and never back across the limit it is already past.
SInt32 PinnedPosition(SInt32 inPosition, SInt32 inDelta, SInt32 inImage, SInt32 inFrame) {
  // Example: image 1000, frame 300 gives a maximum of 700. At 650, +100 stops at 700; at 800
  // (already past), +10 stays at 800; at 50, -100 stops at 0.
  const SInt64 maxPosition = std::max<SInt64>(0, SInt64(inImage) - inFrame);
  const SInt64 wanted = SInt64(inPosition) + inDelta;
  if (inDelta > 0) {
    return SInt32(std::max<SInt64>(inPosition, std::min(wanted, maxPosition)));
  }
  if (inDelta < 0) {
    return SInt32(std::min<SInt64>(inPosition, std::max<SInt64>(wanted, 0)));
  }
  return inPosition;
}

}  // namespace

Boolean LView::ScrollPinnedImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) {
  SPoint32 position;
  GetScrollPosition(position);
  const SInt32 h = PinnedPosition(position.h, inLeftDelta, mImageSize.width, mFrameSize.width);
  const SInt32 v = PinnedPosition(position.v, inTopDelta, mImageSize.height, mFrameSize.height);
  // False when neither axis can move, so a caller can tell that the scroll hit a limit.
  if (h == position.h && v == position.v) {
    return false;
  }
  ScrollImageBy(h - position.h, v - position.v, inRefresh);
  return true;
}

Boolean LView::ScrollPinnedImageTo(SInt32 inLeftLocation, SInt32 inTopLocation, Boolean inRefresh) {
  SPoint32 position;
  GetScrollPosition(position);
  return ScrollPinnedImageBy(inLeftLocation - position.h, inTopLocation - position.v, inRefresh);
}

void LView::ReconcileFrameAndImage(Boolean inRefresh) {
  SPoint32 position;
  GetScrollPosition(position);
  auto back = [](SInt32 inPosition, SInt32 inImage, SInt32 inFrame) -> SInt32 {
    // Scrolls back by the overhang but no further than position 0. Image 500, frame 300 at 400:
    // overhang 200, back to 200. Image 50, frame 300 at 100: overhang 350, limited to 100, back to
    // 0.
    const SInt64 overhang = SInt64(inPosition) + inFrame - inImage;
    if (overhang <= 0 || inPosition <= 0) {
      return 0;
    }
    return -SInt32(std::min<SInt64>(overhang, inPosition));
  };
  const SInt32 dh = back(position.h, mImageSize.width, mFrameSize.width);
  const SInt32 dv = back(position.v, mImageSize.height, mFrameSize.height);
  if (dh != 0 || dv != 0) {
    ScrollImageBy(dh, dv, inRefresh);
  }
}

void LView::ImageToLocalPoint(const SPoint32& inImagePt, Point& outLocalPt) const {
  // Image coordinates far from the frame clamp to the 16-bit edge rather than wrapping.
  outLocalPt.h = Clamp16(SInt64(inImagePt.h) + mImageLocation.h + mPortOrigin.h);
  outLocalPt.v = Clamp16(SInt64(inImagePt.v) + mImageLocation.v + mPortOrigin.v);
}

void LView::LocalToImagePoint(const Point& inLocalPt, SPoint32& outImagePt) const {
  outImagePt.h = SInt32(SInt64(inLocalPt.h) - mImageLocation.h - mPortOrigin.h);
  outImagePt.v = SInt32(SInt64(inLocalPt.v) - mImageLocation.v - mPortOrigin.v);
}

bool LView::ImagePointIsInFrame(SInt32 inHorizImage, SInt32 inVertImage) const {
  SPoint32 position;
  GetScrollPosition(position);
  // Half-open: a point on the frame's right or bottom edge is outside.
  return inHorizImage >= position.h && inHorizImage < SInt64(position.h) + mFrameSize.width &&
         inVertImage >= position.v && inVertImage < SInt64(position.v) + mFrameSize.height;
}

bool LView::ImageRectIntersectsFrame(SInt32 inLeft, SInt32 inTop, SInt32 inRight, SInt32 inBottom) const {
  SPoint32 position;
  GetScrollPosition(position);
  const SInt64 left = std::max<SInt64>(inLeft, position.h);
  const SInt64 right = std::min<SInt64>(inRight, SInt64(position.h) + mFrameSize.width);
  const SInt64 top = std::max<SInt64>(inTop, position.v);
  const SInt64 bottom = std::min<SInt64>(inBottom, SInt64(position.v) + mFrameSize.height);
  // Rectangles that only touch at an edge do not intersect.
  return left < right && top < bottom;
}

void LView::PortToLocalPoint(Point& ioPoint) const {
  ioPoint.h = Clamp16(SInt32(ioPoint.h) + mPortOrigin.h);
  ioPoint.v = Clamp16(SInt32(ioPoint.v) + mPortOrigin.v);
}

void LView::LocalToPortPoint(Point& ioPoint) const {
  ioPoint.h = Clamp16(SInt32(ioPoint.h) - mPortOrigin.h);
  ioPoint.v = Clamp16(SInt32(ioPoint.v) - mPortOrigin.v);
}

void LView::CalcPortOrigin() {
  SPoint32 position;
  GetScrollPosition(position);
  // Local coordinates are image coordinates while those stay well inside 16 bits;
  // otherwise the frame's top-left is the local origin.
  auto origin = [](SInt32 inImageLocation, SInt32 inFrameLocation, SInt32 inPosition) -> SInt16 {
    if (Near16(-SInt64(inImageLocation)) && Near16(inPosition)) {
      return SInt16(-inImageLocation);
    }
    return Clamp16(-SInt64(inFrameLocation));
  };
  mPortOrigin.h = origin(mImageLocation.h, mFrameLocation.h, position.h);
  mPortOrigin.v = origin(mImageLocation.v, mFrameLocation.v, position.v);
}

void LView::ShiftPortLocation(SInt32 inHorizDelta, SInt32 inVertDelta) {
  // Moves the frame itself, then shifts the image and every sub-pane by the same amount.
  LPane::ShiftPortLocation(inHorizDelta, inVertDelta);
  mImageLocation.h += inHorizDelta;
  mImageLocation.v += inVertDelta;
  CalcPortOrigin();
  for (LPane* sub : mSubPanes) {
    sub->ShiftPortLocation(inHorizDelta, inVertDelta);
  }
}

// ---- Drawing ----

void LView::GetRevealedRect(Rect& outRect) const {
  // In port coordinates: the frame cut down by each superview's revealed rect, or at the top by
  // the 16-bit range. No overlap yields the all-zero rect.
  SInt64 left = mFrameLocation.h, top = mFrameLocation.v;
  SInt64 right = left + mFrameSize.width, bottom = top + mFrameSize.height;
  if (mSuperView != nullptr) {
    Rect super;
    mSuperView->GetRevealedRect(super);
    left = std::max<SInt64>(left, super.left);
    top = std::max<SInt64>(top, super.top);
    right = std::min<SInt64>(right, super.right);
    bottom = std::min<SInt64>(bottom, super.bottom);
  } else {
    left = std::max<SInt64>(left, -32768);
    top = std::max<SInt64>(top, -32768);
    right = std::min<SInt64>(right, 32767);
    bottom = std::min<SInt64>(bottom, 32767);
  }
  if (left >= right || top >= bottom) {
    outRect = Rect{0, 0, 0, 0};
    return;
  }
  outRect = Rect{SInt16(top), SInt16(left), SInt16(bottom), SInt16(right)};
}

bool LView::EstablishPort() {
  GrafPtr port = GetMacPort();
  if (port == nullptr) {
    return false;
  }
  SetPort(port);
  return true;
}

bool LView::FocusDraw(LPane*) {
  GrafPtr port = GetMacPort();
  if (port == nullptr) {
    return false;
  }
  Rect revealed;
  GetRevealedRect(revealed);
  Rect bounds;
  GetPortBounds(port, &bounds);
  // The port calls are skipped only when this view already holds the focus and the port's bounds
  // still match its origin.
  const bool focused = sInFocusView == this && GetQDGlobalsThePort() == port && bounds.left == mPortOrigin.h &&
                       bounds.top == mPortOrigin.v;
  if (!focused) {
    if (!EstablishPort()) {
      return false;
    }
    SetOrigin(mPortOrigin.h, mPortOrigin.v);
    Rect clip = revealed;
    // The revealed rect is converted from port to local coordinates before clipping.
    OffsetRect(&clip, mPortOrigin.h, mPortOrigin.v);
    ClipRect(&clip);
    sInFocusView = this;
  }
  // A view can take focus yet report false when none of it is revealed.
  return !EmptyRect(&revealed);
}

void LView::OutOfFocus(LView* inView) {
  // Null clears the focus whatever it is; a view clears it only if that view holds it.
  if (inView == nullptr || inView == sInFocusView) {
    sInFocusView = nullptr;
  }
}

// The window's pending update region cut to the revealed area; the caller disposes of it. Null
// means no window or no port.
RgnHandle LView::GetLocalUpdateRgn() {
  WindowRef window = GetMacWindow();
  if (window == nullptr || !FocusDraw()) {
    return nullptr;
  }
  Rect revealed;
  GetRevealedRect(revealed);
  OffsetRect(&revealed, mPortOrigin.h, mPortOrigin.v);
  RgnHandle update = NewRgn();
  QDGetWindowUpdateRgn(window, update);
  RgnHandle area = NewRgn();
  RectRgn(area, &revealed);
  SectRgn(update, area, update);
  DisposeRgn(area);
  return update;
}

// Null tells the caller to skip this view and all of its sub-panes; otherwise the caller disposes
// of the returned region, and outDrawSelf comes from the attachments.
RgnHandle LView::FocusToDrawTree(RgnHandle inSuperRgn, bool& outDrawSelf) {
  outDrawSelf = false;
  if (!IsVisible()) {
    return nullptr;
  }
  Rect revealed;
  GetRevealedRect(revealed);
  if (EmptyRect(&revealed) || (inSuperRgn != nullptr && !RectInRgn(&revealed, inSuperRgn))) {
    return nullptr;
  }
  if (!FocusDraw()) {
    return nullptr;
  }
  // What this view and its sub-panes draw into, in port coordinates.
  RgnHandle drawRgn = NewRgn();
  RectRgn(drawRgn, &revealed);
  if (inSuperRgn != nullptr) {
    SectRgn(drawRgn, inSuperRgn, drawRgn);
    RgnHandle clip = NewRgn();
    CopyRgn(drawRgn, clip);
    OffsetRgn(clip, mPortOrigin.h, mPortOrigin.v);
    SetClip(clip);
    DisposeRgn(clip);
    // The clip is narrower than the revealed area, so the focus is dropped and the next FocusDraw
    // restores the full clip.
    OutOfFocus(this);  // the clipping is not the focus's own
  }
  Rect frame;
  if (!CalcLocalFrameRect(frame)) {
    // Without a local frame, the revealed rect in local coordinates stands in for it.
    frame = revealed;
    OffsetRect(&frame, mPortOrigin.h, mPortOrigin.v);
  }
  outDrawSelf = ExecuteAttachments(msg_DrawOrPrint, &frame);
  return drawRgn;
}

void LView::Draw(RgnHandle inSuperDrawRgn) {
  bool drawSelf = false;
  RgnHandle drawRgn = FocusToDrawTree(inSuperDrawRgn, drawSelf);
  if (drawRgn == nullptr) {
    return;
  }
  if (drawSelf) {
    DrawSelf();
  }
  // Each sub-pane narrows its own drawing to drawRgn.
  ForEachSub([&](LPane* sub) { sub->Draw(drawRgn); });
  DisposeRgn(drawRgn);
}

void LView::PrintPanel(const PanelSpec& inPanel, RgnHandle inSuperPrintRgn) {
  bool printSelf = false;
  RgnHandle printRgn = FocusToDrawTree(inSuperPrintRgn, printSelf);
  if (printRgn == nullptr) {
    return;
  }
  if (printSelf) {
    PrintPanelSelf(inPanel);
  }
  ForEachSub([&](LPane* sub) { sub->SuperPrintPanel(inPanel, printRgn); });
  DisposeRgn(printRgn);
}

void LView::ScrollBits(SInt32 inLeftDelta, SInt32 inTopDelta) {
  if (!FocusDraw()) {
    return;
  }
  Rect area;
  GetRevealedRect(area);
  OffsetRect(&area, mPortOrigin.h, mPortOrigin.v);
  RgnHandle areaRgn = NewRgn();
  RectRgn(areaRgn, &area);
  RgnHandle uncovered = NewRgn();
  WindowRef window = GetMacWindow();
  RgnHandle pending = NewRgn();
  if (window != nullptr) {
    // Areas already waiting to be redrawn are moved with the pixels and trimmed to the view, then
    // added to what the scroll uncovers.
    QDGetWindowUpdateRgn(window, pending);
    SectRgn(pending, areaRgn, pending);
    OffsetRgn(pending, SInt16(-inLeftDelta), SInt16(-inTopDelta));
    SectRgn(pending, areaRgn, pending);
  }
  ApplyForeAndBackColors();
  // The bits move opposite to the scroll: scrolling right by 10 shifts the pixels 10 to the left.
  ScrollRect(&area, SInt16(-inLeftDelta), SInt16(-inTopDelta), uncovered);
  UnionRgn(uncovered, pending, uncovered);
  if (window != nullptr) {
    InvalWindowRgn(window, uncovered);
  }
  DisposeRgn(pending);
  DisposeRgn(uncovered);
  DisposeRgn(areaRgn);
}

void LView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  const SDimension16 before = mFrameSize;
  LPane::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  // Uses the change actually made rather than the one requested; sub-panes adapt only when the
  // size really changed.
  const SInt32 dw = mFrameSize.width - before.width;
  const SInt32 dh = mFrameSize.height - before.height;
  if (dw == 0 && dh == 0) {
    return;
  }
  CalcPortOrigin();
  ForEachSub([&](LPane* sub) { sub->AdaptToSuperFrameSize(dw, dh, inRefresh); });
  if (mReconcileOverhang) {
    ReconcileFrameAndImage(inRefresh);
  }
}

void LView::CountPanels(UInt32& outHorizPanels, UInt32& outVertPanels) {
  auto count = [](SInt32 inImage, SInt16 inFrame) -> UInt32 {
    // Ceiling division: image 1000 over frame 300 gives 4 panels. An image that fits, or a frame
    // of zero or less, gives 1.
    if (inFrame <= 0 || inImage <= inFrame) {
      return 1;
    }
    return UInt32((SInt64(inImage) + inFrame - 1) / inFrame);
  };
  outHorizPanels = count(mImageSize.width, mFrameSize.width);
  outVertPanels = count(mImageSize.height, mFrameSize.height);
}

bool LView::ScrollToPanel(const PanelSpec& inPanel) {
  UInt32 horiz, vert;
  CountPanels(horiz, vert);
  // Indexes are 1-based: panel (2,3) with a 300×400 frame scrolls to (300,800). Out of range
  // returns false without scrolling.
  if (inPanel.horizIndex < 1 || inPanel.horizIndex > horiz || inPanel.vertIndex < 1 || inPanel.vertIndex > vert) {
    return false;
  }
  ScrollImageTo(SInt32((inPanel.horizIndex - 1) * UInt32(mFrameSize.width)),
                SInt32((inPanel.vertIndex - 1) * UInt32(mFrameSize.height)), false);
  return true;
}

// ---- State ----

void LView::PassOn(ETriState inBefore, ETriState inAfter, void (LPane::*inOn)(), void (LPane::*inOff)()) {
  // Forwards only when the state crosses into or out of On, so a change that leaves it on or
  // leaves it off touches no sub-pane.
  if (inBefore != triState_On && inAfter == triState_On) {
    ForEachSub([&](LPane* sub) { (sub->*inOn)(); });
  } else if (inBefore == triState_On && inAfter != triState_On) {
    ForEachSub([&](LPane* sub) { (sub->*inOff)(); });
  }
}

void LView::Show() {
  const ETriState before = mVisible;
  LPane::Show();
  PassOn(before, mVisible, &LPane::SuperShow, &LPane::SuperHide);
}

void LView::Hide() {
  const ETriState before = mVisible;
  LPane::Hide();
  PassOn(before, mVisible, &LPane::SuperShow, &LPane::SuperHide);
}

void LView::SuperShow() {
  const ETriState before = mVisible;
  LPane::SuperShow();
  PassOn(before, mVisible, &LPane::SuperShow, &LPane::SuperHide);
}

void LView::SuperHide() {
  const ETriState before = mVisible;
  LPane::SuperHide();
  PassOn(before, mVisible, &LPane::SuperShow, &LPane::SuperHide);
}

void LView::Activate() {
  const ETriState before = mActive;
  LPane::Activate();
  PassOn(before, mActive, &LPane::SuperActivate, &LPane::SuperDeactivate);
}

void LView::Deactivate() {
  const ETriState before = mActive;
  LPane::Deactivate();
  PassOn(before, mActive, &LPane::SuperActivate, &LPane::SuperDeactivate);
}

void LView::SuperActivate() {
  const ETriState before = mActive;
  LPane::SuperActivate();
  PassOn(before, mActive, &LPane::SuperActivate, &LPane::SuperDeactivate);
}

void LView::SuperDeactivate() {
  const ETriState before = mActive;
  LPane::SuperDeactivate();
  PassOn(before, mActive, &LPane::SuperActivate, &LPane::SuperDeactivate);
}

void LView::Enable() {
  const ETriState before = mEnabled;
  LPane::Enable();
  PassOn(before, mEnabled, &LPane::SuperEnable, &LPane::SuperDisable);
}

void LView::Disable() {
  const ETriState before = mEnabled;
  LPane::Disable();
  PassOn(before, mEnabled, &LPane::SuperEnable, &LPane::SuperDisable);
}

void LView::SuperEnable() {
  const ETriState before = mEnabled;
  LPane::SuperEnable();
  PassOn(before, mEnabled, &LPane::SuperEnable, &LPane::SuperDisable);
}

void LView::SuperDisable() {
  const ETriState before = mEnabled;
  LPane::SuperDisable();
  PassOn(before, mEnabled, &LPane::SuperEnable, &LPane::SuperDisable);
}

void LView::Click(SMouseDownEvent& ioMouseDown) {
  // The topmost sub-pane hit takes the click; only when none is hit does the view handle it
  // itself.
  if (LPane* sub = FindSubPaneHitBy(ioMouseDown.wherePort.h, ioMouseDown.wherePort.v)) {
    sub->Click(ioMouseDown);
  } else {
    LPane::Click(ioMouseDown);
  }
}

void LView::SavePlace(LStream* outPlace) {
  LPane::SavePlace(outPlace);
  SPoint32 position;
  GetScrollPosition(position);
  *outPlace << mImageSize.width << mImageSize.height << position.h << position.v;
}

void LView::RestorePlace(LStream* inPlace) {
  LPane::RestorePlace(inPlace);
  SInt32 width, height, left, top;
  *inPlace >> width >> height >> left >> top;
  if (width < 0 || height < 0) {
    Throw_(err_BadStreamData);
  }
  // Resizing first means that any reconcile scroll triggered by the resize is overridden by the
  // scroll position read from the stream.
  ResizeImageTo(width, height, false);
  ScrollImageTo(left, top, false);
}
