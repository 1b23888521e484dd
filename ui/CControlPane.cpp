/*
 * Wraps one Control Manager control in a pane. FinishCreateSelf makes the control and embeds it.
 * Every move, resize or port shift then resets its bounds from the pane's port frame. Drawing,
 * clicks and cursor changes are passed to the control in port coordinates, because focusing resets
 * the origin to zero and the coordinate conversions do nothing.
 */
#include "ui/CControlPane.h"

#include "foundation/ULog4Cpp.h"
#include "platform/ppgui/LView.h"
#include "ui/UKitchenSink.h"

namespace {
log4cpp::Category* gControlPaneLog = &log4cpp::Category::getInstance("CControlPane");
}

CControlPane::CControlPane(LStream* inStream) : LPane(inStream) {}

CControlPane::CControlPane(const SPaneInfo& inPaneInfo) : LPane(inPaneInfo) {}

CControlPane::~CControlPane() = default;

void CControlPane::FinishCreateSelf() {
  gControlPaneLog->debug("CControlPane::FinishCreateSelf() this=%p", static_cast<void*>(this));
  // The control must exist before it is embedded. A null result leaves every other member doing
  // nothing.
  mControl.Reset(MakeMacControl());
  UKitchenSink::EmbedInParentControl(mControl, *this);
}

void CControlPane::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  LPane::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  AlignControlRect();
}

void CControlPane::MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) {
  LPane::MoveBy(inHorizDelta, inVertDelta, inRefresh);
  AlignControlRect();
}

void CControlPane::ShiftPortLocation(SInt32 inHorizDelta, SInt32 inVertDelta) {
  LPane::ShiftPortLocation(inHorizDelta, inVertDelta);
  AlignControlRect();
}

void CControlPane::AlignControlRect() {
  if (mControl == nullptr) return;
  Rect bounds;
  if (!CalcPortFrameRect(bounds)) {
    SDimension16 size;
    GetFrameSize(size);
    // Keeps the frame's size but places it at the far corner of the 16-bit space, so it stays out
    // of sight.
    bounds = Rect{-32768, -32768, SInt16(-32768 + size.height), SInt16(-32768 + size.width)};
  }
  SetControlBounds(mControl, &bounds);
}

bool CControlPane::FocusDraw(LPane*) {
  const bool focused = LPane::FocusDraw();
  GrafPtr port = GetMacPort();
  if (port != nullptr) {
    Rect portBounds;
    GetPortBounds(port, &portBounds);
    // Zeroes the origin so the control draws in port coordinates. The clip region is shifted the
    // same way, by the port bounds, so it still covers the same area.
    SetOrigin(0, 0);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    OffsetRgn(clip, SInt16(-portBounds.left), SInt16(-portBounds.top));
    SetClip(clip);
    DisposeRgn(clip);
  }
  // Marks the library's focus as no longer valid, since the origin now differs from what it set,
  // so the next focus starts afresh.
  LView::OutOfFocus(nullptr);
  return focused;
}

// Empty, because local and port coordinates are the same for this pane.
void CControlPane::PortToLocalPoint(Point&) const {}

void CControlPane::LocalToPortPoint(Point&) const {}

void CControlPane::DrawSelf() {
  if (mControl != nullptr) Draw1Control(mControl);
}

void CControlPane::ShowSelf() {
  if (mControl != nullptr) ShowControl(mControl);
  // Refresh follows the show, so the pane's area is redrawn.
  Refresh();
}

void CControlPane::HideSelf() {
  if (mControl != nullptr) HideControl(mControl);
}

void CControlPane::ActivateSelf() {
  if (mControl != nullptr) ActivateControl(mControl);
}

void CControlPane::DeactivateSelf() {
  if (mControl != nullptr) DeactivateControl(mControl);
}

void CControlPane::AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) {
  Boolean cursorWasSet = false;
  if (mControl != nullptr) {
    const OSStatus status = HandleControlSetCursor(mControl, inPortPt, inMacEvent.modifiers, &cursorWasSet);
    // A failure from the Control Manager is thrown as its status code.
    if (status != noErr) ThrowCode_(status);
  }
  // The pane's default cursor applies only when the control set none.
  if (!cursorWasSet) LPane::AdjustMouseSelf(inPortPt, inMacEvent, outMouseRgn);
}

void CControlPane::ClickSelf(const SMouseDownEvent& inMouseDown) {
  gControlPaneLog->debug("CControlPane::ClickSelf() this=%p", static_cast<void*>(this));
  FocusDraw();
  // wherePort is passed because the control works in port coordinates. No action procedure is
  // given.
  if (mControl != nullptr) HandleControlClick(mControl, inMouseDown.wherePort, inMouseDown.macEvent.modifiers, nullptr);
}
