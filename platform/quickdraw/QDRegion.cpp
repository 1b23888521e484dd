/*
 * Performs Region's set operations, offsets and insets on the band-and-span form. Each set
 * operation goes through Combine, which cuts the y axis at every band edge of both operands and
 * merges each slice's two span lists with CombineSpans. AppendBand then drops empty slices and
 * joins touching bands with equal spans, keeping band lists canonical. Inset narrows or widens
 * spans, then takes the vertical part from intersections or unions of vertically shifted copies.
 * Every operation returns a new Region and leaves its operands as they were.
 */
#include "platform/quickdraw/QDRegion.h"

#include <algorithm>
#include <climits>

namespace qd {

// An empty rectangle gives a region with no bands, which is how IsEmpty reports it.
Region::Region(const IntRect& r) {
  if (!r.IsEmpty()) bands_.push_back(Band{r.top, r.bottom, {Span{r.left, r.right}}});
}

Region Region::FromRect(const Rect& r) { return Region(IntRect{r.left, r.top, r.right, r.bottom}); }

// Each row is one pixel tall; zero-width and inverted spans are dropped, and spans that overlap or
// touch are merged, so [0,2) and [2,5) become [0,5). Equal consecutive rows join into one band,
// and rows left empty leave a gap.
Region Region::FromRows(int y0, const std::vector<std::vector<Span>>& rows) {
  Region out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<Span> spans;
    for (const Span& s : rows[i]) {
      if (s.x2 > s.x1) spans.push_back(s);
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.x1 < b.x1; });
    std::vector<Span> merged;
    for (const Span& s : spans) {
      if (!merged.empty() && s.x1 <= merged.back().x2) merged.back().x2 = std::max(merged.back().x2, s.x2);
      else merged.push_back(s);
    }
    const int y = y0 + int(i);
    out.AppendBand(y, y + 1, std::move(merged));
  }
  return out;
}

// Relies on sorted spans and bands: a band's first span has its leftmost edge and its last span
// its rightmost.
IntRect Region::Bounds() const {
  if (bands_.empty()) return IntRect{};
  IntRect r{INT_MAX, bands_.front().y1, INT_MIN, bands_.back().y2};
  for (const Band& b : bands_) {
    r.left = std::min(r.left, b.spans.front().x1);
    r.right = std::max(r.right, b.spans.back().x2);
  }
  return r;
}

// Bands run top to bottom, so once y lies above a band the point is outside.
bool Region::Contains(int x, int y) const {
  for (const Band& b : bands_) {
    if (y < b.y1) return false;
    if (y >= b.y2) continue;
    for (const Span& s : b.spans) {
      if (x < s.x1) return false;
      if (x < s.x2) return true;
    }
    return false;
  }
  return false;
}

// Half-open edges mean a band or span that only touches the rectangle does not count.
bool Region::Intersects(const IntRect& r) const {
  if (r.IsEmpty()) return false;
  for (const Band& b : bands_) {
    if (b.y2 <= r.top) continue;
    if (b.y1 >= r.bottom) return false;
    for (const Span& s : b.spans) {
      if (s.x2 > r.left && s.x1 < r.right) return true;
    }
  }
  return false;
}

// Adds a band below the existing ones, merging it into the last band when the two touch
// and have the same spans, so that equal pixel sets have equal band lists.
void Region::AppendBand(int y1, int y2, std::vector<Span>&& spans) {
  if (spans.empty() || y2 <= y1) return;
  if (!bands_.empty() && bands_.back().y2 == y1 && bands_.back().spans == spans) {
    bands_.back().y2 = y2;
    return;
  }
  bands_.push_back(Band{y1, y2, std::move(spans)});
}

// Edge index i is the x1 of span i/2 when even and its x2 when odd; an exhausted list yields
// INT_MAX. Edges at the same x toggle both flags in one step, so no zero-width span is emitted.
// Subtract with a [0,4) and b [2,6): on at 0, off at 2, giving [0,2).
std::vector<Span> Region::CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, Op op) {
  // Sweep over the span edges of both lists, tracking inside-ness of each.
  std::vector<Span> out;
  std::size_t ia = 0, ib = 0;
  bool inA = false, inB = false;
  int start = 0;
  bool inOut = false;
  auto eval = [op](bool x, bool y) {
    switch (op) {
      case Op::Union: return x || y;
      case Op::Intersect: return x && y;
      case Op::Subtract: return x && !y;
      case Op::Xor: return x != y;
    }
    return false;
  };
  while (ia < a.size() * 2 || ib < b.size() * 2) {
    const int ea = ia < a.size() * 2 ? ((ia % 2) == 0 ? a[ia / 2].x1 : a[ia / 2].x2) : INT_MAX;
    const int eb = ib < b.size() * 2 ? ((ib % 2) == 0 ? b[ib / 2].x1 : b[ib / 2].x2) : INT_MAX;
    const int x = std::min(ea, eb);
    if (ea == x) {
      inA = !inA;
      ++ia;
    }
    if (eb == x) {
      inB = !inB;
      ++ib;
    }
    const bool now = eval(inA, inB);
    if (now && !inOut) start = x;
    else if (!now && inOut && x > start) {
      if (!out.empty() && out.back().x2 == start) out.back().x2 = x;
      else out.push_back(Span{start, x});
    }
    inOut = now;
  }
  return out;
}

// Within each slice between consecutive edges each operand has one span list or none; ia and ib
// only move forward because bands are sorted. a [0,10) and b [5,15) give slices [0,5), [5,10) and
// [10,15).
Region Region::Combine(const Region& a, const Region& b, Op op) {
  std::vector<int> ys;
  ys.reserve((a.bands_.size() + b.bands_.size()) * 2);
  for (const Band& band : a.bands_) {
    ys.push_back(band.y1);
    ys.push_back(band.y2);
  }
  for (const Band& band : b.bands_) {
    ys.push_back(band.y1);
    ys.push_back(band.y2);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Region out;
  static const std::vector<Span> kNone;
  std::size_t ia = 0, ib = 0;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    const int y1 = ys[i], y2 = ys[i + 1];
    while (ia < a.bands_.size() && a.bands_[ia].y2 <= y1) ++ia;
    while (ib < b.bands_.size() && b.bands_[ib].y2 <= y1) ++ib;
    const std::vector<Span>& sa = (ia < a.bands_.size() && a.bands_[ia].y1 <= y1) ? a.bands_[ia].spans : kNone;
    const std::vector<Span>& sb = (ib < b.bands_.size() && b.bands_[ib].y1 <= y1) ? b.bands_[ib].spans : kNone;
    out.AppendBand(y1, y2, CombineSpans(sa, sb, op));
  }
  return out;
}

Region Region::Union(const Region& b) const { return Combine(*this, b, Op::Union); }
Region Region::Intersect(const Region& b) const { return Combine(*this, b, Op::Intersect); }
Region Region::Subtract(const Region& b) const { return Combine(*this, b, Op::Subtract); }
Region Region::Xor(const Region& b) const { return Combine(*this, b, Op::Xor); }

Region Region::Offset(int dx, int dy) const {
  Region out = *this;
  for (Band& b : out.bands_) {
    b.y1 += dy;
    b.y2 += dy;
    for (Span& s : b.spans) {
      s.x1 += dx;
      s.x2 += dx;
    }
  }
  return out;
}

// Negative dh grows spans and merges those that come to touch; with dh 3 the span [0,10) becomes
// [3,7), with dh 6 it vanishes, and a band left with no spans is dropped.
Region Region::InsetHorizontal(int dh) const {
  Region out;
  for (const Band& b : bands_) {
    std::vector<Span> spans;
    for (const Span& s : b.spans) {
      const Span t{s.x1 + dh, s.x2 - dh};
      if (t.x2 <= t.x1) continue;
      if (!spans.empty() && t.x1 <= spans.back().x2) spans.back().x2 = std::max(spans.back().x2, t.x2);
      else spans.push_back(t);
    }
    out.AppendBand(b.y1, b.y2, std::move(spans));
  }
  return out;
}

// The union (or intersection) of the region shifted vertically by every k in [from, to].
// Built by doubling: W(n) covers n consecutive shifts, W(2n) = W(n) op W(n) shifted by n.
Region Region::ShiftedUnionOrIntersect(int from, int to, bool intersect) const {
  // Count 3 (from -1 to 1): the first bit puts window, shift 0, in result; window becomes shifts 0
  // and 1; the next bit adds it moved by 1, giving shifts 0 to 2, which the final offset turns
  // into -1 to 1.
  const int count = to - from + 1;
  Region window = *this;  // covers shifts [0, 1)
  int covered = 1;
  Region result;
  bool haveResult = false;
  int resultCovered = 0;
  int remaining = count;
  while (remaining > 0) {
    if (remaining & 1) {
      if (!haveResult) {
        result = window;
        haveResult = true;
      } else {
        Region moved = window.Offset(0, resultCovered);
        result = intersect ? result.Intersect(moved) : result.Union(moved);
      }
      resultCovered += covered;
    }
    remaining >>= 1;
    if (remaining > 0) {
      Region moved = window.Offset(0, covered);
      window = intersect ? window.Intersect(moved) : window.Union(moved);
      covered *= 2;
    }
  }
  return result.Offset(0, from);
}

// Positive dv keeps a pixel only if all shifts -dv..dv cover it, so a band [0,10) with dv 2
// becomes [2,8); negative dv unites the shifts instead.
Region Region::Inset(int dh, int dv) const {
  if (IsEmpty()) return Region();
  Region out = InsetHorizontal(dh);
  if (dv > 0) out = out.ShiftedUnionOrIntersect(-dv, dv, true);
  else if (dv < 0) out = out.ShiftedUnionOrIntersect(dv, -dv, false);
  return out;
}

// One rectangle per span per band; rectangles in adjacent bands are not joined.
std::vector<IntRect> Region::Rects() const {
  std::vector<IntRect> out;
  for (const Band& b : bands_) {
    for (const Span& s : b.spans) out.push_back(IntRect{s.x1, b.y1, s.x2, b.y2});
  }
  return out;
}

}  // namespace qd
