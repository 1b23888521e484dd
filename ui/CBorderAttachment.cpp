/*
 * Implements the attachments declared beside it. The drawing ones share a pattern: copy the host
 * frame from ioParam, return when it is null, save pen and colour state in a StColorPenState that
 * restores it on scope exit, sometimes clip, then draw inside UDeviceLoop::ForEach, whose callback
 * gets each device's depth and picks colours or plain black and white by it. Missing constructor
 * colours fall back to white, black or 0xAAAA grey, and Ramp reads UAGAUtils::sColorRamp. The
 * click, command and theme attachments instead forward or change the message they receive.
 */
#include "ui/CBorderAttachment.h"

#include "platform/hitoolbox/Appearance.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/LPane.h"
#include "platform/ppgui/PPGuiTypes.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UEnvironment.h"
#include "ui/UAGAUtils.h"
#include "ui/UDeviceLoop.h"

namespace {

constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kGrey{0xAAAA, 0xAAAA, 0xAAAA};

// Indexes the shared grey ramp directly; callers here use indexes 2, 4, 5, 6 and 10.
const RGBColor& Ramp(int inIndex) { return UAGAUtils::sColorRamp[inIndex]; }

// Line moves then draws, and To continues from the pen, so Line followed by To draws one connected
// L of two strokes.
void Line(int inFromH, int inFromV, int inToH, int inToV) {
  MoveTo(SInt16(inFromH), SInt16(inFromV));
  LineTo(SInt16(inToH), SInt16(inToV));
}

void To(int inH, int inV) { LineTo(SInt16(inH), SInt16(inV)); }

// Negative insets grow the rect: {top 10, left 10, bottom 20, right 20} outset by 1 is {9, 9, 21,
// 21}.
Rect Outset(Rect r, SInt16 by) {
  InsetRect(&r, SInt16(-by), SInt16(-by));
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CBorderAttachment

CBorderAttachment::CBorderAttachment(PenState* inPenState, RGBColor* inForeColor, RGBColor* inBackColor,
                                     bool inExecuteHost)
    : LAttachment(msg_DrawOrPrint, inExecuteHost),
      mForeColor(inForeColor != nullptr ? *inForeColor : kBlack),
      mBackColor(inBackColor != nullptr ? *inBackColor : kWhite) {
  if (inPenState != nullptr) {
    mPenState = *inPenState;
  } else {
    mPenState.pnLoc = Point{0, 0};
    mPenState.pnSize = Point{1, 1};
    mPenState.pnMode = patCopy;
    GetQDGlobalsBlack(&mPenState.pnPat);
  }
}

CBorderAttachment::~CBorderAttachment() = default;

void CBorderAttachment::ExecuteSelf(MessageT, void* ioParam) {
  if (ioParam == nullptr) return;
  const Rect r = *static_cast<const Rect*>(ioParam);
  const StColorPenState saver;
  UDeviceLoop::ForEach(r, [&](SInt16 inDepth) {
    StColorState::Normalize();
    SetPenState(&mPenState);
    // On a device of 4 bits or more the stored colours apply; below that it frames black on white
    // whatever was configured.
    if (inDepth >= 4) {
      RGBForeColor(&mForeColor);
      RGBBackColor(&mBackColor);
    } else {
      ForeColor(blackColor);
      BackColor(whiteColor);
    }
    FrameRect(&r);
  });
}

// ---------------------------------------------------------------------------------------
// C3DAttachment

C3DAttachment::C3DAttachment(bool inRaised, RGBColor* inFirstColor, RGBColor* inSecondColor, bool inExecuteHost)
    : LAttachment(msg_DrawOrPrint, inExecuteHost),
      mRaised(inRaised),
      mFirstColor(inFirstColor != nullptr ? *inFirstColor : kWhite),
      mSecondColor(inSecondColor != nullptr ? *inSecondColor : kGrey) {}

// Fields are read in record order: the raised byte, then the first and second colours.
C3DAttachment::C3DAttachment(LStream* inStream) : LAttachment(inStream) {
  *inStream >> mRaised >> mFirstColor >> mSecondColor;
}

C3DAttachment::~C3DAttachment() = default;

void C3DAttachment::ExecuteSelf(MessageT, void* ioParam) {
  if (ioParam == nullptr) return;
  // The bevel lies one pixel outside the host. With host {top 10, left 10, bottom 50, right 100},
  // r is {9, 9, 51, 101}: the top-left colour runs up column 9 from row 49 and across row 9 to
  // column 99, the bottom-right colour down column 100 from row 10 to 50 and back along row 50 to
  // column 10.
  const Rect r = Outset(*static_cast<const Rect*>(ioParam), 1);
  const StColorPenState saver;
  StClipRgnState clipSaver;
  // Drawing is limited to the outset rect intersected with the current clip.
  clipSaver.ClipToIntersection(r);
  // Raised puts the first colour at top and left; sunken swaps the two.
  const RGBColor& topLeft = mRaised ? mFirstColor : mSecondColor;
  const RGBColor& bottomRight = mRaised ? mSecondColor : mFirstColor;
  UDeviceLoop::ForEach(r, [&](SInt16 inDepth) {
    if (inDepth < 4) return;
    PenNormal();
    RGBForeColor(&topLeft);
    Line(r.left, r.bottom - 2, r.left, r.top);
    To(r.right - 2, r.top);
    RGBForeColor(&bottomRight);
    Line(r.right - 1, r.top + 1, r.right - 1, r.bottom - 1);
    To(r.left + 1, r.bottom - 1);
  });
}

// ---------------------------------------------------------------------------------------
// C3DBorderAttachment

C3DBorderAttachment::C3DBorderAttachment(RGBColor* inLightColor, RGBColor* inDarkColor, bool inExecuteHost)
    : LAttachment(msg_DrawOrPrint, inExecuteHost),
      mLightColor(inLightColor != nullptr ? *inLightColor : kWhite),
      mDarkColor(inDarkColor != nullptr ? *inDarkColor : kGrey) {}

C3DBorderAttachment::C3DBorderAttachment(LStream* inStream) : LAttachment(inStream) {
  *inStream >> mLightColor >> mDarkColor;
}

C3DBorderAttachment::~C3DBorderAttachment() = default;

void C3DBorderAttachment::ExecuteSelf(MessageT, void* ioParam) {
  if (ioParam == nullptr) return;
  const Rect r = *static_cast<const Rect*>(ioParam);
  const StColorPenState saver;
  UDeviceLoop::ForEach(r, [&](SInt16 inDepth) {
    PenNormal();
    if (inDepth <= 3) {
      ForeColor(blackColor);
      FrameRect(&r);
      return;
    }
    // Dark goes on the outer top-left and the inner bottom-right, light on the inner top-left and
    // the outer bottom-right, which reads as a groove two pixels wide.
    RGBForeColor(&mDarkColor);
    Line(r.right - 1, r.top, r.left, r.top);
    To(r.left, r.bottom - 1);
    Line(r.left + 2, r.bottom - 2, r.right - 2, r.bottom - 2);
    To(r.right - 2, r.top + 2);
    RGBForeColor(&mLightColor);
    Line(r.right - 1, r.top + 1, r.left + 1, r.top + 1);
    To(r.left + 1, r.bottom - 1);
    To(r.right - 1, r.bottom - 1);
    To(r.right - 1, r.top + 1);
  });
}

// ---------------------------------------------------------------------------------------
// CBackgroundAttachment

CBackgroundAttachment::CBackgroundAttachment(LPane* inPane, RGBColor* inColor, bool inExecuteHost)
    : LAttachment(msg_DrawOrPrint, inExecuteHost),
      mPane(inPane),
      mBackColor(inColor != nullptr ? *inColor : kWhite) {}

CBackgroundAttachment::~CBackgroundAttachment() = default;

void CBackgroundAttachment::ExecuteSelf(MessageT, void* ioParam) {
  if (ioParam == nullptr) return;
  const Rect r = *static_cast<const Rect*>(ioParam);
  // Without a pane, or when its port frame cannot be computed, depth stays 32 and the colour fill
  // is used.
  SInt16 depth = 32;
  Rect frame;
  if (mPane != nullptr && mPane->CalcPortFrameRect(frame)) {
    // Point is {v, h}; the frame corners are taken to global coordinates so MaxGlobalDepth can
    // find the deepest device under the pane.
    Point tl{frame.top, frame.left}, br{frame.bottom, frame.right};
    mPane->PortToGlobalPoint(tl);
    mPane->PortToGlobalPoint(br);
    depth = UDeviceLoop::MaxGlobalDepth(Rect{tl.v, tl.h, br.v, br.h});
  }
  const StColorPenState saver;
  // A shallow screen gets an erase with normalised colours instead of the fill colour.
  if (depth < 4) {
    StColorState::Normalize();
    EraseRect(&r);
  } else {
    PenNormal();
    RGBForeColor(&mBackColor);
    PaintRect(&r);
  }
}

// ---------------------------------------------------------------------------------------
// CClickBroadcasterAttachment

CClickBroadcasterAttachment::CClickBroadcasterAttachment(SInt32 inMessage)
    : LAttachment(msg_Click, true), mClickMessage(inMessage) {}

CClickBroadcasterAttachment::CClickBroadcasterAttachment(LStream* inStream) : LAttachment(inStream) {
  *inStream >> mClickMessage;
  // The message read with the record is replaced, so a stream-built attachment always answers
  // clicks.
  mMessage = msg_Click;
}

CClickBroadcasterAttachment::~CClickBroadcasterAttachment() = default;

// ioParam, the mouse-down event, is passed on unchanged as the broadcast parameter.
void CClickBroadcasterAttachment::ExecuteSelf(MessageT, void* ioParam) { BroadcastMessage(mClickMessage, ioParam); }

// ---------------------------------------------------------------------------------------
// CCmdDisablerAttachment

CCmdDisablerAttachment::CCmdDisablerAttachment() : LAttachment(msg_CommandStatus, true) {}

CCmdDisablerAttachment::CCmdDisablerAttachment(LStream* inStream) : LAttachment(inStream) {
  mMessage = msg_CommandStatus;
}

CCmdDisablerAttachment::~CCmdDisablerAttachment() = default;

void CCmdDisablerAttachment::ExecuteSelf(MessageT, void* ioParam) {
  if (ioParam == nullptr) return;
  auto* status = static_cast<SCommandStatus*>(ioParam);
  // A status without an enabled pointer is left alone, but mExecuteHost is still cleared, so the
  // host never answers the status itself and cannot turn the command back on.
  if (status->enabled != nullptr) *status->enabled = false;
  mExecuteHost = false;
}

// ---------------------------------------------------------------------------------------
// CAGABorderAttachment

CAGABorderAttachment::CAGABorderAttachment(const LPane* inPane)
    : LAttachment(msg_DrawOrPrint, true), mPane(inPane) {}

CAGABorderAttachment::CAGABorderAttachment(LStream* inStream)
    : LAttachment(inStream), mPane(dynamic_cast<const LPane*>(LAttachable::GetDefaultAttachable())) {
  mMessage = msg_DrawOrPrint;
}

CAGABorderAttachment::~CAGABorderAttachment() = default;

void CAGABorderAttachment::ExecuteSelf(MessageT, void* ioParam) {
  if (ioParam == nullptr) return;
  const Rect host = *static_cast<const Rect*>(ioParam);
  const StColorPenState saver;
  if (UEnvironment::HasFeature(env_HasAppearance)) {
    StClipRgnState clipSaver;
    // With the Appearance Manager, the theme frame is drawn for the host inset by 1 and clipped to
    // the host outset by 2.
    clipSaver.ClipToIntersection(Outset(host, 2));
    Rect frame = host;
    InsetRect(&frame, 1, 1);
    DrawThemeListBoxFrame(&frame, kThemeStateActive);
    return;
  }
  const Rect r = Outset(host, 1);
  StClipRgnState clipSaver;
  clipSaver.ClipToIntersection(r);
  // The enabled state is read once, before the device passes; a null pane counts as disabled and
  // takes ramp 4 instead of 5.
  const bool enabled = mPane != nullptr && mPane->IsEnabled();
  UDeviceLoop::ForEach(r, [&](SInt16 inDepth) {
    if (inDepth < 4) return;
    PenNormal();
    // The bottom-left and top-right corners, where the dark and white sides meet, get ramp 2
    // instead of either colour.
    SetCPixel(r.left, SInt16(r.bottom - 1), &Ramp(2));
    RGBForeColor(&Ramp(enabled ? 5 : 4));
    Line(r.left, r.bottom - 2, r.left, r.top);
    To(r.right - 2, r.top);
    SetCPixel(SInt16(r.right - 1), r.top, &Ramp(2));
    RGBForeColor(&kWhite);
    Line(r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
    To(r.right - 1, r.top + 1);
  });
}

// ---------------------------------------------------------------------------------------
// CModalBorderAttachment

CModalBorderAttachment::CModalBorderAttachment() : LAttachment(msg_DrawOrPrint, true) {}

CModalBorderAttachment::~CModalBorderAttachment() = default;

void CModalBorderAttachment::ExecuteSelf(MessageT, void* ioParam) {
  if (ioParam == nullptr) return;
  const Rect r = *static_cast<const Rect*>(ioParam);
  const StColorPenState saver;
  UDeviceLoop::ForEach(r, [&](SInt16 inDepth) {
    if (inDepth < 4) return;
    PenNormal();
    // Two rings: the outer one ramp 2 at top-left and ramp 10 at bottom-right, the inner one white
    // at top-left and ramp 6 at bottom-right, with the two inner corner pixels where those meet
    // set to ramp 2.
    RGBForeColor(&Ramp(2));
    Line(r.right - 1, r.top, r.left, r.top);
    To(r.left, r.bottom - 1);
    RGBForeColor(&Ramp(10));
    Line(r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
    To(r.right - 1, r.top + 1);
    RGBForeColor(&kWhite);
    Line(r.right - 3, r.top + 1, r.left + 1, r.top + 1);
    To(r.left + 1, r.bottom - 2);
    RGBForeColor(&Ramp(6));
    Line(r.left + 2, r.bottom - 2, r.right - 2, r.bottom - 2);
    To(r.right - 2, r.top + 2);
    SetCPixel(SInt16(r.right - 2), SInt16(r.top + 1), &Ramp(2));
    SetCPixel(SInt16(r.left + 1), SInt16(r.bottom - 2), &Ramp(2));
  });
}

// ---------------------------------------------------------------------------------------
// CThemeAttachment

CThemeAttachment::CThemeAttachment(LStream* inStream) : LWindowThemeAttachment(inStream) {}

CThemeAttachment::~CThemeAttachment() = default;

bool CThemeAttachment::Execute(MessageT inMessage, void* ioParam) {
  // Only msg_DrawOrPrint is handled here; everything else, including its result, comes from the
  // base class.
  if (inMessage != msg_DrawOrPrint) return LWindowThemeAttachment::Execute(inMessage, ioParam);
  if (auto* pane = dynamic_cast<LPane*>(GetOwnerHost())) {
    if (WindowRef window = pane->GetMacWindow()) {
      // The brush follows the host pane's active state, and false sets the background without
      // redrawing the window.
      SetThemeWindowBackground(window, pane->IsActive() ? mActiveBrush : mInactiveBrush, false);
    }
  }
  // A host that is not a pane or has no window is left unchanged, and the result is true in every
  // case.
  return true;
}
