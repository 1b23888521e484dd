/*
 * Turns a host path into Qt path form, rasterises it with QPainter into an offscreen ARGB image
 * and copies the alpha channel out as a coverage mask. Filling sets the fill rule on the converted
 * path. Stroking first widens the path into an outline with QPainterPathStroker and fills that
 * outline with the nonzero rule. Both therefore go through the same rasteriser, which only paints
 * the path's bounds within `limit`.
 */
#include "platform/host/HostPath.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>

namespace host {

namespace {

QPainterPath ToQPath(const HostPath& path) {
  QPainterPath q;
  for (const HostPathElement& e : path) {
    switch (e.kind) {
      case HostPathElement::MoveTo: q.moveTo(e.x, e.y); break;
      case HostPathElement::LineTo: q.lineTo(e.x, e.y); break;
      case HostPathElement::CubicTo: q.cubicTo(e.c1x, e.c1y, e.c2x, e.c2y, e.x, e.y); break;
      case HostPathElement::Close: q.closeSubpath(); break;
    }
  }
  return q;
}

// An empty path, or one whose bounds are not finite, yields a default mask with no pixels.
CoverageMask Rasterise(const QPainterPath& q, bool antialias, const HostRect& limit) {
  CoverageMask mask;
  const QRectF b = q.boundingRect();
  if (q.isEmpty() || !std::isfinite(b.left()) || !std::isfinite(b.right()) || !std::isfinite(b.top()) ||
      !std::isfinite(b.bottom())) {
    return mask;
  }
  // Bounds are clamped to ±1e6 before the int conversion so huge coordinates cannot overflow, then
  // padded by one pixel on each side so partly covered edge pixels stay inside the mask. Example:
  // bounds 2.3..7.6 give box 1..9.
  const HostRect box{int(std::floor(std::max(b.left(), -1e6))) - 1, int(std::floor(std::max(b.top(), -1e6))) - 1,
                     int(std::ceil(std::min(b.right(), 1e6))) + 1, int(std::ceil(std::min(b.bottom(), 1e6))) + 1};
  const HostRect area = Intersect(box, limit);
  if (area.IsEmpty()) return mask;
  // The image is premultiplied ARGB and filled with opaque black, so alpha alone carries coverage:
  // 255 fully inside, fractional values on antialiased edges.
  QImage image(area.Width(), area.Height(), QImage::Format_ARGB32_Premultiplied);
  image.fill(0);
  {
    // The painter is scoped so that it ends before the pixels are read back.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    // The image's pixel (0,0) maps to the area's top-left, so mask.left and mask.top place the
    // mask in path coordinates.
    painter.translate(-area.left, -area.top);
    painter.fillPath(q, QColor(0, 0, 0));
  }
  mask.left = area.left;
  mask.top = area.top;
  mask.width = area.Width();
  mask.height = area.Height();
  mask.alpha.resize(std::size_t(mask.width) * std::size_t(mask.height));
  for (int y = 0; y < mask.height; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < mask.width; ++x) mask.alpha[std::size_t(y) * std::size_t(mask.width) + std::size_t(x)] = std::uint8_t(qAlpha(row[x]));
  }
  return mask;
}

}  // namespace

CoverageMask FillPathCoverage(const HostPath& path, bool evenOdd, bool antialias, const HostRect& limit) {
  QPainterPath q = ToQPath(path);
  q.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  return Rasterise(q, antialias, limit);
}

CoverageMask StrokePathCoverage(const HostPath& path, const StrokeStyle& style, bool antialias, const HostRect& limit) {
  QPainterPathStroker stroker;
  // The stroker is always given a positive width; zero or negative widths become 0.0001.
  stroker.setWidth(style.width > 0 ? style.width : 0.0001);
  stroker.setCapStyle(style.cap == LineCap::Round ? Qt::RoundCap : style.cap == LineCap::Square ? Qt::SquareCap : Qt::FlatCap);
  stroker.setJoinStyle(style.join == LineJoin::Round ? Qt::RoundJoin : style.join == LineJoin::Bevel ? Qt::BevelJoin : Qt::MiterJoin);
  stroker.setMiterLimit(style.miterLimit);
  QPainterPath outline = stroker.createStroke(ToQPath(path));
  // The stroker's outline can overlap itself at joins, and the winding rule fills those overlaps
  // instead of leaving holes.
  outline.setFillRule(Qt::WindingFill);
  return Rasterise(outline, antialias, limit);
}

}  // namespace host
