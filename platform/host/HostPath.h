// Antialiased rasterisation of paths into coverage masks, for the Core Graphics
// substitute. Coordinates are pixels (x right, y down).
#pragma once

#include <vector>

#include "platform/host/HostTypes.h"

namespace host {

struct HostPathElement {
  enum Kind { MoveTo, LineTo, CubicTo, Close } kind;
  double x = 0, y = 0;      // end point
  double c1x = 0, c1y = 0;  // control points of CubicTo
  double c2x = 0, c2y = 0;
};

using HostPath = std::vector<HostPathElement>;

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

struct StrokeStyle {
  double width = 1.0;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miterLimit = 10.0;
};

// Coverage of the path's inside (nonzero or even-odd rule), limited to `limit`.
CoverageMask FillPathCoverage(const HostPath& path, bool evenOdd, bool antialias, const HostRect& limit);
// Coverage of the path's outline stroked with the style, limited to `limit`.
CoverageMask StrokePathCoverage(const HostPath& path, const StrokeStyle& style, bool antialias, const HostRect& limit);

}  // namespace host
