// The traffic history of a statistics context as a horizontally scrolling strip of
// columns, one per history sample, newest at the right: pulled from the context's
// history collector every 30 ticks, scaled so that the largest value fits, drawn as bars,
// a filled area or a line over a grid. It sits in a CHistoryBorderPane, which labels the
// axes from the figures this view exposes.
#pragma once

#include <memory>

#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LView.h"
#include "stats/CHistoryStats.h"
#include "ui/CPrintable.h"

class CArrayEx;
class CHistoryBorderPane;
class CStatContext;

class CHistoryGraphView : public LView, public LPeriodical, public CPrintable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("HstG");
  static constexpr SInt32 kLastColumn = 0x7FFFFFFF;
  static constexpr UInt32 kSampleTicks = 30;
  enum : UInt8 { kStyleBars = 1, kStyleArea = 2, kStyleLine = 3 };
  enum : UInt8 { kTypeUtilization = 1, kTypePacketsPerSecond = 2, kTypeBytesPerSecond = 3 };

  explicit CHistoryGraphView(LStream* inStream);
  ~CHistoryGraphView() override;

  // ---- set-up and options ----
  void SetContext(CStatContext* inContext);
  void SetGraphValueType(UInt8 inType);
  UInt8 GetGraphValueType() const { return mValueType; }
  void SetGraphStyle(UInt8 inStyle);
  UInt8 GetGraphStyle() const { return mGraphStyle; }
  void SetDuration(UInt8 inDuration);
  UInt8 GetDuration() const { return mDuration; }
  void Reset();
  // The scale's top for a peak: ten (or as many as the border has) label steps of 1, 2 or
  // 5 times a power of ten; utilization in steps of at least 0.01 %.
  double RoundScale(double inPeak) const;
  // Fits the scale to the columns there are.
  void Rescale();
  void SetMaxValue(double inValue);
  void SetMinValue(double inValue);
  double GetMaxValue() const { return mMaxValue; }
  double GetMinValue() const { return mMinValue; }
  void SetDrawBorders(bool inDraw) { mDrawBorders = inDraw; }
  void SetInteriorColor(UInt32 inColorRef) { mInteriorColor = inColorRef; }
  void SetValueColor(UInt32 inColorRef) { mValueColor = inColorRef; }
  void SetMaxColumns(SInt32 inMax) { mMaxColumns = inMax; }
  SInt32 GetMaxColumns() const { return mMaxColumns; }
  SInt32 GetCount() const { return mColumns; }
  SInt32 GetColumnWidth() const { return mColumnWidth; }
  void SetColumnWidth(SInt32 inWidth, bool inRefresh);
  // The link speed in bytes per second (0 without a context).
  double GetMaxSpeed() const;
  void Pause();
  void Unpause();
  bool IsPaused() const { return !IsIdling(); }
  void DoSaveStatistics() const {}

  // ---- columns (0-based) ----
  bool IsValidColumn(SInt32 inColumn) const { return UInt32(inColumn) < UInt32(mColumns); }
  void InsertColumns(SInt32 inCount, SInt32 inAfter, const void* inData, UInt32 inSize, bool inRefresh);
  void RemoveColumns(SInt32 inCount, SInt32 inFrom, bool inRefresh);
  void AdjustImageSize(bool inRefresh);
  // Takes the array (owned or not); the old one is deleted when it was owned.
  void SetGraphStorage(CArrayEx* inStorage, bool inOwns);
  void SetColumnData(SInt32 inColumn, const void* inData, bool inRefresh);
  bool GetColumnData(SInt32 inColumn, void* outData) const;
  const void* GetColumnDataPtr(SInt32 inColumn) const;
  // The column under an image point, or -1.
  SInt32 GetColumnHitBy(const SPoint32& inImagePoint) const;
  void GetImageColumnBounds(SInt32 inColumn, SPoint32& outTopLeft, SPoint32& outBotRight) const;
  bool GetLocalColumnRect(SInt32 inColumn, Rect& outRect) const;
  void FetchIntersectingColumns(const Rect& inLocalRect, SInt32& outFirst, SInt32& outLast) const;
  void FetchVisibleColumnRange(SInt32& outFirst, SInt32& outLast) const;
  void ScrollColumnIntoFrame(SInt32 inColumn);
  void RefreshColumn(SInt32 inColumn) { RefreshColumnRange(inColumn, inColumn); }
  void RefreshColumnRange(SInt32 inFirst, SInt32 inLast);

  // The column's value in the unit of the value type (0 for an invalid column).
  double GetColumnValue(SInt32 inColumn) const;
  // The y of a value in a column rectangle: bottom − height × fraction of the scale.
  SInt32 ValueToY(double inValue, const Rect& inColumnRect) const;
  // Times (seconds since 1904) of the first and last columns in the frame.
  UInt32 GetFirstVisibleTime() const;
  UInt32 GetLastVisibleTime() const;
  UInt32 GetNewestTime() const { return mNewestTime; }

  void SpendTime(const EventRecord& inMacEvent) override;
  void ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) override;
  void ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) override;
  void ApplyForeAndBackColors() const override;
  void CountPanels(UInt32& outHorizPanels, UInt32& outVertPanels) override;
  void PrintPanelSelf(const PanelSpec& inPanel) override;

 protected:
  void FinishCreateSelf() override;
  void ActivateSelf() override;
  void DrawSelf() override;

  void DrawBarGraph(const Rect& inUpdate);
  void DrawAreaGraph(const Rect& inUpdate);
  void DrawLineGraph(const Rect& inUpdate);
  void DrawColumn(SInt32 inColumn, const Rect& inColumnRect, RgnHandle ioEraseRgn);
  void DrawBackground(RgnHandle inRegion);

 private:
  void LocalFrame(Rect& outFrame) const;
  // The widened range of the area and line styles, and the polyline through it.
  void AreaRange(const Rect& inUpdate, SInt32& outFirst, SInt32& outLast) const;

  double mMinValue = 0.0;
  double mMaxValue = 0.1;
  CArrayEx* mStorage = nullptr;
  CStatContext* mContext = nullptr;
  CHistoryStats* mHistoryStats = nullptr;
  CHistoryBorderPane* mBorderView = nullptr;
  SInt32 mColumns = 0;
  SInt32 mMaxColumns = 0;
  SInt32 mColumnWidth = 10;
  long mSampleCursor = 0;
  UInt32 mNewestTime = 0;
  UInt32 mNextUpdate = 0;
  UInt32 mInteriorColor = 0x00FFFFFF;
  UInt32 mValueColor = 0x000000EE;
  bool mOwnsStorage = false;
  UInt8 mGraphStyle = kStyleBars;
  UInt8 mValueType = kTypeUtilization;
  UInt8 mDuration = 0;
  bool mDrawBorders = true;
  bool mAutoScale = true;
};
