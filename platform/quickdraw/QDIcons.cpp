// Icons: decoding the icon resources and drawing them with their masks.
#include "platform/quickdraw/Icons.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "platform/quickdraw/QDBytes.h"
#include "platform/quickdraw/QDInternal.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

using namespace qd;

// A decoded icon: size × size pixels 0xAARRGGBB (alpha 0 = not drawn).
struct IconImage {
  int width = 0;
  int height = 0;
  // Pixels are stored row by row, pixel (x, y) at index y * width + x; the top byte is alpha,
  // which Composite blends with and MaskRegion tests against 128.
  std::vector<std::uint32_t> argb;
};

// Holds the raw resource bytes keyed by resource type, as GetIconSuite copied them; nothing is
// decoded until a plot or region call picks a member.
struct OpaqueIconSuite {
  std::map<ResType, std::vector<UInt8>> members;
};

// Decoded once by GetCIcon; the handle it returns points at a separately allocated CIconPtr, and
// DisposeCIcon frees both.
struct CIcon {
  IconImage image;
};

namespace {

struct Member {
  ResType type;
  int size;   // 32 or 16
  int depth;  // 1, 4, 8 or 32
};

// Order matters: ChooseImage takes the first member of the wanted size that decodes, so within
// each size 32-bit is tried before 8-, 4- and 1-bit.
constexpr Member kMembers[] = {
    {FOUR_CHAR_CODE("il32"), 32, 32}, {FOUR_CHAR_CODE("icl8"), 32, 8}, {FOUR_CHAR_CODE("icl4"), 32, 4},
    {FOUR_CHAR_CODE("ICN#"), 32, 1},  {FOUR_CHAR_CODE("is32"), 16, 32}, {FOUR_CHAR_CODE("ics8"), 16, 8},
    {FOUR_CHAR_CODE("ics4"), 16, 4},  {FOUR_CHAR_CODE("ics#"), 16, 1},
};
constexpr ResType kLargeMask8 = FOUR_CHAR_CODE("l8mk");
constexpr ResType kSmallMask8 = FOUR_CHAR_CODE("s8mk");

// Unknown types map to 0, so GetIconSuite skips them whatever the selector.
UInt32 SelectorBit(ResType type) {
  switch (type) {
    case FOUR_CHAR_CODE("ICN#"): return kSelectorLarge1Bit;
    case FOUR_CHAR_CODE("icl4"): return kSelectorLarge4Bit;
    case FOUR_CHAR_CODE("icl8"): return kSelectorLarge8Bit;
    case FOUR_CHAR_CODE("il32"): return kSelectorLarge32Bit;
    case FOUR_CHAR_CODE("l8mk"): return kSelectorLarge8BitMask;
    case FOUR_CHAR_CODE("ics#"): return kSelectorSmall1Bit;
    case FOUR_CHAR_CODE("ics4"): return kSelectorSmall4Bit;
    case FOUR_CHAR_CODE("ics8"): return kSelectorSmall8Bit;
    case FOUR_CHAR_CODE("is32"): return kSelectorSmall32Bit;
    case FOUR_CHAR_CODE("s8mk"): return kSelectorSmall8BitMask;
  }
  return 0;
}

// The per-channel run-length coding of 32-bit icons.
std::vector<UInt8> UnpackIcon32Channel(ByteReader& in, std::size_t count) {
  std::vector<UInt8> out;
  out.reserve(count);
  while (out.size() < count) {
    const UInt8 c = in.U8();
    if (c < 0x80) {
      const std::size_t n = std::size_t(c) + 1;
      // A run that would pass count is treated as corrupt rather than cut short, so one channel
      // never spills into the next.
      if (out.size() + n > count) throw BadData{};
      const UInt8* p = in.Bytes(n);
      out.insert(out.end(), p, p + n);
    } else {
      const std::size_t n = std::size_t(c) - 0x80 + 3;
      if (out.size() + n > count) throw BadData{};
      out.insert(out.end(), n, in.U8());
    }
  }
  return out;
}

// Decodes one member into an image; the mask comes from the 1-bit member or the 8-bit mask.
bool DecodeMember(const OpaqueIconSuite& suite, const Member& m, IconImage* out) {
  auto it = suite.members.find(m.type);
  if (it == suite.members.end()) return false;
  const std::vector<UInt8>& data = it->second;
  const int n = m.size;
  const std::size_t pixels = std::size_t(n) * std::size_t(n);
  IconImage img;
  img.width = img.height = n;
  img.argb.assign(pixels, 0);
  // Mask: the second half of the 1-bit family member, or the 8-bit mask.
  std::vector<UInt8> alpha(pixels, 0xFF);
  const ResType bw = n == 32 ? FOUR_CHAR_CODE("ICN#") : FOUR_CHAR_CODE("ics#");
  const ResType mask8 = n == 32 ? kLargeMask8 : kSmallMask8;
  auto mk = suite.members.find(mask8);
  auto bwIt = suite.members.find(bw);
  // One bit per pixel: 128 bytes at 32×32, 32 bytes at 16×16. The 1-bit member holds the image
  // plane followed by the mask plane, hence the check for twice that size.
  const std::size_t planeBytes = pixels / 8;
  // Only 32-bit members use the 8-bit mask; a 32-bit member whose 8-bit mask is missing or short
  // falls back to the 1-bit mask like the other depths.
  if (m.depth == 32 && mk != suite.members.end() && mk->second.size() >= pixels) {
    std::copy(mk->second.begin(), mk->second.begin() + std::ptrdiff_t(pixels), alpha.begin());
  } else if (bwIt != suite.members.end() && bwIt->second.size() >= planeBytes * 2) {
    // Bits are read most significant first: pixel 10 is bit 5 of byte 1, taken here from the mask
    // plane after the image plane.
    for (std::size_t i = 0; i < pixels; ++i) alpha[i] = ((bwIt->second[planeBytes + i / 8] >> (7 - i % 8)) & 1) ? 0xFF : 0;
  }
  try {
    ByteReader in(data.data(), data.size());
    if (m.depth == 1) {
      const UInt8* bits = in.Bytes(planeBytes);
      // A set bit is black and a clear bit white; alpha is filled in afterwards from the mask.
      for (std::size_t i = 0; i < pixels; ++i) img.argb[i] = ((bits[i / 8] >> (7 - i % 8)) & 1) ? 0x000000u : 0xFFFFFFu;
    } else if (m.depth == 4 || m.depth == 8) {
      const std::vector<RGBColor>& table = StandardColorTable(m.depth);
      // Rows are packed with no padding: 32 pixels at 4 bits or 16 pixels at 8 bits both take 16
      // bytes.
      const int rowBytes = n * m.depth / 8;
      for (int y = 0; y < n; ++y) {
        IndexedRowToPixels(in.Bytes(std::size_t(rowBytes)), n, m.depth, table, img.argb.data() + std::size_t(y) * std::size_t(n));
      }
    } else {
      std::vector<UInt8> channels[3];
      // An exact size of four bytes per pixel is taken as uncompressed; any other size is unpacked
      // as separate red, green and blue channels. In both cases the stored alpha is ignored in
      // favour of the mask.
      if (data.size() == pixels * 4) {  // stored without compression, A R G B
        for (std::size_t i = 0; i < pixels; ++i) {
          in.U8();
          const UInt32 r = in.U8(), g = in.U8(), b = in.U8();
          img.argb[i] = (r << 16) | (g << 8) | b;
        }
      } else {
        for (auto& ch : channels) ch = UnpackIcon32Channel(in, pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
          img.argb[i] = (UInt32(channels[0][i]) << 16) | (UInt32(channels[1][i]) << 8) | channels[2][i];
        }
      }
    }
  } catch (const BadData&) {
    return false;
  }
  // The mask is applied last, replacing whatever top byte decoding left.
  for (std::size_t i = 0; i < pixels; ++i) img.argb[i] = (img.argb[i] & 0xFFFFFFu) | (UInt32(alpha[i]) << 24);
  *out = std::move(img);
  return true;
}

// The best member for a rectangle: the size nearest the rectangle, the deepest colour.
bool ChooseImage(const OpaqueIconSuite& suite, const Rect& r, IconImage* out) {
  // A rectangle whose smaller side is at most 16 prefers the small icon, so 20×40 prefers 32. The
  // second pass tries the other size before giving up.
  const int want = std::min(r.right - r.left, r.bottom - r.top) <= 16 ? 16 : 32;
  for (int pass = 0; pass < 2; ++pass) {
    const int size = pass == 0 ? want : (want == 16 ? 32 : 16);
    for (const Member& m : kMembers) {
      if (m.size == size && DecodeMember(suite, m, out)) return true;
    }
  }
  return false;
}

// With kAlignNone the rectangle is returned unchanged and the image is stretched to fill it.
// Otherwise an image larger than the rectangle is shrunk (never enlarged) keeping its shape: 32×32
// in 24×48 gives s = 0.75, so 24×24, centred 12 down.
Rect Placement(const Rect& r, int w, int h, IconAlignmentType align) {
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  if (align == kAlignNone) return r;
  if (w > rw || h > rh) {  // shrink to fit, keeping the shape
    const double s = std::min(double(rw) / w, double(rh) / h);
    w = std::max(1, int(w * s));
    h = std::max(1, int(h * s));
  }
  int left = r.left + (rw - w) / 2, top = r.top + (rh - h) / 2;
  // The low two bits choose the vertical edge (0x02 top, 0x03 bottom, else centred), and bits 0x0C
  // the horizontal one.
  switch (align & 0x03) {
    case 0x02: top = r.top; break;
    case 0x03: top = r.bottom - h; break;
    default: break;
  }
  switch (align & 0x0C) {
    case 0x08: left = r.left; break;
    case 0x0C: left = r.right - w; break;
    default: break;
  }
  return Rect{SInt16(top), SInt16(left), SInt16(top + h), SInt16(left + w)};
}

// Each channel is rounded: a = 0, b = 255, t = 128 gives (32640 + 127) / 255 = 128. The top byte
// of both inputs is dropped.
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, int t) {  // t/255 of b over a
  auto ch = [&](int s) {
    return std::uint32_t(((int((a >> s) & 0xFF) * (255 - t)) + int((b >> s) & 0xFF) * t + 127) / 255) << s;
  };
  return ch(16) | ch(8) | ch(0);
}

void Composite(const IconImage& img, const Rect& dst, IconTransformType transform) {
  CGrafPtr port = CurrentPort();
  if (port->raster == nullptr || img.width <= 0) return;
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  if (dw <= 0 || dh <= 0) return;
  // Only pixels of the destination that lie inside the port's drawable region are visited.
  const Region area = LocalToPixel(port, Region::FromRect(dst)).Intersect(DrawableRegion(port));
  std::uint32_t* bits = port->raster->Bits();
  const int stride = port->raster->StridePixels();
  // The low four bits choose one transform; the selected flag is separate and darkens on top of
  // it.
  const int kind = transform & 0x0F;
  const bool selected = (transform & kTransformSelected) != 0;
  for (const IntRect& r : area.Rects()) {
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        // Adding the origin turns a pixel coordinate into a local one, and nearest-neighbour
        // scaling maps it into the image: a 32-pixel image in a 64-wide rectangle takes source
        // column 5 for local offset 10.
        const int sx = (x + port->origin.h - dst.left) * img.width / dw;
        const int sy = (y + port->origin.v - dst.top) * img.height / dh;
        std::uint32_t s = img.argb[std::size_t(sy) * std::size_t(img.width) + std::size_t(sx)];
        int a = int(s >> 24);
        if (a == 0) continue;
        std::uint32_t c = s & 0xFFFFFFu;
        if (kind == kTransformDisabled) c = Blend(c, 0xFFFFFF, 128);
        else if (kind == kTransformOpen) c = Blend(c, 0x808080, 160);
        else if (kind == kTransformOffline && ((x + y) & 1)) continue;
        if (selected) c = Blend(c, 0x000000, 90);
        std::uint32_t* p = &bits[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
        // The icon's alpha blends it over the existing pixel, and the stored result is always
        // opaque.
        StorePixel(port, p, 0xFF000000u | Blend(*p & 0xFFFFFFu, c, a));
      }
    }
  }
  // The whole bounding box of the drawn area is marked, not each rectangle.
  MarkDirty(port, area.Bounds());
}

// Samples the image the same way Composite does, counting a pixel as inside when its alpha is at
// least 128. The extra column at x == dw closes a run that reaches the right edge.
Region MaskRegion(const IconImage& img, const Rect& dst) {
  const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
  if (dw <= 0 || dh <= 0) return Region();
  std::vector<std::vector<Span>> rows(static_cast<std::size_t>(dh));
  for (int y = 0; y < dh; ++y) {
    int start = -1;
    for (int x = 0; x <= dw; ++x) {
      bool in = false;
      if (x < dw) {
        const int sx = x * img.width / dw, sy = y * img.height / dh;
        in = (img.argb[std::size_t(sy) * std::size_t(img.width) + std::size_t(sx)] >> 24) >= 128;
      }
      if (in && start < 0) start = x;
      if (!in && start >= 0) {
        rows[std::size_t(y)].push_back(Span{dst.left + start, dst.left + x});
        start = -1;
      }
    }
  }
  return Region::FromRows(dst.top, rows);
}

}  // namespace

// Each selected resource is copied into the suite, so the suite does not depend on the resource
// handles afterwards. On any failure *theIconSuite is left null.
OSErr GetIconSuite(IconSuiteRef* theIconSuite, SInt16 theResID, IconSelectorValue selector) {
  if (theIconSuite == nullptr) return paramErr;
  *theIconSuite = nullptr;
  auto suite = std::make_unique<OpaqueIconSuite>();
  const ResType all[] = {FOUR_CHAR_CODE("ICN#"), FOUR_CHAR_CODE("icl4"), FOUR_CHAR_CODE("icl8"), FOUR_CHAR_CODE("il32"),
                         kLargeMask8,            FOUR_CHAR_CODE("ics#"), FOUR_CHAR_CODE("ics4"), FOUR_CHAR_CODE("ics8"),
                         FOUR_CHAR_CODE("is32"), kSmallMask8};
  for (ResType type : all) {
    if ((selector & SelectorBit(type)) == 0) continue;
    Handle h = GetResource(type, theResID);
    if (h == nullptr || *h == nullptr) continue;
    const UInt8* p = reinterpret_cast<const UInt8*>(*h);
    suite->members[type].assign(p, p + GetHandleSize(h));
  }
  // An empty selector, or a resource ID with none of the selected types, yields noSuchIconErr.
  if (suite->members.empty()) return noSuchIconErr;
  *theIconSuite = suite.release();
  return noErr;
}

// The Boolean is ignored; the copied bytes go with the suite.
OSErr DisposeIconSuite(IconSuiteRef theIconSuite, Boolean) {
  delete theIconSuite;
  return noErr;
}

OSErr PlotIconSuite(const Rect* theRect, IconAlignmentType align, IconTransformType transform, IconSuiteRef suite) {
  if (theRect == nullptr || suite == nullptr) return paramErr;
  IconImage img;
  // Fails only when no member of either size decodes.
  if (!ChooseImage(*suite, *theRect, &img)) return noSuchIconErr;
  Composite(img, Placement(*theRect, img.width, img.height, align), transform);
  return noErr;
}

// Loads every available member, plots, then disposes; a load error is returned before anything is
// drawn.
OSErr PlotIconID(const Rect* theRect, IconAlignmentType align, IconTransformType transform, SInt16 theResID) {
  IconSuiteRef suite = nullptr;
  const OSErr err = GetIconSuite(&suite, theResID, kSelectorAllAvailableData);
  if (err != noErr) return err;
  const OSErr result = PlotIconSuite(theRect, align, transform, suite);
  DisposeIconSuite(suite, true);
  return result;
}

OSErr IconSuiteToRgn(RgnHandle theRgn, const Rect* iconRect, IconAlignmentType align, IconSuiteRef suite) {
  if (theRgn == nullptr || iconRect == nullptr || suite == nullptr) return paramErr;
  IconImage img;
  if (!ChooseImage(*suite, *iconRect, &img)) return noSuchIconErr;
  // Replaces the region's contents with the mask shape at the aligned placement.
  theRgn->region = MaskRegion(img, Placement(*iconRect, img.width, img.height, align));
  return noErr;
}

OSErr IconIDToRgn(RgnHandle theRgn, const Rect* iconRect, IconAlignmentType align, SInt16 iconID) {
  IconSuiteRef suite = nullptr;
  const OSErr err = GetIconSuite(&suite, iconID, kSelectorAllAvailableData);
  if (err != noErr) return err;
  const OSErr result = IconSuiteToRgn(theRgn, iconRect, align, suite);
  DisposeIconSuite(suite, true);
  return result;
}

// Needs at least 128 bytes, one 32×32 bit plane; the resource handle itself is returned.
Handle GetIcon(SInt16 iconID) {
  Handle h = GetResource(FOUR_CHAR_CODE("ICON"), iconID);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < 128) return nullptr;
  return h;
}

// An ICON has no mask, so every pixel is opaque with set bits black. The image is stretched over
// theRect with no alignment.
void PlotIcon(const Rect* theRect, Handle theIcon) {
  if (theRect == nullptr || theIcon == nullptr || *theIcon == nullptr || GetHandleSize(theIcon) < 128) return;
  IconImage img;
  img.width = img.height = 32;
  img.argb.resize(32 * 32);
  const auto* bits = reinterpret_cast<const UInt8*>(*theIcon);
  for (std::size_t i = 0; i < img.argb.size(); ++i) {
    img.argb[i] = ((bits[i / 8] >> (7 - i % 8)) & 1) ? 0xFF000000u : 0xFFFFFFFFu;
  }
  Composite(img, *theRect, kTransformNone);
}

CIconHandle GetCIcon(SInt16 iconID) {
  Handle h = GetResource(FOUR_CHAR_CODE("cicn"), iconID);
  if (h == nullptr || *h == nullptr) return nullptr;
  try {
    ByteReader in(*h, std::size_t(GetHandleSize(h)));
    in.U32();  // pixel map base address
    // The top two bits of each row-bytes field are flags and are masked off.
    const int pixRowBytes = in.U16() & 0x3FFF;
    const Rect bounds = in.ReadRect();
    in.Skip(2 + 2 + 4 + 4 + 4 + 2);  // version, pack type and size, resolutions, pixel type
    const int depth = in.S16();
    in.Skip(2 + 2 + 4 + 4 + 4);  // component count and size, plane bytes, table, reserved
    in.U32();
    const int maskRowBytes = in.U16() & 0x3FFF;
    in.ReadRect();
    in.U32();
    const int bmapRowBytes = in.U16() & 0x3FFF;
    in.ReadRect();
    in.U32();  // icon data handle
    const int w = bounds.right - bounds.left, hgt = bounds.bottom - bounds.top;
    // Rejects sizes beyond 256 and rows too short for the width: 32 pixels at depth 4 need at
    // least 16 pixel row bytes and 4 mask row bytes.
    if (w <= 0 || hgt <= 0 || w > 256 || hgt > 256 || (depth != 1 && depth != 2 && depth != 4 && depth != 8) ||
        pixRowBytes * 8 < w * depth || maskRowBytes * 8 < w) {
      return nullptr;
    }
    const UInt8* mask = in.Bytes(std::size_t(maskRowBytes) * std::size_t(hgt));
    // The 1-bit image plane is skipped; only the mask, colour table and pixel data are used.
    in.Skip(std::size_t(bmapRowBytes) * std::size_t(hgt));
    const std::vector<RGBColor> table = ReadColorTable(in);
    auto* icon = new CIcon;
    icon->image.width = w;
    icon->image.height = hgt;
    icon->image.argb.resize(std::size_t(w) * std::size_t(hgt));
    // Any failure while filling rows frees the partly built icon before rethrowing; BadData then
    // becomes a null return, and other exceptions propagate.
    try {
      for (int y = 0; y < hgt; ++y) {
        std::uint32_t* row = icon->image.argb.data() + std::size_t(y) * std::size_t(w);
        IndexedRowToPixels(in.Bytes(std::size_t(pixRowBytes)), w, depth, table, row);
        for (int x = 0; x < w; ++x) {
          // A clear mask bit gives alpha 0, which Composite skips.
          const bool opaque = (mask[y * maskRowBytes + x / 8] >> (7 - x % 8)) & 1;
          row[x] = (row[x] & 0xFFFFFFu) | (opaque ? 0xFF000000u : 0);
        }
      }
    } catch (...) {
      delete icon;
      throw;
    }
    return new CIconPtr(icon);
  } catch (const BadData&) {
    return nullptr;
  }
}

// Draws stretched over theRect with no alignment or transform.
void PlotCIcon(const Rect* theRect, CIconHandle theIcon) {
  if (theRect == nullptr || theIcon == nullptr || *theIcon == nullptr) return;
  Composite((*theIcon)->image, *theRect, kTransformNone);
}

// Frees the decoded icon first, then the handle that pointed at it.
void DisposeCIcon(CIconHandle theIcon) {
  if (theIcon == nullptr) return;
  delete *theIcon;
  delete theIcon;
}
