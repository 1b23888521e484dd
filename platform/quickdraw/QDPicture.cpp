// Pictures: playing back 'PICT' data (versions 1 and 2) into the current port.
#include <algorithm>
#include <cstring>

#include "platform/quickdraw/QDBytes.h"
#include "platform/quickdraw/QDInternal.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

using namespace qd;

namespace {

// Maps picture coordinates (picFrame) onto the destination rectangle.
struct Mapping {
  // frame is the picture's frame in its own coordinates; dst is the caller's rectangle.
  Rect frame;
  Rect dst;
  // Linear map with integer division: frame 0..100 onto dst 10..60 sends h=50 to 10+50*50/100 =
  // 35. A zero-width frame sends every h to dst.left.
  int MapH(int h) const {
    const int fw = frame.right - frame.left, dw = dst.right - dst.left;
    return fw == 0 ? dst.left : dst.left + int((long(h) - frame.left) * dw / fw);
  }
  int MapV(int v) const {
    const int fh = frame.bottom - frame.top, dh = dst.bottom - dst.top;
    return fh == 0 ? dst.top : dst.top + int((long(v) - frame.top) * dh / fh);
  }
  Rect MapRect(const Rect& r) const {
    return Rect{SInt16(MapV(r.top)), SInt16(MapH(r.left)), SInt16(MapV(r.bottom)), SInt16(MapH(r.right))};
  }
  Point MapPoint(Point p) const { return Point{SInt16(MapV(p.v)), SInt16(MapH(p.h))}; }
  // Scales a length (pen, text or corner size) by dst/frame, never below 1. A 3-pixel pen drawn at
  // half size gives 3*50/100 = 1.
  int ScaleV(int size) const {
    const int fh = frame.bottom - frame.top, dh = dst.bottom - dst.top;
    return fh == 0 ? size : std::max(1, int(long(size) * dh / fh));
  }
  int ScaleH(int size) const {
    const int fw = frame.right - frame.left, dw = dst.right - dst.left;
    return fw == 0 ? size : std::max(1, int(long(size) * dw / fw));
  }
};

// Reads a region in QuickDraw's stored form: size, bounds, then inversion lines.
Region ReadRegion(ByteReader& in) {
  // The stored size counts from the size word itself, so the region ends at start+size.
  const std::size_t start = in.Position();
  const int size = in.U16();
  if (size < 10) throw BadData{};
  const Rect bounds = in.ReadRect();
  // Size 10 is just the size word and the bounds, which is a rectangular region.
  if (size == 10) {
    return Region::FromRect(bounds);
  }
  const std::size_t end = start + std::size_t(size);
  if (end > in.Size()) throw BadData{};
  Region result;
  // active holds the x positions where a row's inside/outside state flips. Each line record
  // toggles points into or out of it.
  std::vector<int> active;  // sorted inversion points of the current row
  int lastY = 0;
  bool first = true;
  while (in.Position() + 2 <= end) {
    const int y = in.S16();
    // 0x7FFF ends the list of lines.
    if (y == 0x7FFF) break;
    // Before the new line's changes apply, the previous state covers rows lastY up to y. Pairs of
    // points form spans: active {10,20,30,40} gives 10..20 and 30..40.
    if (!first && !active.empty() && y > lastY) {
      std::vector<std::vector<Span>> rows(1);
      for (std::size_t i = 0; i + 1 < active.size(); i += 2) rows[0].push_back(Span{active[i], active[i + 1]});
      Region band = Region::FromRows(0, rows);
      // Stretch the one-row band over [lastY, y).
      for (int yy = lastY; yy < y; ++yy) result = result.Union(band.Offset(0, yy));
    }
    for (;;) {
      const int x = in.S16();
      if (x == 0x7FFF) break;
      auto it = std::lower_bound(active.begin(), active.end(), x);
      // A point already present is removed, otherwise inserted in order, which keeps active sorted
      // for lower_bound.
      if (it != active.end() && *it == x) active.erase(it);
      else active.insert(it, x);
    }
    lastY = y;
    first = false;
  }
  // Seeking to the declared end keeps the reader in step with the size, even when 0x7FFF came
  // first.
  in.Seek(end);
  return result;
}

// Plays opcodes into one port. It remembers picture-level state that later opcodes reuse: the last
// rect, polygon and region for the "same" opcodes, plus the oval size, fill pattern and text
// location.
class Player {
 public:
  // portClip is the caller's clip; every picture clip is intersected with it.
  Player(CGrafPtr port, const Mapping& map, const Region& portClip) : port_(port), map_(map), portClip_(portClip) {}

  void Play(ByteReader& in) {
    // Skips the 2-byte size and the 8-byte frame at the head of the data.
    in.Seek(10);
    // Version 1 opens with bytes 0x11 0x01; version 2 with 0x0011 0x02FF.
    const UInt8 b0 = in.U8(), b1 = in.U8();
    if (b0 == 0x11 && b1 == 0x01) {
      v2_ = false;
    } else if (b0 == 0x00 && b1 == 0x11) {
      v2_ = true;
      // Reads the second word of the version-2 header without checking it.
      in.U16();
    } else {
      throw BadData{};
    }
    // Caps playback at a million opcodes for data that lacks the 0x00FF end opcode.
    for (int guard = 0; guard < 1000000; ++guard) {
      // Version-2 opcodes are 16-bit and word aligned, so an odd position is padded by one byte.
      if (v2_ && (in.Position() & 1)) in.Skip(1);
      const UInt16 op = v2_ ? in.U16() : in.U8();
      if (op == 0x00FF) return;
      Do(op, in);
    }
  }

 private:
  // The picture clip is mapped to destination coordinates, then intersected with the caller's
  // clip.
  void SetClip(const Region& picClip) { port_->clip = portClip_.Intersect(MapRegion(picClip)); }

  // Maps each rectangle of the region separately and unions the results.
  Region MapRegion(const Region& r) const {
    Region out;
    for (const IntRect& piece : r.Rects()) {
      const Rect m = map_.MapRect(Rect{SInt16(piece.top), SInt16(piece.left), SInt16(piece.bottom), SInt16(piece.right)});
      out = out.Union(Region::FromRect(m));
    }
    return out;
  }

  // verb is the low three bits of a shape opcode: 0 frame, 1 paint, 2 erase, 3 invert, 4 fill.
  // Frame paints only shape minus inner, the outline.
  void Shape(int verb, const Region& shape, const Region& inner) {
    switch (verb) {
      case 0:  // frame
        FillShape(port_, shape.Subtract(inner), PenPattern(port_), port_->pnMode);
        break;
      case 1: FillShape(port_, shape, PenPattern(port_), port_->pnMode); break;
      case 2: FillShape(port_, shape, BackPattern(port_), patCopy); break;
      case 3: InvertShape(port_, shape); break;
      // Fill uses the pattern set by opcode 0x0A, not the pen pattern.
      case 4: FillShape(port_, shape, PlainPattern(fillPat_), patCopy); break;
      default: break;
    }
  }

  // The inner rectangle is inset by the pen size. A rect 10..50 with a 2x2 pen gives 12..48, so
  // framing paints a 2-pixel border.
  void RectShape(int verb, const Rect& r) {
    const Rect m = map_.MapRect(r);
    const Point pen = port_->pnSize;
    Shape(verb, Region::FromRect(m), Region::FromRect(Rect{SInt16(m.top + pen.v), SInt16(m.left + pen.h),
                                                           SInt16(m.bottom - pen.v), SInt16(m.right - pen.h)}));
  }

  // Round rects use the picture's oval size scaled to the destination. The inner corner shrinks by
  // twice the pen, floored at 0.
  void OvalShape(int verb, const Rect& r, int ow, int oh, bool oval) {
    const Rect m = map_.MapRect(r);
    const Point pen = port_->pnSize;
    const Rect in{SInt16(m.top + pen.v), SInt16(m.left + pen.h), SInt16(m.bottom - pen.v), SInt16(m.right - pen.h)};
    if (oval) Shape(verb, OvalRegion(m), OvalRegion(in));
    else Shape(verb, RoundRectRegion(m, map_.ScaleH(ow), map_.ScaleV(oh)),
               RoundRectRegion(in, std::max(map_.ScaleH(ow) - 2 * pen.h, 0), std::max(map_.ScaleV(oh) - 2 * pen.v, 0)));
  }

  // pnLoc keeps the unmapped end point, because later relative opcodes work in picture
  // coordinates.
  void Line(Point from, Point to) {
    port_->pnLoc = to;
    FillShape(port_, LineRegion(map_.MapPoint(from), map_.MapPoint(to), port_->pnSize), PenPattern(port_), port_->pnMode);
  }

  // A count byte and that many bytes are drawn at textLoc_ as MacRoman text. The text size is
  // scaled (12 when unset) and then restored.
  void Text(ByteReader& in) {
    const int count = in.U8();
    const UInt8* bytes = in.Bytes(std::size_t(count));
    const Point at = map_.MapPoint(textLoc_);
    const SInt16 savedSize = port_->txSize;
    port_->txSize = SInt16(map_.ScaleV(port_->txSize > 0 ? port_->txSize : 12));
    DrawTextAt(port_, MacRomanText(bytes, count), at.h, at.v);
    port_->txSize = savedSize;
  }

  // Handles 0x90/0x91 (unpacked), 0x98/0x99 (packed) and 0x9A/0x9B (direct). The odd opcodes also
  // carry a mask region.
  void Bits(UInt16 op, ByteReader& in) {
    const bool direct = op == 0x9A || op == 0x9B;
    const bool packed = op != 0x90 && op != 0x91;
    const bool withRegion = op & 1;
    // Direct opcodes start with a 4-byte field that is read and dropped.
    if (direct) in.U32();
    const UInt16 rowField = in.U16();
    // The high bit of the row field marks a pixel map, which adds the pixel-map fields; the top
    // two bits are masked out of rowBytes.
    const bool isPixMap = (rowField & 0x8000) != 0;
    const int rowBytes = rowField & 0x3FFF;
    const Rect bounds = in.ReadRect();
    int depth = 1, packType = 0, cmpCount = 1;
    std::vector<RGBColor> table = StandardColorTable(1);
    if (isPixMap) {
      in.U16();  // version
      packType = in.U16();
      in.Skip(4 + 4 + 4 + 2);  // pack size, resolutions, pixel type
      depth = in.U16();
      cmpCount = in.U16();
      in.Skip(2 + 4 + 4 + 4);  // component size, plane bytes, table, reserved
      if (!direct) table = ReadColorTable(in);
    }
    const Rect srcRect = in.ReadRect();
    const Rect dstRect = in.ReadRect();
    const SInt16 mode = in.S16();
    Region mask;
    bool hasMask = false;
    if (withRegion) {
      mask = ReadRegion(in);
      hasMask = true;
    }
    const int w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) throw BadData{};
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 32) throw BadData{};
    // Each row must hold w pixels. With w=100 at depth 8, rowBytes must be at least 100; 32-bit
    // pixels stored as 3 components need only 24 bits each.
    if (long(rowBytes) * 8 < long(w) * (depth == 32 && (packType == 2 || packType == 4) && cmpCount == 3 ? 24 : depth)) {
      throw BadData{};
    }
    std::vector<std::uint32_t> pixels(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
      std::vector<UInt8> row;
      // The decoded row size is w bytes per component plane for packType 4, 3 bytes per pixel for
      // packType 2, and rowBytes otherwise.
      const std::size_t rowSize = depth == 32 && packType == 4 ? std::size_t(w) * std::size_t(cmpCount)
                                  : depth == 32 && packType == 2 ? std::size_t(w) * 3
                                                                 : std::size_t(rowBytes);
      // Rows are raw when unpacked, narrower than 8 bytes, or packType 1 or 2. Otherwise a byte
      // count (16-bit when rowBytes > 250) comes before the packed data.
      if (!packed || rowBytes < 8 || packType == 1 || packType == 2) {
        const UInt8* p = in.Bytes(rowSize);
        row.assign(p, p + rowSize);
      } else {
        const std::size_t count = rowBytes > 250 ? in.U16() : in.U8();
        const UInt8* p = in.Bytes(count);
        // 16-bit pixels with packType 3 are run-length coded by words; all other packed rows go
        // through UnpackBits.
        if (depth == 16 && packType == 3) row = UnpackWords(p, count, rowSize);
        else row = UnpackBits(p, count, rowSize);
      }
      std::uint32_t* out = pixels.data() + std::size_t(y) * std::size_t(w);
      if (depth <= 8) {
        IndexedRowToPixels(row.data(), w, depth, table, out);
      } else if (depth == 16) {
        for (int x = 0; x < w; ++x) {
          const int v = (row[std::size_t(x) * 2] << 8) | row[std::size_t(x) * 2 + 1];
          // Widens 5-bit components to 8 bits by repeating the top bits: 31 becomes 255, 16
          // becomes 132.
          auto c5 = [](int c) { return std::uint32_t((c << 3) | (c >> 2)); };
          out[x] = 0xFF000000u | (c5((v >> 10) & 31) << 16) | (c5((v >> 5) & 31) << 8) | c5(v & 31);
        }
      } else if (packType == 4 || packType == 0) {
        const int skip = cmpCount == 4 ? 1 : 0;  // the alpha plane comes first
        for (int x = 0; x < w; ++x) {
          // Planes follow one another as red, green, blue, each w bytes long.
          out[x] = 0xFF000000u | (std::uint32_t(row[std::size_t(skip * w + x)]) << 16) |
                   (std::uint32_t(row[std::size_t((skip + 1) * w + x)]) << 8) | row[std::size_t((skip + 2) * w + x)];
        }
      } else if (packType == 2) {
        for (int x = 0; x < w; ++x) {
          out[x] = 0xFF000000u | (std::uint32_t(row[std::size_t(x) * 3]) << 16) |
                   (std::uint32_t(row[std::size_t(x) * 3 + 1]) << 8) | row[std::size_t(x) * 3 + 2];
        }
      } else {
        // The remaining 32-bit layout is 4 bytes per pixel, with the first byte of each skipped.
        for (int x = 0; x < w; ++x) {
          out[x] = 0xFF000000u | (std::uint32_t(row[std::size_t(x) * 4 + 1]) << 16) |
                   (std::uint32_t(row[std::size_t(x) * 4 + 2]) << 8) | row[std::size_t(x) * 4 + 3];
        }
      }
    }
    // Hand the decoded image to CopyBits as a 32-bit pixel map of bytes A R G B.
    std::vector<UInt8> bytes(pixels.size() * 4);
    // Alpha is always written opaque.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      bytes[i * 4] = 0xFF;
      bytes[i * 4 + 1] = UInt8(pixels[i] >> 16);
      bytes[i * 4 + 2] = UInt8(pixels[i] >> 8);
      bytes[i * 4 + 3] = UInt8(pixels[i]);
    }
    PixMap pm{};
    pm.baseAddr = reinterpret_cast<Ptr>(bytes.data());
    // The high bit marks a pixel map; the real row length is in rowBytesFull.
    pm.rowBytes = SInt16(0x8000);
    pm.rowBytesFull = long(w) * 4;
    pm.bounds = bounds;
    pm.pixelSize = 32;
    RgnHandle maskRgn = nullptr;
    if (hasMask) {
      maskRgn = NewRgn();
      // The mask is mapped into destination coordinates like every other shape.
      maskRgn->region = MapRegion(mask);
    }
    const Rect target = map_.MapRect(dstRect);
    // Colour images keep their colours; only 1-bit bit maps take the foreground and background.
    const RGBColor fore = port_->fore, back = port_->back;
    if (isPixMap) {
      port_->fore = RGBColor{0, 0, 0};
      port_->back = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    }
    CopyBits(reinterpret_cast<const BitMap*>(&pm), GetPortBitMapForCopyBits(port_), &srcRect, &target,
             SInt16(mode & ~ditherCopy), maskRgn);
    // Colours are restored whether or not the pixel-map branch changed them.
    port_->fore = fore;
    port_->back = back;
    DisposeRgn(maskRgn);
  }

  // Word-wise run-length decoding. n >= 0 copies n+1 words, n in -127..-1 repeats the next word
  // 1-n times, and -128 is skipped. n = -2 repeats one word 3 times (6 bytes). Overrunning input
  // or expected throws BadData.
  static std::vector<UInt8> UnpackWords(const UInt8* packed, std::size_t size, std::size_t expected) {
    std::vector<UInt8> out;
    std::size_t i = 0;
    while (out.size() < expected) {
      if (i >= size) throw BadData{};
      const int n = SInt8(packed[i++]);
      if (n >= 0) {
        const std::size_t count = (std::size_t(n) + 1) * 2;
        if (i + count > size || out.size() + count > expected) throw BadData{};
        out.insert(out.end(), packed + i, packed + i + count);
        i += count;
      } else if (n != -128) {
        const std::size_t count = std::size_t(1 - n);
        if (i + 2 > size || out.size() + count * 2 > expected) throw BadData{};
        for (std::size_t k = 0; k < count; ++k) out.insert(out.end(), packed + i, packed + i + 2);
        i += 2;
      }
    }
    return out;
  }

  void Do(UInt16 op, ByteReader& in) {
    // Opcodes 0x30..0x8F are the shape families that DoShape handles.
    if (op >= 0x30 && op <= 0x8F) {
      DoShape(op, in);
      return;
    }
    switch (op) {
      // Opcodes without data are ignored.
      case 0x00: case 0x17: case 0x18: case 0x19: case 0x1C: case 0x1E: return;
      case 0x01: SetClip(ReadRegion(in)); return;
      case 0x02: for (UInt8& b : port_->bkPat.pat) b = in.U8(); return;
      case 0x03: port_->txFont = in.S16(); return;
      case 0x04: port_->txFace = in.U8(); return;
      case 0x05: port_->txMode = in.S16(); return;
      case 0x06: in.Skip(4); return;
      case 0x07: {
        const Point s = in.ReadPoint();
        port_->pnSize = Point{SInt16(map_.ScaleV(s.v)), SInt16(map_.ScaleH(s.h))};
        return;
      }
      case 0x08: port_->pnMode = in.S16(); return;
      case 0x09: for (UInt8& b : port_->pnPat.pat) b = in.U8(); return;
      case 0x0A: for (UInt8& b : fillPat_.pat) b = in.U8(); return;
      case 0x0B: ovSize_ = in.ReadPoint(); return;
      case 0x0C: in.Skip(4); return;
      case 0x0D: port_->txSize = in.S16(); return;
      // Classic colour values go through ForeColor to get their RGB.
      case 0x0E: ForeColorFromClassic(in.S32(), true); return;
      case 0x0F: ForeColorFromClassic(in.S32(), false); return;
      case 0x10: in.Skip(8); return;
      // Version opcode: 1 byte of data in version 1, 2 bytes in version 2.
      case 0x11: if (!v2_) in.U8(); else in.U16(); return;
      case 0x15: case 0x16: in.Skip(2); return;
      case 0x1A: port_->fore = in.ReadRGB(); return;
      case 0x1B: port_->back = in.ReadRGB(); return;
      case 0x1D: port_->hiliteColor = in.ReadRGB(); return;
      case 0x1F: in.Skip(6); return;
      case 0x20: {
        const Point from = in.ReadPoint();
        Line(from, in.ReadPoint());
        return;
      }
      // 0x21 draws from the pen location; 0x22 and 0x23 take signed byte offsets from a given
      // point or from the pen.
      case 0x21: Line(port_->pnLoc, in.ReadPoint()); return;
      case 0x22: {
        const Point from = in.ReadPoint();
        const int dh = in.S8(), dv = in.S8();
        Line(from, Point{SInt16(from.v + dv), SInt16(from.h + dh)});
        return;
      }
      case 0x23: {
        const int dh = in.S8(), dv = in.S8();
        Line(port_->pnLoc, Point{SInt16(port_->pnLoc.v + dv), SInt16(port_->pnLoc.h + dh)});
        return;
      }
      // Text opcodes either set an absolute location (0x28) or add unsigned byte offsets to it
      // (0x29..0x2B), then draw.
      case 0x28: textLoc_ = in.ReadPoint(); Text(in); return;
      case 0x29: textLoc_.h = SInt16(textLoc_.h + in.U8()); Text(in); return;
      case 0x2A: textLoc_.v = SInt16(textLoc_.v + in.U8()); Text(in); return;
      case 0x2B: {
        textLoc_.h = SInt16(textLoc_.h + in.U8());
        textLoc_.v = SInt16(textLoc_.v + in.U8());
        Text(in);
        return;
      }
      // Length-prefixed data is skipped, as are short (0xA0) and long (0xA1) comments below.
      case 0x2C: case 0x2D: case 0x2E: case 0x2F: in.Skip(in.U16()); return;
      case 0x90: case 0x91: case 0x98: case 0x99: case 0x9A: case 0x9B: Bits(op, in); return;
      case 0xA0: in.Skip(2); return;
      case 0xA1: in.Skip(2); in.Skip(in.U16()); return;
      // The 24 bytes of the version-2 header opcode are ignored.
      case 0x0C00: in.Skip(24); return;
      default: break;
    }
    // Remaining ranges are skipped as word-length-prefixed, without data, long-length-prefixed, or
    // (op >> 8) * 2 bytes; 0x0200 skips 4 bytes.
    if ((op >= 0x92 && op <= 0x97) || (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF)) {
      in.Skip(in.U16());
    } else if (op >= 0xB0 && op <= 0xCF) {
    } else if ((op >= 0xD0 && op <= 0xFE) || op >= 0x8100) {
      in.Skip(in.U32());
    } else if (op >= 0x100 && op <= 0x7FFF) {
      in.Skip(std::size_t(op >> 8) * 2);
    } else if (op >= 0x8000 && op <= 0x80FF) {
    } else {
      throw BadData{};  // colour patterns (0x12 .. 0x14) and unknown opcodes end the picture
    }
  }

  void DoShape(UInt16 op, ByteReader& in) {
    // The high nibble picks the family (rect, round rect, oval, arc, polygon, region). Bit 3
    // reuses the last shape, and the low three bits are the verb.
    const int verb = op & 7;
    const int family = op & 0xF0;
    const bool same = (op & 0x08) != 0;
    switch (family) {
      case 0x30: if (!same) lastRect_ = in.ReadRect(); break;
      case 0x40: if (!same) lastRect_ = in.ReadRect(); break;
      case 0x50: if (!same) lastRect_ = in.ReadRect(); break;
      case 0x60:
        if (!same) lastRect_ = in.ReadRect();
        // Arc angles are read even for the "same" opcodes.
        arcStart_ = in.S16();
        arcAngle_ = in.S16();
        break;
      case 0x70:
        if (!same) {
          const std::size_t start = in.Position();
          const int size = in.U16();
          // Polygon data is a size word, a bounding rect, then 4-byte points; size 22 holds 3
          // points.
          if (size < 10 || (size - 10) % 4 != 0) throw BadData{};
          in.ReadRect();
          lastPoly_.clear();
          for (int i = 0; i < (size - 10) / 4; ++i) lastPoly_.push_back(in.ReadPoint());
          in.Seek(start + std::size_t(size));
        }
        break;
      case 0x80: if (!same) lastRgn_ = ReadRegion(in); break;
      default: return;
    }
    if (verb > 4) return;  // reserved opcodes carry data but draw nothing
    switch (family) {
      case 0x30: RectShape(verb, lastRect_); break;
      case 0x40: OvalShape(verb, lastRect_, ovSize_.h, ovSize_.v, false); break;
      case 0x50: OvalShape(verb, lastRect_, 0, 0, true); break;
      case 0x60: {
        const Rect m = map_.MapRect(lastRect_);
        const Point pen = port_->pnSize;
        const Region oval = OvalRegion(m);
        // A framed arc uses the ring between the oval and its pen-inset inner oval and is then
        // painted. Other verbs pass the full oval to ArcRegion.
        const Region base = verb == 0 ? oval.Subtract(OvalRegion(Rect{SInt16(m.top + pen.v), SInt16(m.left + pen.h),
                                                                       SInt16(m.bottom - pen.v), SInt16(m.right - pen.h)}))
                                      : oval;
        Shape(verb == 0 ? 1 : verb, ArcRegion(m, arcStart_, arcAngle_, base), Region());
        break;
      }
      case 0x70: {
        std::vector<Point> pts;
        for (Point p : lastPoly_) pts.push_back(map_.MapPoint(p));
        if (verb == 0) {
          // Framing a polygon draws its edges with Line, which maps the points and moves pnLoc.
          // Other verbs use the mapped polygon region.
          for (std::size_t i = 0; i + 1 < lastPoly_.size(); ++i) Line(lastPoly_[i], lastPoly_[i + 1]);
        } else {
          Shape(verb, PolygonRegion(pts), Region());
        }
        break;
      }
      case 0x80: {
        const Region m = MapRegion(lastRgn_);
        // The inner region used for framing is the region inset by the pen size.
        Shape(verb, m, m.Inset(port_->pnSize.h, port_->pnSize.v));
        break;
      }
    }
  }

  // Runs ::ForeColor to turn a classic colour value into RGB. It then restores fore and stores the
  // result in fore or back.
  void ForeColorFromClassic(long c, bool fore) {
    RGBColor rgb{0, 0, 0};
    const RGBColor saved = port_->fore;
    ::ForeColor(c);
    rgb = port_->fore;
    port_->fore = saved;
    if (fore) port_->fore = rgb;
    else port_->back = rgb;
  }

  CGrafPtr port_;
  Mapping map_;
  Region portClip_;
  // Set by Play from the header; it selects 8- or 16-bit opcodes and the alignment padding.
  bool v2_ = false;
  // All bits set: a solid fill pattern.
  Pattern fillPat_{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  Point ovSize_{0, 0};
  Point textLoc_{0, 0};
  Rect lastRect_{};
  int arcStart_ = 0, arcAngle_ = 0;
  std::vector<Point> lastPoly_;
  Region lastRgn_;
};

}  // namespace

PicHandle GetPicture(SInt16 picID) {
  // The resource handle itself serves as the picture handle.
  Handle h = GetResource(FOUR_CHAR_CODE("PICT"), picID);
  return reinterpret_cast<PicHandle>(h);
}

Rect* QDGetPictureBounds(PicHandle pic, Rect* bounds) {
  if (bounds == nullptr) return bounds;
  *bounds = Rect{0, 0, 0, 0};
  Handle h = reinterpret_cast<Handle>(pic);
  // Reading needs the 2-byte size and the 8-byte frame; shorter data leaves the bounds empty.
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < 10) return bounds;
  ByteReader in(*h, std::size_t(GetHandleSize(h)));
  in.U16();
  *bounds = in.ReadRect();
  return bounds;
}

void DrawPicture(PicHandle pic, const Rect* dstRect) {
  Handle h = reinterpret_cast<Handle>(pic);
  // Becomes paramErr for missing arguments or bad picture data; anything drawn before bad data was
  // found stays drawn.
  LastError() = noErr;
  if (h == nullptr || *h == nullptr || dstRect == nullptr) {
    LastError() = paramErr;
    return;
  }
  CGrafPtr port = CurrentPort();
  // Playing changes pen, text and colours; the caller's state comes back afterwards.
  struct Saved {
    RGBColor fore, back, hiliteColor;
    Point pnLoc, pnSize;
    SInt16 pnMode;
    Pattern pnPat, bkPat;
    SInt16 txFont;
    Style txFace;
    SInt16 txMode, txSize;
    Region clip;
  };
  const Saved saved{port->fore,   port->back,   port->hiliteColor, port->pnLoc,  port->pnSize,
                    port->pnMode, port->pnPat,  port->bkPat,       port->txFont, port->txFace,
                    port->txMode, port->txSize, port->clip};
  Rect frame;
  // An empty frame is handled by Mapping's zero-size cases.
  QDGetPictureBounds(pic, &frame);
  // Playback starts from fixed defaults: black on white, a solid 1x1 pen in patCopy, an all-zero
  // background pattern, font 0 and srcOr text.
  port->fore = RGBColor{0, 0, 0};
  port->back = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  port->pnSize = Point{1, 1};
  port->pnMode = patCopy;
  std::memset(port->pnPat.pat, 0xFF, 8);
  std::memset(port->bkPat.pat, 0, 8);
  port->txFont = 0;
  port->txFace = 0;
  port->txMode = srcOr;
  port->txSize = 0;
  // BadData from any read or check stops playback; the saved state is restored either way.
  try {
    ByteReader in(*h, std::size_t(GetHandleSize(h)));
    Player player(port, Mapping{frame, *dstRect}, saved.clip);
    player.Play(in);
  } catch (const BadData&) {
    LastError() = paramErr;
  }
  port->fore = saved.fore;
  port->back = saved.back;
  port->hiliteColor = saved.hiliteColor;
  port->pnLoc = saved.pnLoc;
  port->pnSize = saved.pnSize;
  port->pnMode = saved.pnMode;
  port->pnPat = saved.pnPat;
  port->bkPat = saved.bkPat;
  port->txFont = saved.txFont;
  port->txFace = saved.txFace;
  port->txMode = saved.txMode;
  port->txSize = saved.txSize;
  // Restoring clip also undoes any clip set by opcode 0x01.
  port->clip = saved.clip;
}

void KillPicture(PicHandle pic) {
  Handle h = reinterpret_cast<Handle>(pic);
  if (h == nullptr) return;
  // Resource pictures are released through the Resource Manager; other pictures are disposed as
  // plain handles.
  if (IsResourceHandle(h)) ReleaseResource(h);
  else DisposeHandle(h);
}
