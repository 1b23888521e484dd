/*
 * Handles a pane's frame geometry, coordinate conversion, drawing and invalidation, its visible,
 * active and enabled states, click counting and saved places. The frame is kept in 32-bit port
 * coordinates and narrowed to QuickDraw's 16-bit Rect only when it fits, so a method that needs a
 * Rect fails instead of wrapping. Conversion, port, window and colours are asked of the superview
 * chain. Each state is On, Off (set by this pane) or Latent (on here but held off by the
 * superview), and the Super calls move it between On and Latent.
 */
#include "platform/ppgui/LPane.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/powerplant/UReanimator.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UViewReanimator.h"

// The view that a pane record with superID -1 goes into; ReadPaneInfo also searches its top view
// for other IDs.
LView* LPane::sDefaultView = nullptr;
// Shared by all panes for counting multi-clicks; the destructor clears it when its pane goes away.
LPane* LPane::sLastPaneClicked = nullptr;
LPane* LPane::sLastPaneMoused = nullptr;
SInt16 LPane::sClickCount = 0;
UInt32 LPane::sLastClickTicks = 0;
Point LPane::sLastClickLocal{0, 0};

namespace {

// QuickDraw coordinates are 16-bit; this tests a 64-bit sum before it is narrowed.
bool Fits16(SInt64 inValue) { return inValue >= -32768 && inValue <= 32767; }

// Converts a port rectangle to the window port's current local coordinates.
bool PortToWindowLocal(WindowRef inWindow, const Rect& inPortRect, Rect& outLocal) {
  if (inWindow == nullptr) {
    return false;
  }
  Rect bounds;
  GetPortBounds(GetWindowPort(inWindow), &bounds);
  outLocal = inPortRect;
  // Port coordinates start at 0,0, and adding the port bounds' top-left gives window-local ones:
  // with a bounds left of -20, port h 30 becomes 10.
  OffsetRect(&outLocal, bounds.left, bounds.top);
  return true;
}

}  // namespace

LPane::LPane() { UViewReanimator::InstallBuildObserver(); }

LPane::LPane(const SPaneInfo& inPaneInfo) {
  UViewReanimator::InstallBuildObserver();
  InitPane(inPaneInfo);
}

LPane::LPane(LStream* inStream) {
  UViewReanimator::InstallBuildObserver();
  SPaneInfo info;
  ReadPaneInfo(inStream, info);
  InitPane(info);
}

LPane::~LPane() {
  // Clears the static click and mouse pointers, which would otherwise point at a deleted pane.
  if (sLastPaneClicked == this) {
    sLastPaneClicked = nullptr;
  }
  if (sLastPaneMoused == this) {
    sLastPaneMoused = nullptr;
  }
  if (mSuperView != nullptr) {
    // Detaches from the superview so it no longer lists a deleted pane.
    mSuperView->RemoveSubPane(this);
    mSuperView = nullptr;
  }
}

void LPane::ReadPaneInfo(LStream* inStream, SPaneInfo& outPaneInfo) {
  ThrowIfNil_(inStream);
  LStream& stream = *inStream;
  UInt8 visible, enabled;
  SInt32 superID;
  stream >> outPaneInfo.paneID >> outPaneInfo.width >> outPaneInfo.height >> visible >> enabled >>
      outPaneInfo.bindings.left >> outPaneInfo.bindings.top >> outPaneInfo.bindings.right >>
      outPaneInfo.bindings.bottom >> outPaneInfo.left >> outPaneInfo.top >> outPaneInfo.userCon >> superID;
  // A negative size, or a left or top that IsLayoutCoordinate refuses, rejects the stream.
  if (outPaneInfo.width < 0 || outPaneInfo.height < 0 || !IsLayoutCoordinate(outPaneInfo.left) ||
      !IsLayoutCoordinate(outPaneInfo.top)) {
    Throw_(err_BadStreamData);
  }
  outPaneInfo.visible = visible != 0;
  outPaneInfo.enabled = enabled != 0;
  // The bindings were read as raw bytes, and each is turned into 0 or 1.
  for (Boolean* side : {&outPaneInfo.bindings.left, &outPaneInfo.bindings.top, &outPaneInfo.bindings.right,
                        &outPaneInfo.bindings.bottom}) {
    *side = *side != 0;
  }
  outPaneInfo.superView = nullptr;
  // -1 means the default view, 0 no superview, and any other value the ID of a view already built
  // in the same layout.
  if (superID == -1) {
    outPaneInfo.superView = sDefaultView;
  } else if (superID != 0) {
    // A view of the layout being built, named by its ID.
    LView* top = sDefaultView;
    // The search starts at the outermost view above sDefaultView, so any view of the layout can be
    // named. With no default view, or an ID that is not a view, the record is rejected.
    while (top != nullptr && top->GetSuperView() != nullptr) {
      top = top->GetSuperView();
    }
    LPane* found = top == nullptr ? nullptr : top->FindPaneByID(superID);
    outPaneInfo.superView = dynamic_cast<LView*>(found);
    if (outPaneInfo.superView == nullptr) {
      Throw_(err_BadStreamData);
    }
  }
}

void LPane::InitPane(const SPaneInfo& inPaneInfo) {
  mPaneID = inPaneInfo.paneID;
  mFrameSize = SDimension16{inPaneInfo.width, inPaneInfo.height};
  mFrameLocation = SPoint32{inPaneInfo.left, inPaneInfo.top};
  mUserCon = inPaneInfo.userCon;
  mFrameBinding = inPaneInfo.bindings;
  // Active always starts On; PutInside then turns any On state Latent when the superview has it
  // off.
  mVisible = inPaneInfo.visible ? triState_On : triState_Off;
  mEnabled = inPaneInfo.enabled ? triState_On : triState_Off;
  mActive = triState_On;
  if (inPaneInfo.superView != nullptr) {
    // true shifts the pane by the superview's image location, so its stored location counts from
    // that image.
    PutInside(inPaneInfo.superView, true);
  }
}

void LPane::FinishCreate() { FinishCreateSelf(); }

LPane* LPane::FindPaneByID(PaneIDT inPaneID) { return inPaneID == mPaneID ? this : nullptr; }

const LPane* LPane::FindConstPaneByID(PaneIDT inPaneID) const {
  return const_cast<LPane*>(this)->FindPaneByID(inPaneID);
}

StringPtr LPane::GetDescriptor(Str255 outDescriptor) const {
  outDescriptor[0] = 0;
  return outDescriptor;
}

void LPane::SetDescriptor(ConstStringPtr) {}

SInt32 LPane::GetValue() const { return 0; }

void LPane::SetValue(SInt32) {}

// ---- Frame ----

bool LPane::CalcPortFrameRect(Rect& outRect) const {
  // Summed in 64 bits so the range test itself cannot overflow. A location h of 32760 with width
  // 10 gives right 32770, which does not fit, so the result is false and the rectangle is empty.
  const SInt64 left = mFrameLocation.h;
  const SInt64 top = mFrameLocation.v;
  const SInt64 right = left + mFrameSize.width;
  const SInt64 bottom = top + mFrameSize.height;
  if (!Fits16(left) || !Fits16(top) || !Fits16(right) || !Fits16(bottom)) {
    outRect = Rect{0, 0, 0, 0};
    return false;
  }
  outRect = Rect{SInt16(top), SInt16(left), SInt16(bottom), SInt16(right)};
  return true;
}

bool LPane::CalcLocalFrameRect(Rect& outRect) const {
  if (!CalcPortFrameRect(outRect)) {
    return false;
  }
  Point topLeft{outRect.top, outRect.left};
  // Only the top-left is converted. The bottom-right is rebuilt from the size and tested again,
  // because local coordinates can push it out of range.
  PortToLocalPoint(topLeft);
  const SInt64 right = SInt64(topLeft.h) + mFrameSize.width;
  const SInt64 bottom = SInt64(topLeft.v) + mFrameSize.height;
  if (!Fits16(right) || !Fits16(bottom)) {
    outRect = Rect{0, 0, 0, 0};
    return false;
  }
  outRect = Rect{topLeft.v, topLeft.h, SInt16(bottom), SInt16(right)};
  return true;
}

bool LPane::CalcPortExposedRect(Rect& outRect, bool inOKIfHidden) const {
  outRect = Rect{0, 0, 0, 0};
  // A hidden pane is exposed nowhere, unless inOKIfHidden asks for its frame anyway.
  if (!inOKIfHidden && !IsVisible()) {
    return false;
  }
  Rect frame;
  if (!CalcPortFrameRect(frame)) {
    return false;
  }
  if (mSuperView == nullptr) {
    outRect = frame;
    // Without a superview the whole frame counts, but an empty frame is not exposed.
    return !EmptyRect(&frame);
  }
  Rect revealed;
  mSuperView->GetRevealedRect(revealed);
  // Clipped to what the superview reveals; false when the two do not overlap.
  return SectRect(&frame, &revealed, &outRect);
}

void LPane::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  if (inWidthDelta == 0 && inHeightDelta == 0) {
    return;
  }
  // A frame never gets a negative size.
  const SInt32 width = std::clamp(SInt32(mFrameSize.width) + inWidthDelta, 0, 32767);
  const SInt32 height = std::clamp(SInt32(mFrameSize.height) + inHeightDelta, 0, 32767);
  // Invalidating both before and after the change covers the old area and the new one, so a shrink
  // still repaints the strip it uncovers.
  if (inRefresh) {
    Refresh();
  }
  mFrameSize = SDimension16{SInt16(width), SInt16(height)};
  // The frame has changed, so LView is told that any current focus no longer holds.
  LView::OutOfFocus(nullptr);
  if (inRefresh) {
    Refresh();
  }
}

void LPane::ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh) {
  // An explicit size cancels any binding shortfall left by AdaptToSuperFrameSize.
  mBoundWidthOwed = 0;
  mBoundHeightOwed = 0;
  ResizeFrameBy(SInt16(inWidth - mFrameSize.width), SInt16(inHeight - mFrameSize.height), inRefresh);
}

void LPane::MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) {
  if (inHorizDelta == 0 && inVertDelta == 0) {
    return;
  }
  if (inRefresh) {
    Refresh();
  }
  // ShiftPortLocation is virtual, so a subclass's override takes part in every move.
  ShiftPortLocation(inHorizDelta, inVertDelta);
  LView::OutOfFocus(nullptr);
  if (inRefresh) {
    Refresh();
  }
}

void LPane::PlaceInSuperFrameAt(SInt32 inHoriz, SInt32 inVert, Boolean inRefresh) {
  SPoint32 origin{0, 0};
  if (mSuperView != nullptr) {
    mSuperView->GetFrameLocation(origin);
  }
  // Turns a position relative to the superview's frame into a port delta: with the super frame at
  // 100, a target of 10 and the pane at 130, the pane moves by -20.
  MoveBy(origin.h + inHoriz - mFrameLocation.h, origin.v + inVert - mFrameLocation.v, inRefresh);
}

void LPane::PlaceInSuperImageAt(SInt32 inHoriz, SInt32 inVert, Boolean inRefresh) {
  SPoint32 origin{0, 0};
  if (mSuperView != nullptr) {
    mSuperView->GetImageLocation(origin);
  }
  MoveBy(origin.h + inHoriz - mFrameLocation.h, origin.v + inVert - mFrameLocation.v, inRefresh);
}

void LPane::AdaptToSuperFrameSize(SInt32 inSurrWidthDelta, SInt32 inSurrHeightDelta, Boolean inRefresh) {
  SInt32 widthDelta = 0, heightDelta = 0, horizMove = 0, vertMove = 0;
  // With left and right both bound, the width stretches; with right bound alone, the pane moves.
  // Top and bottom work the same way, so a right-only pane whose super grows by 30 moves 30 to the
  // right.
  if (mFrameBinding.right) {
    (mFrameBinding.left ? widthDelta : horizMove) = inSurrWidthDelta;
  }
  if (mFrameBinding.bottom) {
    (mFrameBinding.top ? heightDelta : vertMove) = inSurrHeightDelta;
  }
  if (widthDelta != 0 || heightDelta != 0) {
    // The size the bindings mean, owed part included, as far as a frame can have it.
    const SInt32 wantWidth = SInt32(mFrameSize.width) + (widthDelta != 0 ? mBoundWidthOwed + widthDelta : 0);
    const SInt32 wantHeight = SInt32(mFrameSize.height) + (heightDelta != 0 ? mBoundHeightOwed + heightDelta : 0);
    const SInt32 width = std::clamp(wantWidth, 0, 32767);
    const SInt32 height = std::clamp(wantHeight, 0, 32767);
    ResizeFrameBy(SInt16(width - mFrameSize.width), SInt16(height - mFrameSize.height), inRefresh);
    if (widthDelta != 0) {
      // Keeps what the clamp withheld. With width 10 and the super shrinking by 25, the wanted
      // width is -15, the frame becomes 0 and -15 is owed. A later growth of 25 then gives width
      // 10 again, not 25.
      mBoundWidthOwed = wantWidth - mFrameSize.width;
    }
    if (heightDelta != 0) {
      mBoundHeightOwed = wantHeight - mFrameSize.height;
    }
  }
  if (horizMove != 0 || vertMove != 0) {
    MoveBy(horizMove, vertMove, inRefresh);
  }
}

bool LPane::PointIsInFrame(SInt32 inHorizPort, SInt32 inVertPort) const {
  // Half-open: the right and bottom edges lie outside, and the 64-bit sums cannot overflow.
  return inHorizPort >= mFrameLocation.h && inHorizPort < SInt64(mFrameLocation.h) + mFrameSize.width &&
         inVertPort >= mFrameLocation.v && inVertPort < SInt64(mFrameLocation.v) + mFrameSize.height;
}

bool LPane::IsHitBy(SInt32 inHorizPort, SInt32 inVertPort) {
  // A hidden pane is never hit.
  return IsVisible() && PointIsInFrame(inHorizPort, inVertPort);
}

void LPane::ShiftPortLocation(SInt32 inHorizDelta, SInt32 inVertDelta) {
  mFrameLocation.h += inHorizDelta;
  mFrameLocation.v += inVertDelta;
}

// ---- Coordinates ----

void LPane::PortToLocalPoint(Point& ioPoint) const {
  // A pane has no coordinates of its own and passes conversion up to its superview; without one,
  // points stay unchanged.
  if (mSuperView != nullptr) {
    mSuperView->PortToLocalPoint(ioPoint);
  }
}

void LPane::LocalToPortPoint(Point& ioPoint) const {
  if (mSuperView != nullptr) {
    mSuperView->LocalToPortPoint(ioPoint);
  }
}

void LPane::GlobalToPortPoint(Point& ioPoint) const {
  if (mSuperView != nullptr) {
    mSuperView->GlobalToPortPoint(ioPoint);
  }
}

void LPane::PortToGlobalPoint(Point& ioPoint) const {
  if (mSuperView != nullptr) {
    mSuperView->PortToGlobalPoint(ioPoint);
  }
}

// ---- Superview ----

void LPane::PutInside(LView* inView, Boolean inOrient) {
  // The old and new image locations are compared, so an oriented pane keeps its place within the
  // image it sits in.
  SPoint32 oldImage{0, 0};
  if (mSuperView != nullptr) {
    mSuperView->GetImageLocation(oldImage);
    mSuperView->RemoveSubPane(this);
  }
  mSuperView = inView;
  SPoint32 newImage{0, 0};
  if (inView != nullptr) {
    inView->AddSubPane(this);
    inView->GetImageLocation(newImage);
  }
  if (inOrient) {
    // Moving from a superview whose image is at (0,0) to one whose image is at (50,20) shifts the
    // pane by (50,20).
    ShiftPortLocation(newImage.h - oldImage.h, newImage.v - oldImage.v);
  }
  AdaptStatesToSuper();
  LView::OutOfFocus(nullptr);
}

void LPane::AdaptStatesToSuper() {
  // An Off state was set by the pane itself and stays. Any other state becomes On when the
  // superview has the state and Latent when it does not.
  auto adapt = [this](ETriState& ioState, bool (LPane::*inSuperOn)() const) {
    if (ioState == triState_Off) {
      return;
    }
    ioState = (mSuperView == nullptr || (mSuperView->*inSuperOn)()) ? triState_On : triState_Latent;
  };
  adapt(mVisible, &LPane::IsVisible);
  adapt(mActive, &LPane::IsActive);
  adapt(mEnabled, &LPane::IsEnabled);
}

// Only views own a port; a detached pane has none.
GrafPtr LPane::GetMacPort() const { return mSuperView != nullptr ? mSuperView->GetMacPort() : nullptr; }

WindowRef LPane::GetMacWindow() const {
  return mSuperView != nullptr ? mSuperView->GetMacWindow() : nullptr;
}

// ---- Drawing ----

bool LPane::FocusDraw(LPane*) { return mSuperView != nullptr && mSuperView->FocusDraw(this); }

bool LPane::FocusExposed(bool inAlwaysFocus) {
  Rect exposed;
  const bool isExposed = CalcPortExposedRect(exposed);
  // inAlwaysFocus focuses even a hidden or clipped pane, but the result still tells whether any of
  // it shows.
  if (isExposed || inAlwaysFocus) {
    FocusDraw();
  }
  return isExposed;
}

bool LPane::FocusToDraw(RgnHandle inSuperRgn) {
  Rect frame;
  if (!IsVisible() || !CalcPortFrameRect(frame)) {
    return false;
  }
  // A pane outside the region being redrawn is skipped.
  if (inSuperRgn != nullptr && !RectInRgn(&frame, inSuperRgn)) {
    return false;
  }
  if (!FocusDraw()) {
    return false;
  }
  Rect local;
  CalcLocalFrameRect(local);
  // Attachments get the local frame first, and their result decides whether the pane draws itself.
  return ExecuteAttachments(msg_DrawOrPrint, &local);
}

void LPane::Draw(RgnHandle inSuperDrawRgn) {
  if (FocusToDraw(inSuperDrawRgn)) {
    DrawSelf();
  }
}

void LPane::InvalPortRect(const Rect& inPortRect) const {
  Rect local;
  // Invalidation needs a window; a pane that is not in one does nothing.
  if (PortToWindowLocal(GetMacWindow(), inPortRect, local)) {
    InvalWindowRect(GetMacWindow(), &local);
  }
}

void LPane::ValidPortRect(const Rect& inPortRect) const {
  Rect local;
  if (PortToWindowLocal(GetMacWindow(), inPortRect, local)) {
    ValidWindowRect(GetMacWindow(), &local);
  }
}

void LPane::Refresh() {
  Rect exposed;
  // Only the exposed part is invalidated, so a hidden pane causes no update.
  if (CalcPortExposedRect(exposed)) {
    InvalPortRect(exposed);
  }
}

void LPane::RefreshRect(const Rect& inLocalRect) {
  Rect exposed;
  if (!CalcPortExposedRect(exposed)) {
    return;
  }
  // The local rectangle's corners are moved to port coordinates and clipped to the exposed area.
  Point topLeft{inLocalRect.top, inLocalRect.left};
  Point botRight{inLocalRect.bottom, inLocalRect.right};
  LocalToPortPoint(topLeft);
  LocalToPortPoint(botRight);
  Rect port{topLeft.v, topLeft.h, botRight.v, botRight.h};
  Rect area;
  if (SectRect(&port, &exposed, &area)) {
    InvalPortRect(area);
  }
}

void LPane::DontRefresh(bool inOKIfHidden) {
  Rect exposed;
  // inOKIfHidden lets a hidden pane validate its frame area too.
  if (CalcPortExposedRect(exposed, inOKIfHidden)) {
    ValidPortRect(exposed);
  }
}

void LPane::GetForeAndBackColors(RGBColor* outForeColor, RGBColor* outBackColor) const {
  if (mSuperView != nullptr) {
    mSuperView->GetForeAndBackColors(outForeColor, outBackColor);
    return;
  }
  // At the top of the chain the colours are black on white; either pointer may be null.
  if (outForeColor != nullptr) {
    *outForeColor = RGBColor{0, 0, 0};
  }
  if (outBackColor != nullptr) {
    *outBackColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  }
}

// A plain pane keeps no colours of its own, so this does nothing.
void LPane::SetForeAndBackColors(const RGBColor*, const RGBColor*) {}

void LPane::ApplyForeAndBackColors() const {
  RGBColor fore, back;
  GetForeAndBackColors(&fore, &back);
  RGBForeColor(&fore);
  RGBBackColor(&back);
}

void LPane::CountPanels(UInt32& outHorizPanels, UInt32& outVertPanels) {
  // A plain pane prints on a single panel, and ScrollToPanel accepts only panel 1,1.
  outHorizPanels = 1;
  outVertPanels = 1;
}

bool LPane::ScrollToPanel(const PanelSpec& inPanel) {
  return inPanel.horizIndex == 1 && inPanel.vertIndex == 1;
}

void LPane::PrintPanel(const PanelSpec& inPanel, RgnHandle inSuperPrintRgn) {
  if (FocusToDraw(inSuperPrintRgn)) {
    PrintPanelSelf(inPanel);
  }
}

void LPane::SuperPrintPanel(const PanelSpec& inSuperPanel, RgnHandle inSuperPrintRgn) {
  if (IsVisible()) {
    PrintPanel(inSuperPanel, inSuperPrintRgn);
  }
}

void LPane::PrintPanelSelf(const PanelSpec&) { DrawSelf(); }

// ---- State ----

void LPane::Show() {
  // Show acts only on a pane that is Off; an On or Latent pane is left as it is.
  if (mVisible != triState_Off) {
    return;
  }
  // Under a hidden superview the pane becomes Latent and appears when SuperShow runs.
  if (mSuperView != nullptr && !mSuperView->IsVisible()) {
    mVisible = triState_Latent;
    return;
  }
  mVisible = triState_On;
  ShowSelf();
  Refresh();
}

void LPane::Hide() {
  // Refresh runs while the pane is still visible, because a hidden pane has no exposed area to
  // invalidate.
  if (mVisible == triState_On) {
    Refresh();
    mVisible = triState_Off;
    HideSelf();
  } else {
    // A Latent pane becomes Off too, so a later SuperShow keeps it hidden.
    mVisible = triState_Off;
  }
}

void LPane::SuperShow() {
  // Only Latent panes come back; a pane hidden by Hide stays Off.
  if (mVisible == triState_Latent) {
    mVisible = triState_On;
    ShowSelf();
  }
}

void LPane::SuperHide() {
  if (mVisible == triState_On) {
    mVisible = triState_Latent;
    HideSelf();
  }
}

void LPane::Activate() {
  if (mActive == triState_On) {
    return;
  }
  if (mSuperView != nullptr && !mSuperView->IsActive()) {
    mActive = triState_Latent;
    return;
  }
  mActive = triState_On;
  ActivateSelf();
}

void LPane::Deactivate() {
  // DeactivateSelf runs only if the pane was On; a Latent pane just becomes Off. Disable follows
  // the same pattern.
  const bool wasOn = mActive == triState_On;
  mActive = triState_Off;
  if (wasOn) {
    DeactivateSelf();
  }
}

void LPane::SuperActivate() {
  if (mActive == triState_Latent) {
    mActive = triState_On;
    ActivateSelf();
  }
}

void LPane::SuperDeactivate() {
  if (mActive == triState_On) {
    mActive = triState_Latent;
    DeactivateSelf();
  }
}

void LPane::Enable() {
  if (mEnabled == triState_On) {
    return;
  }
  if (mSuperView != nullptr && !mSuperView->IsEnabled()) {
    mEnabled = triState_Latent;
    return;
  }
  mEnabled = triState_On;
  EnableSelf();
}

void LPane::Disable() {
  const bool wasOn = mEnabled == triState_On;
  mEnabled = triState_Off;
  if (wasOn) {
    DisableSelf();
  }
}

void LPane::SuperEnable() {
  if (mEnabled == triState_Latent) {
    mEnabled = triState_On;
    EnableSelf();
  }
}

void LPane::SuperDisable() {
  if (mEnabled == triState_On) {
    mEnabled = triState_Latent;
    DisableSelf();
  }
}

// ---- Mouse ----

void LPane::Click(SMouseDownEvent& ioMouseDown) {
  // A delayed select or a disabled pane ignores the click.
  if (ioMouseDown.delaySelect || !IsEnabled()) {
    return;
  }
  // whereLocal is worked out here from wherePort before the click count uses it.
  ioMouseDown.whereLocal = ioMouseDown.wherePort;
  PortToLocalPoint(ioMouseDown.whereLocal);
  UpdateClickCount(ioMouseDown);
  // Attachments see the click first and can stop ClickSelf.
  if (ExecuteAttachments(msg_Click, &ioMouseDown)) {
    ClickSelf(ioMouseDown);
  }
}

void LPane::UpdateClickCount(const SMouseDownEvent& inMouseDown) {
  const UInt32 when = inMouseDown.macEvent.when;
  // A multi-click needs the same pane, a gap within the double-click time and a point within 4
  // pixels. Clicks at ticks 100 and 120, with a double-click time of 30 and points 2 pixels apart,
  // make the count 2. The unsigned subtraction stays right when the tick counter wraps.
  if (sLastPaneClicked == this && when - sLastClickTicks <= GetDblTime() &&
      PointsAreClose(sLastClickLocal, inMouseDown.whereLocal)) {
    ++sClickCount;
  } else {
    sClickCount = 1;
  }
  sLastPaneClicked = this;
  sLastClickTicks = when;
  sLastClickLocal = inMouseDown.whereLocal;
}

Boolean LPane::PointsAreClose(Point inFirstPt, Point inSecondPt) const {
  return std::abs(inFirstPt.h - inSecondPt.h) <= 4 && std::abs(inFirstPt.v - inSecondPt.v) <= 4;
}

void LPane::AdjustMouse(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) {
  // A copy, because attachments get a mutable pointer while the caller's event is const;
  // AdjustMouseSelf still gets the original.
  EventRecord event = inMacEvent;
  if (ExecuteAttachments(msg_AdjustCursor, &event)) {
    AdjustMouseSelf(inPortPt, inMacEvent, outMouseRgn);
  }
}

void LPane::AdjustMouseSelf(Point, const EventRecord&, RgnHandle outMouseRgn) {
  Cursor arrow;
  // The default cursor is the arrow.
  SetCursor(GetQDGlobalsArrow(&arrow));
  Rect exposed;
  if (outMouseRgn != nullptr && CalcPortExposedRect(exposed)) {
    Point topLeft{exposed.top, exposed.left};
    PortToGlobalPoint(topLeft);
    // outMouseRgn is in global coordinates, so the exposed port rectangle is offset by how far its
    // top-left moved in conversion.
    OffsetRect(&exposed, SInt16(topLeft.h - exposed.left), SInt16(topLeft.v - exposed.top));
    RectRgn(outMouseRgn, &exposed);
  }
}

// A plain pane ignores mouse tracking; these hooks are there for subclasses.
void LPane::MouseEnter(Point, const EventRecord&) {}

void LPane::MouseLeave() {}

void LPane::MouseWithin(Point, const EventRecord&) {}

// ---- Places ----

void LPane::SavePlace(LStream* outPlace) {
  ThrowIfNil_(outPlace);
  // The location is stored relative to the superview's image, so RestorePlace puts it back
  // relative to the image as it is then.
  SPoint32 image{0, 0};
  if (mSuperView != nullptr) {
    mSuperView->GetImageLocation(image);
  }
  *outPlace << mFrameSize.width << mFrameSize.height << SInt32(mFrameLocation.h - image.h)
            << SInt32(mFrameLocation.v - image.v);
}

void LPane::RestorePlace(LStream* inPlace) {
  ThrowIfNil_(inPlace);
  SInt16 width, height;
  SInt32 left, top;
  *inPlace >> width >> height >> left >> top;
  // A negative saved size rejects the stream before anything changes.
  if (width < 0 || height < 0) {
    Throw_(err_BadStreamData);
  }
  // Resizes first and then places, both without refresh; ResizeFrameTo also clears any binding
  // shortfall.
  ResizeFrameTo(width, height, false);
  PlaceInSuperImageAt(left, top, false);
}
