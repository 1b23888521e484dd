// Bit transfer between ports and bit maps.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/quickdraw/QDInternal.h"

using namespace qd;

namespace {

// Reads pixels of a source in its bounds' coordinates; white outside.
class Source {
 public:
  // The source is read in one of two ways. A bit map that belongs to a port is read through that
  // port's raster, after UpdatePixMap, using the port's bounds. Any other bit map is read straight
  // from memory at its baseAddr. Valid stays false until one of these setups succeeds.
  explicit Source(const BitMap* bits) {
    if (bits == nullptr) return;
    if (CGrafPtr port = PortOfBitMap(bits)) {
      UpdatePixMap(port);
      port_ = port;
      bounds_ = PortBounds(port);
      valid_ = port->raster != nullptr;
      return;
    }
    bounds_ = bits->bounds;
    base_ = reinterpret_cast<const UInt8*>(bits->baseAddr);
    if (base_ == nullptr) return;
    // Bit 15 of rowBytes marks a PixMap. Its row length is rowBytesFull when that is positive, and
    // otherwise the low 14 bits of rowBytes. Only depths 32, 8 and 1 can be read.
    if (bits->rowBytes & 0x8000) {
      const auto* pm = reinterpret_cast<const PixMap*>(bits);
      depth_ = pm->pixelSize;
      rowBytes_ = pm->rowBytesFull > 0 ? pm->rowBytesFull : (pm->rowBytes & 0x3FFF);
      table_ = pm->pmTable;
      valid_ = depth_ == 32 || depth_ == 8 || depth_ == 1;
    } else {
      // A plain BitMap is always one bit per pixel.
      depth_ = 1;
      rowBytes_ = bits->rowBytes & 0x3FFF;
      valid_ = true;
    }
    const long w = bounds_.right - bounds_.left;
    // A row must hold the bounds' width at this depth. For example, width 20 at depth 8 needs 160
    // bits, so rowBytes must be at least 20.
    if (w < 0 || rowBytes_ * 8 < w * depth_) valid_ = false;
  }

  bool Valid() const { return valid_; }
  const Rect& Bounds() const { return bounds_; }
  host::HostRaster* Raster() const { return port_ ? port_->raster : nullptr; }

  // Returns an opaque 0xAARRGGBB pixel for (x, y) in the bounds' coordinates. Any point outside
  // the image reads as 0xFFFFFFFF, which is white. For a port this happens by OR-ing the raster
  // value with all ones.
  std::uint32_t At(int x, int y) const {
    const int px = x - bounds_.left, py = y - bounds_.top;
    if (port_) return port_->raster->PixelAt(px, py) | (PortInside(px, py) ? 0 : 0xFFFFFFFFu);
    if (px < 0 || py < 0 || px >= bounds_.right - bounds_.left || py >= bounds_.bottom - bounds_.top) return 0xFFFFFFFFu;
    const UInt8* row = base_ + long(py) * rowBytes_;
    switch (depth_) {
      case 32: {
        // A 32-bit pixel is four bytes. Byte 0 is skipped, and bytes 1 to 3 are red, green and
        // blue. Alpha is forced to opaque.
        const UInt8* p = row + px * 4;
        return 0xFF000000u | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
      }
      case 8: {
        const int index = row[px];
        // An index goes through the colour table when there is one and the index is at most
        // ctSize. Without such a table, index 0 is white and any other index is black.
        if (table_ && *table_ && index <= (*table_)->ctSize) return ToPixel((*table_)->ctTable[index].rgb);
        return index == 0 ? 0xFFFFFFFFu : 0xFF000000u;
      }
      // Bits are read most significant first. For example, px 10 reads bit 5 of byte 1. A set bit
      // is black and a clear bit is white.
      default: return ((row[px / 8] >> (7 - px % 8)) & 1) ? 0xFF000000u : 0xFFFFFFFFu;
    }
  }

 private:
  bool PortInside(int px, int py) const {
    return px >= 0 && py >= 0 && px < port_->raster->Width() && py < port_->raster->Height();
  }

  CGrafPtr port_ = nullptr;
  const UInt8* base_ = nullptr;
  Rect bounds_{};
  int depth_ = 32;
  long rowBytes_ = 0;
  CTabHandle table_ = nullptr;
  bool valid_ = false;
};

// Averages each channel over the half-open box [x0,x1)×[y0,y1), where pixels outside the source
// count as white. An empty box falls back to the single pixel at (x0, y0).
std::uint32_t Average(const Source& src, int x0, int y0, int x1, int y1) {
  std::uint32_t r = 0, g = 0, b = 0, n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t p = src.At(x, y);
      r += (p >> 16) & 0xFF;
      g += (p >> 8) & 0xFF;
      b += p & 0xFF;
      ++n;
    }
  }
  if (n == 0) return src.At(x0, y0);
  return 0xFF000000u | ((r / n) << 16) | ((g / n) << 8) | (b / n);
}

// Places each source channel between fore (at value 0) and back (at value 255), with rounding. For
// example, v=128, f=0, b=255 gives (0·127 + 255·128 + 127)/255 = 128, so black-on-white leaves the
// source unchanged.
std::uint32_t Colorize(std::uint32_t s, std::uint32_t fore, std::uint32_t back) {
  auto ch = [&](int shift) {
    const int v = int((s >> shift) & 0xFF), f = int((fore >> shift) & 0xFF), b = int((back >> shift) & 0xFF);
    return std::uint32_t((f * (255 - v) + b * v + 127) / 255) << shift;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

bool IsWhite(std::uint32_t p) { return (p & 0x00FFFFFFu) == 0x00FFFFFFu; }

// Combines one source pixel with the destination pixel. In a hilite mode, a white source keeps the
// destination and any other source swaps back and hilite colours. In transparent mode, a source
// equal to the back colour keeps the destination.
std::uint32_t Transfer(int mode, std::uint32_t dst, std::uint32_t src, std::uint32_t fore, std::uint32_t back,
                       std::uint32_t hl, bool colorize) {
  if (IsHiliteMode(mode)) return IsWhite(src) ? dst : HiliteSwap(dst, back, hl);
  if (mode == transparent) return (src & 0x00FFFFFFu) == (back & 0x00FFFFFFu) ? dst : src;
  // Pattern modes are folded onto the matching source modes. Anything still outside
  // srcCopy..notSrcBic is treated as srcCopy.
  int base = mode >= patCopy && mode <= notPatBic ? mode - patCopy : mode;
  if (base < srcCopy || base > notSrcBic) base = srcCopy;
  // The not-variants invert the source's RGB. Subtracting notSrcCopy then leaves an offset that
  // the switch matches against the plain modes.
  if (base >= notSrcCopy) {
    src ^= 0x00FFFFFFu;
    base -= notSrcCopy;
  }
  const std::uint32_t colored = colorize ? Colorize(src, fore, back) : src;
  switch (base) {
    case srcCopy: return colored;
    // srcOr keeps the destination under white source pixels. srcXor flips the destination's RGB
    // bits wherever the source has zero bits, so a white source changes nothing. srcBic paints the
    // back colour wherever the source is not white.
    case srcOr: return IsWhite(src) ? dst : colored;
    case srcXor: return dst ^ (~src & 0x00FFFFFFu);
    case srcBic: return IsWhite(src) ? dst : back;
  }
  return colored;
}

// A plain copy (srcCopy, black on white, same size) from a port's image that lies wholly
// inside that image, done a row at a time. False when the copy is not of that kind and
// must go pixel by pixel.
bool CopyRows(const Source& src, CGrafPtr dst, const Rect& srcRect, const Rect& dstRect, const Rect& dstBounds,
              const Region& area, bool plain) {
  host::HostRaster* from = src.Raster();
  if (!plain || from == nullptr || dst->depth == 1) return false;
  // Source pixel of destination pixel (x, y): (x + dx, y + dy).
  const int dx = srcRect.left - dstRect.left + dstBounds.left - src.Bounds().left;
  const int dy = srcRect.top - dstRect.top + dstBounds.top - src.Bounds().top;
  const IntRect b = area.Bounds();
  // Any read that would fall outside the source raster sends the copy to the pixel path, which
  // pads with white.
  if (b.left + dx < 0 || b.top + dy < 0 || b.right + dx > from->Width() || b.bottom + dy > from->Height()) return false;
  const std::uint32_t* source = from->Bits();
  std::size_t sourceStride = std::size_t(from->StridePixels());
  std::uint32_t* bits = dst->raster->Bits();
  const std::size_t stride = std::size_t(dst->raster->StridePixels());
  // A single rectangle within one raster can be moved in place without a buffer.
  if (from == dst->raster && area.Rects().size() == 1) {
    // One rectangle moved within its image: rows taken in the order that reads every row
    // before it is written over.
    const std::size_t w = std::size_t(b.right - b.left);
    for (int i = 0; i < b.bottom - b.top; ++i) {
      // When dy > 0 the rows being read lie below the rows being written, so going top-down reads
      // each row before it is overwritten. When dy ≤ 0, going bottom-up does the same. memmove
      // handles overlap inside a row.
      const int y = dy > 0 ? b.top + i : b.bottom - 1 - i;
      std::uint32_t* out = bits + std::size_t(y) * stride + std::size_t(b.left);
      std::memmove(out, source + std::size_t(y + dy) * sourceStride + std::size_t(b.left + dx), w * sizeof *out);
      for (std::size_t x = 0; x < w; ++x) out[x] |= 0xFF000000u;
    }
    return true;
  }
  int originX = dx, originY = dy;
  // Within one image the rows read are copied first, so that moved pixels are not read again.
  std::vector<std::uint32_t> copy;
  // Several rectangles within one raster could read pixels that an earlier rectangle already
  // moved, so the whole source box is buffered first.
  if (from == dst->raster) {
    const std::size_t w = std::size_t(b.right - b.left);
    copy.resize(w * std::size_t(b.bottom - b.top));
    for (int y = b.top; y < b.bottom; ++y) {
      const std::uint32_t* row = source + std::size_t(y + dy) * sourceStride + std::size_t(b.left + dx);
      std::copy(row, row + w, copy.begin() + std::ptrdiff_t(std::size_t(y - b.top) * w));
    }
    source = copy.data();
    sourceStride = w;
    // After buffering, the origin maps destination row y to buffer row y - b.top, and the same
    // holds for columns.
    originX = -b.left;
    originY = -b.top;
  }
  for (const IntRect& r : area.Rects()) {
    for (int y = r.top; y < r.bottom; ++y) {
      const std::uint32_t* in = source + std::size_t(y + originY) * sourceStride + std::size_t(r.left + originX);
      std::uint32_t* out = bits + std::size_t(y) * stride + std::size_t(r.left);
      for (int x = r.left; x < r.right; ++x) *out++ = *in++ | 0xFF000000u;
    }
  }
  return true;
}

}  // namespace

// Sets LastError to paramErr for null arguments, for a destination that is not a port with a
// raster, or for a source that cannot be read. An empty srcRect or dstRect does nothing and leaves
// noErr.
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle maskRgn) {
  LastError() = noErr;
  if (srcBits == nullptr || dstBits == nullptr || srcRect == nullptr || dstRect == nullptr) {
    LastError() = paramErr;
    return;
  }
  CGrafPtr dst = PortOfBitMap(dstBits);
  Source src(srcBits);
  if (dst == nullptr || dst->raster == nullptr || !src.Valid()) {
    LastError() = paramErr;
    return;
  }
  if (EmptyRect(srcRect) || EmptyRect(dstRect)) return;
  const bool dither = (mode & ditherCopy) != 0;
  mode = SInt16(mode & ~ditherCopy);
  const Rect db = PortBounds(dst);
  // The area drawn is dstRect, cut by maskRgn, moved into raster pixels and cut to the raster.
  // When the destination is the current port, it is also cut to the port's drawable region.
  Region area = Region::FromRect(*dstRect);
  if (maskRgn != nullptr) area = area.Intersect(maskRgn->region);
  area = area.Offset(-db.left, -db.top).Intersect(Region(IntRect{0, 0, dst->raster->Width(), dst->raster->Height()}));
  CGrafPtr current = CurrentPort();
  if (current == dst) area = area.Intersect(DrawableRegion(dst));
  if (area.IsEmpty()) return;

  const int sw = srcRect->right - srcRect->left, sh = srcRect->bottom - srcRect->top;
  const int dw = dstRect->right - dstRect->left, dh = dstRect->bottom - dstRect->top;
  const std::uint32_t fore = ToPixel(current->fore), back = ToPixel(current->back), hl = ToPixel(current->hiliteColor);
  // Colorizing is needed only when fore is not black or back is not white.
  const bool colorize = (fore & 0x00FFFFFFu) != 0 || (back & 0x00FFFFFFu) != 0x00FFFFFFu;
  // The row copy applies only to unscaled srcCopy without dither or colorize. When it declines,
  // the general loop below runs.
  if (CopyRows(src, dst, *srcRect, *dstRect, db, area, mode == srcCopy && !dither && !colorize && sw == dw && sh == dh)) {
    MarkDirty(dst, area.Bounds());
    return;
  }

  // Overlapping copies within one image read from a snapshot of the source.
  std::unique_ptr<host::HostRaster> snapshot;
  std::unique_ptr<OpaqueGrafPtr> snapshotPort;
  const Source* from = &src;
  Source snapshotSource(nullptr);
  // When source and destination share a raster, every read comes from a full copy of that raster.
  // This way pixels written earlier in the loop are never read back.
  if (src.Raster() == dst->raster) {
    snapshotPort = std::make_unique<OpaqueGrafPtr>();
    InitPort(snapshotPort.get());
    snapshotPort->kind = PortKind::GWorld;
    snapshot = std::make_unique<host::HostRaster>(dst->raster->Width(), dst->raster->Height());
    std::copy(dst->raster->Bits(), dst->raster->Bits() + std::size_t(dst->raster->StridePixels()) * std::size_t(dst->raster->Height()),
              snapshot->Bits());
    snapshotPort->raster = snapshot.get();
    snapshotPort->origin = dst->origin;
    // The temporary GWorld port keeps the destination's origin, so source coordinates resolve the
    // same way they would against the live port.
    snapshotSource = Source(GetPortBitMapForCopyBits(snapshotPort.get()));
    from = &snapshotSource;
  }

  // Averaging is used only when dithering while shrinking in either direction.
  const bool average = dither && (sw > dw || sh > dh);
  std::uint32_t* bits = dst->raster->Bits();
  const int stride = dst->raster->StridePixels();
  for (const IntRect& r : area.Rects()) {
    for (int y = r.top; y < r.bottom; ++y) {
      // Destination row ry maps to source rows [sy0, sy1). For example, sh=4 and dh=2 give ry 1 →
      // rows 2..4. Enlarging with sh=2 and dh=4 gives ry 1 → row 0 alone, because sy1 is at least
      // sy0 + 1.
      const long ry = long(y + db.top - dstRect->top);
      const int sy0 = srcRect->top + int(ry * sh / dh);
      const int sy1 = std::max(srcRect->top + int((ry + 1) * sh / dh), sy0 + 1);
      for (int x = r.left; x < r.right; ++x) {
        const long rx = long(x + db.left - dstRect->left);
        const int sx0 = srcRect->left + int(rx * sw / dw);
        const int sx1 = std::max(srcRect->left + int((rx + 1) * sw / dw), sx0 + 1);
        const std::uint32_t s = average ? Average(*from, sx0, sy0, sx1, sy1) : from->At(sx0, sy0);
        std::uint32_t* p = &bits[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
        StorePixel(dst, p, Transfer(mode, *p, s, fore, back, hl, colorize));
      }
    }
  }
  // ForgetPort runs while the temporary port still exists. Both unique_ptrs release the port and
  // raster when the function returns.
  if (snapshotPort) ForgetPort(snapshotPort.get());
  MarkDirty(dst, area.Bounds());
}

// Moves the pixels of r by (dh, dv) in the current port. The part of r left uncovered is filled
// with the background pattern, and that part is stored in updateRgn when one is given.
void ScrollRect(const Rect* r, SInt16 dh, SInt16 dv, RgnHandle updateRgn) {
  if (r == nullptr) return;
  CGrafPtr port = CurrentPort();
  Rect dst = *r;
  OffsetRect(&dst, dh, dv);
  Rect moved;
  const Region whole = Region::FromRect(*r);
  Region exposed = whole;
  if (SectRect(&dst, r, &moved)) {
    Rect from = moved;
    OffsetRect(&from, SInt16(-dh), SInt16(-dv));
    const RGBColor fore = port->fore, back = port->back;
    // Black on white keeps CopyBits from colorizing and lets it use the row copy. The port's
    // colours are put back right after the copy.
    port->fore = RGBColor{0, 0, 0};
    port->back = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    const BitMap* bits = GetPortBitMapForCopyBits(port);
    CopyBits(bits, bits, &from, &moved, srcCopy, nullptr);
    port->fore = fore;
    port->back = back;
    exposed = whole.Subtract(Region::FromRect(moved));
  }
  FillShape(port, exposed, BackPattern(port), patCopy);
  if (updateRgn) updateRgn->region = exposed;
}
