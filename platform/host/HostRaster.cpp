/*
 * Wraps an RGB32 QImage as the host raster, together with a dirty rectangle that grows as areas
 * are marked and that TakeDirtyArea hands out and clears. Fill and Resize mark the whole image.
 * Code writing through Bits must call MarkDirty itself. RasterImage gives the other host code the
 * underlying QImage.
 */
#include "platform/host/HostRaster.h"

#include <QImage>
#include <QPainter>

#include "platform/host/HostQt.h"

namespace host {

struct HostRaster::Impl {
  QImage image;
  HostRect dirty;
};

namespace {

QImage MakeImage(int width, int height) {
  // A zero or negative size gives a null image, for which Bits returns null.
  QImage image(width > 0 ? width : 0, height > 0 ? height : 0, QImage::Format_RGB32);
  image.fill(0xFFFFFFFFu);
  return image;
}

}  // namespace

HostRaster::HostRaster(int width, int height) : impl_(std::make_unique<Impl>()) { impl_->image = MakeImage(width, height); }

HostRaster::~HostRaster() = default;

int HostRaster::Width() const { return impl_->image.width(); }
int HostRaster::Height() const { return impl_->image.height(); }

std::uint32_t* HostRaster::Bits() {
  if (impl_->image.isNull()) return nullptr;
  return reinterpret_cast<std::uint32_t*>(impl_->image.bits());
}

const std::uint32_t* HostRaster::Bits() const {
  if (impl_->image.isNull()) return nullptr;
  return reinterpret_cast<const std::uint32_t*>(impl_->image.constBits());
}

// bytesPerLine may include padding, so the stride is taken from Qt rather than assumed to equal
// the width.
int HostRaster::StridePixels() const { return int(impl_->image.bytesPerLine() / 4); }

std::uint32_t HostRaster::PixelAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  return Bits()[std::size_t(y) * std::size_t(StridePixels()) + std::size_t(x)];
}

void HostRaster::Fill(HostColor color) {
  // Forcing alpha to 0xFF keeps every pixel in the 0xFFRRGGBB form.
  impl_->image.fill(color | 0xFF000000u);
  MarkDirty(Bounds());
}

void HostRaster::Resize(int width, int height) {
  if (width == Width() && height == Height()) return;
  QImage next = MakeImage(width, height);
  if (!impl_->image.isNull() && !next.isNull()) {
    QPainter painter(&next);
    // Source mode copies the old pixels unchanged; areas beyond the old image keep MakeImage's
    // white.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, impl_->image);
  }
  impl_->image = std::move(next);
  // The dirty area is replaced by the whole new image, since the old one may not fit the new size.
  impl_->dirty = Bounds();
}

// The rectangle is clipped to the bounds, so marking outside the image adds nothing.
void HostRaster::MarkDirty(const HostRect& r) { impl_->dirty = Union(impl_->dirty, Intersect(r, Bounds())); }

HostRect HostRaster::DirtyArea() const { return impl_->dirty; }

HostRect HostRaster::TakeDirtyArea() {
  HostRect r = impl_->dirty;
  impl_->dirty = HostRect{};
  return r;
}

bool HostRaster::SavePng(const char* path) const { return impl_->image.save(QString::fromUtf8(path), "PNG"); }

QImage& RasterImage(HostRaster& raster) { return raster.impl().image; }
const QImage& RasterImage(const HostRaster& raster) { return raster.impl().image; }

}  // namespace host
