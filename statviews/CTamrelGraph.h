// A level meter made of two pictures: the unlit scale, and over it the lit scale
// revealed from the bottom up to the current level in whole eight-pixel segments. The
// artwork's scale is 136 pixels tall and ends at local y = 149.
#pragma once

#include "platform/ppgui/LPicture.h"

class CTamrelGraph : public LPicture {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("Tmrl");
  static constexpr float kMinValue = 0.0f;
  static constexpr float kMaxValue = 1.0f;
  static constexpr SInt16 kScaleHeight = 136;
  static constexpr SInt16 kScaleBottom = 149;
  static constexpr SInt16 kSegment = 8;

  // The picture pane's records; the lit picture is the next 'PICT' ID.
  explicit CTamrelGraph(LStream* inStream);
  ~CTamrelGraph() override;

  // Pinned into [0, 1]; refreshes only when the level changes.
  void SetValue(float inValue);
  // A percentage: 0 empty, 100 full.
  void SetValue(SInt32 inValue) override;
  SInt32 GetValue() const override;
  float GetLevel() const { return mValue; }

  // Pixels of the scale lit at a level: the level's height rounded to segments, up only
  // from six pixels into a segment.
  static SInt16 LitHeight(float inValue);

 protected:
  void ClickSelf(const SMouseDownEvent& inMouseDown) override;
  void DrawSelf() override;
  void DrawPicture(SInt16 inPictureID) const;

 private:
  SInt16 mLitPictureID;
  float mValue = 0.0f;
};
