// The frame around the history graph: its own background, a one-pixel frame around the
// graph, a centred title above it, date-and-time labels with tick marks below it and
// value labels to its left, computed from the graph's visible time span and scale.
#pragma once

#include <string>
#include <vector>

#include "platform/ppgui/LView.h"
#include "ui/CPrintable.h"

class CHistoryGraphView;

class CHistoryBorderPane : public LView, public CPrintable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("HstL");
  enum : UInt8 { kFlagPercent = 1, kFlagDecimals = 2 };

  // After the view records: s16 label text traits, s16 title text traits.
  explicit CHistoryBorderPane(LStream* inStream);
  ~CHistoryBorderPane() override;

  void SetTitleTextTraits(SInt16 inID) { mTitleTraits = inID; }
  void SetLabelTextTraits(SInt16 inID) { mLabelTraits = inID; }
  SInt16 GetTitleTextTraits() const { return mTitleTraits; }
  SInt16 GetLabelTextTraits() const { return mLabelTraits; }
  void SetTitle(ConstStringPtr inTitle);
  void GetTitle(StringPtr outTitle) const;
  void SetVTicks(UInt8 inTicks) { mVTicks = inTicks; }
  UInt8 GetVTicks() const { return mVTicks; }
  void SetHTicks(UInt8 inTicks) { mHTicks = inTicks; }
  UInt8 GetHTicks() const { return mHTicks; }
  void SetBackgroundColor(UInt32 inColorRef) { mBackgroundColor = inColorRef; }
  void SetTextColor(UInt32 inColorRef) { mTextColor = inColorRef; }
  void SetTitleColor(UInt32 inColorRef) { mTitleColor = inColorRef; }
  void SetFlag(UInt8 inBits) { mFlags = UInt8(mFlags | inBits); }
  void ClearFlag(UInt8 inBits) { mFlags = UInt8(mFlags & ~inBits); }
  bool TestFlag(UInt8 inBits) const { return (mFlags & inBits) != 0; }
  CHistoryGraphView* GetGraphView() const { return mGraphView; }

  void DrawHLabelsImmediate();
  void DrawVLabelsImmediate();
  bool GetLocalTitleRect(Rect& outRect) const;
  bool GetLocalHLabelRect(Rect& outRect) const;
  bool GetLocalVLabelRect(Rect& outRect) const;

  // The label texts the axes show now, first (left or top) to last.
  struct SLabel {
    std::string text;
    Rect bounds;  // local; the time labels' bounds are their text width, centred on the tick
    bool drawn;   // a label that would overlap the one before it is left out
  };
  std::vector<SLabel> CalcHLabels() const;
  std::vector<SLabel> CalcVLabels() const;
  // "short date" and "time with seconds" of a time in seconds since 1904.
  static std::string TimeLabel(UInt32 inSeconds);

  void ApplyForeAndBackColors() const override;
  void SubImageChanged(LView* inSubView) override;

 protected:
  void FinishCreateSelf() override;
  void DrawSelf() override;
  void DrawTitle();
  void DrawHLabels();
  void DrawVLabels();

 private:
  bool GraphFrame(Rect& outFrame) const;
  bool CanDraw();

  CHistoryGraphView* mGraphView = nullptr;
  Str255 mTitle{};
  SInt32 mLabelFloor = 0;
  UInt32 mBackgroundColor = 0;
  UInt32 mTextColor = 0x00DDDDDD;
  UInt32 mTitleColor = 0x00FFFFFF;
  SInt16 mLabelTraits = 0;
  SInt16 mTitleTraits = 0;
  UInt8 mVTicks = 5;
  UInt8 mHTicks = 5;
  UInt8 mFlags = 0;
};
