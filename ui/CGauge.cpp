/*
 * Draws a dial pane from stream data. FinishCreateSelf makes a frame-sized offscreen buffer and
 * renders the face and digit pictures once into their own worlds. Each draw composes face, ticks,
 * digits, needle and hub into the buffer and copies it out in one step, or draws straight into the
 * port when printing or without a buffer. Resizing rebuilds the buffer, and the value setters keep
 * the value within the range.
 */
#include "ui/CGauge.h"

#include <cmath>

#include "foundation/ULog4Cpp.h"
#include "platform/powerplant/LException.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UDrawingState.h"
#include "ui/UKitchenSink.h"

// atan(1) is π/4.
const double CGauge::pi = 4.0 * std::atan(1.0);

namespace {

// A world over the rectangle, or null (signalled by the caller) when it cannot be made.
std::unique_ptr<LGWorld> NewWorld(const Rect& inBounds, SInt16 inDepth = 0) {
  // LGWorld reports failure by throwing; the caller gets a null world to check instead.
  try {
    return std::make_unique<LGWorld>(inBounds, inDepth);
  } catch (const LException&) {
    return nullptr;
  }
}

SInt16 Trunc(double inValue) { return SInt16(std::trunc(inValue)); }

}  // namespace

// The fields are read in the stream's order, which must match the resource layout.
CGauge::CGauge(LStream* inStream) : LPane(inStream) {
  *inStream >> mMinValue >> mMaxValue >> mValue >> mNeedleWidth >> mHubRadius >> mLEDDigits >> mLEDGap;
  *inStream >> mFaceColor >> mTickColor >> mNeedleColor >> mHubColor;
  *inStream >> mBGPicID >> mLEDPicID >> mBGMaskID >> mLEDLeft >> mLEDTop >> mScale >> mTicks;
}

CGauge::~CGauge() = default;

CGauge* CGauge::CreateFromStream(LStream* inStream) { return new CGauge(inStream); }

void CGauge::LocalFrame(Rect& outFrame) const {
  // When the local frame cannot be computed, a rectangle of the frame's size at 0,0 is used so the
  // worlds still get a size.
  if (!CalcLocalFrameRect(outFrame)) outFrame = Rect{0, 0, mFrameSize.height, mFrameSize.width};
}

void CGauge::FinishCreateSelf() {
  Rect frame;
  LocalFrame(frame);
  mGWorld = NewWorld(frame);
  if (mGWorld == nullptr) SignalText_("!(m_pGWorld != 0)");
  SetBGPicID(mBGPicID, mBGMaskID);
  SetLEDPicID(mLEDPicID);
}

SInt32 CGauge::GetValue() const { return mValue; }

void CGauge::SetValue(SInt32 inValue) {
  if (inValue == mValue) return;
  if (inValue > mMaxValue) {
    inValue = mMaxValue;
  } else if (inValue < mMinValue) {
    inValue = mMinValue;
  }
  mValue = inValue;
  Refresh();
}

void CGauge::SetMinValue(SInt32 inValue) {
  mMinValue = inValue;
  if (mValue < mMinValue) mValue = mMinValue;
}

void CGauge::SetMaxValue(SInt32 inValue) {
  mMaxValue = inValue;
  if (mValue > mMaxValue) mValue = mMaxValue;
}

void CGauge::SetBGPicID(SInt16 inPictureID, SInt16 inMaskID) {
  mBGPicID = inPictureID;
  mBGMaskID = inMaskID;
  // The old face is dropped first, so a missing picture or a failed world leaves the coloured
  // oval.
  mBGPic.reset();
  if (inPictureID == 0) return;
  PicHandle picture = GetPicture(inPictureID);
  if (picture == nullptr) return;
  Rect frame;
  LocalFrame(frame);
  mBGPic = NewWorld(frame);
  if (mBGPic == nullptr) {
    SignalText_("!(m_pBGPic != 0)");
    KillPicture(picture);
    return;
  }
  RgnHandle mask = nullptr;
  if (inMaskID != 0) {
    if (PicHandle maskPicture = GetPicture(inMaskID)) {
      // The mask is drawn at depth 1 over white, and BitMapToRegion turns its black pixels into
      // the clip region for the face.
      if (auto maskWorld = NewWorld(frame, 1); maskWorld != nullptr && maskWorld->BeginDrawing()) {
        StColorPenState::Normalize();
        EraseRect(&frame);
        DrawPicture(maskPicture, &frame);
        mask = NewRgn();
        BitMapToRegion(mask, GetPortBitMapForCopyBits(maskWorld->GetMacGWorld()));
        maskWorld->EndDrawing();
      }
      KillPicture(maskPicture);
    }
  }
  if (mBGPic->BeginDrawing()) {
    StColorPenState::Normalize();
    EraseRect(&frame);
    if (mask != nullptr) SetClip(mask);
    DrawPicture(picture, &frame);
    ClipRect(&frame);
    mBGPic->EndDrawing();
  }
  if (mask != nullptr) DisposeRgn(mask);
  KillPicture(picture);
}

void CGauge::SetLEDPicID(SInt16 inPictureID) {
  mLEDPicID = inPictureID;
  mLEDPics.reset();
  if (inPictureID == 0) return;
  PicHandle hLEDPic = GetPicture(inPictureID);
  if (hLEDPic == nullptr) {
    SignalText_("!(hLEDPic != 0)");
    return;
  }
  Rect bounds;
  QDGetPictureBounds(hLEDPic, &bounds);
  // The picture holds the ten digits side by side, so each is a tenth of its width: 120 pixels
  // wide gives 12-pixel digits.
  mLEDWidth = SInt16((bounds.right - bounds.left) / 10);
  mLEDHeight = SInt16(bounds.bottom - bounds.top);
  mLEDPics = NewWorld(bounds);
  if (mLEDPics == nullptr) {
    SignalText_("!(m_pLEDPics != 0)");
  } else if (mLEDPics->BeginDrawing()) {
    StColorPenState::Normalize();
    DrawPicture(hLEDPic, &bounds);
    mLEDPics->EndDrawing();
  }
  KillPicture(hLEDPic);
}

void CGauge::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  LPane::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  Rect frame;
  LocalFrame(frame);
  // The buffer must match the new frame, so it is rebuilt at the new size.
  mGWorld = NewWorld(frame);
  if (mGWorld == nullptr) SignalText_("!(m_pGWorld != 0)");
}

void CGauge::DrawSelf() { DrawGauge(); }

void CGauge::PrintPanelSelf(const PanelSpec&) {
  mPrinting = true;
  DrawGauge();
  mPrinting = false;
}

void CGauge::DrawGauge() {
  const StColorPenState saver;
  GrafPtr port = nullptr;
  GetPort(&port);
  // Only drawing to the screen into the pane's own port is buffered; printing, or a missing
  // buffer, draws into the current port.
  const bool buffered = !mPrinting && mGWorld != nullptr && port == GetMacPort();
  if (buffered) {
    if (!mGWorld->BeginDrawing()) return;
    StColorPenState::Normalize();
  }
  // Each step paints over the previous ones, so the needle lies over the digits and the hub covers
  // the needle's root.
  DrawFace();
  DrawTickMarks();
  DrawLEDs();
  DrawNeedle();
  DrawNeedleBase();
  if (buffered) {
    mGWorld->EndDrawing();
    StColorPenState::Normalize();
    Rect frame;
    LocalFrame(frame);
    mGWorld->CopyImage(port, frame, srcCopy, nullptr);
  }
}

void CGauge::DrawFace() {
  PenNormal();
  Rect frame;
  LocalFrame(frame);
  if (mBGPicID != 0 && mBGPic != nullptr) {
    mBGPic->CopyImage(GetQDGlobalsThePort(), frame, srcCopy, nullptr);
    return;
  }
  RGBForeColor(&mFaceColor);
  PaintOval(&frame);
}

void CGauge::DrawTickMarks() {
  if (mTicks == 0) return;
  Rect frame;
  LocalFrame(frame);
  const int cx = frame.left + (frame.right - frame.left) / 2;
  const int cy = frame.top + (frame.bottom - frame.top) / 2;
  const int r = (frame.right - frame.left) / 2 - 4;
  // mTicks intervals give mTicks + 1 marks, each 5 pixels long ending 4 pixels inside the
  // half-width; y is negated because QuickDraw's y grows downward, so with 3 intervals the marks
  // fall at three, twelve, nine and six o'clock.
  const double step = 270.0 / mTicks * pi / 180.0;
  PenNormal();
  RGBForeColor(&mTickColor);
  for (int i = 0; i <= mTicks; ++i) {
    const double a = i * step;
    MoveTo(SInt16(cx), SInt16(cy));
    Move(Trunc((r - 5) * std::cos(a)), Trunc(-(r - 5) * std::sin(a)));
    Line(Trunc(5 * std::cos(a)), Trunc(-5 * std::sin(a)));
  }
}

double CGauge::CalcNeedleAngle() const {
  switch (mScale) {
    case kLinearScale:
      // Measured from the minimum, so that a range not starting at 0 spans the arc.
      if (mMaxValue == mMinValue) return 0;
      // Range 10 to 110 with value 60 gives 270 × 50 / 100 = 135 degrees, halfway along the arc.
      return 270.0 * (double(mValue) - mMinValue) / (double(mMaxValue) - mMinValue);
    case kLogScale: {
      const double at = UKitchenSink::CalcLogValue(mMinValue, mMaxValue, mValue);
      const double from = UKitchenSink::CalcLogValue(mMinValue, mMaxValue, mMinValue);
      // A non-finite difference puts the needle at the start of the arc.
      return std::isfinite(at - from) ? 270.0 * (at - from) : 0.0;
    }
    default:
      SignalText_("!(false)");
      return 0;
  }
}

void CGauge::DrawNeedle() {
  Rect frame;
  LocalFrame(frame);
  const int cx = frame.left + (frame.right - frame.left) / 2;
  const int cy = frame.top + (frame.bottom - frame.top) / 2;
  // Adding 90 degrees without negating y makes angle 0 point straight down, and larger angles turn
  // clockwise: 90 points to nine o'clock, 180 to twelve.
  const double theta = (CalcNeedleAngle() + 90.0) * pi / 180.0;
  // The needle stops 4 pixels short of the tick marks' outer ends.
  const int length = (frame.right - frame.left) / 2 - 8;
  PenNormal();
  PenSize(mNeedleWidth, mNeedleWidth);
  RGBForeColor(&mNeedleColor);
  MoveTo(SInt16(cx), SInt16(cy));
  Line(Trunc(length * std::cos(theta)), Trunc(length * std::sin(theta)));
  PenNormal();
}

void CGauge::DrawNeedleBase() {
  Rect frame;
  LocalFrame(frame);
  const int cx = frame.left + (frame.right - frame.left) / 2;
  const int cy = frame.top + (frame.bottom - frame.top) / 2;
  // The hub reaches 2 pixels further right and down: radius 4 about a centre x of 50 spans 46 to
  // 56.
  const Rect hub{SInt16(cy - mHubRadius), SInt16(cx - mHubRadius), SInt16(cy + mHubRadius + 2),
                 SInt16(cx + mHubRadius + 2)};
  PenNormal();
  RGBForeColor(&mHubColor);
  PaintOval(&hub);
}

void CGauge::CalcLEDDigits(UInt8* outDigits) const {
  SInt64 limit = 1;
  // The value is pinned to what the digits can show: with 3 digits, negatives show 000, 1234 shows
  // 999, and 42 gives 0, 4, 2.
  for (int k = 0; k < mLEDDigits; ++k) limit *= 10;
  SInt64 v = mValue < 0 ? 0 : mValue;
  if (v > limit - 1) v = limit - 1;
  SInt64 divisor = limit / 10;
  for (int k = 0; k < mLEDDigits; ++k, divisor /= 10) {
    const SInt64 d = v / divisor;
    outDigits[k] = UInt8(d);
    v -= d * divisor;
  }
}

void CGauge::DrawLEDs() {
  if (mLEDDigits == 0 || mLEDPicID == 0) return;
  UInt8 digits[255];
  CalcLEDDigits(digits);
  Rect frame;
  LocalFrame(frame);
  Rect dest{SInt16(frame.top + mLEDTop), SInt16(frame.left + mLEDLeft), 0, 0};
  for (int k = 0; k < mLEDDigits; ++k) {
    dest.bottom = SInt16(dest.top + mLEDHeight);
    dest.right = SInt16(dest.left + mLEDWidth);
    StColorPenState::Normalize();
    if (mLEDPics != nullptr) {
      Rect strip;
      mLEDPics->GetBounds(strip);
      // Digit d is cut from column d of the strip: with 12-pixel digits, a 7 comes from x 84 to 96
      // past the strip's left.
      const Rect source{strip.top, SInt16(strip.left + digits[k] * mLEDWidth), SInt16(strip.top + mLEDHeight),
                        SInt16(strip.left + digits[k] * mLEDWidth + mLEDWidth)};
      CopyBits(GetPortBitMapForCopyBits(mLEDPics->GetMacGWorld()), GetPortBitMapForCopyBits(GetQDGlobalsThePort()),
               &source, &dest, srcCopy, nullptr);
    }
    // Each next digit starts one digit width plus the gap further right: width 12 and gap 2 put
    // digits at 0, 14 and 28.
    dest.left = SInt16(dest.left + mLEDWidth + mLEDGap);
  }
}
