// Plain geometry of the host layer: pixel coordinates, x to the right, y down.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct HostPoint {
  int x = 0;
  int y = 0;
};

// Covers the pixels x in [left, right), y in [top, bottom).
struct HostRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(HostPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};

inline HostRect Intersect(const HostRect& a, const HostRect& b) {
  HostRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
             a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (r.IsEmpty()) return HostRect{};
  return r;
}

inline HostRect Union(const HostRect& a, const HostRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return HostRect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                  a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

// Alpha coverage of a shape or of text, one byte per pixel (0 none, 255 full).
// Pixel (0, 0) of the mask lies at (left, top) in the coordinates it was made for.
struct CoverageMask {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;

  std::uint8_t At(int x, int y) const { return alpha[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// Colours as 0xAARRGGBB.
using HostColor = std::uint32_t;

}  // namespace host
