/*
 * Draws the host style's controls into a HostRaster through the application's QStyle and answers
 * where their parts lie, so drawing and hit testing use the same geometry. Each Draw function
 * opens a ClippedPainter limited to the clip, the raster and the control's rectangle, returns at
 * once when that leaves nothing, and fills in a QStyleOption through InitOption before handing it
 * to the style. Scroll bars and pop-up buttons are laid out from (0, 0) and moved into place, and
 * scroll bars are drawn from a small cache of images. The geometry functions build the same
 * options with a default StyleState and move the style's rectangles back to raster coordinates.
 */
#include "platform/host/HostControlStyle.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>

#include <algorithm>
#include <vector>

#include "platform/host/HostApp.h"
#include "platform/host/HostQt.h"

namespace host {

namespace {

// Fills what every control shares: the rectangle, the state flags and a palette whose colour group
// follows the state, Disabled winning over Active, so an enabled but inactive control gets the
// Inactive colours. The direction is fixed left to right.
void InitOption(QStyleOption& opt, const HostRect& rect, const StyleState& s) {
  opt.rect = ToQRect(rect);
  opt.state = QStyle::State_None;
  if (s.enabled) opt.state |= QStyle::State_Enabled;
  if (s.active) opt.state |= QStyle::State_Active;
  if (s.focused) opt.state |= QStyle::State_HasFocus;
  QPalette pal = QApplication::palette();
  pal.setCurrentColorGroup(!s.enabled ? QPalette::Disabled : (s.active ? QPalette::Active : QPalette::Inactive));
  opt.palette = pal;
  opt.direction = Qt::LeftToRight;
}

// A painter over the raster limited to the clip; inactive when there is nothing to draw.
class ClippedPainter {
 public:
  // The region is the clip ∩ the raster's bounds ∩ the control's rectangle; when that is empty the
  // painter is never begun, Active() stays false and each Draw function returns before touching
  // the raster.
  ClippedPainter(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect) : raster_(raster) {
    EnsureApplication();
    region_ = ToQRegion(clip) & ToQRect(raster.Bounds()) & ToQRect(rect);
    if (region_.isEmpty() || rect.IsEmpty()) return;
    painter_.begin(&RasterImage(raster));
    painter_.setClipRegion(region_);
  }
  // Only a painter that was begun is ended, and only then is the bounding rectangle of the painted
  // region marked dirty, so a skipped draw marks nothing.
  ~ClippedPainter() {
    if (painter_.isActive()) {
      painter_.end();
      raster_.MarkDirty(FromQRect(region_.boundingRect()));
    }
  }
  ClippedPainter(const ClippedPainter&) = delete;
  ClippedPainter& operator=(const ClippedPainter&) = delete;

  bool Active() const { return painter_.isActive(); }
  QPainter* operator->() { return &painter_; }
  QPainter* get() { return &painter_; }

 private:
  HostRaster& raster_;
  QRegion region_;
  QPainter painter_;
};

// Complex controls are laid out from (0, 0): their options cover the control's size and
// painters and points are moved to match.
HostRect AtOrigin(const HostRect& rect) { return HostRect{0, 0, rect.Width(), rect.Height()}; }

// Shifts a control-local rectangle into raster coordinates: r at (10, 2) sized 20 × 5, with the
// control at left 100 and top 50, gives {110, 52, 130, 57}.
HostRect Moved(const QRect& r, const HostRect& to) {
  return HostRect{r.left() + to.left, r.top() + to.top, r.left() + to.left + r.width(), r.top() + to.top + r.height()};
}

// A range given backwards is squeezed to one value: minimum 5 and maximum 2 give 5..5, and the
// value is clamped to 5. A negative viewSize becomes a page step of 0. The option covers the
// control at the origin, so the style's sub-control rectangles come out control-local.
QStyleOptionSlider ScrollBarOption(const HostRect& rect, const ScrollBarSpec& spec, const StyleState& state) {
  QStyleOptionSlider opt;
  InitOption(opt, AtOrigin(rect), state);
  opt.orientation = spec.horizontal ? Qt::Horizontal : Qt::Vertical;
  if (spec.horizontal) opt.state |= QStyle::State_Horizontal;
  opt.minimum = spec.minimum;
  opt.maximum = std::max(spec.minimum, spec.maximum);
  opt.sliderPosition = std::clamp(spec.value, opt.minimum, opt.maximum);
  opt.sliderValue = opt.sliderPosition;
  opt.singleStep = 1;
  opt.pageStep = std::max(0, spec.viewSize);
  opt.subControls = QStyle::SC_All;
  return opt;
}

// A bar's look follows from its size, state, parts and thumb, the bar being drawn over
// its own background. A list that follows its end redraws its bar a few times a second
// while the thumb moves a pixel now and then, so the last bars drawn are kept as images.
const QImage& ScrollBarImage(const QStyleOptionSlider& opt, QImage::Format format) {
  // Every option field the drawing below reads, plus the thumb rectangle the style derives from
  // them, so two options with equal keys give the same pixels.
  struct Key {
    QSize size;
    int orientation;
    int state;
    int subControls;
    int activeSubControls;
    qint64 palette;
    QRect slider;
    bool atMinimum;
    bool atMaximum;
    QImage::Format format;
    const QStyle* style;
    bool operator==(const Key&) const = default;
  };
  struct Kept {
    Key key;
    QImage image;
  };
  // Entries are appended until eight exist; after that next walks round them, replacing the oldest
  // first since they were filled in order. The returned reference stays valid only until a later
  // call replaces that entry, so callers draw it before asking again.
  constexpr std::size_t kKept = 8;
  // Reserved to its full size up front so push_back never reallocates and a reference handed out
  // while the cache fills is not moved.
  static std::vector<Kept> kept = [] {
    std::vector<Kept> v;
    v.reserve(kKept);
    return v;
  }();
  static std::size_t next = 0;
  QStyle* style = QApplication::style();
  // Empty when the slider is not among the drawn parts, which also skips the thumb drawn over
  // below.
  const QRect slider = (opt.subControls & QStyle::SC_ScrollBarSlider) != 0
                           ? style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider)
                           : QRect();
  const Key key{opt.rect.size(), int(opt.orientation), int(opt.state), int(opt.subControls),
                int(opt.activeSubControls), opt.palette.cacheKey(), slider, opt.sliderPosition == opt.minimum,
                opt.sliderPosition == opt.maximum, format, style};
  for (const Kept& k : kept) {
    if (k.key == key) return k.image;
  }
  // A new QImage holds no defined pixels, so the window colour goes down before the style draws
  // over it.
  QImage image(opt.rect.size(), format);
  {
    QPainter painter(&image);
    painter.fillRect(opt.rect, opt.palette.color(QPalette::Window));
    style->drawComplexControl(QStyle::CC_ScrollBar, &opt, &painter);
    // The style draws the thumb in the light button colour over a slightly darker track,
    // so a long thumb reads as track and the short rest of the track as the thumb. The
    // thumb is drawn darker than its track, as desktop scroll bars draw it.
    if (!slider.isEmpty() && (opt.state & QStyle::State_Enabled) != 0) {
      const bool pressed = (opt.activeSubControls & QStyle::SC_ScrollBarSlider) != 0 &&
                           (opt.state & QStyle::State_Sunken) != 0;
      // Pressed darkens by 125, otherwise by 105; both start from the Active group, so the thumb's
      // colour does not follow the option's colour group.
      const QColor thumb = opt.palette.color(QPalette::Active, QPalette::Mid).darker(pressed ? 125 : 105);
      const bool horizontal = opt.orientation == Qt::Horizontal;
      // Inset 3 px across the bar and 1 px along it, with a radius of half the thinner side for
      // round ends: a 10 × 40 slider in a vertical bar becomes 4 × 38 with radius 2.
      const QRectF r = QRectF(slider).adjusted(horizontal ? 1 : 3, horizontal ? 3 : 1, horizontal ? -1 : -3,
                                               horizontal ? -3 : -1);
      const qreal radius = std::min(r.width(), r.height()) / 2;
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(Qt::NoPen);
      painter.setBrush(thumb);
      painter.drawRoundedRect(r, radius, radius);
    }
  }
  if (kept.size() < kKept) {
    kept.push_back(Kept{key, std::move(image)});
    return kept.back().image;
  }
  Kept& slot = kept[next];
  next = (next + 1) % kKept;
  slot = Kept{key, std::move(image)};
  return slot.image;
}

// Up maps to the style's Sub parts and Down to its Add parts; None gives SC_None.
QStyle::SubControl ToSubControl(ScrollBarPart part) {
  switch (part) {
    case ScrollBarPart::LineUp: return QStyle::SC_ScrollBarSubLine;
    case ScrollBarPart::LineDown: return QStyle::SC_ScrollBarAddLine;
    case ScrollBarPart::PageUp: return QStyle::SC_ScrollBarSubPage;
    case ScrollBarPart::PageDown: return QStyle::SC_ScrollBarAddPage;
    case ScrollBarPart::Thumb: return QStyle::SC_ScrollBarSlider;
    case ScrollBarPart::None: break;
  }
  return QStyle::SC_None;
}

}  // namespace

// Values outside the enumeration give 0.
int GetStyleMetric(StyleMetric metric) {
  EnsureApplication();
  QStyle* style = QApplication::style();
  switch (metric) {
    case StyleMetric::IndicatorSize: return style->pixelMetric(QStyle::PM_IndicatorWidth);
    case StyleMetric::RadioIndicatorSize: return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth);
    case StyleMetric::ScrollBarExtent: return style->pixelMetric(QStyle::PM_ScrollBarExtent);
  }
  return 0;
}

// ---- Scroll bars ----

void DrawScrollBar(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                   const ScrollBarSpec& spec, const StyleState& state, ScrollBarPart pressed) {
  ClippedPainter painter(raster, clip, rect);
  if (!painter.Active()) return;
  QStyleOptionSlider opt = ScrollBarOption(rect, spec, state);
  // With maximum not above minimum only the groove and the two arrows are drawn, so there is no
  // thumb and no page areas, and the slider drops out of the cache key.
  if (spec.maximum <= spec.minimum) {
    // Nothing to scroll: the track alone.
    opt.subControls = QStyle::SC_ScrollBarGroove | QStyle::SC_ScrollBarAddLine | QStyle::SC_ScrollBarSubLine;
  }
  // The pressed part becomes the active one and the control sunken; the cache key records both
  // through activeSubControls and state.
  if (pressed != ScrollBarPart::None) {
    opt.activeSubControls = ToSubControl(pressed);
    opt.state |= QStyle::State_Sunken;
  }
  painter->translate(rect.left, rect.top);
  // Source copies the cached image's pixels, alpha included, over the raster instead of blending
  // them with what was there.
  painter->setCompositionMode(QPainter::CompositionMode_Source);
  painter->drawImage(0, 0, ScrollBarImage(opt, RasterImage(raster).format()));
}

ScrollBarPart ScrollBarPartAt(const HostRect& rect, const ScrollBarSpec& spec, HostPoint point) {
  EnsureApplication();
  if (!rect.Contains(point)) return ScrollBarPart::None;
  const QStyleOptionSlider opt = ScrollBarOption(rect, spec, StyleState{});
  QStyle* style = QApplication::style();
  // The thumb is tried first, so where its rectangle overlaps another part's the thumb wins; it is
  // skipped when there is nothing to scroll, matching DrawScrollBar. The point is made
  // control-local to match the option laid out at the origin.
  for (ScrollBarPart part : {ScrollBarPart::Thumb, ScrollBarPart::LineUp, ScrollBarPart::LineDown,
                             ScrollBarPart::PageUp, ScrollBarPart::PageDown}) {
    if (part == ScrollBarPart::Thumb && spec.maximum <= spec.minimum) continue;
    if (style->subControlRect(QStyle::CC_ScrollBar, &opt, ToSubControl(part)).contains(point.x - rect.left, point.y - rect.top)) {
      return part;
    }
  }
  return ScrollBarPart::None;
}

HostRect ScrollBarPartRect(const HostRect& rect, const ScrollBarSpec& spec, ScrollBarPart part) {
  EnsureApplication();
  // None has no rectangle and gives an empty HostRect.
  if (part == ScrollBarPart::None) return HostRect{};
  const QStyleOptionSlider opt = ScrollBarOption(rect, spec, StyleState{});
  return Moved(QApplication::style()->subControlRect(QStyle::CC_ScrollBar, &opt, ToSubControl(part)), rect);
}

void ScrollBarTrack(const HostRect& rect, const ScrollBarSpec& spec, int* start, int* span) {
  EnsureApplication();
  const QStyleOptionSlider opt = ScrollBarOption(rect, spec, StyleState{});
  QStyle* style = QApplication::style();
  const QRect groove = style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove);
  const QRect thumb = style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider);
  // start is in raster coordinates; span is the groove's length less the thumb's, 0 when the thumb
  // fills the groove: a 200 px groove with a 40 px thumb gives 160.
  if (spec.horizontal) {
    *start = rect.left + groove.left();
    *span = std::max(0, groove.width() - thumb.width());
  } else {
    *start = rect.top + groove.top();
    *span = std::max(0, groove.height() - thumb.height());
  }
}

int ScrollBarValueAt(const HostRect& rect, const ScrollBarSpec& spec, int offset) {
  int start = 0, span = 0;
  ScrollBarTrack(rect, spec, &start, &span);
  // A thumb that cannot move or an empty range maps every offset to the minimum.
  if (span <= 0 || spec.maximum <= spec.minimum) return spec.minimum;
  // The offset is clamped to the track, then mapped linearly: minimum 0, maximum 100 and span 200
  // turn offset 50 into 25, while offset 300 clamps to 200 and gives 100.
  return QStyle::sliderValueFromPosition(spec.minimum, spec.maximum, std::clamp(offset, 0, span), span);
}

// ---- Little arrows ----

void DrawLittleArrows(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                      const StyleState& state, int pressed) {
  ClippedPainter painter(raster, clip, rect);
  if (!painter.Active()) return;
  QStyle* style = QApplication::style();
  // The odd pixel goes to the lower half: a rectangle 21 px tall at top 100 gives halves 100–110
  // and 110–121.
  const int middle = rect.top + rect.Height() / 2;
  const HostRect halves[2] = {HostRect{rect.left, rect.top, rect.right, middle},
                              HostRect{rect.left, middle, rect.right, rect.bottom}};
  // The whole rectangle is filled first so any gap the bevels leave shows the window colour.
  painter->fillRect(ToQRect(rect), QApplication::palette().color(QPalette::Window));
  for (int i = 0; i < 2; ++i) {
    QStyleOptionButton button;
    InitOption(button, halves[i], state);
    // pressed counts halves from 1, so 1 sinks the up half and 2 the down one; any other value
    // leaves both raised.
    button.state |= pressed == i + 1 ? QStyle::State_Sunken : QStyle::State_Raised;
    style->drawControl(QStyle::CE_PushButtonBevel, &button, painter.get());
    QStyleOption arrow;
    // The arrow's area is inset a quarter of the half's shorter side across and half that up and
    // down, at least 2 px: a 16 × 10 half gets inset 2 and an arrow area of 12 × 8.
    const int inset = std::max(2, std::min(halves[i].Width(), halves[i].Height()) / 4);
    InitOption(arrow, HostRect{halves[i].left + inset, halves[i].top + inset / 2, halves[i].right - inset,
                               halves[i].bottom - inset / 2},
               state);
    style->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &arrow, painter.get());
  }
}

// ---- Pop-up buttons ----

void DrawPopupButton(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                     const StyleState& state) {
  ClippedPainter painter(raster, clip, rect);
  if (!painter.Active()) return;
  QStyleOptionComboBox opt;
  // Laid out at the origin, with the painter moved to the rectangle's corner below, as for scroll
  // bars.
  InitOption(opt, AtOrigin(rect), state);
  opt.editable = false;
  opt.frame = true;
  opt.subControls = QStyle::SC_All;
  painter->translate(rect.left, rect.top);
  // A pressed button is drawn sunken and on, with the arrow as its active part.
  if (state.pressed) {
    opt.state |= QStyle::State_Sunken | QStyle::State_On;
    opt.activeSubControls = QStyle::SC_ComboBoxArrow;
  }
  QApplication::style()->drawComplexControl(QStyle::CC_ComboBox, &opt, painter.get());
}

HostRect PopupButtonTextRect(const HostRect& rect) {
  EnsureApplication();
  QStyleOptionComboBox opt;
  InitOption(opt, AtOrigin(rect), StyleState{});
  opt.editable = false;
  opt.frame = true;
  // The edit field's rectangle, moved into raster coordinates, is where the caller draws the text
  // the button leaves out.
  return Moved(QApplication::style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField), rect);
}

// ---- Tabs ----

void DrawTab(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect, const StyleState& state,
             bool selected, TabPosition position) {
  ClippedPainter painter(raster, clip, rect);
  if (!painter.Active()) return;
  QStyleOptionTab opt;
  // Tabs take the rectangle in raster coordinates directly, so the painter is not translated.
  InitOption(opt, rect, state);
  opt.shape = QTabBar::RoundedNorth;
  switch (position) {
    case TabPosition::Only: opt.position = QStyleOptionTab::OnlyOneTab; break;
    case TabPosition::Beginning: opt.position = QStyleOptionTab::Beginning; break;
    case TabPosition::Middle: opt.position = QStyleOptionTab::Middle; break;
    case TabPosition::End: opt.position = QStyleOptionTab::End; break;
  }
  if (selected) opt.state |= QStyle::State_Selected;
  if (state.pressed) opt.state |= QStyle::State_Sunken;
  QApplication::style()->drawControl(QStyle::CE_TabBarTabShape, &opt, painter.get());
}

void DrawTabPane(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                 const StyleState& state) {
  ClippedPainter painter(raster, clip, rect);
  if (!painter.Active()) return;
  QStyleOptionTabWidgetFrame opt;
  InitOption(opt, rect, state);
  opt.shape = QTabBar::RoundedNorth;
  opt.lineWidth = 1;
  QApplication::style()->drawPrimitive(QStyle::PE_FrameTabWidget, &opt, painter.get());
}

// ---- Group frames ----

namespace {

// Primary asks for the style's framed group box, otherwise its flat form.
QStyleOptionFrame GroupOption(const HostRect& rect, const StyleState& state, bool primary) {
  QStyleOptionFrame opt;
  InitOption(opt, rect, state);
  opt.lineWidth = 1;
  opt.features = primary ? QStyleOptionFrame::None : QStyleOptionFrame::Flat;
  return opt;
}

// How far below the top of its rectangle the style draws a group frame: found once by
// drawing one into a clear image.
int GroupFrameOffset(bool primary) {
  // One measured offset per form; -1 marks one not yet measured.
  static int offsets[2] = {-1, -1};
  int& offset = offsets[primary ? 1 : 0];
  if (offset >= 0) return offset;
  // The frame is drawn on a transparent probe and the first row holding any non-transparent pixel
  // is the offset; a probe with nothing drawn gives 0.
  QImage probe(96, 128, QImage::Format_ARGB32_Premultiplied);
  probe.fill(Qt::transparent);
  {
    QPainter painter(&probe);
    const QStyleOptionFrame opt = GroupOption(HostRect{0, 0, 96, 128}, StyleState{}, primary);
    QApplication::style()->drawPrimitive(QStyle::PE_FrameGroupBox, &opt, &painter);
  }
  offset = 0;
  for (int y = 0; y < probe.height(); ++y) {
    bool drawn = false;
    for (int x = 0; x < probe.width() && !drawn; ++x) drawn = qAlpha(probe.pixel(x, y)) != 0;
    if (drawn) {
      offset = y;
      break;
    }
  }
  return offset;
}

}  // namespace

void DrawGroupFrame(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                    const StyleState& state, bool primary) {
  ClippedPainter painter(raster, clip, rect);
  if (!painter.Active()) return;
  // The option's top is raised by the offset so the frame's drawn edge lands on rect.top: offset 7
  // with the top at 40 gives an option from 33, and the part above 40 falls outside the painter's
  // clip.
  const int offset = GroupFrameOffset(primary);
  const QStyleOptionFrame opt =
      GroupOption(HostRect{rect.left, rect.top - offset, rect.right, rect.bottom}, state, primary);
  QApplication::style()->drawPrimitive(QStyle::PE_FrameGroupBox, &opt, painter.get());
}

// ---- Separators ----

void DrawSeparatorLine(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                       const StyleState& state) {
  ClippedPainter painter(raster, clip, rect);
  if (!painter.Active()) return;
  QStyleOptionFrame opt;
  InitOption(opt, rect, state);
  // The longer side decides the direction, and a square gives a horizontal line.
  opt.frameShape = rect.Width() >= rect.Height() ? QFrame::HLine : QFrame::VLine;
  opt.state |= QStyle::State_Sunken;
  opt.lineWidth = 1;
  opt.midLineWidth = 0;
  QApplication::style()->drawControl(QStyle::CE_ShapedFrame, &opt, painter.get());
}

// ---- Busy bar ----

void DrawBusyBar(HostRaster& raster, const std::vector<HostRect>& clip, const HostRect& rect,
                 const StyleState& state, int phase) {
  ClippedPainter painter(raster, clip, rect);
  if (!painter.Active()) return;
  QStyleOptionProgressBar opt;
  InitOption(opt, rect, state);
  // An empty 0..100 bar: the style draws only the groove, and the stripes are painted by hand
  // inside it.
  opt.minimum = 0;
  opt.maximum = 100;
  opt.progress = 0;
  opt.state |= QStyle::State_Horizontal;
  QApplication::style()->drawControl(QStyle::CE_ProgressBarGroove, &opt, painter.get());
  // Stripes stay 2 px inside the groove; a rectangle 4 px or less across leaves nothing and stops
  // here.
  const QRect inner = ToQRect(rect).adjusted(2, 2, -2, -2);
  if (inner.isEmpty()) return;
  painter->save();
  painter->setClipRect(inner, Qt::IntersectClip);
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(Qt::NoPen);
  painter->setBrush(opt.palette.color(QPalette::Highlight));
  // A stripe is as wide as the inner height, at least 6 px, repeating every 2 × stripe pixels.
  // shift brings phase into 0..2·stripe−1 even when it is negative: height 10 and phase −3 give
  // 17.
  const int stripe = std::max(6, inner.height());
  const int shift = ((phase % (2 * stripe)) + 2 * stripe) % (2 * stripe);
  // Each stripe is a parallelogram whose top edge lies inner.height() right of its bottom edge.
  // Starting a full period plus that slant left of the inner rectangle, then moving by shift,
  // leaves out no stripe that would reach the left edge; the loop stops once stripes start past
  // the right.
  for (int x = inner.left() - 2 * stripe - inner.height() + shift; x < inner.right() + stripe; x += 2 * stripe) {
    const QPointF quad[4] = {QPointF(x, inner.bottom() + 1), QPointF(x + stripe, inner.bottom() + 1),
                             QPointF(x + stripe + inner.height(), inner.top()), QPointF(x + inner.height(), inner.top())};
    painter->drawPolygon(quad, 4);
  }
  painter->restore();
}

}  // namespace host
