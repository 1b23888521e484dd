/*
 * Paints a panel behind a group of sub-panes, from settings read out of a stream or given
 * directly. InitPanelView takes three colours, from a default ramp or entries 2 to 4 of a colour
 * table, plus an optional colour pattern. CalcPanelRegion gives the area to paint, and DrawPlain
 * paints it once per screen device, then adds a black frame and bevels around the panel and each
 * visible sub-pane. CAMPanelView keeps this path without the Appearance Manager and otherwise
 * draws once with theme primitives.
 */
#include "ui/CPanelView.h"

#include <log4cpp/Category.hh>

#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/Appearance.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UEnvironment.h"
#include "platform/resources/Resources.h"
#include "ui/UAGAUtils.h"
#include "ui/UDeviceLoop.h"

namespace {

log4cpp::Category* gPanelViewLog = &log4cpp::Category::getInstance("CPanelView");

// The settings of a pane that has no copy constructor, for building a copy of it.
void CopyGeometry(const LView& inOriginal, SPaneInfo& outPane, SViewInfo& outView) {
  SDimension16 size;
  inOriginal.GetFrameSize(size);
  SPoint32 where;
  inOriginal.GetFrameLocation(where);
  outPane.paneID = inOriginal.GetPaneID();
  outPane.width = size.width;
  outPane.height = size.height;
  outPane.visible = inOriginal.GetVisibleState() != triState_Off;
  outPane.enabled = inOriginal.GetEnabledState() != triState_Off;
  inOriginal.GetFrameBinding(outPane.bindings);
  outPane.left = where.h;
  outPane.top = where.v;
  outPane.userCon = inOriginal.GetUserCon();
  outPane.superView = nullptr;
  inOriginal.GetImageSize(outView.imageSize);
  inOriginal.GetScrollPosition(outView.scrollPos);
  inOriginal.GetScrollUnit(outView.scrollUnit);
  outView.reconcileOverhang = inOriginal.GetReconcileOverhang();
}

// Lets the copy constructor build the pane and view records inside its initializer list, where a
// call on local variables is not possible.
struct CopyInfo {
  SPaneInfo pane;
  SViewInfo view;
  explicit CopyInfo(const LView& inOriginal) { CopyGeometry(inOriginal, pane, view); }
};

Rect OutsetRect(Rect r, SInt16 by) {
  InsetRect(&r, SInt16(-by), SInt16(-by));
  return r;
}

bool HasArea(const Rect& r) { return r.right > r.left && r.bottom > r.top; }

}  // namespace

// Fields are read in declaration order: eight flag bytes, then the colour table and pattern IDs.
SPanelViewInfo SPanelViewInfo::Read(LStream* inStream) {
  SPanelViewInfo info;
  *inStream >> info.drawFrame >> info.drawHilights >> info.hilightsRaised >> info.paintUnderSubPanes >>
      info.frameSubPanes >> info.hilightSubPanes >> info.subPanesRaised >> info.growBoxNotch >>
      info.colorTableID >> info.pixPatID;
  return info;
}

// ---------------------------------------------------------------------------------------
// CPanelView

CPanelView::CPanelView() { InitPanelView(SPanelViewInfo{}); }

CPanelView::CPanelView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo, const SPanelViewInfo& inPanelInfo)
    : LView(inPaneInfo, inViewInfo) {
  InitPanelView(inPanelInfo);
}

// mPixPat starts null, so the copy paints with mBackColor at depths of 4 and above, and its
// destructor has no pattern to dispose of.
CPanelView::CPanelView(const CPanelView& inOriginal)
    : LAttachable(),
      LView(CopyInfo(inOriginal).pane, CopyInfo(inOriginal).view),
      mInfo(inOriginal.mInfo),
      mPixPat(nullptr),
      mBackColor(inOriginal.mBackColor),
      mLightColor(inOriginal.mLightColor),
      mShadowColor(inOriginal.mShadowColor) {}

CPanelView::CPanelView(LStream* inStream) : LView(inStream) {
  gPanelViewLog->debug("__ct( LStream * )");
  InitPanelView(SPanelViewInfo::Read(inStream));
  gPanelViewLog->debug("__ct() done");
}

CPanelView::~CPanelView() {
  if (mPixPat != nullptr) DisposePixPat(mPixPat);
}

CPanelView* CPanelView::CreatePanelViewStream(LStream* inStream) { return new CPanelView(inStream); }

// Every constructor but the copy one calls this; a missing or short resource makes it throw.
void CPanelView::InitPanelView(const SPanelViewInfo& inInfo) {
  mInfo = inInfo;
  mPixPat = nullptr;
  // kNone means no colour table, and the colours then come from the shared ramp.
  if (mInfo.colorTableID == SPanelViewInfo::kNone) {
    mBackColor = UAGAUtils::sColorRamp[2];
    mLightColor = UAGAUtils::sColorRamp[0];
    mShadowColor = UAGAUtils::sColorRamp[5];
  } else {
    CTabHandle table = GetCTable(mInfo.colorTableID);
    if (table == nullptr) ThrowCode_(resNotFound);
    // ctSize is the index of the last entry, so it must reach 4 for entry 4 to exist; the table is
    // disposed of before the throw so it is not leaked.
    if ((*table)->ctSize < 4) {
      DisposeCTable(table);
      ThrowCode_(resNotFound);
    }
    mBackColor = (*table)->ctTable[2].rgb;
    mLightColor = (*table)->ctTable[3].rgb;
    mShadowColor = (*table)->ctTable[4].rgb;
    DisposeCTable(table);
  }
  if (mInfo.pixPatID != SPanelViewInfo::kNone) {
    mPixPat = ::GetPixPat(mInfo.pixPatID);
    if (mPixPat == nullptr) {
      const OSErr err = ResError();
      // When ResError gives noErr for the failure, resNotFound is thrown instead.
      ThrowCode_(err != noErr ? long(err) : long(resNotFound));
    }
  }
}

void CPanelView::SetForeAndBackColors(const RGBColor*, const RGBColor* inBackColor) {
  if (inBackColor != nullptr) mBackColor = *inBackColor;
}

void CPanelView::ApplyForeAndBackColors() const {
  LView::ApplyForeAndBackColors();
  RGBBackColor(&mBackColor);
}

RgnHandle CPanelView::CalcPanelRegion() const {
  RgnHandle region = NewRgn();
  Rect frame;
  // If the frame cannot be computed, the region comes back empty, and both drawing paths then
  // return without painting.
  if (!CalcPortFrameRect(frame)) return region;
  RectRgn(region, &frame);
  // With paintUnderSubPanes off, each visible sub-pane's frame is cut out, so the panel paints
  // around them.
  if (!mInfo.paintUnderSubPanes) {
    RgnHandle sub = NewRgn();
    for (LPane* pane : GetSubPanes()) {
      Rect r;
      if (!pane->IsVisible() || !pane->CalcPortFrameRect(r)) continue;
      RectRgn(sub, &r);
      DiffRgn(region, sub, region);
    }
    DisposeRgn(sub);
  }
  if (mInfo.growBoxNotch) {
    RgnHandle notch = NewRgn();
    // The notch is the 15-by-15 square at the frame's bottom right: for a frame ending at (100,
    // 100) it spans 85 to 100 on both axes.
    SetRectRgn(notch, SInt16(frame.right - 15), SInt16(frame.bottom - 15), frame.right, frame.bottom);
    DiffRgn(region, notch, region);
    DisposeRgn(notch);
  }
  return region;
}

void CPanelView::DrawSelf() { DrawPlain(); }

void CPanelView::DrawPlain() {
  Rect frame;
  if (!CalcPortFrameRect(frame)) return;
  Rect revealed;
  GetRevealedRect(revealed);
  GrafPtr port = nullptr;
  GetPort(&port);
  // Drawn in port coordinates: origin (0, 0), clipped to what of the frame shows.
  const StPortOriginState originSaver(port);
  const StClipRgnState clipSaver;
  // The two savers restore origin and clip when the function returns, including by the early
  // return below.
  SetOrigin(0, 0);
  RgnHandle region = CalcPanelRegion();
  // An empty region draws nothing at all, not even the frame or the bevels.
  if (EmptyRgn(region)) {
    DisposeRgn(region);
    return;
  }
  {
    const StColorPenState penSaver;
    PenNormal();
    Rect clip;
    SectRect(&frame, &revealed, &clip);
    ClipRect(&clip);
    // Runs once per screen device under the frame, with that device's depth, so each screen gets
    // the drawing its depth allows.
    auto drawForDevice = [&](SInt16 depth) {
      Rect r = frame;
      // Below 4 bits the panel is erased in normal colours and gets no bevels; otherwise the
      // pattern fills it if there is one, else the back colour.
      if (depth < 4) {
        StColorState::Normalize();
        EraseRgn(region);
      } else if (mPixPat != nullptr) {
        FillCRgn(region, mPixPat);
      } else {
        RGBForeColor(&mBackColor);
        PaintRgn(region);
      }
      // The frame takes the outer pixel, and the bevels are then drawn one pixel inside it.
      if (mInfo.drawFrame) {
        ForeColor(blackColor);
        FrameRect(&r);
        InsetRect(&r, 1, 1);
      }
      if (mInfo.drawHilights && depth >= 4) {
        if (mInfo.growBoxNotch) {
          DrawHilightsWithNotch(r, mInfo.hilightsRaised);
        } else {
          DrawHilights(r, mInfo.hilightsRaised);
        }
      }
      for (LPane* pane : GetSubPanes()) {
        Rect s;
        if (!pane->IsVisible() || !pane->CalcPortFrameRect(s)) continue;
        // Frame and bevel each grow the rectangle by one, so with both on the frame lies one pixel
        // outside the sub-pane and the bevel two.
        if (mInfo.frameSubPanes && HasArea(s)) {
          s = OutsetRect(s, 1);
          ForeColor(blackColor);
          FrameRect(&s);
        }
        if (mInfo.hilightSubPanes && depth >= 4) {
          s = OutsetRect(s, 1);
          DrawHilights(s, mInfo.subPanesRaised);
        }
      }
    };
    UDeviceLoop::ForEach(frame, drawForDevice);
  }
  DisposeRgn(region);
}

void CPanelView::DrawHilights(const Rect& inRect, UInt8 inRaised) {
  UAGAUtils::DrawHilights(inRect, &mLightColor, &mShadowColor, &mBackColor, inRaised != 0);
}

// Draws a bevel that turns around the grow-box notch; the two corner pixels where light meets
// shadow take the back colour.
void CPanelView::DrawHilightsWithNotch(const Rect& inRect, UInt8 inRaised) {
  const Rect& r = inRect;
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  const RGBColor& topLeft = inRaised ? mLightColor : mShadowColor;
  const RGBColor& bottomRight = inRaised ? mShadowColor : mLightColor;
  SetCPixel(SInt16(r.right - 1), r.top, &mBackColor);
  RGBForeColor(&topLeft);
  if (w >= 2) {
    MoveTo(SInt16(r.right - 2), r.top);
    LineTo(r.left, r.top);
  }
  if (h >= 2) {
    MoveTo(r.left, r.top);
    LineTo(r.left, SInt16(r.bottom - 2));
  }
  SetCPixel(r.left, SInt16(r.bottom - 1), &mBackColor);
  RGBForeColor(&bottomRight);
  if (w >= 2) {
    MoveTo(SInt16(r.left + 1), SInt16(r.bottom - 1));
    // For a rectangle (0, 0, 100, 100) the shadow runs along the bottom from x 1 to 84, up to y
    // 84, across to x 99, then up the right edge to y 1, leaving the bottom-right square open.
    LineTo(SInt16(r.right - 16), SInt16(r.bottom - 1));
    LineTo(SInt16(r.right - 16), SInt16(r.bottom - 16));
    LineTo(SInt16(r.right - 1), SInt16(r.bottom - 16));
  }
  if (h >= 2) {
    MoveTo(SInt16(r.right - 1), SInt16(r.bottom - 16));
    LineTo(SInt16(r.right - 1), SInt16(r.top + 1));
  }
}

// ---------------------------------------------------------------------------------------
// CAMPanelView

namespace {
bool AppearancePresent() { return UEnvironment::HasFeature(env_HasAppearance); }
}  // namespace

CAMPanelView::CAMPanelView() = default;

CAMPanelView::CAMPanelView(const SPaneInfo& inPaneInfo, const SViewInfo& inViewInfo,
                           const SPanelViewInfo& inPanelInfo)
    : CPanelView(inPaneInfo, inViewInfo, inPanelInfo) {}

CAMPanelView::CAMPanelView(const CAMPanelView& inOriginal) : LAttachable(), CPanelView(inOriginal) {}

CAMPanelView::CAMPanelView(LStream* inStream) : CPanelView(inStream) {}

CAMPanelView::~CAMPanelView() = default;

CAMPanelView* CAMPanelView::CreateAMPanelViewStream(LStream* inStream) { return new CAMPanelView(inStream); }

// With Appearance the library's own colours apply, so the themed erase does not use mBackColor.
void CAMPanelView::ApplyForeAndBackColors() const {
  if (AppearancePresent()) {
    LView::ApplyForeAndBackColors();
  } else {
    CPanelView::ApplyForeAndBackColors();
  }
}

void CAMPanelView::DrawSelf() {
  if (!AppearancePresent()) {
    CPanelView::DrawSelf();
    return;
  }
  DrawThemed();
}

// Draws in local coordinates after FocusDraw, in one pass at the depth MaxLocalDepth gives for the
// frame, not once per device as DrawPlain does.
void CAMPanelView::DrawThemed() {
  if (!FocusDraw()) return;
  StClipRgnState clipSaver;
  RgnHandle region = CalcPanelRegion();
  const Point origin = GetPortOrigin();
  // CalcPanelRegion works in port coordinates; moving the region by the port origin puts it in the
  // local coordinates used here.
  OffsetRgn(region, origin.h, origin.v);
  if (EmptyRgn(region)) {
    DisposeRgn(region);
    return;
  }
  {
    const StColorPenState penSaver;
    PenNormal();
    Rect frame;
    CalcLocalFrameRect(frame);
    const SInt16 depth = UDeviceLoop::MaxLocalDepth(frame);
    clipSaver.ClipToIntersection(frame);
    ApplyForeAndBackColors();
    EraseRgn(region);
    PenNormal();
    // From here on drawing is clipped to the painted region, so bevels and frames cannot reach the
    // sub-pane areas or the notch cut out of it.
    clipSaver.ClipToIntersection(region);
    if (mInfo.drawHilights && depth >= 4) {
      if (mInfo.growBoxNotch) {
        DrawHilightsWithNotch(frame, mInfo.hilightsRaised);
      } else {
        DrawHilights(frame, mInfo.hilightsRaised);
      }
    }
    for (LPane* pane : GetSubPanes()) {
      Rect s;
      if (!pane->IsVisible() || !pane->CalcPortFrameRect(s)) continue;
      Point tl{s.top, s.left}, br{s.bottom, s.right};
      PortToLocalPoint(tl);
      PortToLocalPoint(br);
      s = Rect{tl.v, tl.h, br.v, br.h};
      // Here the bevel takes the first pixel outside the sub-pane and the frame the second, the
      // reverse of DrawPlain's order.
      if (mInfo.hilightSubPanes && depth >= 4) {
        s = OutsetRect(s, 1);
        DrawHilights(s, mInfo.subPanesRaised);
      }
      PenNormal();
      if (mInfo.frameSubPanes && HasArea(s)) {
        s = OutsetRect(s, 1);
        ForeColor(blackColor);
        FrameRect(&s);
      }
    }
  }
  DisposeRgn(region);
}

void CAMPanelView::DrawHilights(const Rect& inRect, UInt8 inRaised) {
  if (!AppearancePresent()) {
    CPanelView::DrawHilights(inRect, inRaised);
    return;
  }
  Rect r = inRect;
  // Without the black frame, the theme primitive is drawn one pixel further out on each side.
  if (!mInfo.drawFrame) r = OutsetRect(r, 1);
  // The look depends on the active state, which is why ActivateSelf and DeactivateSelf refresh the
  // panel.
  const ThemeDrawState state = IsActive() ? kThemeStateActive : kThemeStateInactive;
  if (inRaised) {
    DrawThemeWindowHeader(&r, state);
  } else {
    DrawThemeSecondaryGroup(&r, state);
  }
}

void CAMPanelView::DrawHilightsWithNotch(const Rect& inRect, UInt8 inRaised) {
  if (!AppearancePresent()) {
    CPanelView::DrawHilightsWithNotch(inRect, inRaised);
    return;
  }
  // With Appearance the notch form is drawn the same way as the plain bevel.
  DrawHilights(inRect, inRaised);
}

void CAMPanelView::ActivateSelf() { Refresh(); }

void CAMPanelView::DeactivateSelf() { Refresh(); }
