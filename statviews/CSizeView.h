// The packet-size chart of a statistics context: a column or pie chart of the size
// histogram (CSizeStatPane) with a colour legend (CSizeLegendPane), in a container
// (CSizeView) that switches the style, pauses the chart and prints it. The chart redraws
// at idle time when the packet total changed, at most once a second.
#pragma once

#include <string>
#include <vector>

#include "platform/powerplant/LListener.h"
#include "platform/powerplant/LPeriodical.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LPane.h"
#include "platform/ppgui/LView.h"
#include "stats/CStats.h"
#include "ui/CPrintable.h"

class CSizeStats;
class CStatContext;

class CSizeStatPane : public LPane, public LPeriodical, public CPrintable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SizP");
  enum : UInt8 { kColumns = 1, kPie = 2 };
  static constexpr UInt32 kRefreshTicks = 60;
  static const UInt32 kColumnColors[10];

  explicit CSizeStatPane(LStream* inStream);
  ~CSizeStatPane() override;

  virtual void SetContext(CStatContext* inContext);
  void SpendTime(const EventRecord& inMacEvent) override;
  virtual void SetDrawType(UInt8 inType);
  UInt8 GetDrawType() const { return mDrawType; }
  virtual UInt32 GetIndexedColor(UInt32 inIndex);
  UInt64 GetTotalDrawn() const { return mTotalDrawn; }

  // ---- geometry of the column style, in local coordinates ----
  struct SColumn {
    Rect bar;           // the column: empty height for a share of 0
    std::string label;  // the share, "12.5%"
    Rect labelBounds;   // the label's text, centred over the column and within the frame
    bool labelDrawn;    // a label that would overlap the one before it is left out
  };
  // The plot area: the frame less 40 left and bottom, 13 top and right.
  static Rect PlotArea(const Rect& inFrame);
  // Width of a column of n buckets.
  static SInt32 ColumnWidth(const Rect& inFrame, UInt32 inBuckets);
  std::vector<SColumn> CalcColumns(const Rect& inFrame) const;
  // The bucket labels under the horizontal axis, in local coordinates: each centred under
  // its column, on one of two rows when the columns are narrow, and within the frame; a
  // label that would overlap one before it is left out.
  struct SLabel {
    std::string text;
    Rect bounds;
    bool drawn;
  };
  std::vector<SLabel> CalcBucketLabels(const Rect& inFrame) const;
  // Pie wedges: start and end angles in radians, clockwise from twelve o'clock.
  struct SWedge {
    UInt32 bucket;
    double start, end;
    std::string label;
  };
  std::vector<SWedge> CalcWedges() const;
  // The pie's radius in a frame; below 2 no pie is drawn.
  static double PieRadius(const Rect& inFrame);
  // The wedges' percentage labels, in local coordinates: each box holds its text beside
  // its wedge, moved within the frame where it would leave it. The larger shares are
  // placed first; a label that would overlap one placed before it is left out.
  struct SPieLabel {
    UInt32 bucket;
    std::string text;
    Rect bounds;
    bool drawn;
  };
  std::vector<SPieLabel> CalcPieLabels(const Rect& inFrame) const;
  // A bucket's label: the collector's name for the medium, else the string list's.
  std::string BucketLabel(UInt32 inIndex) const;

 protected:
  void DrawSelf() override;
  void DrawAxes(const Rect& inFrame);
  void DrawColumns(const Rect& inFrame);
  void DrawPie(const Rect& inFrame);

 private:
  CSizeStats* mSizeStats = nullptr;
  CStatContext* mStatContext = nullptr;
  UInt64 mTotalDrawn = 0;
  UInt32 mNextRefresh = 0;
  UInt8 mDrawType = kPie;
};

class CSizeLegendPane : public LPane, public CPrintable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SizL");
  static constexpr ResIDT kTextTraits = 130;

  explicit CSizeLegendPane(LStream* inStream);
  ~CSizeLegendPane() override;

  virtual void SetContext(CStatContext* inContext, CSizeStatPane* inChart);

 protected:
  void DrawSelf() override;

 private:
  CStatContext* mContext = nullptr;
  CSizeStatPane* mChart = nullptr;
};

class CSizeView : public LView, public LListener, public LCommander, public IStatisticsContextHolder, public CPrintable {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("SizV");
  enum : PaneIDT { kChartPane = 701, kLegendPane = 702, kDividerPane = 703, kColumnsControl = 704,
                   kPieControl = 705, kPrintPane = 706, kPauseControl = 708 };

  explicit CSizeView(LStream* inStream);
  ~CSizeView() override;

  void FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                         Str255 outName) override;
  Boolean ObeyCommand(CommandT inCommand, void* ioParam) override;
  void SetContext(CStatContext* inContext, IQuibSetup* inSetup) override;
  void ListenToMessage(MessageT inMessage, void* ioParam) override;
  virtual void DoSaveStatistics() const {}
  virtual void DoPrint();

  CSizeStatPane* GetChart() const { return mChart; }
  CSizeLegendPane* GetLegend() const { return mLegend; }

 protected:
  void FinishCreateSelf() override;
  void ShowSelf() override;

 private:
  CStatContext* mContext = nullptr;
  CSizeStatPane* mChart = nullptr;
  CSizeLegendPane* mLegend = nullptr;
};
