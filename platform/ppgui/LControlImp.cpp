/*
 * Binds a Control Manager control to the pane that hosts it. Each imp registers its ControlRef in
 * a process-wide map, so callbacks that receive only the ControlRef can find the imp and its host.
 * The constructor places the control on the host's port frame and copies the host's visible,
 * active and enabled states. The setters pass their Control Manager calls through Quietly, and
 * TrackAction forwards tracking to the host pane with the drawing state saved around it.
 */
#include "platform/ppgui/LControlImp.h"

#include <cstring>
#include <unordered_map>

#include "platform/powerplant/UDebugging.h"
#include "platform/ppgui/LControlPane.h"
#include "platform/ppgui/LView.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/Fonts.h"

namespace {

std::unordered_map<ControlRef, LControlImp*>& Imps() {
  // The map is a function-local static, built on first use.
  static std::unordered_map<ControlRef, LControlImp*> imps;
  return imps;
}

}  // namespace

LControlImp::LControlImp(LPane* inHost, ControlRef inMacControl) : mHost(inHost), mMacControl(inMacControl) {
  ThrowIfNil_(inMacControl);
  // A ControlRef already in the map is rebound to the newest imp.
  Imps()[mMacControl] = this;
  AlignToFrame();
  ApplyStates();
}

LControlImp::~LControlImp() {
  // The control is unregistered before it is disposed, so TrackAction cannot find a disposed
  // control.
  Imps().erase(mMacControl);
  DisposeControl(mMacControl);
}

LControlImp* LControlImp::FromMacControl(ControlRef inMacControl) {
  const auto it = Imps().find(inMacControl);
  return it != Imps().end() ? it->second : nullptr;
}

void LControlImp::AlignToFrame() {
  Rect frame;
  // A host without a port frame parks the control at -32768 with the frame's size. For example, a
  // frame 20 high and 100 wide becomes {-32768, -32768, -32748, -32668}.
  if (!mHost->CalcPortFrameRect(frame)) {
    SDimension16 size;
    mHost->GetFrameSize(size);
    frame = Rect{-32768, -32768, SInt16(-32768 + size.height), SInt16(-32768 + size.width)};
  }
  SetControlBounds(mMacControl, &frame);
}

void LControlImp::ApplyStates() {
  // The Control Manager draws at once when these change; the host's refresh draws instead.
  const bool visible = mHost->IsVisible();
  SetControlVisibility(mMacControl, false, false);
  mHost->IsActive() ? ActivateControl(mMacControl) : DeactivateControl(mMacControl);
  mHost->IsEnabled() ? EnableControl(mMacControl) : DisableControl(mMacControl);
  SetControlVisibility(mMacControl, visible, false);
}

void LControlImp::SetTextTraits(ResIDT inTextTraitsID) {
  ControlFontStyleRec style{};
  // Txtr_SystemFont leaves every flag clear, so the control keeps its default font style.
  if (inTextTraitsID != Txtr_SystemFont) {
    TextTraitsRecord traits;
    UTextTraits::LoadTextTraits(traits, inTextTraitsID);
    style.flags = kControlUseFaceMask | kControlUseForeColorMask | kControlUseJustMask;
    style.style = traits.style;
    style.just = traits.justification;
    style.foreColor = traits.color;
    // A size of 0 or less keeps the control's own size.
    if (traits.size > 0) {
      style.flags |= kControlUseSizeMask;
      style.size = traits.size;
    }
    SInt16 font = traits.fontNumber;
    // A font name, when present, is looked up with GetFNum and overrides the stored font number.
    if (traits.fontName[0] > 0) {
      GetFNum(traits.fontName, &font);
    }
    // The system font needs no font flag.
    if (font != systemFont) {
      style.flags |= kControlUseFontMask;
      style.font = font;
    }
  }
  // The control is hidden around the change so the new style is not drawn at once, and its
  // previous visibility is restored.
  const bool visible = IsControlVisible(mMacControl);
  SetControlVisibility(mMacControl, false, false);
  SetControlFontStyle(mMacControl, &style);
  SetControlVisibility(mMacControl, visible, false);
}

void LControlImp::Draw() { Draw1Control(mMacControl); }

bool LControlImp::HostVisible() const { return mHost->IsVisible(); }

void LControlImp::RefreshHost() { mHost->Refresh(); }

void LControlImp::SetValue(SInt32 inValue) {
  Quietly([&] { SetControl32BitValue(mMacControl, inValue); });
}

void LControlImp::SetMinValue(SInt32 inMinValue) {
  Quietly([&] { SetControl32BitMinimum(mMacControl, inMinValue); });
}

void LControlImp::SetMaxValue(SInt32 inMaxValue) {
  Quietly([&] { SetControl32BitMaximum(mMacControl, inMaxValue); });
}

void LControlImp::SetDescriptor(ConstStringPtr inDescriptor) {
  Quietly([&] { SetControlTitle(mMacControl, inDescriptor); });
}

StringPtr LControlImp::GetDescriptor(Str255 outDescriptor) const {
  GetControlTitle(mMacControl, outDescriptor);
  return outDescriptor;
}

ControlPartCode LControlImp::FindHotSpot(Point inPortPt) const { return TestControl(mMacControl, inPortPt); }

ControlPartCode LControlImp::TrackClick(Point inPortPt, EventModifiers inModifiers) {
  return HandleControlClick(mMacControl, inPortPt, inModifiers, &TrackAction);
}

ControlPartCode LControlImp::HandleKey(const EventRecord& inKeyEvent) {
  // The key code sits in bits 8 to 15 of the event message, and the character code in bits 0 to 7.
  return HandleControlKey(mMacControl, SInt16((inKeyEvent.message & keyCodeMask) >> 8),
                          SInt16(inKeyEvent.message & charCodeMask), inKeyEvent.modifiers);
}

bool LControlImp::AdjustCursor(Point inPortPt, EventModifiers inModifiers) {
  Boolean set = false;
  HandleControlSetCursor(mMacControl, inPortPt, inModifiers, &set);
  // True only when the control set the cursor itself.
  return set != 0;
}

void LControlImp::Idle() { IdleControl(mMacControl); }

void LControlImp::SetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inDataSize, const void* inDataPtr) {
  OSErr err = noErr;
  Quietly([&] { err = SetControlData(mMacControl, inPartCode, inTag, inDataSize, inDataPtr); });
  // The OSErr is captured inside the lambda and thrown after Quietly returns.
  ThrowIfOSErr_(err);
}

void LControlImp::GetDataTag(SInt16 inPartCode, FourCharCode inTag, Size inBufferSize, void* outDataPtr,
                             Size* outDataSize) const {
  ThrowIfOSErr_(GetControlData(mMacControl, inPartCode, inTag, inBufferSize, outDataPtr, outDataSize));
}

void LControlImp::TrackAction(ControlRef inControl, ControlPartCode inPart) {
  LControlImp* imp = FromMacControl(inControl);
  // A control without an imp, or one hosted by a pane other than an LControlPane, gets no action.
  if (imp == nullptr) {
    return;
  }
  if (auto* pane = dynamic_cast<LControlPane*>(imp->mHost)) {
    // The action may focus and draw another view (a scroll bar scrolls its view), which
    // moves the port's origin; the tracking goes on reading the mouse in the coordinates
    // it started in.
    {
      StGrafPortSaver port;
      StPortOriginState origin(GetQDGlobalsThePort());
      StClipRgnState clip;
      pane->DoTrackAction(inPart, imp->GetValue());
    }
    // Clears the remembered focus view after the saved state is restored, so the next drawing
    // focuses again.
    LView::OutOfFocus(nullptr);
  }
}
