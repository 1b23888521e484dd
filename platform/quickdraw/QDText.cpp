// Text: font families, measurement and drawing of Mac Roman text.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/host/HostFont.h"
#include "platform/quickdraw/Fonts.h"
#include "platform/quickdraw/QDInternal.h"
#include "platform/toolbox/TextUtils.h"

namespace qd {

namespace {

// Names by id and ids by lower-case name; names not in the fixed list get ids from 1024 upward,
// handed out by GetFNum.
struct FamilyTable {
  std::map<SInt16, std::string> names;
  std::map<std::string, SInt16> numbers;  // lower-case name → number
  SInt16 next = 1024;

  FamilyTable() {
    const std::pair<SInt16, const char*> fixed[] = {
        {systemFont, "Lucida Grande"}, {applFont, "Geneva"},          {kFontIDNewYork, "New York"},
        {kFontIDGeneva, "Geneva"},     {kFontIDMonaco, "Monaco"},      {kFontIDVenice, "Venice"},
        {kFontIDLondon, "London"},     {kFontIDAthens, "Athens"},      {kFontIDSanFrancisco, "San Francisco"},
        {kFontIDToronto, "Toronto"},   {kFontIDCairo, "Cairo"},        {kFontIDLosAngeles, "Los Angeles"},
        {kFontIDTimes, "Times"},       {kFontIDHelvetica, "Helvetica"}, {kFontIDCourier, "Courier"},
        {kFontIDSymbol, "Symbol"},     {kFontIDMobile, "Mobile"},
    };
    for (const auto& [id, name] : fixed) {
      names[id] = name;
      // applFont shares its name with kFontIDGeneva; skipping it lets a lookup by that name yield
      // kFontIDGeneva, since emplace keeps the first id stored for a name.
      if (id != applFont) numbers.emplace(Lower(name), id);
    }
  }

  // Passes each byte through unsigned char, so bytes above 127 reach tolower as valid values.
  static std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }
};

FamilyTable& Families() {
  static FamilyTable table;
  return table;
}

}  // namespace

// Unknown ids fall back to a fixed family name rather than an empty string, unlike GetFontName.
std::string FontNameFor(SInt16 fontID) {
  FamilyTable& t = Families();
  auto it = t.names.find(fontID);
  if (it == t.names.end()) return "Geneva";
  return it->second;
}

// Keyed by id, pixel size and only the bold, italic, underline, condense and extend bits, so other
// face bits share a font. A size of 0 or less uses kQDDefaultFontSize. Fonts are never removed, so
// returned references last for the program's life; the thread-local last key answers repeated
// lookups without a map search, and a newly made font becomes that fast entry only on its next
// lookup.
const host::HostFont& FontFor(SInt16 fontID, SInt16 size, Style face) {
  static std::map<std::tuple<SInt16, SInt16, Style>, std::unique_ptr<host::HostFont>> cache;
  const SInt16 px = size > 0 ? size : kQDDefaultFontSize;
  auto key = std::make_tuple(fontID, px, Style(face & (bold | italic | underline | condense | extend)));
  // Text is measured and drawn many times in one font in a row.
  thread_local std::tuple<SInt16, SInt16, Style> lastKey;
  thread_local const host::HostFont* last = nullptr;
  if (last != nullptr && key == lastKey) return *last;
  auto it = cache.find(key);
  if (it != cache.end()) {
    lastKey = key;
    last = it->second.get();
    return *last;
  }
  host::HostFontSpec spec;
  // systemFont and applFont go to the host under generic family names; other ids by their table
  // name.
  spec.family = fontID == systemFont ? "system" : fontID == applFont ? "application" : FontNameFor(fontID);
  spec.pixelSize = px;
  spec.bold = (face & bold) != 0;
  spec.italic = (face & italic) != 0;
  spec.underline = (face & underline) != 0;
  // Extend adds 1 to spacing and condense takes 1 away, so both together give 0.
  spec.extraSpacing = ((face & extend) ? 1 : 0) - ((face & condense) ? 1 : 0);
  auto font = std::make_unique<host::HostFont>(spec);
  const host::HostFont& ref = *font;
  cache.emplace(key, std::move(font));
  return ref;
}

const host::HostFont& PortFont(CGrafPtr port) { return FontFor(port->txFont, port->txSize, port->txFace); }

// A null pointer or non-positive length gives an empty string.
std::u16string MacRomanText(const void* text, int length) {
  if (text == nullptr || length <= 0) return std::u16string();
  return MacRomanToUTF16(std::string_view(static_cast<const char*>(text), std::size_t(length)));
}

namespace {

// Each colour channel is blended with rounding and the result's alpha forced opaque: dst 0, src
// 255 at a 128 gives (32640 + 127) / 255 = 128. At a 255 or more src is returned unchanged, alpha
// included.
inline std::uint32_t Lerp(std::uint32_t dst, std::uint32_t src, int a) {
  if (a >= 255) return src;
  if (a <= 0) return dst;
  auto ch = [&](int shift) {
    const int d = int((dst >> shift) & 0xFF), s = int((src >> shift) & 0xFF);
    return std::uint32_t((d * (255 - a) + s * a + 127) / 255) << shift;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

// The fore colour laid over one colour by each coverage: text is mostly drawn over a
// plain background, so each blend is worked out once per background and coverage.
class BlendTable {
 public:
  // A change of dst or fore starts a new generation, which invalidates all 256 cached blends at
  // once; only when the counter wraps to 0 is mMade cleared. a must lie in 0..255.
  std::uint32_t Blend(std::uint32_t dst, std::uint32_t fore, int a) {
    if (dst != mDst || fore != mFore) {
      mDst = dst;
      mFore = fore;
      if (++mGeneration == 0) {
        std::fill(std::begin(mMade), std::end(mMade), 0u);
        mGeneration = 1;
      }
    }
    if (mMade[a] != mGeneration) {
      mOut[a] = Lerp(dst, fore, a);
      mMade[a] = mGeneration;
    }
    return mOut[a];
  }

 private:
  std::uint32_t mDst = 0;
  std::uint32_t mFore = 0;
  // mMade[a] equal to this means mOut[a] holds the blend for the current dst and fore; starting at
  // 1 keeps the zeroed mMade from matching.
  std::uint32_t mGeneration = 1;
  std::uint32_t mOut[256] = {};
  std::uint32_t mMade[256] = {};
};

// The drawable part of the port as one pixel rectangle, when it is one.
bool DrawableRect(CGrafPtr port, IntRect* out) {
  if (!port->visIsWhole || !(port->clip.IsRect() || port->clip.IsEmpty())) return false;
  if (port->clip.IsEmpty()) {
    *out = IntRect{};
    return true;
  }
  // The clip is moved from local coordinates to pixels and cut to the raster, so clip left 0,
  // right 50 with origin h 10 gives pixels 0 to 40; a clip wholly off the raster leaves right not
  // above left, an empty result.
  const IntRect clip = port->clip.Bounds();
  *out = IntRect{std::max(clip.left - port->origin.h, 0), std::max(clip.top - port->origin.v, 0),
                 std::min(clip.right - port->origin.h, PortWidth(port)),
                 std::min(clip.bottom - port->origin.v, PortHeight(port))};
  return true;
}

// Texts drawn again in the same colour over the plain colour they were drawn over
// before (a list's names, sizes and protocols): their finished pixels, kept per
// rendering, fore colour and background, are copied in place of blending every pixel
// again. They are kept from a text's second drawing on, so that texts drawn once
// (numbers, times) cost nothing more.
class FinishedTexts {
 public:
  // uses counts drawings; pixels stays empty until the second.
  struct Entry {
    std::shared_ptr<const host::InkedMask> inked;  // kept alive, so that its address stays its own
    int uses = 0;
    std::vector<std::uint32_t> pixels;  // the inked rows' spans, one after another
  };

  // When 2048 entries are held or kept pixels pass 2^18, everything is dropped before the lookup,
  // so a returned reference is good only until the next Find. Storing inked keeps the mask alive,
  // so its address, used in the key, cannot be reused by another mask while the entry exists.
  Entry& Find(const std::shared_ptr<const host::InkedMask>& inked, std::uint32_t fore, std::uint32_t back) {
    if (mEntries.size() >= kMaxEntries || mPixels > kMaxPixels) {
      mEntries.clear();
      mPixels = 0;
    }
    Entry& entry = mEntries[Key{inked.get(), fore, back}];
    if (entry.inked == nullptr) entry.inked = inked;
    return entry;
  }
  // Called once after an entry's pixels are filled, counting them toward the pixel limit.
  void Kept(const Entry& entry) { mPixels += entry.pixels.size(); }

 private:
  struct Key {
    const host::InkedMask* inked;
    std::uint32_t fore;
    std::uint32_t back;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.inked) ^ (std::size_t(k.fore) * 0x9E3779B97F4A7C15ull) ^ (std::size_t(k.back) << 7);
    }
  };
  static constexpr std::size_t kMaxEntries = 2048;
  static constexpr std::size_t kMaxPixels = std::size_t(1) << 18;
  std::unordered_map<Key, Entry, KeyHash> mEntries;
  std::size_t mPixels = 0;
};

// Text in the usual mode on a colour port: the fore colour laid over the inked pixels
// alone, row by row.
void DrawInkedText(CGrafPtr port, const host::HostFont& font, const std::u16string& text, int px, int py) {
  // px and py are the baseline in pixels. inkTop..inkBottom bounds the mask rows with ink and
  // inkFrom/inkTo give each row's inked columns from the mask's left, so an empty ink range draws
  // nothing and marks nothing dirty.
  const std::shared_ptr<const host::InkedMask> inked = font.RenderInked(text);
  const host::CoverageMask& mask = inked->mask;
  if (inked->inkTop >= inked->inkBottom) return;
  const IntRect inkRect{px + mask.left, py + mask.top + inked->inkTop, px + mask.left + mask.width,
                        py + mask.top + inked->inkBottom};
  // Shared by all calls on a thread, so a run of text over one background reuses its blends.
  static thread_local BlendTable table;
  const std::uint32_t fore = ToPixel(port->fore);
  std::uint32_t* bits = port->raster->Bits();
  const int stride = port->raster->StridePixels();
  const int maskLeft = px + mask.left, maskTop = py + mask.top;
  auto pixelsOf = [&](int y) { return &bits[std::size_t(y) * std::size_t(stride)]; };
  auto inkFrom = [&](int y) { return maskLeft + int(inked->inkFrom[std::size_t(y - maskTop)]); };
  auto inkTo = [&](int y) { return maskLeft + int(inked->inkTo[std::size_t(y - maskTop)]); };
  IntRect single;
  std::vector<IntRect> rects;
  if (DrawableRect(port, &single)) {
    // Wholly inside and over one colour: the kept pixels, once there are some.
    if (!inked->composed && inkRect.left >= single.left && inkRect.top >= single.top && inkRect.right <= single.right &&
        inkRect.bottom <= single.bottom) {
      // All inked pixels must equal the first inked pixel of the top row: any difference sets a
      // bit in the OR of XORs, and the cache is then skipped.
      const std::uint32_t back = pixelsOf(inkRect.top)[inkFrom(inkRect.top)];
      std::uint32_t differing = 0;
      for (int y = inkRect.top; y < inkRect.bottom; ++y) {
        const std::uint32_t* pixels = pixelsOf(y);
        for (int x = inkFrom(y), to = inkTo(y); x < to; ++x) differing |= pixels[x] ^ back;
      }
      static thread_local FinishedTexts finished;
      FinishedTexts::Entry* entry = differing == 0 ? &finished.Find(inked, fore, back) : nullptr;
      // The first drawing only counts the use and falls through to blending. On the second, each
      // inked pixel is stored as back, fore or their blend by coverage, so uncovered pixels are
      // copied back as the colour they already hold; rows with no ink add no pixels in either
      // loop, keeping the packed layout in step.
      if (entry != nullptr && ++entry->uses >= 2) {
        if (entry->pixels.empty()) {
          for (int y = inkRect.top; y < inkRect.bottom; ++y) {
            const std::uint8_t* coverage = &mask.alpha[std::size_t(y - maskTop) * std::size_t(mask.width)];
            for (int x = inkFrom(y), to = inkTo(y); x < to; ++x) {
              const int a = coverage[x - maskLeft];
              entry->pixels.push_back(a == 0 ? back : (a >= 255 ? fore : table.Blend(back, fore, a)) | 0xFF000000u);
            }
          }
          finished.Kept(*entry);
        }
        const std::uint32_t* from = entry->pixels.data();
        for (int y = inkRect.top; y < inkRect.bottom; ++y) {
          const int left = inkFrom(y), count = inkTo(y) - left;
          if (count <= 0) continue;
          std::copy(from, from + count, pixelsOf(y) + left);
          from += count;
        }
        MarkDirty(port, inkRect);
        return;
      }
    }
    // Reached when the cache is not used: the ordinary blend, limited to the single drawable
    // rectangle.
    rects.push_back(single);
  } else {
    // Otherwise the ink rectangle is cut to the full drawable region, vis included.
    rects = Region(inkRect).Intersect(DrawableRegion(port)).Rects();
  }
  for (const IntRect& r : rects) {
    const int top = std::max(r.top, inkRect.top), bottom = std::min(r.bottom, inkRect.bottom);
    for (int y = top; y < bottom; ++y) {
      const int from = std::max(r.left, inkFrom(y));
      const int to = std::min(r.right, inkTo(y));
      if (from >= to) continue;
      const std::uint8_t* coverage = &mask.alpha[std::size_t(y - maskTop) * std::size_t(mask.width)];
      std::uint32_t* pixels = pixelsOf(y);
      for (int x = from; x < to; ++x) {
        const int a = coverage[x - maskLeft];
        // Uncovered pixels are left as they are; full coverage stores fore without blending.
        if (a == 0) continue;
        pixels[x] = (a >= 255 ? fore : table.Blend(pixels[x], fore, a)) | 0xFF000000u;
      }
    }
  }
  // The whole ink rectangle is marked dirty even where clipping kept pixels from changing.
  MarkDirty(port, inkRect);
}

}  // namespace

// h and v are the local baseline. srcOr on ports deeper than 1 bit goes to DrawInkedText; the
// other cases write through StorePixel.
void DrawTextAt(CGrafPtr port, const std::u16string& text, int h, int v) {
  if (port->raster == nullptr || text.empty()) return;
  const host::HostFont& font = PortFont(port);
  if (port->txMode == srcOr && port->depth != 1) {
    DrawInkedText(port, font, text, h - port->origin.h, v - port->origin.v);
    return;
  }
  const std::shared_ptr<const host::InkedMask> inked = font.RenderInked(text);
  const host::CoverageMask& mask = inked->mask;
  const host::HostFontMetrics m = font.Metrics();
  const int px = h - port->origin.h, py = v - port->origin.v;  // baseline in pixels
  const Region drawable = DrawableRegion(port);
  const int mode = port->txMode;
  const std::uint32_t fore = ToPixel(port->fore), back = ToPixel(port->back), hl = ToPixel(port->hiliteColor);
  // Modes that paint the whole character box first.
  const bool boxed = mode == srcCopy || mode == notSrcCopy || mode == notSrcOr || mode == notSrcXor || mode == notSrcBic;
  // Boxed modes act on the box from ascent above to descent below the baseline across the text
  // width; for other modes width stays 0 and the box is unused.
  const int width = boxed ? font.TextWidth(text) : 0;
  const IntRect box{px, py - m.ascent, px + width, py + m.descent};
  std::uint32_t* bits = port->raster->Bits();
  const int stride = port->raster->StridePixels();
  // srcCopy fills the box with back and notSrcCopy with fore before the glyphs are applied.
  if (mode == srcCopy || mode == notSrcCopy) {
    const Region boxRegion = Region(box).Intersect(drawable);
    for (const IntRect& r : boxRegion.Rects()) {
      for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) StorePixel(port, &bits[std::size_t(y) * std::size_t(stride) + std::size_t(x)], mode == srcCopy ? back : fore);
      }
    }
  }
  const IntRect maskRect{px + mask.left, py + mask.top, px + mask.left + mask.width, py + mask.top + mask.height};
  Region area = Region(maskRect).Intersect(drawable);
  // Boxed modes keep the glyph pass inside the box too.
  if (boxed) area = area.Intersect(Region(box));
  // Only 1-bit ports reach srcOr here, and this loop blends with Lerp per pixel rather than
  // through BlendTable, storing only pixels that change.
  if (mode == srcOr) {
    // The mode of nearly all text: the fore colour laid over the pixels by coverage,
    // without the other modes' choice at every pixel.
    for (const IntRect& r : area.Rects()) {
      for (int y = r.top; y < r.bottom; ++y) {
        const std::uint8_t* coverage = &mask.alpha[std::size_t(y - maskRect.top) * std::size_t(mask.width)];
        std::uint32_t* row = &bits[std::size_t(y) * std::size_t(stride)];
        for (int x = r.left; x < r.right; ++x) {
          const int a = coverage[x - maskRect.left];
          if (a == 0) continue;
          const std::uint32_t out = a >= 255 ? fore : Lerp(row[x], fore, a);
          if (out != row[x]) StorePixel(port, &row[x], out);
        }
      }
    }
    MarkDirty(port, maskRect);
    return;
  }
  // grayishTextOr blends toward the colour halfway between fore and back.
  const std::uint32_t grey = Lerp(fore, back, 128);
  const bool hilite = IsHiliteMode(mode);
  // Most of a text's box is not covered; in these modes an uncovered pixel stays as it is.
  const bool skipUncovered = mode != notSrcXor && mode != notSrcBic && mode != notSrcOr;
  for (const IntRect& r : area.Rects()) {
    for (int y = r.top; y < r.bottom; ++y) {
      const std::uint8_t* coverage = &mask.alpha[std::size_t(y - maskRect.top) * std::size_t(mask.width)];
      for (int x = r.left; x < r.right; ++x) {
        const int a = coverage[x - maskRect.left];
        if (a == 0 && skipUncovered) continue;
        std::uint32_t* p = &bits[std::size_t(y) * std::size_t(stride) + std::size_t(x)];
        std::uint32_t out = *p;
        switch (mode) {
          case srcCopy: out = Lerp(*p, fore, a); break;
          case notSrcCopy: out = Lerp(*p, back, a); break;
          // srcXor inverts the colour bits and keeps the alpha byte where coverage is at least
          // 128; notSrcXor does so below 128.
          case srcXor: out = a >= 128 ? (*p ^ 0x00FFFFFFu) : *p; break;
          case notSrcXor: out = a < 128 ? (*p ^ 0x00FFFFFFu) : *p; break;
          case srcBic: out = Lerp(*p, back, a); break;
          case notSrcBic: out = Lerp(*p, back, 255 - a); break;
          case notSrcOr: out = Lerp(*p, fore, 255 - a); break;
          case grayishTextOr: out = Lerp(*p, grey, a); break;
          // Hilite modes apply HiliteSwap at coverage 128 or more and leave the rest; any
          // remaining mode blends toward fore.
          default:
            if (hilite) out = a >= 128 ? HiliteSwap(*p, back, hl) : *p;
            else out = Lerp(*p, fore, a);
            break;
        }
        if (out != *p) StorePixel(port, p, out);
      }
    }
  }
  // Boxed modes mark the union of box and mask rectangle, since either may extend past the other.
  MarkDirty(port, boxed ? IntRect{std::min(box.left, maskRect.left), std::min(box.top, maskRect.top),
                                  std::max(box.right, maskRect.right), std::max(box.bottom, maskRect.bottom)}
                        : maskRect);
}

}  // namespace qd

using namespace qd;

// The Pascal name is matched without regard to case; an unknown name is registered with the next
// id, so asking again gives the same id and GetFontName returns the spelling first given. Null or
// empty names give 0.
void GetFNum(ConstStr255Param name, SInt16* familyID) {
  if (familyID == nullptr) return;
  *familyID = 0;
  if (name == nullptr || name[0] == 0) return;
  FamilyTable& t = Families();
  const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
  const std::string key = FamilyTable::Lower(text);
  auto it = t.numbers.find(key);
  if (it != t.numbers.end()) {
    *familyID = it->second;
    return;
  }
  const SInt16 id = t.next++;
  t.numbers[key] = id;
  t.names[id] = text;
  *familyID = id;
}

// An unregistered id gives an empty Pascal string.
void GetFontName(SInt16 familyID, Str255 name) {
  if (name == nullptr) return;
  FamilyTable& t = Families();
  auto it = t.names.find(familyID);
  const std::string text = it == t.names.end() ? std::string() : it->second;
  StdStringToPascal(text, name);
}

// Shares GetFNum's lookup, so an unknown name is registered here too.
FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name) {
  SInt16 id = 0;
  GetFNum(name, &id);
  return id;
}

// These set the current port's text fields without checking the values.
void TextFont(SInt16 font) { CurrentPort()->txFont = font; }
void TextFace(StyleParameter face) { CurrentPort()->txFace = Style(face); }
void TextMode(SInt16 mode) { CurrentPort()->txMode = mode; }
void TextSize(SInt16 size) { CurrentPort()->txSize = size; }

void GetFontInfo(FontInfo* info) {
  if (info == nullptr) return;
  const host::HostFontMetrics m = PortFont(CurrentPort()).Metrics();
  *info = FontInfo{SInt16(m.ascent), SInt16(m.descent), SInt16(m.maxWidth), SInt16(m.leading)};
}

// Width is measured before drawing, and the pen advances by it even when drawing is skipped for
// region or polygon recording or a hidden pen (pnVis below 0), so layout stays the same.
void DrawText(const void* textBuf, SInt16 firstByte, SInt16 byteCount) {
  if (textBuf == nullptr || byteCount <= 0 || firstByte < 0) return;
  CGrafPtr port = CurrentPort();
  const std::u16string text = MacRomanText(static_cast<const char*>(textBuf) + firstByte, byteCount);
  const int width = PortFont(port).TextWidth(text);
  if (!port->rgnRecording && !port->polyRecording && port->pnVis >= 0) DrawTextAt(port, text, port->pnLoc.h, port->pnLoc.v);
  port->pnLoc.h = SInt16(port->pnLoc.h + width);
}

void DrawString(ConstStr255Param s) {
  if (s) DrawText(s + 1, 0, s[0]);
}

// Only the low byte is drawn, as one Mac Roman character.
void DrawChar(SInt16 ch) {
  const char c = char(ch & 0xFF);
  DrawText(&c, 0, 1);
}

SInt16 CharWidth(SInt16 ch) {
  return SInt16(PortFont(CurrentPort()).CharWidth(MacRomanToUnicode(UInt8(ch & 0xFF))));
}

// The width is narrowed to SInt16.
SInt16 TextWidth(const void* textBuf, SInt16 firstByte, SInt16 byteCount) {
  if (textBuf == nullptr || byteCount <= 0 || firstByte < 0) return 0;
  return SInt16(PortFont(CurrentPort()).TextWidth(MacRomanText(static_cast<const char*>(textBuf) + firstByte, byteCount)));
}

// Takes UTF-16 as is, with no Mac Roman conversion; the pen moves the same way as in DrawText.
void DrawUnicodeText(const UniChar* text, UniCharCount count) {
  if (text == nullptr || count == 0) return;
  CGrafPtr port = CurrentPort();
  const std::u16string unicode(reinterpret_cast<const char16_t*>(text), std::size_t(count));
  const int width = PortFont(port).TextWidth(unicode);
  if (!port->rgnRecording && !port->polyRecording && port->pnVis >= 0) {
    DrawTextAt(port, unicode, port->pnLoc.h, port->pnLoc.v);
  }
  port->pnLoc.h = SInt16(port->pnLoc.h + width);
}

SInt32 UnicodeTextWidth(const UniChar* text, UniCharCount count) {
  if (text == nullptr || count == 0) return 0;
  return PortFont(CurrentPort()).TextWidth(std::u16string_view(reinterpret_cast<const char16_t*>(text), std::size_t(count)));
}

SInt16 StringWidth(ConstStr255Param s) { return s ? TextWidth(s + 1, 0, s[0]) : 0; }

SInt16 TruncText(SInt16 width, Ptr textPtr, SInt16* length, TruncCode truncWhere) {
  if (textPtr == nullptr || length == nullptr || *length < 0) return TruncErr;
  const int n = *length;
  if (TextWidth(textPtr, 0, SInt16(n)) <= width) return NotTruncated;
  // A kept count of at most n - 1 plus this one byte makes every candidate at most n bytes, so the
  // result fits back into the caller's buffer.
  constexpr char kEllipsis = char(0xC9);
  const std::string original(textPtr, std::size_t(n));
  auto widthOf = [](const std::string& s) { return int(TextWidth(s.data(), 0, SInt16(s.size()))); };
  auto candidate = [&](int keep) {
    if ((truncWhere & truncMiddle) != 0) {
      // truncMiddle gives the head the odd character: keep 5 is 3 from the start, then kEllipsis,
      // then 2 from the end.
      const int head = (keep + 1) / 2, tail = keep - head;
      return original.substr(0, std::size_t(head)) + kEllipsis + original.substr(std::size_t(n - tail));
    }
    return original.substr(0, std::size_t(keep)) + kEllipsis;
  };
  // The most characters kept that fit: widths grow with the characters kept, so a
  // bisection finds it with a few measurements (each new text is shaped anew).
  int fits = -1;
  int lo = 0, hi = n - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if (widthOf(candidate(mid)) <= width) {
      fits = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // If even kEllipsis alone is too wide, fits stays -1 and the text becomes empty with length 0;
  // Truncated is still returned.
  const std::string best = fits >= 0 ? candidate(fits) : std::string();
  std::memcpy(textPtr, best.data(), best.size());
  *length = SInt16(best.size());
  return Truncated;
}

SInt16 TruncString(SInt16 width, Str255 theString, TruncCode truncWhere) {
  if (theString == nullptr) return TruncErr;
  SInt16 length = theString[0];
  const SInt16 result = TruncText(width, reinterpret_cast<Ptr>(theString + 1), &length, truncWhere);
  // The length byte is written back only when the result is not negative.
  if (result >= 0) theString[0] = UInt8(length);
  return result;
}
