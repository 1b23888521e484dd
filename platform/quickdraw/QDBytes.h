// Private: bounded big-endian reading of resource data. Reading past the end throws
// BadData, so a damaged resource ends its decoding instead of reading out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/toolbox/MacTypes.h"

namespace qd {

struct BadData {};

class ByteReader {
 public:
  ByteReader(const void* data, std::size_t size) : data_(static_cast<const UInt8*>(data)), size_(size) {}

  std::size_t Position() const { return pos_; }
  std::size_t Size() const { return size_; }
  std::size_t Remaining() const { return size_ - pos_; }
  void Seek(std::size_t pos) {
    if (pos > size_) throw BadData{};
    pos_ = pos;
  }
  void Skip(std::size_t n) {
    if (n > Remaining()) throw BadData{};
    pos_ += n;
  }
  UInt8 U8() {
    if (Remaining() < 1) throw BadData{};
    return data_[pos_++];
  }
  SInt8 S8() { return SInt8(U8()); }
  UInt16 U16() {
    const UInt16 hi = U8();
    return UInt16((hi << 8) | U8());
  }
  SInt16 S16() { return SInt16(U16()); }
  UInt32 U32() {
    const UInt32 hi = U16();
    return (hi << 16) | U16();
  }
  SInt32 S32() { return SInt32(U32()); }
  Rect ReadRect() {
    Rect r;
    r.top = S16();
    r.left = S16();
    r.bottom = S16();
    r.right = S16();
    return r;
  }
  Point ReadPoint() {
    Point p;
    p.v = S16();
    p.h = S16();
    return p;
  }
  RGBColor ReadRGB() {
    RGBColor c;
    c.red = U16();
    c.green = U16();
    c.blue = U16();
    return c;
  }
  const UInt8* Bytes(std::size_t n) {
    if (n > Remaining()) throw BadData{};
    const UInt8* p = data_ + pos_;
    pos_ += n;
    return p;
  }

 private:
  const UInt8* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Unpacks PackBits data of exactly `expected` bytes from `packed`; throws BadData when
// the data is short or runs over.
std::vector<UInt8> UnpackBits(const UInt8* packed, std::size_t packedSize, std::size_t expected);

// Reads a colour table (seed, flags, size, entries); at most 256 entries.
std::vector<RGBColor> ReadColorTable(ByteReader& in);

// Decodes rows of indexed pixels (1, 2, 4 or 8 bits) through a colour table into 0xFFRRGGBB.
void IndexedRowToPixels(const UInt8* row, int width, int depth, const std::vector<RGBColor>& table,
                        std::uint32_t* out);

// The standard colour tables of 1, 2, 4 and 8 bits.
const std::vector<RGBColor>& StandardColorTable(int depth);

}  // namespace qd
