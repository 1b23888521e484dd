/*
 * Connects a control pane to a Control Manager control held by an LControlImp. CreateControl makes
 * the control through the virtual MakeMacControl once the pane is in a window; after that, the
 * value, range and title setters, the frame and state hooks, drawing and click tracking all
 * forward to the imp. Until the control exists, values live only in the LControl base and the
 * title in mInitialTitle. When the control is made, its own range and value are copied into the
 * pane. After tracking, SyncValueFromControl takes the control's value into the base.
 */
#include "platform/ppgui/LControlPane.h"

#include <algorithm>
#include <cstring>

#include "platform/powerplant/LStream.h"
#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LControlImp.h"

LControlPane::LControlPane(const SPaneInfo& inPaneInfo, const SControlInfo& inControlInfo, ResIDT inTextTraitsID)
    : LControl(inPaneInfo, inControlInfo.valueMessage, inControlInfo.value, inControlInfo.minValue,
               inControlInfo.maxValue),
      mTextTraitsID(inTextTraitsID) {
  // An empty title means GetDescriptor returns an empty Pascal string, and CreateControl sets no
  // title until SetDescriptor stores one.
  mInitialTitle[0] = 0;
}

// The stream record carries no text traits, so mTextTraitsID keeps its default of 0 unless a
// subclass reads one.
LControlPane::LControlPane(LStream* inStream) : LControl(inStream) { mInitialTitle[0] = 0; }

LControlPane::~LControlPane() { delete mControlImp; }

ControlRef LControlPane::GetMacControl() const {
  return mControlImp != nullptr ? mControlImp->GetMacControl() : nullptr;
}

// The base makes no control, so a plain LControlPane never gets an imp and every forwarding method
// takes its fallback.
ControlRef LControlPane::MakeMacControl(WindowRef, const Rect&) { return nullptr; }

void LControlPane::CreateControl() {
  // This runs from subclass constructors, FinishCreateSelf and PutInside, so later calls return
  // here once the control exists; it also waits while the pane has no window.
  if (mControlImp != nullptr || GetMacWindow() == nullptr) {
    return;
  }
  Rect frame;
  // A frame that does not fit port coordinates keeps its size at the far top-left corner, e.g. a
  // 100 by 20 frame gives top -32768, left -32768, bottom -32748, right -32668.
  if (!CalcPortFrameRect(frame)) {
    frame = Rect{-32768, -32768, SInt16(-32768 + mFrameSize.height), SInt16(-32768 + mFrameSize.width)};
  }
  ControlRef control = MakeMacControl(GetMacWindow(), frame);
  if (control == nullptr) {
    return;
  }
  // Out of sight until the imp has set it up: creation must not draw.
  SetControlVisibility(control, false, false);
  mControlImp = new LControlImp(this, control);
  // ID 0 leaves the control's own font.
  if (mTextTraitsID != 0) {
    mControlImp->SetTextTraits(mTextTraitsID);
  }
  // The control is hidden again so that SetControlTitle cannot draw; ApplyStates then gives it
  // back the pane's visibility without drawing.
  if (mInitialTitle[0] > 0) {
    SetControlVisibility(control, false, false);
    SetControlTitle(control, mInitialTitle);
    mControlImp->ApplyStates();
  }
  // MakeMacControl set the range and value the kind keeps (a pop-up menu's item count).
  mMinValue = GetControl32BitMinimum(control);
  mMaxValue = GetControl32BitMaximum(control);
  // The fields are assigned directly rather than through SetValue, so making the control sends no
  // value message.
  mValue = GetControl32BitValue(control);
}

void LControlPane::SyncValueFromControl() {
  if (mControlImp == nullptr) {
    return;
  }
  // Only the value goes through LControl::SetValue, which broadcasts a change; the range is copied
  // as is.
  mMinValue = GetControl32BitMinimum(mControlImp->GetMacControl());
  mMaxValue = GetControl32BitMaximum(mControlImp->GetMacControl());
  LControl::SetValue(mControlImp->GetValue());
}

void LControlPane::SetValue(SInt32 inValue) {
  // The value is clamped to the pane's range first, e.g. range 0 to 10 and 15 gives 10. The
  // control is changed only when its value differs.
  inValue = std::max(mMinValue, std::min(inValue, mMaxValue));
  if (mControlImp != nullptr && inValue != mControlImp->GetValue()) {
    // The pane is focused first because the imp's change may draw into the current port.
    FocusDraw();
    mControlImp->SetValue(inValue);
  }
  LControl::SetValue(inValue);
}

void LControlPane::SetMinValue(SInt32 inMinValue) {
  if (mControlImp != nullptr) {
    FocusDraw();
    mControlImp->SetMinValue(inMinValue);
  }
  LControl::SetMinValue(inMinValue);
}

void LControlPane::SetMaxValue(SInt32 inMaxValue) {
  if (mControlImp != nullptr) {
    FocusDraw();
    mControlImp->SetMaxValue(inMaxValue);
  }
  LControl::SetMaxValue(inMaxValue);
}

StringPtr LControlPane::GetDescriptor(Str255 outDescriptor) const {
  if (mControlImp != nullptr) {
    return mControlImp->GetDescriptor(outDescriptor);
  }
  // Copies the length byte and that many characters of the stored title.
  std::memcpy(outDescriptor, mInitialTitle, size_t(mInitialTitle[0]) + 1);
  return outDescriptor;
}

void LControlPane::SetDescriptor(ConstStringPtr inDescriptor) {
  // Without a control the title is only stored; a null descriptor clears it. CreateControl sets it
  // later.
  if (mControlImp == nullptr) {
    mInitialTitle[0] = 0;
    if (inDescriptor != nullptr) {
      std::memcpy(mInitialTitle, inDescriptor, size_t(inDescriptor[0]) + 1);
    }
    return;
  }
  FocusDraw();
  mControlImp->SetDescriptor(inDescriptor);
}

void LControlPane::SetTextTraitsID(ResIDT inTextTraitsID) {
  mTextTraitsID = inTextTraitsID;
  if (mControlImp != nullptr) {
    mControlImp->SetTextTraits(inTextTraitsID);
    // Refresh makes the next update draw the control with the new text traits.
    Refresh();
  }
}

void LControlPane::SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize, void* inDataPtr) {
  if (mControlImp == nullptr) {
    // Throws errDataNotSupported when there is no control.
    Throw_(errDataNotSupported);
  }
  FocusDraw();
  mControlImp->SetDataTag(inPartCode, inTag, inDataSize, inDataPtr);
}

void LControlPane::GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* outDataPtr,
                              Size* outDataSize) {
  if (mControlImp == nullptr) {
    Throw_(errDataNotSupported);
  }
  mControlImp->GetDataTag(inPartCode, inTag, inBufferSize, outDataPtr, outDataSize);
}

Point LControlPane::PortPoint(Point inLocal) const {
  // LocalToPortPoint converts the copy in place, and that copy is returned.
  LocalToPortPoint(inLocal);
  return inLocal;
}

SInt16 LControlPane::FindHotSpot(Point inPoint) const {
  // Part 0 (no part) when there is no control.
  return mControlImp != nullptr ? mControlImp->FindHotSpot(PortPoint(inPoint)) : SInt16(0);
}

Boolean LControlPane::PointInHotSpot(Point inPoint, SInt16 inHotSpot) const {
  return mControlImp != nullptr && mControlImp->FindHotSpot(PortPoint(inPoint)) == inHotSpot;
}

Boolean LControlPane::TrackHotSpot(SInt16, Point inPoint, SInt16 inModifiers) {
  if (mControlImp == nullptr) {
    return false;
  }
  const ControlPartCode part = mControlImp->TrackClick(PortPoint(inPoint), EventModifiers(inModifiers));
  // What the control drew while tracking is drawn again, over what lies under it.
  Refresh();
  // The value the control ended with is taken, broadcasting when it changed; the result is true
  // for any part the control reported.
  SyncValueFromControl();
  return part != kControlNoPart;
}

// The value argument is not used; the pane reads the control's value instead.
void LControlPane::DoTrackAction(SInt16, SInt32) { SyncValueFromControl(); }

void LControlPane::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  // The base moves the frame first, so the imp aligns the control to the new frame.
  LControl::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  if (mControlImp != nullptr) {
    mControlImp->AlignToFrame();
  }
}

void LControlPane::MoveBy(SInt32 inHorizDelta, SInt32 inVertDelta, Boolean inRefresh) {
  LControl::MoveBy(inHorizDelta, inVertDelta, inRefresh);
  if (mControlImp != nullptr) {
    mControlImp->AlignToFrame();
  }
}

void LControlPane::PutInside(LView* inView, Boolean inOrient) {
  // A new superview may put the pane in a window for the first time, so this is where such panes
  // get their control; an existing control is realigned and takes the states it has there.
  LControl::PutInside(inView, inOrient);
  if (mControlImp != nullptr) {
    mControlImp->AlignToFrame();
    mControlImp->ApplyStates();
  } else {
    CreateControl();
  }
}

void LControlPane::ShiftPortLocation(SInt32 inHorizDelta, SInt32 inVertDelta) {
  // Scrolling shifts the port location, and the control follows it.
  LControl::ShiftPortLocation(inHorizDelta, inVertDelta);
  if (mControlImp != nullptr) {
    mControlImp->AlignToFrame();
  }
}

void LControlPane::FinishCreateSelf() { CreateControl(); }

void LControlPane::DrawSelf() {
  if (mControlImp != nullptr) {
    // The pane's colours are set before the control draws with them.
    ApplyForeAndBackColors();
    mControlImp->Draw();
  }
}

void LControlPane::ShowSelf() {
  // Showing and hiding change only visibility, without Refresh; the activate and enable hooks
  // below also Refresh because ApplyStates does not draw.
  if (mControlImp != nullptr) {
    mControlImp->ApplyStates();
  }
}

void LControlPane::HideSelf() {
  if (mControlImp != nullptr) {
    mControlImp->ApplyStates();
  }
}

void LControlPane::ActivateSelf() {
  if (mControlImp != nullptr) {
    mControlImp->ApplyStates();
    Refresh();
  }
}

void LControlPane::DeactivateSelf() {
  if (mControlImp != nullptr) {
    mControlImp->ApplyStates();
    Refresh();
  }
}

void LControlPane::EnableSelf() {
  if (mControlImp != nullptr) {
    mControlImp->ApplyStates();
    Refresh();
  }
}

void LControlPane::DisableSelf() {
  if (mControlImp != nullptr) {
    mControlImp->ApplyStates();
    Refresh();
  }
}

void LControlPane::AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent, RgnHandle outMouseRgn) {
  // The base sets the cursor when there is no control or the control did not handle it.
  if (mControlImp == nullptr || !mControlImp->AdjustCursor(inPortPt, inMacEvent.modifiers)) {
    LControl::AdjustMouseSelf(inPortPt, inMacEvent, outMouseRgn);
  }
}

LControlPane::StCFString::StCFString(ConstStringPtr inText) {
  // A null text becomes an empty Pascal string.
  static const UInt8 kEmpty[1] = {0};
  mString = CFStringCreateWithPascalString(nullptr, inText != nullptr ? inText : kEmpty, kCFStringEncodingMacRoman);
}

LControlPane::StCFString::~StCFString() {
  // Creation can fail and leave mString null; only a real string is released.
  if (mString != nullptr) {
    CFRelease(mString);
  }
}
