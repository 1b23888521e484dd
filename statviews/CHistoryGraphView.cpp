/*
 * Keeps a scrolling strip of history samples, one column per sample, and draws it as bars, a
 * filled area or a line. SetContext binds the statistics and starts idling. SpendTime then pulls
 * each new sample, appends it as a column and scrolls to it; once mMaxColumns is reached, the
 * oldest column is dropped. RoundScale rounds the peak up to a 1-2-5 step per value label, and
 * ValueToY maps values into a column rectangle. The enclosing CHistoryBorderPane supplies the tick
 * count and is told to redraw its labels when the scale, scroll position or samples change.
 */
#include "statviews/CHistoryGraphView.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/ArrayEx.h"
#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/quickdraw/CGContext.h"
#include "platform/quickdraw/Quickdraw.h"
#include "stats/CStatContext.h"
#include "stats/StatClock.h"
#include "statviews/CHistoryBorderPane.h"
#include "statviews/UStatGraphDrawing.h"

using UStatGraphDrawing::FromColorRef;

namespace {

// Keeps coordinates inside what QuickDraw's 16-bit points can hold; for example, 40000 becomes
// 32767.
SInt16 Clamp16(SInt64 inValue) { return SInt16(std::clamp<SInt64>(inValue, -32767, 32767)); }

// Draws a polyline or a closed area through local points with antialiasing, on the
// port's Core Graphics context.
class StGraphPath {
 public:
  // Binds a Core Graphics context to the view's port for the object's lifetime. If
  // QDBeginCGContext fails, the context stays null and Draw does nothing, so callers check IsOpen
  // and fall back to QuickDraw.
  explicit StGraphPath(LView& inView) : mView(inView) {
    CGrafPtr port = inView.GetMacPort();
    Rect bounds;
    GetPortBounds(port, &bounds);
    mPortHeight = bounds.bottom - bounds.top;
    if (QDBeginCGContext(port, &mContext) != noErr) mContext = nullptr;
  }
  ~StGraphPath() {
    if (mContext != nullptr) QDEndCGContext(mView.GetMacPort(), &mContext);
  }
  bool IsOpen() const { return mContext != nullptr; }
  void Draw(const std::vector<Point>& inPoints, const RGBColor* inFill, const RGBColor& inStroke) {
    // Fewer than two points make no line, so nothing is drawn.
    if (mContext == nullptr || inPoints.size() < 2) return;
    CGContextSetShouldAntialias(mContext, true);
    auto add = [&] {
      CGContextBeginPath(mContext);
      for (size_t i = 0; i < inPoints.size(); ++i) {
        Point p = inPoints[i];
        mView.LocalToPortPoint(p);
        // Pixel centres, y up from the bottom of the port.
        const CGFloat x = p.h + 0.5, y = mPortHeight - p.v - 0.5;
        if (i == 0) {
          CGContextMoveToPoint(mContext, x, y);
        } else {
          CGContextAddLineToPoint(mContext, x, y);
        }
      }
    };
    // The path is built twice because filling uses up the current path. The second copy is
    // stroked, and closed too when filled, so the outline goes all the way round the shape.
    if (inFill != nullptr) {
      add();
      CGContextClosePath(mContext);
      CGContextSetRGBFillColor(mContext, inFill->red / 65535.0, inFill->green / 65535.0, inFill->blue / 65535.0, 1.0);
      CGContextFillPath(mContext);
    }
    add();
    if (inFill != nullptr) CGContextClosePath(mContext);
    CGContextSetRGBStrokeColor(mContext, inStroke.red / 65535.0, inStroke.green / 65535.0, inStroke.blue / 65535.0,
                               1.0);
    CGContextSetLineWidth(mContext, 1.0);
    CGContextStrokePath(mContext);
  }

 private:
  LView& mView;
  CGContextRef mContext = nullptr;
  int mPortHeight = 0;
};

}  // namespace

CHistoryGraphView::CHistoryGraphView(LStream* inStream) : LView(inStream) { SetColumnWidth(10, false); }

CHistoryGraphView::~CHistoryGraphView() {
  StopIdling();
  // Storage is deleted only if the view made it or was given ownership through SetGraphStorage.
  if (mOwnsStorage) delete mStorage;
}

void CHistoryGraphView::FinishCreateSelf() {
  // Storage handed over earlier by SetGraphStorage is kept; otherwise the view makes its own array
  // of SHistorySample items.
  if (mStorage == nullptr) {
    mStorage = new CArrayEx(sizeof(SHistorySample), nullptr, false);
    mOwnsStorage = true;
  }
  // The graph must sit directly inside a CHistoryBorderPane, which supplies the tick count and
  // draws the labels.
  mBorderView = dynamic_cast<CHistoryBorderPane*>(GetSuperView());
  if (mBorderView == nullptr) SignalText_("!(mBorderView != 0)");
}

void CHistoryGraphView::LocalFrame(Rect& outFrame) const {
  // When CalcLocalFrameRect fails, the stored frame size anchored at 0,0 is used instead.
  if (!CalcLocalFrameRect(outFrame)) outFrame = Rect{0, 0, mFrameSize.height, mFrameSize.width};
}

// ---- set-up and options ----

void CHistoryGraphView::SetContext(CStatContext* inContext) {
  mContext = inContext;
  if (inContext == nullptr) return;
  mHistoryStats = inContext->GetHistoryStats();
  // The cursor goes back to 0 and mMaxColumns follows the new stats. The immediate SpendTime call
  // pulls samples at once instead of waiting for the next idle period.
  mSampleCursor = 0;
  mMaxColumns = mHistoryStats != nullptr ? mHistoryStats->GetMaxSamples(mDuration) : 0;
  StartIdling();
  SpendTime(EventRecord{});
}

void CHistoryGraphView::SetGraphValueType(UInt8 inType) {
  mValueType = inType;
  // For the three listed value types, the minimum resets to 0 and the scale is recomputed from the
  // columns; any other type only redraws.
  if (inType >= kTypeUtilization && inType <= kTypeBytesPerSecond) {
    mMinValue = 0.0;
    Rescale();
  }
  Refresh();
}

void CHistoryGraphView::SetGraphStyle(UInt8 inStyle) {
  mGraphStyle = inStyle;
  Refresh();
}

void CHistoryGraphView::SetDuration(UInt8 inDuration) {
  mDuration = inDuration;
  // Columns from the old duration are dropped before the column limit follows the new one.
  Reset();
  if (mHistoryStats != nullptr) mMaxColumns = mHistoryStats->GetMaxSamples(inDuration);
}

void CHistoryGraphView::Reset() {
  if (mColumns > 0) RemoveColumns(mColumns, 0, true);
  mSampleCursor = 0;
  // The old peak is gone with its columns.
  Rescale();
}

double CHistoryGraphView::RoundScale(double inPeak) const {
  // Without a border pane this assumes 10 label steps; with one, it uses at least 1.
  const double ticks = mBorderView != nullptr ? std::max<UInt8>(mBorderView->GetVTicks(), 1) : 10;
  // Value per label unit and the least label step. Utilization above the link speed
  // gets a scale above 100 %, as the network window prints it.
  double unit = 1.0;
  double least = 1.0;
  const double speed = GetMaxSpeed();
  if (mValueType == kTypeUtilization && speed > 0.0) {
    // For example, speed 1 000 000 makes one unit 80 000, so values are counted in percent of 8 ×
    // speed, with steps down to 0.01.
    unit = 8.0 * speed / 100.0;
    least = 0.01;
  }
  // For example, peak 240 with 5 ticks gives wanted 48, magnitude 10, step 50 and top 250. Peak
  // 370 gives wanted 74; none of 10, 20 or 50 reaches it, so the step is 100 and the top 500. A
  // zero or non-finite peak keeps the least step, for example a top of 5.
  const double wanted = std::isfinite(inPeak) && inPeak > 0.0 ? inPeak / unit / ticks : 0.0;
  double step = least;
  if (wanted > least) {
    const double magnitude = std::pow(10.0, std::floor(std::log10(wanted)));
    step = 10.0 * magnitude;
    for (double m : {1.0, 2.0, 5.0}) {
      // A hair of slack, so that a peak on a round value keeps that value.
      if (m * magnitude >= wanted * (1.0 - 1e-9)) {
        step = m * magnitude;
        break;
      }
    }
  }
  const double top = step * ticks;
  // A non-finite top keeps the current maximum.
  return std::isfinite(top) ? top * unit : mMaxValue;
}

void CHistoryGraphView::Rescale() {
  // With auto-scale off, the maximum stays wherever SetMaxValue last put it.
  if (!mAutoScale) return;
  double peak = 0.0;
  for (SInt32 column = 0; column < mColumns; ++column) peak = std::max(peak, GetColumnValue(column));
  const double top = RoundScale(peak);
  // SetMaxValue is called only on a change, because it redraws the value labels and the whole
  // graph.
  if (top != mMaxValue) SetMaxValue(top);
}

void CHistoryGraphView::SetMaxValue(double inValue) {
  mMaxValue = inValue;
  // The value labels are redrawn at once, as they are computed from the new maximum.
  if (mBorderView != nullptr) mBorderView->DrawVLabelsImmediate();
  if (!(mMaxValue != 0 && mMinValue < mMaxValue)) SignalText_("!(mMaxValue != 0 && mMinValue < mMaxValue)");
  Refresh();
}

void CHistoryGraphView::SetMinValue(double inValue) {
  mMinValue = inValue;
  Refresh();
}

void CHistoryGraphView::SetColumnWidth(SInt32 inWidth, bool inRefresh) {
  // Widths below 1 become 1, which keeps every division by mColumnWidth defined.
  mColumnWidth = std::max<SInt32>(inWidth, 1);
  SetScrollUnit(SPoint32{mColumnWidth, 1});
  AdjustImageSize(inRefresh);
}

double CHistoryGraphView::GetMaxSpeed() const {
  return mContext != nullptr ? double(mContext->GetMaxBytesPerSecond()) : 0.0;
}

void CHistoryGraphView::Pause() { StopIdling(); }

void CHistoryGraphView::Unpause() {
  if (mContext != nullptr) StartIdling();
}

// ---- sampling ----

void CHistoryGraphView::SpendTime(const EventRecord&) {
  if (mHistoryStats == nullptr) return;
  const UInt32 now = UStatClock::Ticks();
  // Samples are fetched at most once per kSampleTicks; between fetches the call returns at once.
  if (now < mNextUpdate) return;
  mNextUpdate = now + kSampleTicks;
  SHistorySample sample{};
  UInt32 time = 0;
  bool added = false;
  // Every waiting sample is taken in one call and appended. mNewestTime ends as the time of the
  // last one, and it anchors the visible-time calculations.
  while (mHistoryStats->GetNextSample(mSampleCursor, sample, time, mDuration)) {
    InsertColumns(1, kLastColumn, &sample, 0, true);
    mNewestTime = time;
    added = true;
  }
  // Nothing is redrawn unless a sample arrived.
  if (!added) return;
  AdjustImageSize(false);
  ScrollColumnIntoFrame(kLastColumn);
  RefreshColumnRange(0, mColumns - 1);
  if (mBorderView != nullptr) mBorderView->DrawHLabelsImmediate();
  // Drawing at once and flushing the port buffer makes new samples show without waiting for an
  // update event. The Dock tile of a collapsed window is refreshed as well.
  if (IsVisible()) {
    Draw(nullptr);
    QDFlushPortBuffer(GetMacPort(), nullptr);
  }
  if (WindowRef window = GetMacWindow()) UpdateCollapsedWindowDockTile(window);
}

void CHistoryGraphView::ActivateSelf() {
  // Clearing mNextUpdate makes the following SpendTime sample right away.
  mNextUpdate = 0;
  SpendTime(EventRecord{});
}

// ---- columns ----

void CHistoryGraphView::InsertColumns(SInt32 inCount, SInt32 inAfter, const void* inData, UInt32 inSize,
                                      bool inRefresh) {
  if (inCount < 1) return;
  SInt32 after = std::clamp<SInt32>(inAfter, 0, mColumns);
  // When the limit would be passed, the oldest columns at the front go first and the insert
  // position shifts left with them. For example, with limit 100 and 100 columns, inserting one
  // after 100 gives excess 1: column 0 goes, and the insert comes after 99.
  if (mMaxColumns > 0 && SInt64(mColumns) + inCount > mMaxColumns) {
    const SInt32 excess = SInt32(std::min<SInt64>(SInt64(mColumns) + inCount - mMaxColumns, mColumns));
    RemoveColumns(excess, 0, true);
    after = std::max<SInt32>(after - excess, 0);
  }
  if (mStorage == nullptr) return;
  const bool wasEmpty = mColumns == 0;
  const SInt32 index = mStorage->InsertItems(UInt32(inCount), after, inData, inSize);
  mColumns += inCount;
  // Only the column at the returned index is checked. The scale can only grow here; removals
  // shrink it through Rescale.
  if (index >= 0 && mAutoScale) {
    const double value = GetColumnValue(index);
    if (value > GetMaxValue()) {
      const double top = RoundScale(value);
      if (top != mMaxValue) SetMaxValue(top);
    }
  }
  AdjustImageSize(false);
  // The time labels are redrawn when the strip goes from empty to non-empty.
  if (wasEmpty && mColumns > 0 && mBorderView != nullptr) mBorderView->DrawHLabelsImmediate();
  if (inRefresh) RefreshColumnRange(after, mColumns);
}

void CHistoryGraphView::RemoveColumns(SInt32 inCount, SInt32 inFrom, bool inRefresh) {
  if (inCount < 0) {
    SignalText_("CHistoryGraphView::RemoveColumns - inHowMany is negative");
    return;
  }
  // inFrom must name an existing column, so with no columns every call is refused; Reset calls
  // this only when columns exist.
  if (inFrom < 0 || inFrom >= mColumns) {
    SignalText_("CArrayView::RemoveColumns - inFromColumn > number of columns");
    return;
  }
  // For example, removing 5 from column 8 of 10 removes 2.
  const SInt32 count = std::min(inCount, mColumns - inFrom);
  if (mStorage != nullptr) mStorage->RemoveItems(UInt32(count), inFrom);
  // The refresh is taken before mColumns drops, so it still covers the area of the removed
  // columns.
  if (inRefresh) RefreshColumnRange(inFrom, mColumns - 1);
  mColumns -= count;
  if (mColumns < 0) SignalText_("!(mColumns >= 0)");
  AdjustImageSize(false);
  // The scale falls when the peak has gone.
  Rescale();
}

void CHistoryGraphView::AdjustImageSize(bool inRefresh) {
  // The image width is columns × column width, capped at the largest SInt32; the height follows
  // the frame.
  ResizeImageTo(SInt32(std::min<SInt64>(SInt64(mColumns) * mColumnWidth, 0x7FFFFFFF)), mFrameSize.height, inRefresh);
}

void CHistoryGraphView::SetGraphStorage(CArrayEx* inStorage, bool inOwns) {
  // Owned storage is deleted only when it is replaced by a different pointer; passing the same
  // pointer keeps it and only updates ownership.
  if (mOwnsStorage && mStorage != inStorage) {
    delete mStorage;
    mColumns = 0;
  }
  mStorage = inStorage;
  mOwnsStorage = inOwns;
  // The column count comes from the new storage. A null storage leaves mColumns as it was, unless
  // old owned storage was just deleted.
  if (inStorage != nullptr) mColumns = SInt32(inStorage->GetCount());
}

void CHistoryGraphView::SetColumnData(SInt32 inColumn, const void* inData, bool inRefresh) {
  if (mStorage == nullptr || mColumns == 0) return;
  if (inColumn >= mColumns) inColumn = mColumns - 1;
  if (!IsValidColumn(inColumn)) return;
  mStorage->SetItems(1, inColumn, inData, mStorage->GetItemSize(inColumn));
  if (inRefresh) RefreshColumn(inColumn);
}

bool CHistoryGraphView::GetColumnData(SInt32 inColumn, void* outData) const {
  if (mStorage == nullptr) {
    SignalText_("CHistoryGraphView::GetColumnData - no column data");
    return false;
  }
  return mStorage->GetItem(inColumn, outData);
}

const void* CHistoryGraphView::GetColumnDataPtr(SInt32 inColumn) const {
  if (mStorage == nullptr) {
    SignalText_("CHistoryGraph::GetColumnDataPtr - no column data");
    return nullptr;
  }
  return mStorage->GetItemPtr(inColumn);
}

SInt32 CHistoryGraphView::GetColumnHitBy(const SPoint32& inImagePoint) const {
  // For example, with width 10, x from 0 to 10 hits column 0 and x 11 hits column 1, so a column's
  // right edge still counts for that column.
  const SInt32 column = (inImagePoint.h - 1) / mColumnWidth;
  return IsValidColumn(column) ? column : -1;
}

void CHistoryGraphView::GetImageColumnBounds(SInt32 inColumn, SPoint32& outTopLeft, SPoint32& outBotRight) const {
  outTopLeft = SPoint32{inColumn * mColumnWidth, 0};
  outBotRight = SPoint32{(inColumn + 1) * mColumnWidth, mImageSize.height};
}

bool CHistoryGraphView::GetLocalColumnRect(SInt32 inColumn, Rect& outRect) const {
  outRect = Rect{0, 0, 0, 0};
  if (!IsValidColumn(inColumn)) return false;
  SPoint32 topLeft, botRight;
  GetImageColumnBounds(inColumn, topLeft, botRight);
  if (!ImageRectIntersectsFrame(topLeft.h, topLeft.v, botRight.h, botRight.v)) return false;
  Point a, b;
  ImageToLocalPoint(topLeft, a);
  ImageToLocalPoint(botRight, b);
  outRect = Rect{a.v, a.h, b.v, b.h};
  return true;
}

void CHistoryGraphView::FetchIntersectingColumns(const Rect& inLocalRect, SInt32& outFirst, SInt32& outLast) const {
  SPoint32 topLeft, botRight;
  LocalToImagePoint(Point{inLocalRect.top, inLocalRect.left}, topLeft);
  LocalToImagePoint(Point{inLocalRect.bottom, inLocalRect.right}, botRight);
  outFirst = GetColumnHitBy(topLeft);
  outLast = GetColumnHitBy(botRight);
  // A rectangle that starts left of the first column or ends past the last is cut to the existing
  // columns.
  if (outFirst == -1 && outLast != -1) outFirst = 0;
  if (outLast == -1 && outFirst != -1) outLast = mColumns - 1;
  // A rectangle wider than the whole strip covers every column.
  if (outFirst == -1 && outLast == -1 && mColumns > 0 && topLeft.h <= 0 &&
      SInt64(botRight.h) >= SInt64(mColumns) * mColumnWidth) {
    outFirst = 0;
    outLast = mColumns - 1;
  }
}

void CHistoryGraphView::FetchVisibleColumnRange(SInt32& outFirst, SInt32& outLast) const {
  SPoint32 position;
  GetScrollPosition(position);
  outFirst = GetColumnHitBy(position);
  // Points past the columns fall back to the last column.
  outLast = GetColumnHitBy(SPoint32{position.h + mFrameSize.width, position.v + mFrameSize.height});
  if (outFirst == -1) outFirst = 0;
  if (outLast == -1) outLast = mColumns - 1;
}

void CHistoryGraphView::ScrollColumnIntoFrame(SInt32 inColumn) {
  if (inColumn == kLastColumn) inColumn = mColumns - 1;
  if (!IsValidColumn(inColumn)) return;
  SPoint32 position;
  GetScrollPosition(position);
  const SInt64 left = SInt64(inColumn) * mColumnWidth, right = left + mColumnWidth;
  const SInt64 frameLeft = position.h, frameRight = frameLeft + mFrameSize.width;
  // Scrolls only as far as needed. A column past the right edge brings its right side to the
  // frame's edge; one before the left edge brings its left side in.
  if (left >= frameLeft && right <= frameRight) return;
  if (right > frameRight) {
    ScrollPinnedImageBy(SInt32(right - frameRight), 0, true);
  } else {
    ScrollPinnedImageBy(SInt32(left - frameLeft), 0, true);
  }
}

void CHistoryGraphView::RefreshColumnRange(SInt32 inFirst, SInt32 inLast) {
  if (!IsVisible() || mColumns == 0) return;
  // Refreshing up to the last column also clears what lies right of it.
  const bool toEnd = inLast >= mColumns - 1;
  inLast = std::min(inLast, mColumns - 1);
  SInt32 visibleFirst, visibleLast;
  FetchVisibleColumnRange(visibleFirst, visibleLast);
  // Only the visible part of the range is refreshed; for example, columns 0 to 50 with 30 to 60
  // visible refresh 30 to 50.
  const SInt32 first = std::max(inFirst, visibleFirst), last = std::min(inLast, visibleLast);
  if (first > last) return;
  Point a, b;
  ImageToLocalPoint(SPoint32{first * mColumnWidth, 0}, a);
  ImageToLocalPoint(SPoint32{(last + 1) * mColumnWidth, mImageSize.height}, b);
  Rect frame;
  LocalFrame(frame);
  Rect area{a.v, a.h, b.v, toEnd ? frame.right : b.h};
  if (SectRect(&area, &frame, &area)) RefreshRect(area);
}

// ---- values and scale ----

double CHistoryGraphView::GetColumnValue(SInt32 inColumn) const {
  if (!IsValidColumn(inColumn) || mHistoryStats == nullptr || mStorage == nullptr) return 0.0;
  const auto* sample = static_cast<const SHistorySample*>(mStorage->GetItemPtr(inColumn));
  if (sample == nullptr) return 0.0;
  UInt8 unit = kHistoryStatsUnit_Utilization;
  switch (mValueType) {
    case kTypeUtilization:
      break;
    case kTypePacketsPerSecond:
      unit = kHistoryStatsUnit_PacketPerSecond;
      break;
    case kTypeBytesPerSecond:
      unit = kHistoryStatsUnit_BytesPerSecond;
      break;
    // Unknown types signal once per run and are read in the utilization unit.
    default: {
      static bool logged = false;
      if (!logged) {
        logged = true;
        SignalText_("CHistoryGraph::GetColumnValue - Invalid Value Type");
      }
    }
  }
  return mHistoryStats->GetSampleValue(*sample, unit, mDuration);
}

SInt32 CHistoryGraphView::ValueToY(double inValue, const Rect& inColumnRect) const {
  const double range = mMaxValue - mMinValue;
  // For example, min 0, max 500 and value 125 give a fraction of 0.25, which puts y at bottom − 25
  // in a 100-pixel column.
  double fraction = range > 0.0 && std::isfinite(range) ? (inValue - mMinValue) / range : 0.0;
  if (!std::isfinite(fraction)) fraction = 0.0;
  // Far above or below the scale is one pixel outside the rectangle, clipped away.
  fraction = std::clamp(fraction, -1.0, 2.0);
  const SInt32 height = inColumnRect.bottom - inColumnRect.top;
  const SInt32 y = inColumnRect.bottom - SInt32(std::trunc(height * fraction));
  return std::clamp<SInt32>(y, inColumnRect.top - 1, inColumnRect.bottom);
}

UInt32 CHistoryGraphView::GetFirstVisibleTime() const {
  SPoint32 position;
  GetScrollPosition(position);
  // Column times count back from mNewestTime, one sample interval per column. For example, newest
  // 1000, interval 10, 50 columns and first visible column 20 give 1000 − 29 × 10 = 710.
  const SInt64 interval = mHistoryStats != nullptr ? mHistoryStats->GetSampleInterval(mDuration) : 0;
  const SInt64 first = position.h / mColumnWidth;
  return UInt32(SInt64(mNewestTime) - (SInt64(mColumns) - first - 1) * interval);
}

UInt32 CHistoryGraphView::GetLastVisibleTime() const {
  SPoint32 position;
  GetScrollPosition(position);
  const SInt64 interval = mHistoryStats != nullptr ? mHistoryStats->GetSampleInterval(mDuration) : 0;
  const SInt64 last = (SInt64(position.h) + mFrameSize.width + 1) / mColumnWidth;
  return UInt32(SInt64(mNewestTime) - (SInt64(mColumns) - last - 1) * interval);
}

// ---- frame, scrolling, colours, printing ----

void CHistoryGraphView::ResizeFrameBy(SInt16 inWidthDelta, SInt16 inHeightDelta, Boolean inRefresh) {
  ResizeImageTo(SInt32(std::min<SInt64>(SInt64(mColumns) * mColumnWidth, 0x7FFFFFFF)),
                mFrameSize.height + inHeightDelta, false);
  LView::ResizeFrameBy(inWidthDelta, inHeightDelta, inRefresh);
  if (inRefresh) Refresh();
}

void CHistoryGraphView::ScrollImageBy(SInt32 inLeftDelta, SInt32 inTopDelta, Boolean inRefresh) {
  LView::ScrollImageBy(inLeftDelta, inTopDelta, inRefresh);
  // Scrolling changes the visible time span, so the time labels are redrawn at once.
  if (mBorderView != nullptr) mBorderView->DrawHLabelsImmediate();
}

void CHistoryGraphView::ApplyForeAndBackColors() const {
  const RGBColor fore = FromColorRef(mValueColor), back = FromColorRef(mInteriorColor);
  RGBForeColor(&fore);
  RGBBackColor(&back);
}

void CHistoryGraphView::CountPanels(UInt32& outHorizPanels, UInt32& outVertPanels) {
  outVertPanels = 1;
  outHorizPanels = 1;
  LView* super = GetSuperView();
  if (mColumns == 0 || super == nullptr) return;
  SDimension16 size;
  super->GetFrameSize(size);
  // At least one column per page, however narrow the page.
  const SInt32 perPage = std::max<SInt32>(size.width / mColumnWidth, 1);
  // Pages are the columns divided by columns per page, rounded up; for example, 25 columns at 10
  // per page give 3.
  outHorizPanels = UInt32(mColumns / perPage + (mColumns % perPage != 0 ? 1 : 0));
}

void CHistoryGraphView::PrintPanelSelf(const PanelSpec&) { DrawSelf(); }

// ---- drawing ----

void CHistoryGraphView::DrawSelf() {
  if (!FocusDraw()) return;
  Rect frame;
  LocalFrame(frame);
  Rect update = frame;
  RgnHandle clip = NewRgn();
  GetClip(clip);
  Rect clipBounds;
  GetRegionBounds(clip, &clipBounds);
  DisposeRgn(clip);
  SectRect(&update, &clipBounds, &update);
  ApplyForeAndBackColors();
  switch (mGraphStyle) {
    case kStyleBars:
      DrawBarGraph(update);
      break;
    case kStyleArea:
      DrawAreaGraph(update);
      break;
    case kStyleLine:
      DrawLineGraph(update);
      break;
    default:
      break;
  }
  PenNormal();
}

void CHistoryGraphView::DrawBarGraph(const Rect& inUpdate) {
  Rect frame;
  LocalFrame(frame);
  // The erase region starts as the whole frame and each bar is cut out of it. Erasing afterwards
  // then clears only the space around the bars.
  RgnHandle erase = NewRgn();
  RectRgn(erase, &frame);
  SInt32 first = 0, last = -1;
  FetchIntersectingColumns(inUpdate, first, last);
  if (first >= 0) {
    for (SInt32 n = first; n <= last; ++n) {
      Rect column;
      if (GetLocalColumnRect(n, column)) DrawColumn(n, column, erase);
    }
  }
  if (!IsPrinting()) {
    const RGBColor back = FromColorRef(mInteriorColor);
    RGBBackColor(&back);
    EraseRgn(erase);
  }
  // The grid is drawn only into the erased part, so it never crosses a bar.
  DrawBackground(erase);
  DisposeRgn(erase);
}

void CHistoryGraphView::DrawColumn(SInt32 inColumn, const Rect& inColumnRect, RgnHandle ioEraseRgn) {
  const RGBColor color = FromColorRef(mValueColor);
  Rect bar = inColumnRect;
  // The bar's top comes from the value. Its right pixel is left free as a gap between bars.
  bar.top = Clamp16(ValueToY(GetColumnValue(inColumn), inColumnRect));
  bar.right = SInt16(bar.right - 1);
  // A bar needs at least 2 pixels of height to be painted as a bar or bevel.
  if (bar.top + 1 < bar.bottom) {
    if (mDrawBorders) {
      UStatGraphDrawing::PaintBevelRect(bar, color);
    } else {
      RGBForeColor(&color);
      PaintRect(&bar);
    }
  } else {
    // Too short for a bar: a line along the bottom, kept from the erase that follows.
    bar.top = SInt16(bar.bottom - 1);
    RGBForeColor(&color);
    PaintRect(&bar);
  }
  RgnHandle barRgn = NewRgn();
  RectRgn(barRgn, &bar);
  DiffRgn(ioEraseRgn, barRgn, ioEraseRgn);
  DisposeRgn(barRgn);
}

void CHistoryGraphView::AreaRange(const Rect& inUpdate, SInt32& outFirst, SInt32& outLast) const {
  FetchIntersectingColumns(inUpdate, outFirst, outLast);
  if (outFirst < 0) return;
  // One column is added on each side, so the shape reaches into columns that are only partly in
  // the update area.
  if (outFirst > 0) --outFirst;
  if (outLast < mColumns) ++outLast;  // the column past the last one has the value 0
}

void CHistoryGraphView::DrawAreaGraph(const Rect& inUpdate) {
  Rect frame;
  LocalFrame(frame);
  const RGBColor back = FromColorRef(mInteriorColor), color = FromColorRef(mValueColor);
  RgnHandle all = NewRgn();
  RectRgn(all, &frame);
  if (!IsPrinting()) {
    RGBBackColor(&back);
    EraseRect(&frame);
  }
  DrawBackground(all);
  DisposeRgn(all);
  SInt32 first = 0, last = -1;
  AreaRange(inUpdate, first, last);
  if (first < 0) return;
  // The outline starts on the zero line at the first column's left edge, runs through each
  // column's value at its right edge, and closes along the frame's bottom.
  const SInt32 zeroY = ValueToY(0.0, frame);
  Point start;
  ImageToLocalPoint(SPoint32{first * mColumnWidth, 0}, start);
  std::vector<Point> points{{Clamp16(zeroY), start.h}};
  for (SInt32 n = first; n <= last; ++n) {
    Point right;
    ImageToLocalPoint(SPoint32{(n + 1) * mColumnWidth, 0}, right);
    points.push_back(Point{Clamp16(ValueToY(GetColumnValue(n), frame)), right.h});
  }
  const SInt16 endH = points.back().h;
  points.push_back(Point{frame.bottom, endH});
  points.push_back(Point{frame.bottom, start.h});
  const RGBColor black{0, 0, 0};
  StGraphPath path(*this);
  // On screen the antialiased Core Graphics path is used; printing, or a context that failed to
  // open, falls back to a QuickDraw polygon.
  if (!IsPrinting() && path.IsOpen()) {
    // The area covers the grid drawn beneath it, as if the grid were drawn around it.
    path.Draw(points, &color, black);
    return;
  }
  PolyHandle poly = OpenPoly();
  if (poly == nullptr) {
    SignalText_("!(polyH != 0)");
    return;
  }
  MoveTo(points[0].h, points[0].v);
  for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].h, points[i].v);
  LineTo(points[0].h, points[0].v);
  ClosePoly();
  RGBForeColor(&color);
  PaintPoly(poly);
  RGBForeColor(&black);
  FramePoly(poly);
  KillPoly(poly);
}

void CHistoryGraphView::DrawLineGraph(const Rect& inUpdate) {
  Rect frame;
  LocalFrame(frame);
  const RGBColor back = FromColorRef(mInteriorColor), color = FromColorRef(mValueColor);
  if (!IsPrinting()) {
    RGBBackColor(&back);
    EraseRect(&frame);
  }
  RgnHandle all = NewRgn();
  RectRgn(all, &frame);
  DrawBackground(all);
  DisposeRgn(all);
  SInt32 first = 0, last = -1;
  AreaRange(inUpdate, first, last);
  if (first < 0) return;
  Point start;
  ImageToLocalPoint(SPoint32{first * mColumnWidth, 0}, start);
  std::vector<Point> points{{Clamp16(ValueToY(0.0, frame)), start.h}};
  for (SInt32 n = first; n <= last; ++n) {
    Point right;
    ImageToLocalPoint(SPoint32{(n + 1) * mColumnWidth, 0}, right);
    points.push_back(Point{Clamp16(ValueToY(GetColumnValue(n), frame)), right.h});
  }
  StGraphPath path(*this);
  if (!IsPrinting() && path.IsOpen()) {
    path.Draw(points, nullptr, color);
    return;
  }
  RGBForeColor(&color);
  MoveTo(points[0].h, points[0].v);
  for (size_t i = 1; i < points.size(); ++i) LineTo(points[i].h, points[i].v);
}

// Draws one horizontal grid line per value-label step, from the top but not at the bottom, clipped
// to both the current clip and the given region. The clip and the black pen pattern are restored
// afterwards.
void CHistoryGraphView::DrawBackground(RgnHandle inRegion) {
  if (mBorderView == nullptr) return;
  const UInt8 ticks = mBorderView->GetVTicks();
  if (ticks == 0) return;
  Rect frame;
  LocalFrame(frame);
  RgnHandle saved = NewRgn();
  RgnHandle clip = NewRgn();
  GetClip(saved);
  SectRgn(saved, inRegion, clip);
  SetClip(clip);
  // The grid colour is derived from the interior colour so that it stays visible against it.
  const RGBColor grid = UStatGraphDrawing::ContrastingLightness(FromColorRef(mInteriorColor));
  RGBForeColor(&grid);
  Pattern gray;
  PenPat(GetQDGlobalsLightGray(&gray));
  const SInt32 height = frame.bottom - frame.top;
  for (SInt32 i = 0; i < ticks; ++i) {
    const SInt16 y = SInt16(frame.top + (i * height) / ticks);
    MoveTo(frame.left, y);
    LineTo(SInt16(frame.right - 1), y);
  }
  Pattern black;
  PenPat(GetQDGlobalsBlack(&black));
  SetClip(saved);
  DisposeRgn(clip);
  DisposeRgn(saved);
}
