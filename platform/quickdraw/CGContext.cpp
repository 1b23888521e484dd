// The Core Graphics subset: paths are kept in pixel coordinates and rasterised by the
// host into coverage masks that are blended into the port's pixels.
#include "platform/quickdraw/CGContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/host/HostFont.h"
#include "platform/host/HostPath.h"
#include "platform/quickdraw/Fonts.h"
#include "platform/quickdraw/QDInternal.h"
#include "platform/toolbox/TextUtils.h"

using namespace qd;

const CGAffineTransform CGAffineTransformIdentity = {1, 0, 0, 1, 0, 0};

CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d, CGFloat tx, CGFloat ty) {
  return CGAffineTransform{a, b, c, d, tx, ty};
}

// Composes with t1 applied first and then t2, treating points as row vectors: a point goes through
// t1 and the result goes through t2.
CGAffineTransform CGAffineTransformConcat(CGAffineTransform t1, CGAffineTransform t2) {
  return CGAffineTransform{t1.a * t2.a + t1.b * t2.c,           t1.a * t2.b + t1.b * t2.d,
                           t1.c * t2.a + t1.d * t2.c,           t1.c * t2.b + t1.d * t2.d,
                           t1.tx * t2.a + t1.ty * t2.c + t2.tx, t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}

// The point is a row vector times the matrix: x' = a·x + c·y + tx and y' = b·x + d·y + ty.
CGPoint CGPointApplyAffineTransform(CGPoint p, CGAffineTransform t) {
  return CGPoint{t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

// Negative sizes are normalised: origin x 10 with width -4 gives a minimum of 6 and a maximum of
// 10.
CGFloat CGRectGetMinX(CGRect r) { return std::min(r.origin.x, r.origin.x + r.size.width); }
CGFloat CGRectGetMaxX(CGRect r) { return std::max(r.origin.x, r.origin.x + r.size.width); }
CGFloat CGRectGetMinY(CGRect r) { return std::min(r.origin.y, r.origin.y + r.size.height); }
CGFloat CGRectGetMaxY(CGRect r) { return std::max(r.origin.y, r.origin.y + r.size.height); }
CGFloat CGRectGetMidX(CGRect r) { return r.origin.x + r.size.width / 2; }
CGFloat CGRectGetMidY(CGRect r) { return r.origin.y + r.size.height / 2; }
CGFloat CGRectGetWidth(CGRect r) { return std::fabs(r.size.width); }
CGFloat CGRectGetHeight(CGRect r) { return std::fabs(r.size.height); }
CGRect CGRectInset(CGRect r, CGFloat dx, CGFloat dy) {
  // The rectangle is normalised to a positive width and height before insetting, so insetting a
  // width of -20 by 2 gives a width of 16.
  return CGRectMake(CGRectGetMinX(r) + dx, CGRectGetMinY(r) + dy, CGRectGetWidth(r) - 2 * dx, CGRectGetHeight(r) - 2 * dy);
}
// Only a zero width or height counts as empty; negative sizes do not.
bool CGRectIsEmpty(CGRect r) { return r.size.width == 0 || r.size.height == 0; }

// A context draws into a QuickDraw port. g holds the current graphics state and saved is its
// stack. path is stored already transformed to device pixels, while current and subpathStart stay
// in user space.
struct CGContext {
  struct RGBA {
    double r = 0, g = 0, b = 0, a = 1;
  };

  struct GState {
    CGAffineTransform ctm = CGAffineTransformIdentity;
    RGBA fill;
    RGBA stroke;
    double alpha = 1;
    double lineWidth = 1;
    host::LineCap cap = host::LineCap::Butt;
    host::LineJoin join = host::LineJoin::Miter;
    bool antialias = true;
    Region clip;  // pixel coordinates
    SInt16 fontID = 0;
    SInt16 fontSize = 12;
    Style face = 0;
    CGTextDrawingMode textMode = kCGTextFill;
  };

  CGrafPtr port = nullptr;
  // The count starts at 1 for the creator, and CGContextRelease deletes the context when it
  // reaches 0.
  int refCount = 1;
  GState g;
  // SaveGState copies the whole state, clip and font included; the path and the current point are
  // not saved.
  std::vector<GState> saved;
  host::HostPath path;
  CGPoint current{0, 0};  // user space
  bool hasCurrent = false;
  CGPoint subpathStart{0, 0};
  CGPoint textPos{0, 0};
};

namespace {

using RGBA = CGContext::RGBA;
using GState = CGContext::GState;

// Drawing calls need a live port, while state setters only need a non-null context.
bool Live(CGContextRef c) { return c != nullptr && IsLivePort(c->port); }

CGPoint ToDevice(CGContextRef c, CGFloat x, CGFloat y) { return CGPointApplyAffineTransform(CGPoint{x, y}, c->g.ctm); }

// Blends a coverage mask, shifted by dx and dy, into the port's 32-bit pixels inside the clip,
// then marks that area dirty. The colour's alpha times the global alpha times the coverage gives
// each pixel's mix factor. For example, with alpha 1 and coverage 128 the factor is about 0.5, so
// a black (0) channel under a white (255) colour becomes 128.
void BlendMask(CGContextRef c, const host::CoverageMask& mask, int dx, int dy, const RGBA& color) {
  CGrafPtr port = c->port;
  if (port->raster == nullptr || mask.width <= 0) return;
  const double alpha = std::clamp(color.a * c->g.alpha, 0.0, 1.0);
  if (alpha <= 0) return;
  const IntRect box{mask.left + dx, mask.top + dy, mask.left + dx + mask.width, mask.top + dy + mask.height};
  // Only pixels inside both the mask's box and the clip region are touched.
  const Region area = Region(box).Intersect(c->g.clip);
  const int cr = int(std::lround(std::clamp(color.r, 0.0, 1.0) * 255));
  const int cg = int(std::lround(std::clamp(color.g, 0.0, 1.0) * 255));
  const int cb = int(std::lround(std::clamp(color.b, 0.0, 1.0) * 255));
  std::uint32_t* bits = port->raster->Bits();
  const int stride = port->raster->StridePixels();
  for (const IntRect& r : area.Rects()) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        const int cov = mask.At(x - box.left, y - box.top);
        if (cov == 0) continue;
        const double t = alpha * cov / 255.0;
        std::uint32_t* p = &bits[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
        auto mix = [&](int shift, int v) {
          const double d = (*p >> shift) & 0xFF;
          return std::uint32_t(std::lround(d + (v - d) * t)) << shift;
        };
        // The result is always opaque; only the colour channels are mixed.
        StorePixel(port, p, 0xFF000000u | mix(16, cr) | mix(8, cg) | mix(0, cb));
      }
    }
  }
  MarkDirty(port, area.Bounds());
}

// The clip's bounding box is passed to the rasteriser as its limit.
host::HostRect Limit(CGContextRef c) {
  const IntRect b = c->g.clip.Bounds();
  return host::HostRect{b.left, b.top, b.right, b.bottom};
}

// With no current point, the segment starts a new subpath at the given point instead of drawing a
// line, which is how arcs and line runs begin a path.
void PathLineTo(CGContextRef c, CGFloat x, CGFloat y) {
  const CGPoint d = ToDevice(c, x, y);
  if (!c->hasCurrent) {
    c->path.push_back(host::HostPathElement{host::HostPathElement::MoveTo, d.x, d.y});
    c->subpathStart = CGPoint{x, y};
  } else {
    c->path.push_back(host::HostPathElement{host::HostPathElement::LineTo, d.x, d.y});
  }
  c->current = CGPoint{x, y};
  c->hasCurrent = true;
}

void Fill(CGContextRef c, bool evenOdd) {
  BlendMask(c, host::FillPathCoverage(c->path, evenOdd, c->g.antialias, Limit(c)), 0, 0, c->g.fill);
}

void Stroke(CGContextRef c) {
  // Line widths scale with the transformation (its mean scale).
  const CGAffineTransform& m = c->g.ctm;
  // Takes the square root of the determinant's magnitude: scaling by 2 on both axes gives 2, so a
  // 1-point line is 2 pixels wide, while scaling by 2 and 0.5 gives 1. A singular matrix falls
  // back to 1.
  const double scale = std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
  host::StrokeStyle style;
  style.width = c->g.lineWidth * (scale > 0 ? scale : 1);
  style.cap = c->g.cap;
  style.join = c->g.join;
  BlendMask(c, host::StrokePathCoverage(c->path, style, c->g.antialias, Limit(c)), 0, 0, c->g.stroke);
}

void ClearPath(CGContextRef c) {
  c->path.clear();
  c->hasCurrent = false;
}

void ClipToPath(CGContextRef c, bool evenOdd) {
  // The clip mask is always rasterised without antialiasing, and a pixel is inside when its
  // coverage is at least 128.
  const host::CoverageMask mask = host::FillPathCoverage(c->path, evenOdd, false, Limit(c));
  std::vector<std::vector<Span>> rows(static_cast<std::size_t>(std::max(mask.height, 0)));
  for (int y = 0; y < mask.height; ++y) {
    int start = -1;
    // The loop runs to mask.width inclusive, so a span that reaches the right edge is still
    // closed.
    for (int x = 0; x <= mask.width; ++x) {
      const bool in = x < mask.width && mask.At(x, y) >= 128;
      if (in && start < 0) start = x;
      if (!in && start >= 0) {
        rows[std::size_t(y)].push_back(Span{mask.left + start, mask.left + x});
        start = -1;
      }
    }
  }
  // Clipping only narrows: the new region is intersected with the clip already in force, and the
  // path is used up.
  c->g.clip = c->g.clip.Intersect(Region::FromRows(mask.top, rows));
  ClearPath(c);
}

void ShowUnicode(CGContextRef c, CGFloat x, CGFloat y, const std::u16string& text) {
  if (text.empty()) return;
  const host::HostFont& font = FontFor(c->g.fontID, c->g.fontSize, c->g.face);
  const CGPoint d = ToDevice(c, x, y);
  // The stroke and invisible modes draw nothing but still advance the text position.
  if (c->g.textMode == kCGTextFill || c->g.textMode == kCGTextFillStroke) {
    BlendMask(c, font.Render(text), int(std::lround(d.x)), int(std::lround(d.y)), c->g.fill);
  }
  // The advance is added in user space, so the next ShowText starts just after this text.
  c->textPos = CGPoint{x + font.TextWidth(text), y};
}

RGBA Gray(CGFloat gray, CGFloat alpha) { return RGBA{gray, gray, gray, alpha}; }

}  // namespace

OSStatus CreateCGContextForPort(CGrafPtr port, CGContextRef* contextPtr) {
  if (contextPtr == nullptr) return paramErr;
  *contextPtr = nullptr;
  if (!IsLivePort(port)) return paramErr;
  auto* c = new CGContext;
  c->port = port;
  // Flips y so that user space has its origin at the bottom left: on a port 300 pixels high, user
  // y 0 maps to device y 300 and user y 300 to device y 0.
  c->g.ctm = CGAffineTransform{1, 0, 0, -1, 0, CGFloat(PortHeight(port))};
  // The clip starts as the port's drawable region.
  c->g.clip = DrawableRegion(port);
  *contextPtr = c;
  return noErr;
}

OSStatus QDBeginCGContext(CGrafPtr port, CGContextRef* contextPtr) { return CreateCGContextForPort(port, contextPtr); }

OSStatus QDEndCGContext(CGrafPtr, CGContextRef* contextPtr) {
  if (contextPtr == nullptr) return paramErr;
  // Release drops only one reference, so a context retained elsewhere survives.
  CGContextRelease(*contextPtr);
  *contextPtr = nullptr;
  return noErr;
}

CGContextRef CGContextRetain(CGContextRef c) {
  if (c) ++c->refCount;
  return c;
}

void CGContextRelease(CGContextRef c) {
  if (c && --c->refCount == 0) delete c;
}

void CGContextFlush(CGContextRef c) {
  if (Live(c)) QDFlushPortBuffer(c->port, nullptr);
}
void CGContextSynchronize(CGContextRef) {}

void CGContextSaveGState(CGContextRef c) {
  if (c) c->saved.push_back(c->g);
}
void CGContextRestoreGState(CGContextRef c) {
  // Restoring with nothing saved leaves the state unchanged.
  if (c == nullptr || c->saved.empty()) return;
  c->g = c->saved.back();
  c->saved.pop_back();
}

void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  if (c) c->g.fill = RGBA{r, g, b, a};
}
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  if (c) c->g.stroke = RGBA{r, g, b, a};
}
void CGContextSetGrayFillColor(CGContextRef c, CGFloat gray, CGFloat a) {
  if (c) c->g.fill = Gray(gray, a);
}
void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat gray, CGFloat a) {
  if (c) c->g.stroke = Gray(gray, a);
}
void CGContextSetAlpha(CGContextRef c, CGFloat a) {
  if (c) c->g.alpha = a;
}
void CGContextSetLineWidth(CGContextRef c, CGFloat w) {
  // Negative widths are ignored; zero is accepted.
  if (c && w >= 0) c->g.lineWidth = w;
}
void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
  if (c) c->g.cap = cap == kCGLineCapRound ? host::LineCap::Round : cap == kCGLineCapSquare ? host::LineCap::Square : host::LineCap::Butt;
}
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
  if (c) c->g.join = join == kCGLineJoinRound ? host::LineJoin::Round : join == kCGLineJoinBevel ? host::LineJoin::Bevel : host::LineJoin::Miter;
}
void CGContextSetShouldAntialias(CGContextRef c, bool aa) {
  if (c) c->g.antialias = aa;
}

void CGContextConcatCTM(CGContextRef c, CGAffineTransform t) {
  // The new transform is applied before the current one, so it acts in the current user space:
  // translating by (5, 0) after scaling by 2 moves 10 device pixels.
  if (c) c->g.ctm = CGAffineTransformConcat(t, c->g.ctm);
}
void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) { CGContextConcatCTM(c, CGAffineTransform{1, 0, 0, 1, tx, ty}); }
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) { CGContextConcatCTM(c, CGAffineTransform{sx, 0, 0, sy, 0, 0}); }
void CGContextRotateCTM(CGContextRef c, CGFloat angle) {
  CGContextConcatCTM(c, CGAffineTransform{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0});
}
CGAffineTransform CGContextGetCTM(CGContextRef c) { return c ? c->g.ctm : CGAffineTransformIdentity; }

void CGContextBeginPath(CGContextRef c) {
  if (c) ClearPath(c);
}

void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c == nullptr) return;
  const CGPoint d = ToDevice(c, x, y);
  c->path.push_back(host::HostPathElement{host::HostPathElement::MoveTo, d.x, d.y});
  c->current = c->subpathStart = CGPoint{x, y};
  c->hasCurrent = true;
}

void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) PathLineTo(c, x, y);
}

void CGContextAddCurveToPoint(CGContextRef c, CGFloat c1x, CGFloat c1y, CGFloat c2x, CGFloat c2y, CGFloat x, CGFloat y) {
  if (c == nullptr) return;
  // Without a current point, the curve starts at its first control point.
  if (!c->hasCurrent) CGContextMoveToPoint(c, c1x, c1y);
  const CGPoint p1 = ToDevice(c, c1x, c1y), p2 = ToDevice(c, c2x, c2y), e = ToDevice(c, x, y);
  host::HostPathElement el{host::HostPathElement::CubicTo, e.x, e.y};
  el.c1x = p1.x;
  el.c1y = p1.y;
  el.c2x = p2.x;
  el.c2y = p2.y;
  c->path.push_back(el);
  c->current = CGPoint{x, y};
}

void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y) {
  if (c == nullptr) return;
  if (!c->hasCurrent) CGContextMoveToPoint(c, cpx, cpy);
  const CGPoint s = c->current;
  // A quadratic is raised to a cubic with control points two thirds of the way from each end
  // towards (cpx, cpy): from (0, 0) through (3, 3) to (6, 0) gives the controls (2, 2) and (4, 2).
  CGContextAddCurveToPoint(c, s.x + 2.0 / 3 * (cpx - s.x), s.y + 2.0 / 3 * (cpy - s.y), x + 2.0 / 3 * (cpx - x),
                           y + 2.0 / 3 * (cpy - y), x, y);
}

void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat start, CGFloat end, int clockwise) {
  if (c == nullptr || radius < 0) return;
  const double twoPi = 2 * M_PI;
  double sweep;
  // The sweep runs in the requested direction and is reduced to less than a full turn: clockwise
  // from 0 to π/2 sweeps -3π/2.
  if (clockwise) {
    sweep = std::fmod(start - end, twoPi);
    if (sweep < 0) sweep += twoPi;
    sweep = -sweep;
  } else {
    sweep = std::fmod(end - start, twoPi);
    if (sweep < 0) sweep += twoPi;
  }
  // A full turn asked for with equal angles stays a point, as Core Graphics draws it.
  const int steps = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 90))));
  // The arc is flattened into segments of at most 2 degrees, so a half turn takes 90 steps and 91
  // points; the first point is joined by a line to any current point.
  for (int i = 0; i <= steps; ++i) {
    const double a = start + sweep * i / steps;
    PathLineTo(c, x + radius * std::cos(a), y + radius * std::sin(a));
  }
}

void CGContextAddRect(CGContextRef c, CGRect r) {
  if (c == nullptr) return;
  CGContextMoveToPoint(c, r.origin.x, r.origin.y);
  PathLineTo(c, r.origin.x + r.size.width, r.origin.y);
  PathLineTo(c, r.origin.x + r.size.width, r.origin.y + r.size.height);
  PathLineTo(c, r.origin.x, r.origin.y + r.size.height);
  CGContextClosePath(c);
}

void CGContextAddEllipseInRect(CGContextRef c, CGRect r) {
  if (c == nullptr) return;
  const double cx = CGRectGetMidX(r), cy = CGRectGetMidY(r), rx = CGRectGetWidth(r) / 2, ry = CGRectGetHeight(r) / 2;
  CGContextMoveToPoint(c, cx + rx, cy);
  // The ellipse is approximated by 180 straight segments of 2 degrees each, starting at its
  // rightmost point.
  for (int i = 1; i <= 180; ++i) {
    const double a = 2 * M_PI * i / 180;
    PathLineTo(c, cx + rx * std::cos(a), cy + ry * std::sin(a));
  }
  CGContextClosePath(c);
}

void CGContextAddLines(CGContextRef c, const CGPoint points[], size_t count) {
  if (c == nullptr || points == nullptr || count == 0) return;
  CGContextMoveToPoint(c, points[0].x, points[0].y);
  for (size_t i = 1; i < count; ++i) PathLineTo(c, points[i].x, points[i].y);
}

void CGContextClosePath(CGContextRef c) {
  if (c == nullptr || !c->hasCurrent) return;
  c->path.push_back(host::HostPathElement{host::HostPathElement::Close});
  // The current point returns to the start of the subpath, so a following line begins there.
  c->current = c->subpathStart;
}

bool CGContextIsPathEmpty(CGContextRef c) { return c == nullptr || c->path.empty(); }
CGPoint CGContextGetPathCurrentPoint(CGContextRef c) { return c && c->hasCurrent ? c->current : CGPoint{0, 0}; }

void CGContextFillPath(CGContextRef c) {
  if (!Live(c)) return;
  Fill(c, false);
  ClearPath(c);
}
void CGContextEOFillPath(CGContextRef c) {
  if (!Live(c)) return;
  Fill(c, true);
  ClearPath(c);
}
void CGContextStrokePath(CGContextRef c) {
  if (!Live(c)) return;
  Stroke(c);
  ClearPath(c);
}
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
  if (!Live(c)) return;
  if (mode == kCGPathFill || mode == kCGPathFillStroke) Fill(c, false);
  if (mode == kCGPathEOFill || mode == kCGPathEOFillStroke) Fill(c, true);
  // In the combined modes the fill is drawn first and the stroke on top of it.
  if (mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke) Stroke(c);
  ClearPath(c);
}

void CGContextFillRect(CGContextRef c, CGRect r) {
  if (!Live(c)) return;
  // Any pending path is discarded, so the rectangle is filled on its own.
  ClearPath(c);
  CGContextAddRect(c, r);
  CGContextFillPath(c);
}
void CGContextStrokeRect(CGContextRef c, CGRect r) {
  if (!Live(c)) return;
  ClearPath(c);
  CGContextAddRect(c, r);
  CGContextStrokePath(c);
}
void CGContextStrokeRectWithWidth(CGContextRef c, CGRect r, CGFloat w) {
  if (!Live(c)) return;
  const double saved = c->g.lineWidth;
  c->g.lineWidth = w;
  CGContextStrokeRect(c, r);
  // The width is set directly, bypassing the setter's check, and is put back afterwards.
  c->g.lineWidth = saved;
}
void CGContextFillEllipseInRect(CGContextRef c, CGRect r) {
  if (!Live(c)) return;
  ClearPath(c);
  CGContextAddEllipseInRect(c, r);
  CGContextFillPath(c);
}
void CGContextStrokeEllipseInRect(CGContextRef c, CGRect r) {
  if (!Live(c)) return;
  ClearPath(c);
  CGContextAddEllipseInRect(c, r);
  CGContextStrokePath(c);
}
void CGContextStrokeLineSegments(CGContextRef c, const CGPoint points[], size_t count) {
  if (!Live(c) || points == nullptr) return;
  ClearPath(c);
  // Points are taken in pairs: with 5 points, segments 0–1 and 2–3 are stroked and the last point
  // is ignored.
  for (size_t i = 0; i + 1 < count; i += 2) {
    CGContextMoveToPoint(c, points[i].x, points[i].y);
    PathLineTo(c, points[i + 1].x, points[i + 1].y);
  }
  CGContextStrokePath(c);
}

void CGContextClearRect(CGContextRef c, CGRect r) {
  if (!Live(c)) return;
  const RGBColor back = c->port->back;
  const RGBA saved = c->g.fill;
  const double alpha = c->g.alpha;
  const bool aa = c->g.antialias;
  // The port's 16-bit background channels are scaled to the range 0 to 1, so 65535 maps to 1. The
  // fill is opaque and not antialiased, so edge pixels are fully replaced, and the earlier fill
  // state is restored afterwards.
  c->g.fill = RGBA{back.red / 65535.0, back.green / 65535.0, back.blue / 65535.0, 1};
  c->g.alpha = 1;
  c->g.antialias = false;
  CGContextFillRect(c, r);
  c->g.fill = saved;
  c->g.alpha = alpha;
  c->g.antialias = aa;
}

void CGContextClip(CGContextRef c) {
  if (Live(c)) ClipToPath(c, false);
}
void CGContextEOClip(CGContextRef c) {
  if (Live(c)) ClipToPath(c, true);
}
void CGContextClipToRect(CGContextRef c, CGRect r) {
  if (!Live(c)) return;
  // Any pending path is discarded first, so only the rectangle clips.
  ClearPath(c);
  CGContextAddRect(c, r);
  ClipToPath(c, false);
}

void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, CGTextEncoding) {
  if (c == nullptr || name == nullptr) return;
  Str255 pname;
  StdStringToPascal(name, pname);
  // The family number is looked up from the font's name, and the face is reset to plain.
  GetFNum(pname, &c->g.fontID);
  // The size is rounded and kept at least 1: 12.6 gives 13 and 0.2 gives 1.
  c->g.fontSize = SInt16(std::max(1.0, std::round(size)));
  c->g.face = 0;
}

void CGContextSetFontSize(CGContextRef c, CGFloat size) {
  if (c) c->g.fontSize = SInt16(std::max(1.0, std::round(size)));
}

void CGContextSetQDFont(CGContextRef c, SInt16 fontID, SInt16 size, Style face) {
  if (c == nullptr) return;
  c->g.fontID = fontID;
  // A size of zero or less takes kQDDefaultFontSize.
  c->g.fontSize = size > 0 ? size : kQDDefaultFontSize;
  c->g.face = face;
}

void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode) {
  if (c) c->g.textMode = mode;
}
void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) c->textPos = CGPoint{x, y};
}
CGPoint CGContextGetTextPosition(CGContextRef c) { return c ? c->textPos : CGPoint{0, 0}; }

void CGContextShowText(CGContextRef c, const char* bytes, size_t length) {
  if (c) CGContextShowTextAtPoint(c, c->textPos.x, c->textPos.y, bytes, length);
}

void CGContextShowTextAtPoint(CGContextRef c, CGFloat x, CGFloat y, const char* bytes, size_t length) {
  if (!Live(c) || bytes == nullptr) return;
  // The bytes are read as MacRoman and converted to UTF-16 before drawing.
  ShowUnicode(c, x, y, MacRomanToUTF16(std::string_view(bytes, length)));
}

void CGContextShowUnicodeTextAtPoint(CGContextRef c, CGFloat x, CGFloat y, const UniChar* text, size_t length) {
  if (!Live(c) || text == nullptr) return;
  ShowUnicode(c, x, y, std::u16string(reinterpret_cast<const char16_t*>(text), length));
}

CGFloat CGContextMeasureUnicodeText(CGContextRef c, const UniChar* text, size_t length) {
  if (c == nullptr || text == nullptr) return 0;
  // Measures with the state's font without drawing, so it needs no live port.
  return FontFor(c->g.fontID, c->g.fontSize, c->g.face).TextWidth(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}
