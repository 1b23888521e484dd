/*
 * Draws the frame around a history graph subview and the labels that go with it. The graph is
 * found among the subpanes when creation finishes. Each label rectangle is derived from the
 * graph's port frame, converted to local coordinates. CalcHLabels spreads mHTicks + 1 date-time
 * labels over the visible time span, and CalcVLabels spreads mVTicks + 1 values from the graph's
 * maximum down to its minimum; both drop labels that would crowd the one before. DrawSelf paints
 * everything, and the Immediate variants let the graph redraw one axis on its own.
 */
#include "statviews/CHistoryBorderPane.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/CCFMutableString.h"
#include "foundation/ULog4Cpp.h"
#include "platform/hitoolbox/Appearance.h"
#include "platform/powerplant/LStream.h"
#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "statviews/CHistoryGraphView.h"
#include "statviews/UStatGraphDrawing.h"
#include "ui/UKitchenSink.h"

using UStatGraphDrawing::FromColorRef;

namespace {

constexpr SInt16 kLabelGap = 6;  // least space between two time labels

// Measured in the small system theme font, the font the time labels are drawn in, so the overlap
// test matches what appears.
SInt16 LabelWidth(const std::string& inText) {
  CCFMutableString text(inText);
  Point bounds{0, 0};
  GetThemeTextDimensions(text, kThemeSmallSystemFont, kThemeStateActive, false, &bounds, nullptr);
  return bounds.h;
}

// The first byte is the length and the characters follow it.
std::string PString(ConstStringPtr inText) { return std::string(reinterpret_cast<const char*>(inText + 1), inText[0]); }

}  // namespace

CHistoryBorderPane::CHistoryBorderPane(LStream* inStream) : LView(inStream) {
  *inStream >> mLabelTraits >> mTitleTraits;
}

CHistoryBorderPane::~CHistoryBorderPane() = default;

void CHistoryBorderPane::FinishCreateSelf() {
  for (LPane* sub : GetSubPanes()) {
    // The first subpane that is a CHistoryGraphView becomes the graph. Every rectangle and label
    // depends on it, so without one they all come out empty.
    if (auto* graph = dynamic_cast<CHistoryGraphView*>(sub)) {
      mGraphView = graph;
      break;
    }
  }
  if (mGraphView == nullptr) SignalText_("!(mGraphView != 0)");
}

void CHistoryBorderPane::SetTitle(ConstStringPtr inTitle) {
  std::memcpy(mTitle, inTitle, size_t(inTitle[0]) + 1);
  Refresh();
}

void CHistoryBorderPane::GetTitle(StringPtr outTitle) const { std::memcpy(outTitle, mTitle, size_t(mTitle[0]) + 1); }

void CHistoryBorderPane::ApplyForeAndBackColors() const {
  PenNormal();
  const RGBColor back = FromColorRef(mBackgroundColor), fore = FromColorRef(mTextColor);
  RGBBackColor(&back);
  RGBForeColor(&fore);
}

void CHistoryBorderPane::SubImageChanged(LView* inSubView) {
  if (LView* super = GetSuperView()) super->SubImageChanged(inSubView);
}

// ---- rectangles ----

bool CHistoryBorderPane::GraphFrame(Rect& outFrame) const {
  outFrame = Rect{0, 0, 0, 0};
  if (mGraphView == nullptr) return false;
  Rect port;
  if (!mGraphView->CalcPortFrameRect(port)) return false;
  // The port corners are converted one point at a time, which gives the graph's frame in this
  // pane's local coordinates.
  Point topLeft{port.top, port.left}, botRight{port.bottom, port.right};
  PortToLocalPoint(topLeft);
  PortToLocalPoint(botRight);
  outFrame = Rect{topLeft.v, topLeft.h, botRight.v, botRight.h};
  return true;
}

bool CHistoryBorderPane::GetLocalTitleRect(Rect& outRect) const {
  Rect g, f;
  outRect = Rect{0, 0, 0, 0};
  if (!GraphFrame(g) || !CalcLocalFrameRect(f)) return false;
  // Runs from one pixel below the pane's top to one pixel above the graph, and is as wide as the
  // graph.
  outRect = Rect{SInt16(f.top + 1), g.left, SInt16(g.top - 1), g.right};
  return true;
}

bool CHistoryBorderPane::GetLocalHLabelRect(Rect& outRect) const {
  Rect g, f;
  outRect = Rect{0, 0, 0, 0};
  if (!GraphFrame(g) || !CalcLocalFrameRect(f)) return false;
  // Runs from just below the graph to the pane's bottom, across the full pane width, leaving room
  // for the ticks and time labels.
  outRect = Rect{SInt16(g.bottom + 1), f.left, f.bottom, f.right};
  return true;
}

bool CHistoryBorderPane::GetLocalVLabelRect(Rect& outRect) const {
  Rect g, f;
  outRect = Rect{0, 0, 0, 0};
  if (!GraphFrame(g) || !CalcLocalFrameRect(f)) return false;
  // The graph's left edge is local; the rectangle ends one pixel before it.
  outRect = Rect{f.top, f.left, SInt16(g.bottom + 6), SInt16(f.left + g.left - 1)};
  return true;
}

// ---- labels ----

std::string CHistoryBorderPane::TimeLabel(UInt32 inSeconds) {
  Str255 date, time;
  DateString(long(inSeconds), shortDate, date, nullptr);
  TimeString(long(inSeconds), true, time, nullptr);
  return PString(date) + " " + PString(time);
}

std::vector<CHistoryBorderPane::SLabel> CHistoryBorderPane::CalcHLabels() const {
  std::vector<SLabel> labels;
  Rect g;
  if (mGraphView == nullptr || !GraphFrame(g)) return labels;
  const UInt32 t0 = mGraphView->GetFirstVisibleTime(), t1 = mGraphView->GetLastVisibleTime();
  const UInt64 span = UInt32(t1 - t0);
  const SInt32 width = g.right - g.left;
  // ticks is kept at least 1 for the divisions, but the loop still runs mHTicks + 1 times; with
  // mHTicks 0, only the label at t0 is made.
  const UInt32 ticks = std::max<UInt32>(mHTicks, 1);
  SInt32 lastRight = -32768;
  for (UInt32 i = 0; i <= mHTicks; ++i) {
    const UInt32 t = UInt32(t0 + (span * i) / ticks);
    // For example, width 300 with 5 ticks puts the labels at x = 0, 60, 120, 180, 240 and 300,
    // each centred on its tick.
    const SInt32 x = SInt32((SInt64(width) * i) / ticks);
    SLabel label;
    label.text = TimeLabel(t);
    const SInt16 w = LabelWidth(label.text);
    const SInt16 left = SInt16(g.left + x - w / 2);
    label.bounds = Rect{SInt16(g.bottom + 7), left, SInt16(g.bottom + 19), SInt16(left + w)};
    // A skipped label does not move lastRight, so the next label is measured against the last one
    // actually shown.
    label.drawn = label.bounds.left >= lastRight + kLabelGap;
    if (label.drawn) lastRight = label.bounds.right;
    labels.push_back(label);
  }
  return labels;
}

std::vector<CHistoryBorderPane::SLabel> CHistoryBorderPane::CalcVLabels() const {
  std::vector<SLabel> labels;
  Rect g, area;
  if (mGraphView == nullptr || !GraphFrame(g) || !GetLocalVLabelRect(area)) return labels;
  const double minimum = mGraphView->GetMinValue();
  double maximum = mGraphView->GetMaxValue();
  const bool percent = TestFlag(kFlagPercent);
  if (percent) {
    // Without a link speed there is no percentage to show: every label reads 0.
    const double speed = mGraphView->GetMaxSpeed();
    // For example, a maximum of 1 000 000 with speed 10 000 000 gives 0.0125; after the ×100
    // below, that prints as 1.25 with kFlagDecimals set.
    maximum = speed > 0.0 ? maximum / (8.0 * speed) : 0.0;
  }
  const double range = maximum - minimum;
  const SInt32 height = g.bottom - g.top;
  const UInt32 ticks = std::max<UInt32>(mVTicks, 1);
  SInt32 lastBottom = -32768;
  for (UInt32 i = 0; i <= mVTicks; ++i) {
    // Labels run from the maximum at i = 0 (top) to the minimum at the bottom; for example, max
    // 100, min 0 and 5 ticks give 100, 80, 60, 40, 20, 0.
    double v = percent && maximum == 0.0 ? 0.0 : maximum - (range * i) / ticks;
    const SInt32 y = SInt32((UInt32(height) * i) / ticks);
    if (v < mLabelFloor) v = mLabelFloor;
    if (percent) v *= 100.0;
    char text[64];
    std::snprintf(text, sizeof text, TestFlag(kFlagDecimals) ? "%.2f" : "%.0f", double(float(v)));
    // Each label is 12 pixels tall, from 8 above its tick to 4 below, and ends 7 pixels left of
    // the graph.
    SLabel label{text, Rect{SInt16(g.top + y - 8), area.left, SInt16(g.top + y + 4), SInt16(g.left - 7)}, true};
    // On a short graph a label that would overlap the one above it is left out.
    label.drawn = label.bounds.top >= lastBottom;
    if (label.drawn) lastBottom = label.bounds.bottom;
    labels.push_back(label);
  }
  return labels;
}

// ---- drawing ----

bool CHistoryBorderPane::CanDraw() { return IsVisible() && FocusDraw(); }

void CHistoryBorderPane::DrawHLabelsImmediate() {
  if (!CanDraw()) return;
  // The Immediate variants focus and set up the port themselves, because the graph calls them
  // outside DrawSelf when it scrolls, samples or rescales.
  UTextTraits::SetPortTextTraits(mLabelTraits);
  ApplyForeAndBackColors();
  DrawHLabels();
}

void CHistoryBorderPane::DrawVLabelsImmediate() {
  if (!CanDraw()) return;
  UTextTraits::SetPortTextTraits(mLabelTraits);
  ApplyForeAndBackColors();
  DrawVLabels();
}

void CHistoryBorderPane::DrawSelf() {
  if (!FocusDraw()) return;
  Rect frame;
  CalcLocalFrameRect(frame);
  ApplyForeAndBackColors();
  if (!IsPrinting()) EraseRect(&frame);
  Rect g;
  if (GraphFrame(g)) {
    InsetRect(&g, -1, -1);
    FrameRect(&g);
  }
  UTextTraits::SetPortTextTraits(mLabelTraits);
  // Setting text traits can also set the port's text colour, so the pane's colours are applied
  // again afterwards.
  ApplyForeAndBackColors();
  DrawHLabels();
  DrawVLabels();
  DrawTitle();
}

void CHistoryBorderPane::DrawTitle() {
  Rect area;
  if (!GetLocalTitleRect(area)) return;
  const RGBColor color = FromColorRef(mTitleColor);
  const std::string title = PString(mTitle);
  if (IsPrinting()) {
    UKitchenSink::TextBox2(nullptr, title, color, area, 1, nullptr, true);
    return;
  }
  // One line, shortened to the rectangle rather than wrapped.
  CCFMutableString text(title);
  TruncateThemeText(const_cast<CFMutableStringRef>(static_cast<CFStringRef>(text)), kThemeEmphasizedSystemFont,
                    kThemeStateActive, SInt16(area.right - area.left), truncEnd, nullptr);
  RGBForeColor(&color);
  DrawThemeTextBox(text, kThemeEmphasizedSystemFont, kThemeStateActive, false, &area, 1, nullptr);
}

void CHistoryBorderPane::DrawHLabels() {
  Rect area, g;
  if (!GetLocalHLabelRect(area) || !GraphFrame(g)) return;
  // The whole strip is cleared so that a shorter label leaves nothing of a longer one.
  if (!IsPrinting()) EraseRect(&area);
  const RGBColor black{0, 0, 0};
  RGBColor tick;
  // The pane's foreground colour is saved for the ticks and set again before each one, because the
  // labels are drawn in black.
  GetForeColor(&tick);
  const std::vector<SLabel> labels = CalcHLabels();
  const UInt32 ticks = std::max<UInt32>(mHTicks, 1);
  for (size_t i = 0; i < labels.size(); ++i) {
    const SLabel& label = labels[i];
    // Ticks are drawn for every label, shown or skipped, at the same x positions CalcHLabels used.
    if (label.drawn) UKitchenSink::TextBox(label.text.c_str(), label.bounds, 1, kThemeSmallSystemFont, nullptr, &black,
                                           IsPrinting());
    const SInt16 x = SInt16(g.left + (SInt64(g.right - g.left) * SInt64(i)) / ticks);
    RGBForeColor(&tick);
    MoveTo(x, SInt16(g.bottom + 1));
    LineTo(x, SInt16(g.bottom + 5));
  }
}

void CHistoryBorderPane::DrawVLabels() {
  Rect area;
  // This checks visibility but does not focus; both callers focus first.
  if (mGraphView == nullptr || !IsVisible() || !GetLocalVLabelRect(area)) return;
  if (!IsPrinting()) EraseRect(&area);
  const RGBColor black{0, 0, 0};
  for (const SLabel& label : CalcVLabels()) {
    if (!label.drawn) continue;
    UKitchenSink::TextBox(label.text.c_str(), label.bounds, -1, kThemeSmallSystemFont, nullptr, &black, IsPrinting());
  }
}
