// The pixel engine, pen and colour state, shapes and regions.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/quickdraw/QDInternal.h"

namespace qd {

namespace {

UInt8 gHiliteMode = 0x80;  // bit 7 set: highlighting off
RGBColor gHiliteRGB{0xB5B5, 0xD5D5, 0xFFFF};

constexpr std::uint32_t kRGBMask = 0x00FFFFFFu;

// Weights red, green and blue by 30, 59 and 11 percent. The result is 0..255; pure red gives 76.
std::uint32_t Luminance(std::uint32_t p) {
  return (((p >> 16) & 0xFF) * 30 + ((p >> 8) & 0xFF) * 59 + (p & 0xFF) * 11) / 100;
}

}  // namespace

// Keeps the high byte of each 16-bit channel, so 0xB5B5 becomes 0xB5.
std::uint32_t ToPixel(const RGBColor& c) {
  return 0xFF000000u | (std::uint32_t(c.red >> 8) << 16) | (std::uint32_t(c.green >> 8) << 8) | std::uint32_t(c.blue >> 8);
}

// Multiplying by 0x101 repeats the byte, so 0xB5 becomes 0xB5B5. This reverses ToPixel exactly for
// channels whose two bytes are equal.
RGBColor FromPixel(std::uint32_t p) {
  const UInt16 r = UInt16((p >> 16) & 0xFF), g = UInt16((p >> 8) & 0xFF), b = UInt16(p & 0xFF);
  return RGBColor{UInt16(r * 0x101), UInt16(g * 0x101), UInt16(b * 0x101)};
}

// Colour pixel patterns tile from their pixel array, and anything else falls back to fore or back
// by the pattern bit. The double modulo wraps negative coordinates: x=-1 with w=8 picks column 7.
std::uint32_t PatternSource::Color(int x, int y, std::uint32_t fore, std::uint32_t back) const {
  if (isBits || pixPat == nullptr || pixPat->pixels == nullptr || pixPat->width <= 0 || pixPat->height <= 0) {
    return Bit(x, y) ? fore : back;
  }
  const int w = pixPat->width, h = pixPat->height;
  const int px = ((x % w) + w) % w, py = ((y % h) + h) % h;
  return pixPat->pixels[py * w + px] | 0xFF000000u;
}

PatternSource PlainPattern(const Pattern& pat) {
  PatternSource s;
  s.pat = pat;
  return s;
}

// A null handle yields an all-ones bit pattern, so every pixel is set. Only patType 1 with pixels
// becomes a full-colour pattern; any other handle uses its pat1Data bits.
PatternSource ColorPattern(PixPatHandle pp) {
  PatternSource s;
  if (pp == nullptr || *pp == nullptr) {
    std::memset(s.pat.pat, 0xFF, 8);
    return s;
  }
  s.pat = (*pp)->pat1Data;
  if ((*pp)->patType == 1 && (*pp)->pixels != nullptr) {
    s.isBits = false;
    s.pixPat = *pp;
  }
  return s;
}

PatternSource PenPattern(CGrafPtr port) {
  return port->pnPixPat ? ColorPattern(port->pnPixPat) : PlainPattern(port->pnPat);
}

PatternSource BackPattern(CGrafPtr port) {
  return port->bkPixPat ? ColorPattern(port->bkPixPat) : PlainPattern(port->bkPat);
}

bool IsHiliteMode(int mode) { return mode >= hilite && mode < hilite + 16; }

// Returns true once when bit 7 of the hilite mode was clear, and sets that bit. A single highlight
// request therefore applies to only the next inversion.
bool TakeHiliteFlag() {
  if (gHiliteMode & 0x80) return false;
  gHiliteMode |= 0x80;
  return true;
}

// Exchanges back and hilite colours and leaves every other colour as it is. The comparisons ignore
// alpha.
std::uint32_t HiliteSwap(std::uint32_t dst, std::uint32_t back, std::uint32_t hiliteColor) {
  if ((dst & kRGBMask) == (back & kRGBMask)) return hiliteColor | 0xFF000000u;
  if ((dst & kRGBMask) == (hiliteColor & kRGBMask)) return back | 0xFF000000u;
  return dst;
}

namespace {

// The source mode (srcCopy..notSrcBic) a pattern mode acts as.
int PatternModeBase(int mode) {
  // transparent and grayishTextOr act as srcOr, and any other mode outside 0..notSrcBic acts as
  // srcCopy.
  if (mode >= patCopy && mode <= notPatBic) return mode - patCopy;
  if (mode == transparent || mode == grayishTextOr) return srcOr;
  if (mode < 0 || mode > notSrcBic) return srcCopy;
  return mode;
}

// The value StorePixel writes.
std::uint32_t PortPixel(CGrafPtr port, std::uint32_t value) {
  // On a depth-1 port each value is thresholded by luminance. Below 128 it becomes black,
  // otherwise white.
  value |= 0xFF000000u;
  if (port->depth == 1) value = Luminance(value) < 128 ? 0xFF000000u : 0xFFFFFFFFu;
  return value;
}

}  // namespace

// Decides one pixel from a pattern bit. The not-modes invert the bit, and the low two bits of the
// base mode select copy, or, xor or bic, so srcOr and notSrcOr share case 1.
std::uint32_t ApplyPatternMode(int mode, std::uint32_t dst, bool bit, std::uint32_t setColor, std::uint32_t fore,
                               std::uint32_t back, std::uint32_t hiliteColor) {
  if (IsHiliteMode(mode)) return bit ? HiliteSwap(dst, back, hiliteColor) : dst;
  const int base = PatternModeBase(mode);
  const bool set = base >= notSrcCopy ? !bit : bit;
  switch (base & 3) {
    case 0: return set ? setColor : back;  // copy
    case 1: return set ? setColor : dst;   // or
    // Where the bit is set, the destination's RGB is inverted.
    case 2: return set ? (dst ^ kRGBMask) : dst;
    case 3: return set ? back : dst;       // bic
  }
  (void)fore;
  return dst;
}

void StorePixel(CGrafPtr port, std::uint32_t* p, std::uint32_t value) { *p = PortPixel(port, value); }

// Fills the shape, given in local coordinates, after moving it to raster pixels and cutting it to
// the port's drawable region. Set pixels take the pattern's colour and clear pixels follow the
// mode.
void FillShape(CGrafPtr port, const Region& shapeLocal, const PatternSource& pattern, int mode) {
  if (port->raster == nullptr) return;
  const Region area = LocalToPixel(port, shapeLocal).Intersect(DrawableRegion(port));
  if (area.IsEmpty()) return;
  std::uint32_t* bits = port->raster->Bits();
  const int stride = port->raster->StridePixels();
  const std::uint32_t fore = ToPixel(port->fore), back = ToPixel(port->back), hl = ToPixel(port->hiliteColor);
  // A bit pattern in a copy-type mode gives results that never depend on the destination. Each row
  // therefore needs only eight computed values, indexed by (x + origin.h) & 7, which keeps the
  // pattern anchored to local coordinates.
  if (pattern.isBits && !IsHiliteMode(mode) && (PatternModeBase(mode) & 3) == 0) {
    // A two-colour pattern copied over the pixels: each row repeats eight values.
    for (const IntRect& r : area.Rects()) {
      for (int y = r.top; y < r.bottom; ++y) {
        const int ly = y + port->origin.v;
        std::uint32_t values[8];
        for (int k = 0; k < 8; ++k) {
          const bool bit = pattern.Bit(k, ly);
          values[k] = PortPixel(port, ApplyPatternMode(mode, 0, bit, bit ? fore : back, fore, back, hl));
        }
        std::uint32_t* row = bits + std::size_t(y) * std::size_t(stride);
        // A row whose eight values are all the same is filled in one step.
        if (std::all_of(values + 1, values + 8, [&](std::uint32_t v) { return v == values[0]; })) {
          std::fill(row + r.left, row + r.right, values[0]);
        } else {
          for (int x = r.left; x < r.right; ++x) row[x] = values[(x + port->origin.h) & 7];
        }
      }
    }
    MarkDirty(port, area.Bounds());
    return;
  }
  // Colour patterns and the other modes read each destination pixel and combine it one pixel at a
  // time.
  for (const IntRect& r : area.Rects()) {
    for (int y = r.top; y < r.bottom; ++y) {
      std::uint32_t* row = bits + std::size_t(y) * std::size_t(stride);
      const int ly = y + port->origin.v;
      for (int x = r.left; x < r.right; ++x) {
        const int lx = x + port->origin.h;
        const bool bit = pattern.Bit(lx, ly);
        const std::uint32_t setColor = pattern.Color(lx, ly, fore, back);
        StorePixel(port, &row[x], ApplyPatternMode(mode, row[x], bit, setColor, fore, back, hl));
      }
    }
  }
  MarkDirty(port, area.Bounds());
}

// The hilite flag is taken before any other check. A pending highlight request is therefore used
// up even when nothing ends up drawn.
void InvertShape(CGrafPtr port, const Region& shapeLocal) {
  const bool highlight = TakeHiliteFlag();
  if (port->raster == nullptr) return;
  const Region area = LocalToPixel(port, shapeLocal).Intersect(DrawableRegion(port));
  if (area.IsEmpty()) return;
  std::uint32_t* bits = port->raster->Bits();
  const int stride = port->raster->StridePixels();
  const std::uint32_t back = ToPixel(port->back), hl = ToPixel(port->hiliteColor);
  for (const IntRect& r : area.Rects()) {
    for (int y = r.top; y < r.bottom; ++y) {
      std::uint32_t* row = bits + std::size_t(y) * std::size_t(stride);
      for (int x = r.left; x < r.right; ++x) {
        StorePixel(port, &row[x], highlight ? HiliteSwap(row[x], back, hl) : (row[x] ^ kRGBMask));
      }
    }
  }
  MarkDirty(port, area.Bounds());
}

// ---- Shapes as regions ----

namespace {

// The span [x1, x2) of row ey of the oval inscribed in a w × h box at the origin.
void OvalRow(int w, int h, int ey, int* x1, int* x2) {
  // Samples the oval at the row's centre. For example, w=h=10 and ey=0 give dy=-0.9 and half≈2.18,
  // so x1=lround(2.82)=3 and x2=7, the span [3,7).
  const double a = w / 2.0, b = h / 2.0;
  const double dy = (ey + 0.5 - b) / b;
  if (std::fabs(dy) >= 1.0) {
    *x1 = *x2 = 0;
    return;
  }
  const double half = a * std::sqrt(1.0 - dy * dy);
  *x1 = int(std::lround(a - half));
  *x2 = w - *x1;
}

}  // namespace

// An oval is a round rectangle whose corner oval is the whole box.
Region OvalRegion(const Rect& r) { return RoundRectRegion(r, r.right - r.left, r.bottom - r.top); }

// Corner sizes are made positive and clamped to the box, and a zero corner gives a plain
// rectangle. The top oh/2 rows take the top half of the corner oval, the bottom rows take its
// lower half, and the rows between span the full width.
Region RoundRectRegion(const Rect& r, int ow, int oh) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return Region();
  ow = std::min(std::abs(ow), w);
  oh = std::min(std::abs(oh), h);
  if (ow <= 0 || oh <= 0) return Region::FromRect(r);
  std::vector<std::vector<Span>> rows(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    int ey = -1;
    // For example, h=10 and oh=4: rows 0 and 1 use ey 0 and 1, and rows 8 and 9 use ey = 4 - (10 -
    // y) = 2 and 3.
    if (y < oh / 2.0) ey = y;
    else if (h - 1 - y < oh / 2.0) ey = oh - (h - y);
    if (ey < 0) {
      rows[std::size_t(y)].push_back(Span{r.left, r.right});
      continue;
    }
    int x1, x2;
    OvalRow(ow, oh, ey, &x1, &x2);
    // Since x2 = ow - x1, the right inset equals the left inset. A row whose span is empty adds
    // nothing.
    if (x2 > x1) rows[std::size_t(y)].push_back(Span{r.left + x1, r.right - (ow - x2)});
  }
  return Region::FromRows(r.top, rows);
}

// Keeps the pixels of base whose direction from the rectangle's centre falls in the arc. Angles
// run clockwise from 12 o'clock: atan2(nx, -ny) is 0 straight up and 90 to the right. The offsets
// are scaled by the half sizes, so angles follow the oval's shape.
Region ArcRegion(const Rect& r, int startAngle, int arcAngle, const Region& base) {
  // A sweep of a full turn or more returns base unchanged. A zero sweep returns an empty region,
  // and a negative sweep becomes the matching positive sweep from an earlier start.
  if (arcAngle >= 360 || arcAngle <= -360) return base;
  if (arcAngle == 0) return Region();
  if (arcAngle < 0) {
    startAngle += arcAngle;
    arcAngle = -arcAngle;
  }
  startAngle = ((startAngle % 360) + 360) % 360;
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  const double hw = std::max((r.right - r.left) / 2.0, 0.5), hh = std::max((r.bottom - r.top) / 2.0, 0.5);
  const IntRect b = base.Bounds();
  std::vector<std::vector<Span>> rows(static_cast<std::size_t>(std::max(b.bottom - b.top, 0)));
  for (const IntRect& piece : base.Rects()) {
    for (int y = piece.top; y < piece.bottom; ++y) {
      int runStart = 0;
      bool inRun = false;
      // x runs one step past piece.right so that a run reaching the right edge is still closed.
      for (int x = piece.left; x <= piece.right; ++x) {
        bool inside = false;
        if (x < piece.right) {
          const double nx = (x + 0.5 - cx) / hw, ny = (y + 0.5 - cy) / hh;
          double deg = std::atan2(nx, -ny) * 180.0 / M_PI;
          if (deg < 0) deg += 360.0;
          double rel = deg - startAngle;
          if (rel < 0) rel += 360.0;
          inside = rel < arcAngle;
        }
        if (inside && !inRun) {
          runStart = x;
          inRun = true;
        } else if (!inside && inRun) {
          rows[std::size_t(y - b.top)].push_back(Span{runStart, x});
          inRun = false;
        }
      }
    }
  }
  return Region::FromRows(b.top, rows);
}

// Scans each row at its centre y + 0.5 and collects the x positions where edges cross it. The
// half-open test counts a shared vertex once, and horizontal edges never count. Sorted crossings
// are filled pairwise.
Region EdgesRegion(const std::vector<std::pair<Point, Point>>& edges) {
  if (edges.empty()) return Region();
  int top = 32767, bottom = -32768;
  for (const auto& e : edges) {
    top = std::min({top, int(e.first.v), int(e.second.v)});
    bottom = std::max({bottom, int(e.first.v), int(e.second.v)});
  }
  if (bottom <= top) return Region();
  std::vector<std::vector<Span>> rows(static_cast<std::size_t>(bottom - top));
  std::vector<double> xs;
  for (int y = top; y < bottom; ++y) {
    const double yc = y + 0.5;
    xs.clear();
    for (const auto& e : edges) {
      const double y1 = e.first.v, y2 = e.second.v;
      if ((y1 <= yc && yc < y2) || (y2 <= yc && yc < y1)) {
        xs.push_back(e.first.h + (yc - y1) * (e.second.h - e.first.h) / (y2 - y1));
      }
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      // A pixel is covered when its centre lies in [xs_i, xs_{i+1}). For example, a crossing at
      // 2.3 gives ceil(1.8) = 2, since the centre 2.5 is past it.
      const int x1 = int(std::ceil(xs[i] - 0.5)), x2 = int(std::ceil(xs[i + 1] - 0.5));
      if (x2 > x1) rows[std::size_t(y - top)].push_back(Span{x1, x2});
    }
  }
  // Pairs of one sorted crossing list never overlap: this is the even-odd rule.
  return Region::FromRows(top, rows);
}

// The last point joins back to the first, so the polygon is always closed.
Region PolygonRegion(const std::vector<Point>& points) {
  std::vector<std::pair<Point, Point>> edges;
  for (std::size_t i = 0; i < points.size(); ++i) {
    edges.emplace_back(points[i], points[(i + 1) % points.size()]);
  }
  return EdgesRegion(edges);
}

// Walks the line from point to point with integer error steps. At each point it stamps a pw×ph pen
// rectangle whose top-left corner sits on the point, so the rows run from the upper end to the
// lower end plus ph.
Region LineRegion(Point from, Point to, Point penSize) {
  const int pw = penSize.h, ph = penSize.v;
  if (pw <= 0 || ph <= 0) return Region();
  const int top = std::min(from.v, to.v), bottom = std::max(from.v, to.v) + ph;
  std::vector<std::vector<Span>> rows(static_cast<std::size_t>(bottom - top));
  int x = from.h, y = from.v;
  const int dx = std::abs(to.h - from.h), dy = -std::abs(to.v - from.v);
  const int sx = from.h < to.h ? 1 : -1, sy = from.v < to.v ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    for (int yy = y; yy < y + ph; ++yy) rows[std::size_t(yy - top)].push_back(Span{x, x + pw});
    if (x == to.h && y == to.v) break;
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  return Region::FromRows(top, rows);
}

Region FrameOf(const Region& shape, const Region& inner) { return shape.Subtract(inner); }

// ---- Recording of OpenRgn and OpenPoly ----

PolyHandle& PolyBeingRecorded() {
  // The handle is shared by OpenPoly and ClosePoly, so only one polygon can be recorded at a time.
  static PolyHandle poly = nullptr;
  return poly;
}

// While recording, lines are stored instead of drawn. A region keeps every segment as an edge. A
// polygon skips `from` when it equals the last point, so chained LineTo calls add one point each.
// A return of true tells the caller not to draw.
bool RecordLine(CGrafPtr port, Point from, Point to) {
  bool recorded = false;
  if (port->rgnRecording) {
    port->rgnRecording->edges.emplace_back(from, to);
    recorded = true;
  }
  if (port->polyRecording) {
    if (port->polyRecording->empty() || !(port->polyRecording->back() == from)) port->polyRecording->push_back(from);
    port->polyRecording->push_back(to);
    recorded = true;
  }
  return recorded;
}

// Framed shapes are combined by XOR, so framing the same shape twice cancels out.
bool RecordFrame(CGrafPtr port, const Region& shapeLocal) {
  if (!port->rgnRecording) return false;
  port->rgnRecording->frames = port->rgnRecording->frames.Xor(shapeLocal);
  return true;
}

}  // namespace qd

using namespace qd;

namespace {

// pnVis works as a counter: HidePen and ShowPen nest, and the pen draws only while the count is
// zero or more.
bool PenShows(CGrafPtr port) { return port->pnVis >= 0; }

void PenShape(const Region& shape) {
  CGrafPtr port = CurrentPort();
  if (PenShows(port)) FillShape(port, shape, PenPattern(port), port->pnMode);
}

void FrameShape(const Region& shape, const Region& inner) {
  CGrafPtr port = CurrentPort();
  if (RecordFrame(port, shape)) return;
  PenShape(FrameOf(shape, inner));
}

void EraseShape(const Region& shape) {
  CGrafPtr port = CurrentPort();
  FillShape(port, shape, BackPattern(port), patCopy);
}

// With patCopy, set pattern bits take fore and clear bits take back.
void FillWith(const Region& shape, const Pattern* pat) {
  if (pat == nullptr) return;
  FillShape(CurrentPort(), shape, PlainPattern(*pat), patCopy);
}

// Unlike InsetRect, this neither clamps nor empties a rectangle that turns inside out.
Rect Inset(const Rect& r, int dh, int dv) {
  return Rect{SInt16(r.top + dv), SInt16(r.left + dh), SInt16(r.bottom - dv), SInt16(r.right - dh)};
}

// The point count is (polySize - header size) / sizeof(Point), which reverses the size ClosePoly
// stores.
std::vector<Point> PolyPoints(PolyHandle poly) {
  std::vector<Point> pts;
  if (poly == nullptr || *poly == nullptr) return pts;
  const int n = ((*poly)->polySize - int(sizeof(SInt16) + sizeof(Rect))) / int(sizeof(Point));
  for (int i = 0; i < n; ++i) pts.push_back((*poly)->polyPoints[i]);
  return pts;
}

const Pattern kBlack{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const Pattern kWhite{{0, 0, 0, 0, 0, 0, 0, 0}};
const Pattern kGray{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
const Pattern kLightGray{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
const Pattern kDarkGray{{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

// Any colour constant not listed gives black.
RGBColor ClassicColor(long c) {
  switch (c) {
    case whiteColor: return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    case yellowColor: return RGBColor{0xFC00, 0xF37D, 0x052F};
    case magentaColor: return RGBColor{0xF2D7, 0x0856, 0x84EC};
    case redColor: return RGBColor{0xDD6B, 0x08C2, 0x06A2};
    case cyanColor: return RGBColor{0x0241, 0xAB54, 0xEAFF};
    case greenColor: return RGBColor{0x0000, 0x8000, 0x11B0};
    case blueColor: return RGBColor{0x0000, 0x0000, 0xD400};
    default: return RGBColor{0, 0, 0};
  }
}

}  // namespace

// ---- Pen and colours ----

void HidePen() { --CurrentPort()->pnVis; }
// Each ShowPen undoes one HidePen and does not force the pen visible.
void ShowPen() { ++CurrentPort()->pnVis; }

void GetPen(Point* pt) {
  if (pt) *pt = CurrentPort()->pnLoc;
}

// Only the plain pattern is saved. SetPenState clears pnPixPat, so a restored pen always uses that
// plain pattern.
void GetPenState(PenState* s) {
  if (s == nullptr) return;
  CGrafPtr port = CurrentPort();
  *s = PenState{port->pnLoc, port->pnSize, port->pnMode, port->pnPat};
}

void SetPenState(const PenState* s) {
  if (s == nullptr) return;
  CGrafPtr port = CurrentPort();
  port->pnLoc = s->pnLoc;
  port->pnSize = s->pnSize;
  port->pnMode = s->pnMode;
  port->pnPat = s->pnPat;
  port->pnPixPat = nullptr;
}

// Point holds v before h, so the height goes into v.
void PenSize(SInt16 width, SInt16 height) { CurrentPort()->pnSize = Point{height, width}; }
void PenMode(SInt16 mode) { CurrentPort()->pnMode = mode; }

void PenPat(const Pattern* pat) {
  if (pat == nullptr) return;
  CurrentPort()->pnPat = *pat;
  CurrentPort()->pnPixPat = nullptr;
}

// The pen location is left unchanged.
void PenNormal() {
  CGrafPtr port = CurrentPort();
  port->pnSize = Point{1, 1};
  port->pnMode = patCopy;
  port->pnPat = kBlack;
  port->pnPixPat = nullptr;
}

void BackPat(const Pattern* pat) {
  if (pat == nullptr) return;
  CurrentPort()->bkPat = *pat;
  CurrentPort()->bkPixPat = nullptr;
}

void PenPixPat(PixPatHandle pp) { CurrentPort()->pnPixPat = pp; }
void BackPixPat(PixPatHandle pp) { CurrentPort()->bkPixPat = pp; }

void RGBForeColor(const RGBColor* c) {
  if (c) CurrentPort()->fore = *c;
}
void RGBBackColor(const RGBColor* c) {
  if (c) CurrentPort()->back = *c;
}
void GetForeColor(RGBColor* c) {
  if (c) *c = CurrentPort()->fore;
}
void GetBackColor(RGBColor* c) {
  if (c) *c = CurrentPort()->back;
}
void ForeColor(long color) { CurrentPort()->fore = ClassicColor(color); }
void BackColor(long color) { CurrentPort()->back = ClassicColor(color); }

void HiliteColor(const RGBColor* c) {
  if (c) CurrentPort()->hiliteColor = *c;
}
void LMGetHiliteRGB(RGBColor* c) {
  if (c) *c = gHiliteRGB;
}
void LMSetHiliteRGB(const RGBColor* c) {
  if (c) gHiliteRGB = *c;
}
UInt8 LMGetHiliteMode() { return gHiliteMode; }
void LMSetHiliteMode(UInt8 mode) { gHiliteMode = mode; }

// Draws a one-pixel region in local coordinates with solid black under a temporary fore colour.
// The pixel therefore gets FillShape's clipping and depth-1 thresholding.
void SetCPixel(SInt16 h, SInt16 v, const RGBColor* color) {
  if (color == nullptr) return;
  CGrafPtr port = CurrentPort();
  const Region pixel(IntRect{h, v, h + 1, v + 1});
  const RGBColor saved = port->fore;
  port->fore = *color;
  FillShape(port, pixel, PlainPattern(kBlack), patCopy);
  port->fore = saved;
}

// Local coordinates become raster pixels by subtracting the origin. A port without a raster reads
// black.
void GetCPixel(SInt16 h, SInt16 v, RGBColor* color) {
  if (color == nullptr) return;
  CGrafPtr port = CurrentPort();
  const int x = h - port->origin.h, y = v - port->origin.v;
  *color = port->raster ? FromPixel(port->raster->PixelAt(x, y)) : RGBColor{0, 0, 0};
}

Boolean GetPixel(SInt16 h, SInt16 v) {
  RGBColor c;
  GetCPixel(h, v, &c);
  // True for a dark pixel, using the same 30/59/11 weights and 128 threshold as Luminance.
  return ((c.red >> 8) * 30 + (c.green >> 8) * 59 + (c.blue >> 8) * 11) / 100 < 128;
}

Pattern* GetQDGlobalsBlack(Pattern* p) {
  if (p) *p = kBlack;
  return p;
}
Pattern* GetQDGlobalsWhite(Pattern* p) {
  if (p) *p = kWhite;
  return p;
}
Pattern* GetQDGlobalsGray(Pattern* p) {
  if (p) *p = kGray;
  return p;
}
Pattern* GetQDGlobalsLightGray(Pattern* p) {
  if (p) *p = kLightGray;
  return p;
}
Pattern* GetQDGlobalsDarkGray(Pattern* p) {
  if (p) *p = kDarkGray;
  return p;
}

// ---- Rectangles and points ----

void SetRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  // Rect stores top, left, bottom, right, while the arguments come left, top, right, bottom.
  if (r) *r = Rect{top, left, bottom, right};
}
void OffsetRect(Rect* r, SInt16 dh, SInt16 dv) {
  if (r) *r = Rect{SInt16(r->top + dv), SInt16(r->left + dh), SInt16(r->bottom + dv), SInt16(r->right + dh)};
}
void InsetRect(Rect* r, SInt16 dh, SInt16 dv) {
  if (r == nullptr) return;
  *r = Inset(*r, dh, dv);
  // An inset that turns the rectangle inside out or flat leaves the all-zero rectangle.
  if (r->right <= r->left || r->bottom <= r->top) *r = Rect{0, 0, 0, 0};
}
Boolean SectRect(const Rect* a, const Rect* b, Rect* dst) {
  if (a == nullptr || b == nullptr) return false;
  // The result is built before writing, so dst may be the same object as a or b. A failed meet
  // writes the all-zero rectangle.
  Rect r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom), std::min(a->right, b->right)};
  const bool meet = r.right > r.left && r.bottom > r.top;
  if (!meet) r = Rect{0, 0, 0, 0};
  if (dst) *dst = r;
  return meet;
}
void UnionRect(const Rect* a, const Rect* b, Rect* dst) {
  if (a == nullptr || b == nullptr || dst == nullptr) return;
  // An empty input is ignored, so the union of an empty rectangle and b is b itself, not a box
  // that also covers the empty one.
  if (EmptyRect(a)) {
    *dst = *b;
    return;
  }
  if (EmptyRect(b)) {
    *dst = *a;
    return;
  }
  *dst = Rect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom), std::max(a->right, b->right)};
}
Boolean EqualRect(const Rect* a, const Rect* b) { return a && b && *a == *b; }
// A null rectangle counts as empty.
Boolean EmptyRect(const Rect* r) { return r == nullptr || r->right <= r->left || r->bottom <= r->top; }
Boolean PtInRect(Point pt, const Rect* r) {
  // Right and bottom edges are excluded.
  return r && pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}
void Pt2Rect(Point a, Point b, Rect* dst) {
  if (dst) *dst = Rect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
}
void SetPt(Point* pt, SInt16 h, SInt16 v) {
  if (pt) *pt = Point{v, h};
}
Boolean EqualPt(Point a, Point b) { return a == b; }
void AddPt(Point src, Point* dst) {
  if (dst) *dst = Point{SInt16(dst->v + src.v), SInt16(dst->h + src.h)};
}
void SubPt(Point src, Point* dst) {
  if (dst) *dst = Point{SInt16(dst->v - src.v), SInt16(dst->h - src.h)};
}

// ---- Lines ----

void MoveTo(SInt16 h, SInt16 v) { CurrentPort()->pnLoc = Point{v, h}; }
void Move(SInt16 dh, SInt16 dv) {
  CGrafPtr port = CurrentPort();
  port->pnLoc = Point{SInt16(port->pnLoc.v + dv), SInt16(port->pnLoc.h + dh)};
}

void LineTo(SInt16 h, SInt16 v) {
  CGrafPtr port = CurrentPort();
  // The pen moves to `to` even when the line is only recorded.
  const Point from = port->pnLoc, to{v, h};
  port->pnLoc = to;
  if (RecordLine(port, from, to)) return;
  PenShape(LineRegion(from, to, port->pnSize));
}

void Line(SInt16 dh, SInt16 dv) {
  CGrafPtr port = CurrentPort();
  LineTo(SInt16(port->pnLoc.h + dh), SInt16(port->pnLoc.v + dv));
}

// ---- Rectangles ----

void FrameRect(const Rect* r) {
  if (r == nullptr) return;
  const Point pen = CurrentPort()->pnSize;
  // The frame is the rectangle minus itself inset by the pen. Pen width thickens the left and
  // right sides, and pen height the top and bottom.
  FrameShape(Region::FromRect(*r), Region::FromRect(Inset(*r, pen.h, pen.v)));
}
void PaintRect(const Rect* r) {
  if (r) PenShape(Region::FromRect(*r));
}
void EraseRect(const Rect* r) {
  if (r) EraseShape(Region::FromRect(*r));
}
void InvertRect(const Rect* r) {
  if (r) InvertShape(CurrentPort(), Region::FromRect(*r));
}
void FillRect(const Rect* r, const Pattern* pat) {
  if (r) FillWith(Region::FromRect(*r), pat);
}

// ---- Ovals ----

void FrameOval(const Rect* r) {
  if (r == nullptr) return;
  const Point pen = CurrentPort()->pnSize;
  FrameShape(OvalRegion(*r), OvalRegion(Inset(*r, pen.h, pen.v)));
}
void PaintOval(const Rect* r) {
  if (r) PenShape(OvalRegion(*r));
}
void EraseOval(const Rect* r) {
  if (r) EraseShape(OvalRegion(*r));
}
void InvertOval(const Rect* r) {
  if (r) InvertShape(CurrentPort(), OvalRegion(*r));
}
void FillOval(const Rect* r, const Pattern* pat) {
  if (r) FillWith(OvalRegion(*r), pat);
}

// ---- Round rectangles ----

void FrameRoundRect(const Rect* r, SInt16 ow, SInt16 oh) {
  if (r == nullptr) return;
  const Point pen = CurrentPort()->pnSize;
  // The inner corner ovals shrink by twice the pen size, down to zero, so the frame keeps an even
  // thickness around the corners.
  FrameShape(RoundRectRegion(*r, ow, oh),
             RoundRectRegion(Inset(*r, pen.h, pen.v), std::max(ow - 2 * pen.h, 0), std::max(oh - 2 * pen.v, 0)));
}
void PaintRoundRect(const Rect* r, SInt16 ow, SInt16 oh) {
  if (r) PenShape(RoundRectRegion(*r, ow, oh));
}
void EraseRoundRect(const Rect* r, SInt16 ow, SInt16 oh) {
  if (r) EraseShape(RoundRectRegion(*r, ow, oh));
}
void InvertRoundRect(const Rect* r, SInt16 ow, SInt16 oh) {
  if (r) InvertShape(CurrentPort(), RoundRectRegion(*r, ow, oh));
}
void FillRoundRect(const Rect* r, SInt16 ow, SInt16 oh, const Pattern* pat) {
  if (r) FillWith(RoundRectRegion(*r, ow, oh), pat);
}

// ---- Arcs ----

void FrameArc(const Rect* r, SInt16 start, SInt16 arc) {
  if (r == nullptr) return;
  CGrafPtr port = CurrentPort();
  const Point pen = port->pnSize;
  // Unlike the other frame calls, the ring is drawn directly and is never added to an open region
  // recording.
  const Region ring = FrameOf(OvalRegion(*r), OvalRegion(Inset(*r, pen.h, pen.v)));
  if (PenShows(port)) FillShape(port, ArcRegion(*r, start, arc, ring), PenPattern(port), port->pnMode);
}
void PaintArc(const Rect* r, SInt16 start, SInt16 arc) {
  if (r) PenShape(ArcRegion(*r, start, arc, OvalRegion(*r)));
}
void EraseArc(const Rect* r, SInt16 start, SInt16 arc) {
  if (r) EraseShape(ArcRegion(*r, start, arc, OvalRegion(*r)));
}
void InvertArc(const Rect* r, SInt16 start, SInt16 arc) {
  if (r) InvertShape(CurrentPort(), ArcRegion(*r, start, arc, OvalRegion(*r)));
}
void FillArc(const Rect* r, SInt16 start, SInt16 arc, const Pattern* pat) {
  if (r) FillWith(ArcRegion(*r, start, arc, OvalRegion(*r)), pat);
}

// ---- Polygons ----

PolyHandle OpenPoly() {
  // Starts polygon recording and hides the pen, so LineTo calls only add points. The returned
  // handle's pointer stays null until ClosePoly fills it.
  CGrafPtr port = CurrentPort();
  port->polyRecording = std::make_unique<std::vector<Point>>();
  HidePen();
  auto* poly = new PolyPtr(nullptr);
  qd::PolyBeingRecorded() = poly;
  return poly;
}

void ClosePoly() {
  CGrafPtr port = CurrentPort();
  PolyHandle poly = qd::PolyBeingRecorded();
  if (port->polyRecording == nullptr || poly == nullptr) return;
  const std::vector<Point>& pts = *port->polyRecording;
  // Polygon already holds one point, so only n - 1 more are added.
  const std::size_t bytes = sizeof(Polygon) + (pts.empty() ? 0 : (pts.size() - 1) * sizeof(Point));
  auto* p = static_cast<Polygon*>(std::calloc(1, bytes));
  p->polySize = SInt16(sizeof(SInt16) + sizeof(Rect) + pts.size() * sizeof(Point));
  Rect box{0, 0, 0, 0};
  for (std::size_t i = 0; i < pts.size(); ++i) {
    p->polyPoints[i] = pts[i];
    // The box starts as the first point and grows to cover each later one.
    if (i == 0) box = Rect{pts[i].v, pts[i].h, pts[i].v, pts[i].h};
    box = Rect{std::min(box.top, pts[i].v), std::min(box.left, pts[i].h), std::max(box.bottom, pts[i].v),
               std::max(box.right, pts[i].h)};
  }
  p->polyBBox = box;
  *poly = p;
  port->polyRecording.reset();
  qd::PolyBeingRecorded() = nullptr;
  // Balances the HidePen in OpenPoly.
  ShowPen();
}

void KillPoly(PolyHandle poly) {
  if (poly == nullptr) return;
  // The polygon is released with free, matching ClosePoly's calloc, and the handle with delete,
  // matching OpenPoly's new.
  std::free(*poly);
  delete poly;
}

void OffsetPoly(PolyHandle poly, SInt16 dh, SInt16 dv) {
  if (poly == nullptr || *poly == nullptr) return;
  std::vector<Point> pts = PolyPoints(poly);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    (*poly)->polyPoints[i] = Point{SInt16(pts[i].v + dv), SInt16(pts[i].h + dh)};
  }
  OffsetRect(&(*poly)->polyBBox, dh, dv);
}

// Draws through LineTo, so pen size and any open recording apply. The pen ends at the last point,
// and no closing line is drawn back to the first.
void FramePoly(PolyHandle poly) {
  const std::vector<Point> pts = PolyPoints(poly);
  if (pts.empty()) return;
  MoveTo(pts[0].h, pts[0].v);
  for (std::size_t i = 1; i < pts.size(); ++i) LineTo(pts[i].h, pts[i].v);
}
void PaintPoly(PolyHandle poly) { PenShape(PolygonRegion(PolyPoints(poly))); }
void ErasePoly(PolyHandle poly) { EraseShape(PolygonRegion(PolyPoints(poly))); }
void InvertPoly(PolyHandle poly) { InvertShape(CurrentPort(), PolygonRegion(PolyPoints(poly))); }
void FillPoly(PolyHandle poly, const Pattern* pat) { FillWith(PolygonRegion(PolyPoints(poly)), pat); }

void FillCRect(const Rect* r, PixPatHandle pp) {
  if (r) FillShape(CurrentPort(), Region::FromRect(*r), ColorPattern(pp), patCopy);
}
void FillCOval(const Rect* r, PixPatHandle pp) {
  if (r) FillShape(CurrentPort(), OvalRegion(*r), ColorPattern(pp), patCopy);
}
void FillCRgn(RgnHandle rgn, PixPatHandle pp) {
  if (rgn) FillShape(CurrentPort(), rgn->region, ColorPattern(pp), patCopy);
}

// ---- Regions ----

RgnHandle NewRgn() { return new OpaqueRgnHandle; }
void DisposeRgn(RgnHandle rgn) { delete rgn; }
void CopyRgn(RgnHandle src, RgnHandle dst) {
  if (src && dst) dst->region = src->region;
}
void SetEmptyRgn(RgnHandle rgn) {
  if (rgn) rgn->region = Region();
}
void SetRectRgn(RgnHandle rgn, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  if (rgn) rgn->region = Region(IntRect{left, top, right, bottom});
}
void RectRgn(RgnHandle rgn, const Rect* r) {
  if (rgn && r) rgn->region = Region::FromRect(*r);
}

void OpenRgn() {
  CGrafPtr port = CurrentPort();
  // Starts a new recording that replaces any open one, and hides the pen so shapes are recorded
  // rather than drawn.
  port->rgnRecording = std::make_unique<RegionRecording>();
  HidePen();
}

void CloseRgn(RgnHandle dst) {
  CGrafPtr port = CurrentPort();
  if (!port->rgnRecording) return;
  // Recorded edges are filled by the even-odd rule, then XORed with the framed shapes.
  const Region outline = EdgesRegion(port->rgnRecording->edges).Xor(port->rgnRecording->frames);
  if (dst) dst->region = outline;
  port->rgnRecording.reset();
  ShowPen();
}

void OffsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv) {
  if (rgn) rgn->region = rgn->region.Offset(dh, dv);
}
void InsetRgn(RgnHandle rgn, SInt16 dh, SInt16 dv) {
  if (rgn) rgn->region = rgn->region.Inset(dh, dv);
}
void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (a && b && dst) dst->region = a->region.Intersect(b->region);
}
void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (a && b && dst) dst->region = a->region.Union(b->region);
}
void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (a && b && dst) dst->region = a->region.Subtract(b->region);
}
void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  if (a && b && dst) dst->region = a->region.Xor(b->region);
}
Boolean EmptyRgn(RgnHandle rgn) { return rgn == nullptr || rgn->region.IsEmpty(); }
Boolean EqualRgn(RgnHandle a, RgnHandle b) { return a && b && a->region == b->region; }
Boolean PtInRgn(Point pt, RgnHandle rgn) { return rgn && rgn->region.Contains(pt.h, pt.v); }
Boolean RectInRgn(const Rect* r, RgnHandle rgn) {
  return r && rgn && rgn->region.Intersects(IntRect{r->left, r->top, r->right, r->bottom});
}

Rect* GetRegionBounds(RgnHandle rgn, Rect* bounds) {
  if (bounds == nullptr) return bounds;
  const IntRect b = rgn ? rgn->region.Bounds() : IntRect{};
  // Region bounds are int and are clamped into the SInt16 range of Rect.
  auto clamp = [](int v) { return SInt16(std::clamp(v, -32768, 32767)); };
  *bounds = Rect{clamp(b.top), clamp(b.left), clamp(b.bottom), clamp(b.right)};
  return bounds;
}

// An empty region also counts as rectangular.
Boolean IsRegionRectangular(RgnHandle rgn) { return rgn && (rgn->region.IsRect() || rgn->region.IsEmpty()); }

// For a port, pixels with luminance below 128 form the region, placed at the port's origin. For a
// 1-bit BitMap, set bits form it, placed at its bounds. A PixMap that is not a port's gives
// pixMapTooDeepErr.
OSErr BitMapToRegion(RgnHandle rgn, const BitMap* bits) {
  if (rgn == nullptr || bits == nullptr) return paramErr;
  std::vector<std::vector<Span>> rows;
  int top = 0, left = 0;
  if (CGrafPtr port = PortOfBitMap(bits)) {
    const int w = PortWidth(port), h = PortHeight(port);
    top = port->origin.v;
    left = port->origin.h;
    rows.resize(std::size_t(h));
    for (int y = 0; y < h; ++y) {
      int start = -1;
      // x runs to w inclusive so that a run touching the right edge is closed.
      for (int x = 0; x <= w; ++x) {
        const bool dark = x < w && ((((port->raster->PixelAt(x, y) >> 16) & 0xFF) * 30 +
                                     ((port->raster->PixelAt(x, y) >> 8) & 0xFF) * 59 +
                                     (port->raster->PixelAt(x, y) & 0xFF) * 11) / 100) < 128;
        if (dark && start < 0) start = x;
        if (!dark && start >= 0) {
          rows[std::size_t(y)].push_back(Span{left + start, left + x});
          start = -1;
        }
      }
    }
  } else {
    if (bits->rowBytes & 0x8000) return pixMapTooDeepErr;
    if (bits->baseAddr == nullptr) return paramErr;
    const int rowBytes = bits->rowBytes & 0x3FFF;
    const int w = bits->bounds.right - bits->bounds.left, h = bits->bounds.bottom - bits->bounds.top;
    // The bounds must be non-negative and fit inside rowBytes·8 bits per row.
    if (w < 0 || h < 0 || w > rowBytes * 8) return paramErr;
    top = bits->bounds.top;
    left = bits->bounds.left;
    rows.resize(std::size_t(h));
    const auto* base = reinterpret_cast<const UInt8*>(bits->baseAddr);
    for (int y = 0; y < h; ++y) {
      int start = -1;
      for (int x = 0; x <= w; ++x) {
        const bool set = x < w && ((base[y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
        if (set && start < 0) start = x;
        if (!set && start >= 0) {
          rows[std::size_t(y)].push_back(Span{left + start, left + x});
          start = -1;
        }
      }
    }
  }
  rgn->region = Region::FromRows(top, rows);
  return noErr;
}

void FrameRgn(RgnHandle rgn) {
  if (rgn == nullptr) return;
  const Point pen = CurrentPort()->pnSize;
  FrameShape(rgn->region, rgn->region.Inset(pen.h, pen.v));
}
void PaintRgn(RgnHandle rgn) {
  if (rgn) PenShape(rgn->region);
}
void EraseRgn(RgnHandle rgn) {
  if (rgn) EraseShape(rgn->region);
}
void InvertRgn(RgnHandle rgn) {
  if (rgn) InvertShape(CurrentPort(), rgn->region);
}
void FillRgn(RgnHandle rgn, const Pattern* pat) {
  if (rgn) FillWith(rgn->region, pat);
}

void QDEnumerateRegionRects(RgnHandle rgn, void (*visitor)(const Rect*, void*), void* refCon) {
  if (rgn == nullptr || visitor == nullptr) return;
  for (const IntRect& r : rgn->region.Rects()) {
    // Each rectangle is narrowed to SInt16 with plain casts before it is passed to the visitor.
    const Rect mr{SInt16(r.top), SInt16(r.left), SInt16(r.bottom), SInt16(r.right)};
    visitor(&mr, refCon);
  }
}

// Returns the code stored in LastError, which CopyBits sets on each call.
OSErr QDError() { return LastError(); }
