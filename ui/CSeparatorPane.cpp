/*
 * Draws the separator along the top edge of the frame when horizontal, or along its left edge when
 * vertical. The drawing is repeated for each screen device depth the frame covers.
 */
#include "ui/CSeparatorPane.h"

#include "platform/ppgui/UDrawingState.h"
#include "ui/UAGAUtils.h"
#include "ui/UDeviceLoop.h"

CSeparatorPane::CSeparatorPane() = default;

CSeparatorPane::CSeparatorPane(const SPaneInfo& inPaneInfo) : LPane(inPaneInfo) {}

CSeparatorPane::CSeparatorPane(LStream* inStream) : LPane(inStream) {}

CSeparatorPane::~CSeparatorPane() = default;

CSeparatorPane* CSeparatorPane::CreateSeparatorPaneStream(LStream* inStream) { return new CSeparatorPane(inStream); }

void CSeparatorPane::DrawSelf() {
  // The saver restores the pen and colors at scope end, and Normalize gives a known pen to draw
  // with.
  const StColorPenState saver;
  StColorPenState::Normalize();
  Rect f;
  if (!CalcLocalFrameRect(f)) return;
  const bool horizontal = IsHorizontal();
  UDeviceLoop::ForEach(f, [&](SInt16 inDepth) {
    PenNormal();
    // Below 4 bits of depth a single black line is drawn. Otherwise a line in ramp color 7 is
    // drawn, followed by a line in ramp color 0 offset one pixel down and right; each line stops
    // one pixel short of the other's end.
    if (inDepth < 4) {
      ForeColor(blackColor);
      MoveTo(f.left, f.top);
      if (horizontal) {
        LineTo(SInt16(f.right - 1), f.top);
      } else {
        LineTo(f.left, SInt16(f.bottom - 1));
      }
      return;
    }
    RGBForeColor(&UAGAUtils::sColorRamp[7]);
    MoveTo(f.left, f.top);
    if (horizontal) {
      LineTo(SInt16(f.right - 2), f.top);
    } else {
      LineTo(f.left, SInt16(f.bottom - 2));
    }
    RGBForeColor(&UAGAUtils::sColorRamp[0]);
    MoveTo(SInt16(f.left + 1), SInt16(f.top + 1));
    if (horizontal) {
      LineTo(SInt16(f.right - 1), SInt16(f.top + 1));
    } else {
      LineTo(SInt16(f.left + 1), SInt16(f.bottom - 1));
    }
  });
}
