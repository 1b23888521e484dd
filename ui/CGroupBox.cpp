/*
 * Draws group boxes whose title and frame follow the enabled state, once for each screen device
 * the box spans, so each depth gets its own look. CGroupBox redraws the whole box on enable and
 * disable and draws the title. CPrimaryGroupBox and CSecondaryGroupBox each add their own
 * DrawBorder. The drawing routines save the pen and colour state first. Below a depth of 4 all
 * three fall back to black drawing, using the grey pattern for frames and for a disabled title.
 */
#include "ui/CGroupBox.h"

#include "platform/ppgui/UDrawingState.h"
#include "platform/ppgui/UTextTraits.h"
#include "ui/UAGAUtils.h"
#include "ui/UDeviceLoop.h"
#include "ui/UDrawUtils.h"

namespace {

// Returns an entry of UAGAUtils::sColorRamp by index without any range check. The callers here
// pass only 0, 2, 4 and 7, so the ramp must hold at least eight entries.
const RGBColor& RampEntry(int inIndex) { return UAGAUtils::sColorRamp[inIndex]; }

// A black frame drawn with the grey pattern.
void GreyFrame(const Rect& inRect) {
  Pattern grey;
  GetQDGlobalsGray(&grey);
  ForeColor(blackColor);
  PenPat(&grey);
  FrameRect(&inRect);
  // PenNormal resets the pattern, so later drawing is solid again.
  PenNormal();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// CGroupBox

CGroupBox::CGroupBox(const SPaneInfo& inPaneInfo, ConstStringPtr inTitle, ResIDT inTextTraitsID)
    : LGroupBox(inPaneInfo, inTitle, inTextTraitsID) {}

CGroupBox::CGroupBox(LStream* inStream) : LGroupBox(inStream) {}

CGroupBox::~CGroupBox() = default;

CGroupBox* CGroupBox::CreateGroupBoxStream(LStream* inStream) { return new CGroupBox(inStream); }

// Draw(nullptr) redraws at once rather than invalidating, so the dimmed or restored look shows
// without waiting for an update event; DisableSelf does the same.
void CGroupBox::EnableSelf() { Draw(nullptr); }

void CGroupBox::DisableSelf() { Draw(nullptr); }

void CGroupBox::DrawText(const Rect& inTextRect) {
  const StColorPenState colorPenSaver;
  const StTextState textSaver;
  // The title font comes from the box's text traits, and the font info read next depends on it.
  UTextTraits::SetPortTextTraits(mTxtrID);
  FontInfo info;
  GetFontInfo(&info);
  RGBColor textColor;
  // The traits' colour is kept before ApplyForeAndBackColors can change the foreground; it is used
  // for the enabled title on colour devices.
  GetForeColor(&textColor);
  ApplyForeAndBackColors();
  // The title covers the frame line it sits on.
  EraseRect(&inTextRect);
  // The baseline is 3 pixels in from the rect's left and ascent plus half the leading below its
  // top. For example, top 10, ascent 9 and leading 2 give v = 20.
  const SInt16 h = SInt16(inTextRect.left + 3);
  const SInt16 v = SInt16(inTextRect.top + info.ascent + (info.leading >> 1));
  const bool enabled = IsEnabled();
  // ForEach runs the lambda once per device the rect spans, passing that device's depth. All
  // captures are by reference, so h, v, enabled and textColor are shared across the calls.
  UDeviceLoop::ForEach(inTextRect, [&](SInt16 inDepth) {
    PenNormal();
    if (inDepth >= 4) {
      // On colour devices a disabled title uses ramp entry 7 instead of the saved text colour.
      RGBForeColor(enabled ? &textColor : &RampEntry(7));
    } else {
      ForeColor(blackColor);
    }
    MoveTo(h, v);
    DrawString(mText);
    // On shallow devices a disabled title is drawn in black and then greyed: patBic clears the
    // pixels under the grey pattern's set bits across the whole title rect.
    if (inDepth < 4 && !enabled) {
      Pattern grey;
      GetQDGlobalsGray(&grey);
      PenPat(&grey);
      PenMode(patBic);
      PaintRect(&inTextRect);
      PenNormal();
    }
  });
}

// ---------------------------------------------------------------------------------------
// CPrimaryGroupBox

CPrimaryGroupBox::CPrimaryGroupBox(const SPaneInfo& inPaneInfo, ConstStringPtr inTitle, ResIDT inTextTraitsID)
    : CGroupBox(inPaneInfo, inTitle, inTextTraitsID) {}

CPrimaryGroupBox::CPrimaryGroupBox(LStream* inStream) : CGroupBox(inStream) {}

CPrimaryGroupBox::~CPrimaryGroupBox() = default;

CPrimaryGroupBox* CPrimaryGroupBox::CreatePrimaryGroupBoxStream(LStream* inStream) {
  return new CPrimaryGroupBox(inStream);
}

void CPrimaryGroupBox::DrawBorder(const Rect& inRect) {
  const StColorPenState saver;
  const Rect& r = inRect;
  const bool enabled = IsEnabled();
  UDeviceLoop::ForEach(r, [&](SInt16 inDepth) {
    PenNormal();
    // Below depth 4 both border styles become the same grey-pattern frame.
    if (inDepth < 4) {
      GreyFrame(r);
      return;
    }
    // The dark frame is one pixel short on the right and bottom, leaving room for the light lines
    // drawn outside it. For example, r = {0,0,50,100} gives dark {0,0,49,99}.
    const Rect dark{r.top, r.left, SInt16(r.bottom - 1), SInt16(r.right - 1)};
    RGBForeColor(&RampEntry(enabled ? 7 : 4));
    FrameRect(&dark);
    // Ramp entry 0 draws the light lines: one just inside the top and left edges, and one along
    // the outer bottom and right edges. Together with the dark frame this gives the etched look.
    RGBForeColor(&RampEntry(0));
    UDrawUtils::DrawLine(r.right - 3, r.top + 1, r.left + 1, r.top + 1);
    LineTo(SInt16(r.left + 1), SInt16(r.bottom - 3));
    UDrawUtils::DrawLine(r.left, r.bottom - 1, r.right - 1, r.bottom - 1);
    LineTo(SInt16(r.right - 1), r.top);
  });
}

// ---------------------------------------------------------------------------------------
// CSecondaryGroupBox

CSecondaryGroupBox::CSecondaryGroupBox(const SPaneInfo& inPaneInfo, ConstStringPtr inTitle, ResIDT inTextTraitsID)
    : CGroupBox(inPaneInfo, inTitle, inTextTraitsID) {}

CSecondaryGroupBox::CSecondaryGroupBox(LStream* inStream) : CGroupBox(inStream) {}

CSecondaryGroupBox::~CSecondaryGroupBox() = default;

CSecondaryGroupBox* CSecondaryGroupBox::CreateSecondaryGroupBoxStream(LStream* inStream) {
  return new CSecondaryGroupBox(inStream);
}

void CSecondaryGroupBox::DrawBorder(const Rect& inRect) {
  const StColorPenState saver;
  const Rect& r = inRect;
  const bool enabled = IsEnabled();
  UDeviceLoop::ForEach(r, [&](SInt16 inDepth) {
    PenNormal();
    if (inDepth < 4) {
      GreyFrame(r);
      return;
    }
    // The two corners where dark and light edges meet, bottom-left and top-right, each get a
    // single pixel of ramp entry 2.
    SetCPixel(r.left, SInt16(r.bottom - 1), &RampEntry(2));
    // The left and top edges are dark (entry 7 when enabled, 4 when disabled). They stop one pixel
    // short of the corner pixels.
    RGBForeColor(&RampEntry(enabled ? 7 : 4));
    UDrawUtils::DrawLine(r.left, r.bottom - 2, r.left, r.top);
    LineTo(SInt16(r.right - 2), r.top);
    SetCPixel(SInt16(r.right - 1), r.top, &RampEntry(2));
    // The bottom and right edges are light and also stop short of the corner pixels, which gives
    // the bevel.
    RGBForeColor(&RampEntry(0));
    UDrawUtils::DrawLine(r.left + 1, r.bottom - 1, r.right - 1, r.bottom - 1);
    LineTo(SInt16(r.right - 1), SInt16(r.top + 1));
  });
}
