// The pixel set behind a region: y bands of sorted, disjoint x spans. A span [x1, x2)
// in a band [y1, y2) covers the pixels x1 <= x < x2, y1 <= y < y2, so a rectangle holds
// its top and left edges and not its bottom and right ones.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/toolbox/MacTypes.h"

namespace qd {

struct Span {
  int x1;
  int x2;
  bool operator==(const Span&) const = default;
};

struct Band {
  int y1;
  int y2;
  std::vector<Span> spans;
  bool operator==(const Band&) const = default;
};

struct IntRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool IsEmpty() const { return right <= left || bottom <= top; }
};

class Region {
 public:
  Region() = default;
  explicit Region(const IntRect& r);
  static Region FromRect(const Rect& r);
  // Rows of spans, one list per row starting at row y0 (spans may be unsorted or overlap).
  static Region FromRows(int y0, const std::vector<std::vector<Span>>& rows);

  bool IsEmpty() const { return bands_.empty(); }
  bool IsRect() const { return bands_.size() == 1 && bands_[0].spans.size() == 1; }
  IntRect Bounds() const;
  const std::vector<Band>& Bands() const { return bands_; }
  bool Contains(int x, int y) const;
  bool Intersects(const IntRect& r) const;
  bool operator==(const Region& other) const { return bands_ == other.bands_; }

  Region Union(const Region& b) const;
  Region Intersect(const Region& b) const;
  Region Subtract(const Region& b) const;
  Region Xor(const Region& b) const;
  Region Offset(int dx, int dy) const;
  // Positive values shrink the region by dh at left and right and dv at top and bottom;
  // negative values grow it.
  Region Inset(int dh, int dv) const;

  // The rectangles of the region, band by band.
  std::vector<IntRect> Rects() const;

 private:
  enum class Op { Union, Intersect, Subtract, Xor };
  static Region Combine(const Region& a, const Region& b, Op op);
  static std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, Op op);
  void AppendBand(int y1, int y2, std::vector<Span>&& spans);
  Region InsetHorizontal(int dh) const;
  Region ShiftedUnionOrIntersect(int from, int to, bool intersect) const;

  std::vector<Band> bands_;
};

}  // namespace qd
