// A raster image of 32-bit pixels 0xFFRRGGBB, row after row. Window images and
// offscreen worlds are host rasters; QuickDraw writes their pixels directly.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/HostTypes.h"

namespace host {

class HostRaster {
 public:
  // A width × height image, all white. Negative sizes count as 0.
  HostRaster(int width, int height);
  ~HostRaster();
  HostRaster(const HostRaster&) = delete;
  HostRaster& operator=(const HostRaster&) = delete;

  int Width() const;
  int Height() const;
  HostRect Bounds() const { return HostRect{0, 0, Width(), Height()}; }
  // Pixels, StridePixels() apart from one row to the next. Valid until the next Resize.
  std::uint32_t* Bits();
  const std::uint32_t* Bits() const;
  int StridePixels() const;

  std::uint32_t PixelAt(int x, int y) const;  // 0 outside the image
  void Fill(HostColor color);

  // New size; the pixels of the old image that still fit stay, the rest is white.
  void Resize(int width, int height);

  // Changed areas waiting to be shown.
  void MarkDirty(const HostRect& r);
  HostRect DirtyArea() const;
  HostRect TakeDirtyArea();

  // Writes the image as a PNG file (for looking at test output).
  bool SavePng(const char* path) const;

  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
