// A dial: a face (an oval in a colour, or a picture clipped by a mask picture), tick marks
// on a 270-degree arc from three o'clock counter-clockwise to six o'clock, a needle
// sweeping that arc clockwise from six o'clock on a linear or logarithmic scale, a hub,
// and an optional row of digits cut from a picture of the ten digits side by side. It
// draws through an offscreen world so that updates do not flicker.
#pragma once

#include <memory>

#include "platform/ppgui/LGWorld.h"
#include "platform/ppgui/LPane.h"

class CGauge : public LPane {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("Gage");
  enum : UInt8 { kLinearScale = 1, kLogScale = 2 };
  static const double pi;

  // After the pane record, big-endian: s32 minimum, maximum, value; u8 needle width, hub
  // radius, digit count, digit gap; face, tick, needle and hub colours (3 × u16 each);
  // s16 face picture, digit picture and mask picture IDs (0: none); s16 digit left and
  // top offsets; u8 scale kind; u8 tick intervals.
  explicit CGauge(LStream* inStream);
  ~CGauge() override;

  static CGauge* CreateFromStream(LStream* inStream);

  SInt32 GetValue() const override;
  // Pinned to the range; redraws only when the value changes.
  void SetValue(SInt32 inValue) override;
  SInt32 GetMinValue() const { return mMinValue; }
  SInt32 GetMaxValue() const { return mMaxValue; }
  // The value follows into the new range; no redraw.
  void SetMinValue(SInt32 inValue);
  void SetMaxValue(SInt32 inValue);
  // Renders the face picture (clipped to the mask picture's black pixels) once into an
  // offscreen image; without a picture the face is the coloured oval.
  void SetBGPicID(SInt16 inPictureID, SInt16 inMaskID);
  // Renders the digit picture once into an offscreen strip.
  void SetLEDPicID(SInt16 inPictureID);

  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
  void PrintPanelSelf(const PanelSpec& inPanel) override;

  // The needle's angle in degrees: 0 at six o'clock, 270 at three o'clock.
  double CalcNeedleAngle() const;
  // The digits the display shows, most significant first.
  void CalcLEDDigits(UInt8* outDigits) const;
  bool IsBuffered() const { return mGWorld != nullptr; }

 protected:
  void DrawSelf() override;
  void FinishCreateSelf() override;

  virtual void DrawGauge();
  virtual void DrawFace();
  virtual void DrawTickMarks();
  virtual void DrawLEDs();
  virtual void DrawNeedleBase();
  virtual void DrawNeedle();

 private:
  void LocalFrame(Rect& outFrame) const;

  SInt32 mMinValue = 0;
  SInt32 mMaxValue = 0;
  SInt32 mValue = 0;
  UInt8 mNeedleWidth = 1;
  UInt8 mHubRadius = 0;
  UInt8 mLEDDigits = 0;
  UInt8 mLEDGap = 0;
  RGBColor mFaceColor{};
  RGBColor mTickColor{};
  RGBColor mNeedleColor{};
  RGBColor mHubColor{};
  SInt16 mBGPicID = 0;
  SInt16 mLEDPicID = 0;
  SInt16 mBGMaskID = 0;
  SInt16 mLEDTop = 0;
  SInt16 mLEDLeft = 0;
  SInt16 mLEDHeight = 0;
  SInt16 mLEDWidth = 0;
  std::unique_ptr<LGWorld> mGWorld;
  std::unique_ptr<LGWorld> mBGPic;
  std::unique_ptr<LGWorld> mLEDPics;
  UInt8 mScale = kLinearScale;
  UInt8 mTicks = 0;
  bool mPrinting = false;
};
