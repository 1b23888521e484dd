/*
 * Draws the meter by letting the base picture pane paint the unlit scale, then clipping to the lit
 * band and drawing the lit picture over it. SetValue stores a pinned level and refreshes, and
 * DrawSelf turns that level into a band height through LitHeight. The percentage setter and getter
 * convert through hundredths, so SetValue(37) reads back as 37.
 */
#include "statviews/CTamrelGraph.h"

#include <cmath>

#include <log4cpp/Category.hh>

#include "platform/quickdraw/Quickdraw.h"
#include "ui/UKitchenSink.h"

namespace {
log4cpp::Category& TamrelGraphLog() { return log4cpp::Category::getInstance("CTamrelGraph"); }
}  // namespace

CTamrelGraph::CTamrelGraph(LStream* inStream) : LPicture(inStream), mLitPictureID(SInt16(mPICTid + 1)) {}

CTamrelGraph::~CTamrelGraph() = default;

void CTamrelGraph::SetValue(float inValue) {
  // A NaN level is no level.
  if (std::isnan(inValue)) inValue = kMinValue;
  UKitchenSink::Pin(kMinValue, inValue, kMaxValue);
  if (inValue == mValue) return;
  mValue = inValue;
  Refresh();
}

// Every value is taken: a throttle between updates would only hide changes.
void CTamrelGraph::SetValue(SInt32 inValue) { SetValue(float(double(inValue) / 100.0)); }

SInt32 CTamrelGraph::GetValue() const { return SInt32(std::lround(double(mValue) * 100.0)); }

SInt16 CTamrelGraph::LitHeight(float inValue) {
  if (!(inValue > kMinValue)) return 0;
  if (inValue > kMaxValue) inValue = kMaxValue;
  const int h = int(std::trunc(double(kScaleHeight) * double(inValue)));
  // Adding 2 before the integer division rounds up only from six pixels in: 0.5 gives 68 and then
  // 64, 0.05 gives 6 and then 8, 0.04 gives 5 and then 0, and 1.0 gives 136.
  return SInt16(((h + 2) / kSegment) * kSegment);
}

void CTamrelGraph::ClickSelf(const SMouseDownEvent&) {}

void CTamrelGraph::DrawPicture(SInt16 inPictureID) const {
  PicHandle picture = GetPicture(inPictureID);
  if (picture == nullptr) return;
  // The picture is drawn at the image size from the local origin, so both pictures line up.
  const Rect where{0, 0, SInt16(mImageSize.height), SInt16(mImageSize.width)};
  ::DrawPicture(picture, &where);
  KillPicture(picture);
}

void CTamrelGraph::DrawSelf() {
  TamrelGraphLog().debug(" mValue=" + std::to_string(mValue));
  LPicture::DrawSelf();
  const SInt16 lit = LitHeight(mValue);
  if (lit <= 0) return;
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  // The band runs up from the scale's bottom, so a lit height of 64 gives a top of 85.
  frame.top = SInt16(kScaleBottom - lit);
  RgnHandle saved = NewRgn();
  RgnHandle clip = NewRgn();
  GetClip(saved);
  RectRgn(clip, &frame);
  // Intersecting with the current clip keeps the lit picture inside both the band and the area
  // already being drawn; the saved clip is restored afterwards.
  SectRgn(clip, saved, clip);
  SetClip(clip);
  DrawPicture(mLitPictureID);
  SetClip(saved);
  DisposeRgn(clip);
  DisposeRgn(saved);
}
