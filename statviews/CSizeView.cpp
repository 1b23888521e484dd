/*
 * Draws a packet-size histogram as columns or a pie, alongside a colour legend, in a container
 * that wires the controls to them. CSizeStatPane reads per-bucket packet counts from the context's
 * size stats and the context's packet total. Its Calc methods work out bars, wedges and label
 * boxes in local coordinates, dropping any label that would overlap one already placed, and the
 * Draw methods paint from those results. SpendTime polls at idle and refreshes at most every
 * kRefreshTicks ticks while the total differs from mTotalDrawn, which DrawColumns records.
 * CSizeView finds its panes in FinishCreateSelf, hands the context on in SetContext, and maps its
 * controls to SetDrawType and idling.
 */
#include "statviews/CSizeView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <log4cpp/Category.hh>

#include "foundation/CCFMutableString.h"
#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/Appearance.h"
#include "platform/ppgui/LControlPane.h"
#include "platform/ppgui/PPCommands.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/CGContext.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/resources/Resources.h"
#include "stats/CSizeStats.h"
#include "stats/CStatContext.h"
#include "stats/StatClock.h"
#include "statviews/CStatListCommands.h"
#include "statviews/UStatGraphDrawing.h"
#include "statviews/UStatGraphPrinting.h"
#include "ui/CDividerPane.h"
#include "ui/UAlertUtils.h"
#include "ui/UKitchenSink.h"

namespace {

log4cpp::Category& SizeViewLog() { return log4cpp::Category::getInstance("CSizeView"); }

constexpr double kPi = 3.14159265358979323846;
constexpr SInt16 kAxisLabels = 6000;
constexpr SInt16 kSevenBucketLabels = 6001;
constexpr SInt16 kTenBucketLabels = 6002;
constexpr MessageT msg_Columns = FOUR_CHAR_CODE("Clmn");
constexpr MessageT msg_Pie = FOUR_CHAR_CODE("Pie ");
constexpr MessageT msg_SizePause = FOUR_CHAR_CODE("Paus");

// Rounds the share times 100 to one decimal place: 0.125 gives "12.5%". The value passes through
// float before formatting.
std::string Percent(double inShare) {
  char text[32];
  std::snprintf(text, sizeof text, "%.01f%%", double(float(100.0 * inShare)));
  return text;
}

const RGBColor kBlack{0, 0, 0};

// The width (h) and height (v) of one line of text in a theme font.
Point TextSize(const std::string& inText, ThemeFontID inFont) {
  // The theme measurement call takes a CF string, so the text is converted first.
  CCFMutableString text(inText);
  Point size{0, 0};
  GetThemeTextDimensions(text, inFont, kThemeStateActive, false, &size, nullptr);
  return size;
}

// A box of a size centred on a point, moved as little as needed to lie within a frame.
Rect BoxWithin(double inCentreH, double inCentreV, SInt16 inWidth, SInt16 inHeight, const Rect& inFrame) {
  // Example: centre 100 and width 30 give left 85.
  SInt32 left = SInt32(std::lround(inCentreH - inWidth / 2.0)), top = SInt32(std::lround(inCentreV - inHeight / 2.0));
  // The right edge is clamped first and the left edge second, so a box wider than the frame starts
  // at the frame's left. With frame 0..200, width 30 and centre 195, the left edge is 180, which
  // becomes min(180, 170) = 170.
  left = std::max<SInt32>(std::min<SInt32>(left, inFrame.right - inWidth), inFrame.left);
  top = std::max<SInt32>(std::min<SInt32>(top, inFrame.bottom - inHeight), inFrame.top);
  return Rect{SInt16(top), SInt16(left), SInt16(top + inHeight), SInt16(left + inWidth)};
}

bool Overlap(const Rect& a, const Rect& b) {
  // Strict less-than, so boxes that only share an edge do not overlap.
  return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Whether a label overlaps none of the labels drawn so far.
template <class Label>
bool ClearOfDrawn(const Rect& inBounds, const std::vector<Label>& inLabels, Rect Label::*inRect, bool Label::*inDrawn) {
  // Only labels already marked drawn block this one; a label dropped earlier never pushes out a
  // later one.
  return std::none_of(inLabels.begin(), inLabels.end(),
                      [&](const Label& other) { return other.*inDrawn && Overlap(other.*inRect, inBounds); });
}

}  // namespace

// ---- chart ----

const UInt32 CSizeStatPane::kColumnColors[10] = {0x003300FF, 0x0033CC33, 0x00CC3300, 0x0000FFFF, 0x000099FF,
                                                 0x00990066, 0x00336600, 0x00CCCC66, 0x0066CC66, 0x003399CC};

CSizeStatPane::CSizeStatPane(LStream* inStream) : LPane(inStream) {}

// Stops idling so SpendTime is not called on a destroyed pane.
CSizeStatPane::~CSizeStatPane() { StopIdling(); }

void CSizeStatPane::SetContext(CStatContext* inContext) {
  if (inContext == nullptr) {
    // A null context is reported and the previous context kept; idling starts either way.
    SignalText_("!(inContext != 0)");
  } else {
    mStatContext = inContext;
    mSizeStats = inContext->GetSizeStats();
  }
  StartIdling();
}

void CSizeStatPane::SpendTime(const EventRecord&) {
  const UInt32 now = UStatClock::Ticks();
  // Example: with mNextRefresh 1060, nothing happens until the tick count passes 1060.
  if (!(mNextRefresh < now) || mStatContext == nullptr) return;
  // An unchanged total leaves mNextRefresh as it is, so a change is picked up at the very next
  // idle call.
  if (mStatContext->GetTotalPackets() == mTotalDrawn) return;
  mNextRefresh = now + kRefreshTicks;
  // For a hidden pane the next refresh time still advances, but no redraw is requested.
  if (IsVisible()) Refresh();
}

void CSizeStatPane::SetDrawType(UInt8 inType) {
  mDrawType = inType;
  Refresh();
}

// Indices 10 and above get colour 0.
UInt32 CSizeStatPane::GetIndexedColor(UInt32 inIndex) { return inIndex < 10 ? kColumnColors[inIndex] : 0; }

std::string CSizeStatPane::BucketLabel(UInt32 inIndex) const {
  if (mSizeStats != nullptr) {
    if (const char* name = mSizeStats->IndexToName(inIndex)) return name;
  }
  const UInt32 n = mSizeStats != nullptr ? mSizeStats->GetCount() : 0;
  // The fallback list depends on the bucket count: 10 buckets use the ten-label list and any other
  // count the seven-label list. List indices are 1-based.
  return StatListCommands::ListText(n == 10 ? kTenBucketLabels : kSevenBucketLabels, SInt16(inIndex + 1));
}

Rect CSizeStatPane::PlotArea(const Rect& f) {
  // Example: a frame with top 0, left 0, bottom 300, right 400 gives a plot area with top 13, left
  // 40, bottom 260, right 387.
  return Rect{SInt16(f.top + 13), SInt16(f.left + 40), SInt16(f.bottom - 40), SInt16(f.right - 13)};
}

SInt32 CSizeStatPane::ColumnWidth(const Rect& f, UInt32 inBuckets) {
  if (inBuckets == 0) return 0;
  // However narrow the pane, a column stays one pixel wide.
  return std::max<SInt32>((f.right - f.left - 53 - 13 * SInt32(inBuckets)) / SInt32(inBuckets), 1);
}

std::vector<CSizeStatPane::SColumn> CSizeStatPane::CalcColumns(const Rect& inFrame) const {
  std::vector<SColumn> columns;
  if (mSizeStats == nullptr || mStatContext == nullptr) return columns;
  const Rect plot = PlotArea(inFrame);
  const UInt32 n = mSizeStats->GetCount();
  const SInt32 width = ColumnWidth(inFrame, n);
  const UInt64 total = mStatContext->GetTotalPackets();
  // The first column starts 13 past the plot's left edge (frame left + 53) and each next one width
  // + 13 further on, matching CalcBucketLabels.
  SInt32 x = plot.left + 13;
  for (UInt32 i = 0; i < n; ++i) {
    // A zero total gives share 0, so every column is empty.
    double share = total != 0 ? double(mSizeStats->IndexToStats(i)) / double(total) : 0.0;
    share = std::clamp(share, 0.0, 1.0);
    // The height truncates: a plot 247 high at share 0.25 gives a 61-pixel bar.
    const SInt32 height = SInt32((plot.bottom - plot.top) * share);
    SColumn column;
    column.bar = Rect{SInt16(plot.bottom - height), SInt16(x), plot.bottom, SInt16(x + width)};
    column.label = Percent(share);
    const Point size = TextSize(column.label, kThemeSmallSystemFont);
    // The label box is 12 high, 2 wider than the text, and centred 9 above the bar's top.
    column.labelBounds = BoxWithin((column.bar.left + column.bar.right) / 2.0, column.bar.top - 9.0, SInt16(size.h + 2),
                                   12, inFrame);
    // On narrow columns a label that would overlap its neighbour's is left out.
    column.labelDrawn = ClearOfDrawn(column.labelBounds, columns, &SColumn::labelBounds, &SColumn::labelDrawn);
    columns.push_back(column);
    x += width + 13;
  }
  return columns;
}

// Angles start at π/2 and decrease, so wedges run clockwise from twelve o'clock. Example: with
// total 200 and a first bucket of 50, the wedge runs from π/2 to 0.
std::vector<CSizeStatPane::SWedge> CSizeStatPane::CalcWedges() const {
  std::vector<SWedge> wedges;
  if (mSizeStats == nullptr || mStatContext == nullptr) return wedges;
  const UInt64 total = mStatContext->GetTotalPackets();
  if (total == 0) return wedges;
  UInt64 running = 0;
  for (UInt32 i = 0; i < mSizeStats->GetCount(); ++i) {
    const UInt64 k = mSizeStats->IndexToStats(i);
    // Empty buckets get no wedge, so each wedge keeps its bucket index for its colour.
    if (k == 0) continue;
    SWedge wedge;
    wedge.bucket = i;
    wedge.start = kPi / 2 - 2 * kPi * double(running) / double(total);
    wedge.end = kPi / 2 - 2 * kPi * double(running + k) / double(total);
    wedge.label = Percent(double(k) / double(total));
    wedges.push_back(wedge);
    running += k;
  }
  return wedges;
}

std::vector<CSizeStatPane::SLabel> CSizeStatPane::CalcBucketLabels(const Rect& f) const {
  std::vector<SLabel> labels;
  const UInt32 n = mSizeStats != nullptr ? mSizeStats->GetCount() : 0;
  // Labels exist only for 7 or 10 buckets.
  if (n != 7 && n != 10) return labels;
  const SInt32 w = ColumnWidth(f, n), axisY = f.bottom - 40;
  for (UInt32 i = 1; i <= n; ++i) {
    const SInt32 x = f.left + 53 + SInt32(i - 1) * (w + 13);
    // Odd-numbered labels sit on a row 12 below the axis and even-numbered ones on a row 24 below.
    // When columns are at least 120 wide, all labels share the first row.
    const SInt32 y0 = (i % 2 == 1 || w >= 120) ? axisY + 12 : axisY + 24;
    SLabel label;
    label.text = BucketLabel(i - 1);
    const Point size = TextSize(label.text, kThemeSmallSystemFont);
    label.bounds = BoxWithin(x + w / 2.0, y0 - 3.0, SInt16(size.h + 2), 12, f);
    label.drawn = ClearOfDrawn(label.bounds, labels, &SLabel::bounds, &SLabel::drawn);
    labels.push_back(label);
  }
  return labels;
}

double CSizeStatPane::PieRadius(const Rect& inFrame) {
  // Half the shorter side, less 50 for the labels: a 200 × 150 frame gives radius 25.
  return std::min(inFrame.right - inFrame.left, inFrame.bottom - inFrame.top) / 2.0 - 50.0;
}

std::vector<CSizeStatPane::SPieLabel> CSizeStatPane::CalcPieLabels(const Rect& inFrame) const {
  std::vector<SPieLabel> labels;
  const std::vector<SWedge> wedges = CalcWedges();
  const double radius = PieRadius(inFrame);
  if (wedges.empty() || radius < 2.0) return labels;
  const double cx = (inFrame.left + inFrame.right) / 2.0, cy = (inFrame.top + inFrame.bottom) / 2.0;
  for (const SWedge& w : wedges) {
    const double a = (w.start + w.end) / 2;
    const Point size = TextSize(w.label, kThemeSystemFont);
    // The label centre lies along the wedge's mid angle, radius + 34 out horizontally and radius +
    // 18 vertically. The sine is subtracted because local y grows downward. Boxes are at least 48
    // wide and 16 high.
    const Rect bounds = BoxWithin(cx + (radius + 34) * std::cos(a), cy - (radius + 18) * std::sin(a),
                                  std::max<SInt16>(48, SInt16(size.h + 4)), std::max<SInt16>(16, size.v), inFrame);
    labels.push_back(SPieLabel{w.bucket, w.label, bounds, false});
  }
  // The larger shares first, so that only small ones give way.
  std::vector<size_t> order(wedges.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort is stable, so equal shares keep bucket order; sorting indices keeps labels[i] paired
  // with wedges[i].
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return wedges[a].start - wedges[a].end > wedges[b].start - wedges[b].end;
  });
  for (size_t i : order) {
    labels[i].drawn = ClearOfDrawn(labels[i].bounds, labels, &SPieLabel::bounds, &SPieLabel::drawn);
  }
  return labels;
}

void CSizeStatPane::DrawSelf() {
  if (!FocusDraw()) return;
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  ApplyForeAndBackColors();
  // The background is not erased while printing.
  if (!IsPrinting()) EraseRect(&frame);
  // Nothing is drawn until at least one packet has been counted.
  if (mStatContext == nullptr || mStatContext->GetTotalPackets() == 0) return;
  switch (mDrawType) {
    case kColumns:
      DrawAxes(frame);
      DrawColumns(frame);
      break;
    case kPie:
      DrawPie(frame);
      break;
    default:
      break;
  }
}

void CSizeStatPane::DrawAxes(const Rect& f) {
  const Rect plot = PlotArea(f);
  // The vertical axis is one pixel left of the plot area's left edge.
  const SInt16 axisX = SInt16(f.left + 39), axisBottom = SInt16(f.bottom - 41), axisY = SInt16(f.bottom - 40);
  RGBForeColor(&kBlack);
  MoveTo(axisX, plot.top);
  LineTo(axisX, axisBottom);
  for (SInt16 i = 1; i <= 5; ++i) {
    // Five ticks at quarters from the plot top to axisBottom. For i = 5 the extra pixel puts the
    // tick at f.bottom − 40, level with the horizontal axis.
    SInt16 y = SInt16(plot.top + ((axisBottom - plot.top) * (i - 1)) / 4);
    if (i == 5) ++y;
    const Rect label{SInt16(y - 6), f.left, SInt16(y + 6), SInt16(axisX - 5)};
    UKitchenSink::TextBox(StatListCommands::ListText(kAxisLabels, i).c_str(), label, -1, kThemeSmallSystemFont,
                          nullptr, &kBlack, IsPrinting());
    RGBForeColor(&kBlack);
    MoveTo(SInt16(axisX - 5), y);
    LineTo(axisX, y);
  }
  MoveTo(axisX, axisY);
  LineTo(SInt16(f.right - 13), axisY);
  const UInt32 n = mSizeStats != nullptr ? mSizeStats->GetCount() : 0;
  // With any other bucket count the axes are drawn without bucket labels or ticks.
  if (n != 7 && n != 10) {
    SignalText_("Size stats returning invalid count");
    return;
  }
  const SInt32 w = ColumnWidth(f, n);
  const std::vector<SLabel> labels = CalcBucketLabels(f);
  for (UInt32 i = 1; i <= n; ++i) {
    const SInt32 x = f.left + 53 + SInt32(i - 1) * (w + 13);
    // The same row choice as in CalcBucketLabels, so each tick reaches toward its own label.
    const SInt32 y0 = (i % 2 == 1 || w >= 120) ? axisY + 12 : axisY + 24;
    if (labels[i - 1].drawn) {
      UKitchenSink::TextBox(labels[i - 1].text.c_str(), labels[i - 1].bounds, 1, kThemeSmallSystemFont, nullptr,
                            &kBlack, IsPrinting());
    }
    RGBForeColor(&kBlack);
    // First-row ticks run from axisY + 2 to the axis. Second-row ticks start at axisY + 14, past
    // the first row's labels.
    MoveTo(SInt16(x + w / 2), SInt16(y0 - 10));
    LineTo(SInt16(x + w / 2), axisY);
  }
}

void CSizeStatPane::DrawColumns(const Rect& inFrame) {
  if (mSizeStats == nullptr) {
    SignalText_("!(mSizeStats != 0)");
    return;
  }
  // The total is recorded before drawing; SpendTime compares against it.
  mTotalDrawn = mStatContext->GetTotalPackets();
  const std::vector<SColumn> columns = CalcColumns(inFrame);
  for (size_t i = 0; i < columns.size(); ++i) {
    const Rect& bar = columns[i].bar;
    const RGBColor color = UStatGraphDrawing::FromColorRef(GetIndexedColor(UInt32(i)));
    // Bars taller than one pixel are painted bevelled. Zero or one pixel high with a nonzero count
    // gives a line on the bar's bottom row instead.
    if (bar.bottom - bar.top > 1) {
      UStatGraphDrawing::PaintBevelRect(bar, color);
    } else if (mSizeStats->IndexToStats(UInt32(i)) > 0) {
      // A share too small for a pixel still shows on the axis.
      RGBForeColor(&color);
      MoveTo(bar.left, SInt16(bar.bottom - 1));
      LineTo(SInt16(bar.right - 1), SInt16(bar.bottom - 1));
    }
    if (!columns[i].labelDrawn) continue;
    UKitchenSink::TextBox(columns[i].label.c_str(), columns[i].labelBounds, 1, kThemeSmallSystemFont, nullptr, &kBlack,
                          IsPrinting());
  }
}

void CSizeStatPane::DrawPie(const Rect& inFrame) {
  if (mSizeStats == nullptr || mStatContext == nullptr) return;
  const std::vector<SWedge> wedges = CalcWedges();
  if (wedges.empty()) return;
  const double radius = PieRadius(inFrame);
  if (radius < 2.0) return;
  const std::vector<SPieLabel> labels = CalcPieLabels(inFrame);
  Rect port;
  CalcPortFrameRect(port);
  Rect bounds;
  GetPortBounds(GetMacPort(), &bounds);
  // The port height is used to flip y between QuickDraw (y down) and Core Graphics (y up).
  const double portHeight = bounds.bottom - bounds.top;
  // Centre in port pixels (y down) and in Core Graphics space (y up).
  const double cx = (port.left + port.right) / 2.0, cyDown = (port.top + port.bottom) / 2.0;
  const double cy = portHeight - cyDown;
  // Local coordinates are port coordinates moved by the frame's offset.
  const double dh = inFrame.left - port.left, dv = inFrame.top - port.top;
  if (IsPrinting()) {
    // Printing paints QuickDraw arcs in local coordinates: the pie's square is centred on the
    // frame, shifted by dh and dv.
    const Rect square{SInt16(cyDown - radius + dv), SInt16(cx - radius + dh), SInt16(cyDown + radius + dv),
                      SInt16(cx + radius + dh)};
    for (const SWedge& w : wedges) {
      const RGBColor color = UStatGraphDrawing::FromColorRef(GetIndexedColor(w.bucket));
      // Radians clockwise from π/2 become degrees clockwise from twelve o'clock. A wedge from π/2
      // to 0 gives start 0 and an extent of 90.
      const SInt16 start = SInt16(-360.0 * (w.start - kPi / 2) / (2 * kPi));
      const SInt16 end = SInt16(-360.0 * (w.end - kPi / 2) / (2 * kPi));
      RGBForeColor(&color);
      PaintArc(&square, start, SInt16(end - start));
    }
  } else {
    CGContextRef context = nullptr;
    // Without a Core Graphics context nothing more is drawn, labels included.
    if (QDBeginCGContext(GetMacPort(), &context) != noErr || context == nullptr) return;
    CGContextSetShouldAntialias(context, true);
    for (const SWedge& w : wedges) {
      UKitchenSink::SetCGFillColor(context, GetIndexedColor(w.bucket));
      CGContextBeginPath(context);
      CGContextMoveToPoint(context, cx, cy);
      // Only one wedge can span 2π: the case where one bucket holds every packet.
      if (w.start - w.end >= 2 * kPi - 1e-9) {
        // A whole circle: two half arcs, since one arc from an angle back to itself is empty.
        CGContextAddArc(context, cx, cy, radius, w.start, w.start - kPi, 1);
        CGContextAddArc(context, cx, cy, radius, w.start - kPi, w.end, 1);
      } else {
        // The clockwise flag matches the decreasing angles.
        CGContextAddArc(context, cx, cy, radius, w.start, w.end, 1);
      }
      CGContextClosePath(context);
      CGContextFillPath(context);
    }
    // Each label's box fades to white towards its centre so the text reads over anything.
    for (const SPieLabel& label : labels) {
      if (!label.drawn) continue;
      const Rect& b = label.bounds;
      // The label centre is moved from local to port coordinates and then flipped to Core Graphics
      // y.
      const double bx = (b.left + b.right) / 2.0 - dh, by = portHeight - ((b.top + b.bottom) / 2.0 - dv);
      // Ten nested rectangles, each 10% white, shrink toward the centre. The centre is covered ten
      // times, about 1 − 0.9¹⁰ ≈ 65% white, and the edges once.
      for (int i = 1; i <= 10; ++i) {
        const double bw = (b.right - b.left) * i / 10.0, bh = (b.bottom - b.top) * i / 10.0;
        CGContextSetRGBFillColor(context, 1, 1, 1, 0.1);
        CGContextFillRect(context, CGRectMake(bx - bw / 2, by - bh / 2, bw, bh));
      }
    }
    QDEndCGContext(GetMacPort(), &context);
  }
  // Text is drawn after the Core Graphics context is released, on top of the wedges and halos.
  for (size_t i = 0; i < wedges.size(); ++i) {
    const SWedge& w = wedges[i];
    if (labels[i].drawn) {
      UKitchenSink::TextBox(w.label.c_str(), labels[i].bounds, 1, kThemeSystemFont, nullptr, &kBlack, IsPrinting());
    }
    SizeViewLog().debug(w.label + " start=" + std::to_string(w.start) + " end=" + std::to_string(w.end));
  }
}

// ---- legend ----

CSizeLegendPane::CSizeLegendPane(LStream* inStream) : LPane(inStream) {}

CSizeLegendPane::~CSizeLegendPane() = default;

void CSizeLegendPane::SetContext(CStatContext* inContext, CSizeStatPane* inChart) {
  // The chart supplies the colours and bucket names, so the legend always matches it.
  mContext = inContext;
  mChart = inChart;
}

void CSizeLegendPane::DrawSelf() {
  if (!FocusDraw()) return;
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  ApplyForeAndBackColors();
  if (!IsPrinting()) EraseRect(&frame);
  if (mContext == nullptr || mChart == nullptr) return;
  const UInt32 n = mContext->GetSizeStats()->GetCount();
  if (n == 0) return;
  // Rows split the height evenly: a frame 140 high with 7 buckets gives rows of 20 with centres at
  // 10, 30 and so on. Each swatch is 16 high and 20 wide.
  const SInt32 rowHeight = (frame.bottom - frame.top) / SInt32(n);
  UTextTraits::SetPortTextTraits(kTextTraits);
  for (UInt32 i = 0; i < n; ++i) {
    const SInt16 y = SInt16(frame.top + rowHeight / 2 + SInt32(i) * rowHeight);
    const Rect swatch{SInt16(y - 8), SInt16(frame.left + 5), SInt16(y + 8), SInt16(frame.left + 25)};
    UStatGraphDrawing::PaintBevelRect(swatch, UStatGraphDrawing::FromColorRef(mChart->GetIndexedColor(i)));
    const Rect label{SInt16(y - 8), SInt16(frame.left + 30), SInt16(y + 8), frame.right};
    UKitchenSink::TextBox2(nullptr, mChart->BucketLabel(i), kBlack, label, -2, nullptr, IsPrinting());
  }
}

// ---- container ----

CSizeView::CSizeView(LStream* inStream) : LView(inStream) {}

CSizeView::~CSizeView() = default;

void CSizeView::FinishCreateSelf() {
  for (PaneIDT id : {kColumnsControl, kPieControl, kPauseControl}) {
    // Any pane that is missing or of another class is skipped rather than treated as an error.
    if (auto* control = dynamic_cast<LControlPane*>(FindPaneByID(id))) control->AddListener(this);
  }
  mChart = dynamic_cast<CSizeStatPane*>(FindPaneByID(kChartPane));
  mLegend = dynamic_cast<CSizeLegendPane*>(FindPaneByID(kLegendPane));
  // The divider is given the chart above or left and the legend below or right.
  if (auto* divider = dynamic_cast<CDividerPane*>(FindPaneByID(kDividerPane))) {
    if (mChart != nullptr) divider->AddTopLeftPane(mChart, true);
    if (mLegend != nullptr) divider->AddBotRightPane(mLegend, true);
  }
}

// Making itself the target lets this view's FindCommandStatus and ObeyCommand handle Print and
// Save.
void CSizeView::ShowSelf() { SwitchTarget(this); }

// The chart is given the context before the legend, which reads through the chart.
void CSizeView::SetContext(CStatContext* inContext, IQuibSetup*) {
  mContext = inContext;
  if (mChart != nullptr) mChart->SetContext(inContext);
  if (mLegend != nullptr) mLegend->SetContext(inContext, mChart);
}

void CSizeView::ListenToMessage(MessageT inMessage, void* ioParam) {
  // Radio buttons also announce being switched off: only the one switched on counts.
  const bool on = ioParam == nullptr || *static_cast<const SInt32*>(ioParam) != 0;
  if (mChart == nullptr) return;
  if (inMessage == msg_Columns && on) {
    mChart->SetDrawType(CSizeStatPane::kColumns);
  } else if (inMessage == msg_Pie && on) {
    mChart->SetDrawType(CSizeStatPane::kPie);
  } else if (inMessage == msg_SizePause) {
    // A pause control value of 1 stops idling; any other value resumes it.
    if (GetValueForPaneID(kPauseControl) == 1) {
      mChart->StopIdling();
    } else {
      mChart->StartIdling();
    }
  }
}

void CSizeView::FindCommandStatus(CommandT inCommand, Boolean& outEnabled, Boolean& outUsesMark, UInt16& outMark,
                                  Str255 outName) {
  if (inCommand == cmd_Print) {
    outEnabled = true;
    return;
  }
  if (inCommand == StatListCommands::cmd_SaveStatistics) {
    outEnabled = true;
    Str255 text;
    GetIndString(text, 1103, 9);
    // The length byte and the text are copied together. An empty string leaves the menu item's
    // name unchanged.
    if (text[0] != 0) std::memcpy(outName, text, size_t(text[0]) + 1);
    return;
  }
  LCommander::FindCommandStatus(inCommand, outEnabled, outUsesMark, outMark, outName);
}

Boolean CSizeView::ObeyCommand(CommandT inCommand, void* ioParam) {
  if (inCommand == cmd_Print) {
    DoPrint();
    return true;
  }
  if (inCommand == StatListCommands::cmd_SaveStatistics) {
    Str255 text;
    // Save statistics shows an alert instead of writing anything.
    GetIndString(text, 130, 2);
    UAlertUtils::ShowAlert(10000, 0, text, 128, -1);
    return true;
  }
  return LCommander::ObeyCommand(inCommand, ioParam);
}

void CSizeView::DoPrint() {
  // The three StPrinting objects last through the PrintPane call; the chart and legend branch on
  // IsPrinting while drawing.
  CPrintable::StPrinting self(this);
  CPrintable::StPrinting chart(mChart);
  CPrintable::StPrinting legend(mLegend);
  UStatGraphPrinting::PrintPane(FindPaneByID(kPrintPane));
}
