// Colour tables, colour patterns and cursors from resources.
#include <cstring>
#include <map>

#include "platform/host/HostCursor.h"
#include "platform/quickdraw/QDBytes.h"
#include "platform/quickdraw/QDInternal.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace qd {

// Header byte n decides each run: 0 to 127 copies the next n + 1 bytes as they are, -1 to -127
// repeats the next byte 1 - n times, and -128 is skipped. For example, 0xFD is -3, so the next
// byte is written 4 times. Any run that would go past `expected` output bytes or past the end of
// the input throws.
std::vector<UInt8> UnpackBits(const UInt8* packed, std::size_t packedSize, std::size_t expected) {
  std::vector<UInt8> out;
  out.reserve(expected);
  std::size_t i = 0;
  while (out.size() < expected) {
    if (i >= packedSize) throw BadData{};
    const int n = SInt8(packed[i++]);
    if (n >= 0) {
      const std::size_t count = std::size_t(n) + 1;
      if (i + count > packedSize || out.size() + count > expected) throw BadData{};
      out.insert(out.end(), packed + i, packed + i + count);
      i += count;
    } else if (n != -128) {
      const std::size_t count = std::size_t(1 - n);
      if (i >= packedSize || out.size() + count > expected) throw BadData{};
      out.insert(out.end(), count, packed[i++]);
    }
  }
  return out;
}

// Returns 256 entries whenever the table has any entries. Slots the resource leaves out stay
// black, and a later entry for the same index overwrites an earlier one. A stored size of -1 means
// no entries and gives an empty vector.
std::vector<RGBColor> ReadColorTable(ByteReader& in) {
  in.U32();  // seed
  const UInt16 flags = in.U16();
  const int size = in.S16();
  if (size < -1 || size > 255) throw BadData{};
  std::vector<RGBColor> table(256, RGBColor{0, 0, 0});
  for (int i = 0; i <= size; ++i) {
    const int value = in.U16();
    const RGBColor c = in.ReadRGB();
    // Device tables (flag 0x8000) are in order; otherwise the value is the index.
    const int index = (flags & 0x8000) ? i : (value & 0xFF);
    table[std::size_t(index)] = c;
  }
  // For sizes 0 to 255 this keeps all 256 slots, and for -1 it clears the table.
  table.resize(std::size_t(size + 1 > 0 ? 256 : 0));
  return table;
}

// Pixels are packed from the high bits down. At depth 4, perByte is 2 and mask is 15, so x = 3
// reads row[1] with shift 8 - 4 × 2 = 0, which is its low nibble. Depth must divide 8. An index
// past the end of the table becomes opaque black, so a short or empty table never reads out of
// range.
void IndexedRowToPixels(const UInt8* row, int width, int depth, const std::vector<RGBColor>& table, std::uint32_t* out) {
  const int perByte = 8 / depth;
  const int mask = (1 << depth) - 1;
  for (int x = 0; x < width; ++x) {
    const int shift = 8 - depth * (x % perByte + 1);
    const int index = (row[x / perByte] >> shift) & mask;
    out[x] = std::size_t(index) < table.size() ? ToPixel(table[std::size_t(index)]) : 0xFF000000u;
  }
}

// Each table is built once, on the first call. Any depth other than 1, 2 or 4 gets the 8-bit
// table.
const std::vector<RGBColor>& StandardColorTable(int depth) {
  static const std::vector<RGBColor> one = {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}};
  static const std::vector<RGBColor> two = {{0xFFFF, 0xFFFF, 0xFFFF}, {0xAAAA, 0xAAAA, 0xAAAA}, {0x5555, 0x5555, 0x5555}, {0, 0, 0}};
  static const std::vector<RGBColor> four = [] {
    const UInt32 rgb[16] = {0xFFFFFF, 0xFCF305, 0xFF6402, 0xDD0806, 0xF20884, 0x4600A5, 0x0000D4, 0x02ABEA,
                            0x1FB714, 0x006411, 0x562C05, 0x90713A, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    std::vector<RGBColor> t;
    for (UInt32 c : rgb) t.push_back(FromPixel(c));
    return t;
  }();
  static const std::vector<RGBColor> eight = [] {
    // The 6 × 6 × 6 colour cube without black, four ramps of ten, then black.
    std::vector<RGBColor> t;
    const UInt16 cube[6] = {0xFFFF, 0xCCCC, 0x9999, 0x6666, 0x3333, 0x0000};
    // This gives 215 cube colours; with the 40 ramp entries and the final black, the table has 256
    // entries.
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b)
          if (!(r == 5 && g == 5 && b == 5)) t.push_back(RGBColor{cube[r], cube[g], cube[b]});
    const UInt16 ramp[10] = {0xEEEE, 0xDDDD, 0xBBBB, 0xAAAA, 0x8888, 0x7777, 0x5555, 0x4444, 0x2222, 0x1111};
    for (UInt16 v : ramp) t.push_back(RGBColor{v, 0, 0});
    for (UInt16 v : ramp) t.push_back(RGBColor{0, v, 0});
    for (UInt16 v : ramp) t.push_back(RGBColor{0, 0, v});
    for (UInt16 v : ramp) t.push_back(RGBColor{v, v, v});
    t.push_back(RGBColor{0, 0, 0});
    return t;
  }();
  switch (depth) {
    case 1: return one;
    case 2: return two;
    case 4: return four;
    default: return eight;
  }
}

}  // namespace qd

using namespace qd;

// Unlike ReadColorTable, the entries are kept in resource order with their stored values and are
// not placed by index. Failures set LastError to resNotFound or cResErr.
CTabHandle GetCTable(SInt16 ctID) {
  Handle h = GetResource(FOUR_CHAR_CODE("clut"), ctID);
  if (h == nullptr || *h == nullptr) {
    LastError() = resNotFound;
    return nullptr;
  }
  Handle out = nullptr;
  try {
    ByteReader in(*h, std::size_t(GetHandleSize(h)));
    const SInt32 seed = in.S32();
    const SInt16 flags = in.S16();
    const SInt16 size = in.S16();
    if (size < -1 || size > 255) throw BadData{};
    const std::size_t count = std::size_t(size + 1);
    // The size counts one ColorSpec as already inside ColorTable, so a size of -1 allocates only
    // the header.
    out = NewHandleClear(Size(sizeof(ColorTable) + (count > 0 ? count - 1 : 0) * sizeof(ColorSpec)));
    if (out == nullptr) return nullptr;
    auto* table = reinterpret_cast<ColorTable*>(*out);
    table->ctSeed = seed;
    table->ctFlags = flags;
    table->ctSize = size;
    for (std::size_t i = 0; i < count; ++i) {
      table->ctTable[i].value = in.S16();
      table->ctTable[i].rgb = in.ReadRGB();
    }
    return reinterpret_cast<CTabHandle>(out);
  } catch (const BadData&) {
    // A table that promises more entries than the resource holds is not kept half read.
    if (out != nullptr) DisposeHandle(out);
    LastError() = cResErr;
    return nullptr;
  }
}

void DisposeCTable(CTabHandle ctab) {
  if (ctab) DisposeHandle(reinterpret_cast<Handle>(ctab));
}

PixPatHandle NewPixPat() {
  // A new pattern is the 1-bit kind (type 0) with all eight rows set to ones.
  auto* pp = new PixPatPtr(new PixPat{});
  (*pp)->patType = 0;
  std::memset((*pp)->pat1Data.pat, 0xFF, 8);
  return pp;
}

void DisposePixPat(PixPatHandle pp) {
  if (pp == nullptr) return;
  if (*pp) delete[] (*pp)->pixels;
  delete *pp;
  delete pp;
}

void MakeRGBPat(PixPatHandle pp, const RGBColor* color) {
  if (pp == nullptr || *pp == nullptr || color == nullptr) return;
  // Any earlier pixel data is freed before it is replaced with the single pixel of a 1 × 1
  // pattern.
  delete[] (*pp)->pixels;
  (*pp)->patType = 1;
  (*pp)->width = 1;
  (*pp)->height = 1;
  (*pp)->pixels = new UInt32[1]{ToPixel(*color)};
}

PixPatHandle GetPixPat(SInt16 patID) {
  Handle h = GetResource(FOUR_CHAR_CODE("ppat"), patID);
  if (h == nullptr || *h == nullptr) {
    LastError() = resNotFound;
    return nullptr;
  }
  PixPatHandle pp = NewPixPat();
  try {
    ByteReader in(*h, std::size_t(GetHandleSize(h)));
    const SInt16 type = in.S16();
    const UInt32 mapOffset = in.U32();
    const UInt32 dataOffset = in.U32();
    // These are the 10 bytes between the two offsets and the 8-byte 1-bit pattern.
    in.Skip(4 + 2 + 4);  // expanded data, valid flag, expanded map
    for (UInt8& b : (*pp)->pat1Data.pat) b = in.U8();
    // For any type other than 1, only the 1-bit pattern is kept, and the pattern stays type 0.
    if (type == 1) {
      in.Seek(mapOffset);
      in.U32();  // base address
      // The top two bits of rowBytes are flags, not part of the width.
      const int rowBytes = in.U16() & 0x3FFF;
      const Rect bounds = in.ReadRect();
      in.Skip(2 + 2 + 4 + 4 + 4 + 2);  // version, pack type and size, resolutions, pixel type
      const int depth = in.S16();
      in.Skip(2 + 2 + 4);  // component count and size, plane bytes
      const UInt32 tableOffset = in.U32();
      const int w = bounds.right - bounds.left, hgt = bounds.bottom - bounds.top;
      // This check limits the pattern to 64 × 64 and makes each row hold at least w × depth bits.
      // It runs before the buffer is allocated and before any row is decoded.
      if (w <= 0 || hgt <= 0 || w > 64 || hgt > 64 || (depth != 1 && depth != 2 && depth != 4 && depth != 8) ||
          rowBytes * 8 < w * depth) {
        throw BadData{};
      }
      in.Seek(tableOffset);
      const std::vector<RGBColor> table = ReadColorTable(in);
      in.Seek(dataOffset);
      auto* pixels = new UInt32[std::size_t(w * hgt)];
      try {
        // Each row takes rowBytes bytes from dataOffset on, and any padding past w pixels is
        // ignored.
        for (int y = 0; y < hgt; ++y) IndexedRowToPixels(in.Bytes(std::size_t(rowBytes)), w, depth, table, pixels + y * w);
      } catch (...) {
        delete[] pixels;
        throw;
      }
      (*pp)->patType = 1;
      (*pp)->width = SInt16(w);
      (*pp)->height = SInt16(hgt);
      (*pp)->pixels = pixels;
    }
    return pp;
  } catch (const BadData&) {
    DisposePixPat(pp);
    LastError() = cResErr;
    return nullptr;
  }
}

// ---- Cursors ----

namespace {

const Cursor kArrow = {
    {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7F80, 0x7C00, 0x6C00, 0x4600, 0x0600, 0x0300,
     0x0300, 0x0000},
    {0xC000, 0xE000, 0xF000, 0xF800, 0xFC00, 0xFE00, 0xFF00, 0xFF80, 0xFFC0, 0xFFE0, 0xFE00, 0xEF00, 0xCF00, 0x8780,
     0x0780, 0x0380},
    {1, 1}};

}  // namespace

// A null pointer is passed back unchanged.
Cursor* GetQDGlobalsArrow(Cursor* arrow) {
  if (arrow) *arrow = kArrow;
  return arrow;
}

CursHandle GetCursor(SInt16 cursorID) {
  // Cursors live as long as the program; the table is never destroyed, so that they stay
  // reachable at exit.
  static auto& loaded = *new std::map<SInt16, CursHandle>;
  // Repeated calls for one ID return the same handle. Failed loads are not cached, so they are
  // tried again on each call, and they leave LastError unset.
  auto it = loaded.find(cursorID);
  if (it != loaded.end()) return it->second;
  Handle h = GetResource(FOUR_CHAR_CODE("CURS"), cursorID);
  // 68 bytes is 16 data words and 16 mask words at 2 bytes each, plus a 4-byte hot spot.
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < 68) return nullptr;
  ByteReader in(*h, std::size_t(GetHandleSize(h)));
  Handle out = NewHandleClear(sizeof(Cursor));
  if (out == nullptr) return nullptr;
  auto* c = reinterpret_cast<Cursor*>(*out);
  for (UInt16& d : c->data) d = in.U16();
  for (UInt16& m : c->mask) m = in.U16();
  c->hotSpot = in.ReadPoint();
  auto handle = reinterpret_cast<CursHandle>(out);
  loaded[cursorID] = handle;
  return handle;
}

void SetCursor(const Cursor* crsr) {
  if (crsr == nullptr) return;
  // A cursor with exactly the same bytes as the built-in arrow uses the host's own arrow shape
  // instead of a bitmap.
  if (std::memcmp(crsr, &kArrow, sizeof(Cursor)) == 0) {
    host::SetCursorShape(host::HostCursorShape::Arrow);
    return;
  }
  // The hot spot is clamped into the 16 × 16 grid; for example, (h 20, v -3) becomes (15, 0).
  host::SetCursorBitmap(crsr->data, crsr->mask, std::clamp<int>(crsr->hotSpot.h, 0, 15), std::clamp<int>(crsr->hotSpot.v, 0, 15));
}

void InitCursor() { host::SetCursorShape(host::HostCursorShape::Arrow); }
void HideCursor() { host::HideCursor(); }
void ShowCursor() { host::ShowCursor(); }
// Has no effect here.
void ObscureCursor() {}
