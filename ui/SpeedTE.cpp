/*
 * Appends styled runs to a text record from a table of default styles loaded from 'styl' 130; the
 * table is loaded lazily on the first insert. A style insert copies one default style into the
 * working element. A colour insert copies style 0 and replaces its colour with a palette entry.
 * Both reset the start character, so TEStyleInsert places the run at the current end of the text.
 * Reset clears the table so that the next insert loads it again.
 */
#include "ui/SpeedTE.h"

#include <optional>

#include "platform/ppgui/UDrawingState.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace {

constexpr size_t kElementSize = 20;

std::vector<ScrpSTElement> sDefaultStyles;  // 'styl' 130
std::optional<ScrpSTElement> sStyle;        // the working element
bool sPrimed = false;

SInt16 S16(const UInt8* p) { return SInt16((p[0] << 8) | p[1]); }
UInt16 U16(const UInt8* p) { return UInt16((p[0] << 8) | p[1]); }

// Decodes big-endian data: a u16 count, then 20-byte elements. Decoding stops at the count or at
// the first element that would pass the handle's end, so a 50-byte handle yields at most 2
// elements.
std::vector<ScrpSTElement> ReadStyles(Handle inH) {
  std::vector<ScrpSTElement> styles;
  if (inH == nullptr || *inH == nullptr) return styles;
  const Size size = GetHandleSize(inH);
  const auto* p = reinterpret_cast<const UInt8*>(*inH);
  if (size < 2) return styles;
  const size_t count = U16(p);
  for (size_t i = 0; i < count && 2 + (i + 1) * kElementSize <= size_t(size); ++i) {
    const UInt8* e = p + 2 + i * kElementSize;
    ScrpSTElement element;
    element.scrpStartChar = SInt32((UInt32(U16(e)) << 16) | U16(e + 2));
    element.scrpHeight = S16(e + 4);
    element.scrpAscent = S16(e + 6);
    element.scrpFont = S16(e + 8);
    element.scrpFace = e[10];
    element.scrpSize = S16(e + 12);
    element.scrpColor = RGBColor{U16(e + 14), U16(e + 16), U16(e + 18)};
    styles.push_back(element);
  }
  return styles;
}

// Entry n of the application's palette 0 ('pltt': u16 count, 14 bytes, then 16-byte
// entries starting with the colour).
std::optional<RGBColor> PaletteColor(short inIndex) {
  Handle h = GetResource(FOUR_CHAR_CODE("pltt"), 0);
  if (h == nullptr || *h == nullptr || inIndex < 0) return std::nullopt;
  const auto* p = reinterpret_cast<const UInt8*>(*h);
  const Size size = GetHandleSize(h);
  if (size < 16 || inIndex >= U16(p)) return std::nullopt;
  // Example: entry 3 starts at 16 + 48 = 64 and needs bytes up to 70.
  const Size at = 16 + Size(inIndex) * 16;
  if (at + 6 > size) return std::nullopt;
  return RGBColor{U16(p + at), U16(p + at + 2), U16(p + at + 4)};
}

}  // namespace

void TEStyleInsert(const void* inText, SInt32 inLength, const ScrpSTElement& inStyle, TEHandle inTE) {
  if (inTE == nullptr || *inTE == nullptr || inLength <= 0) return;
  TERec& te = **inTE;
  ScrpSTElement run = inStyle;
  // Offsets the style's start by the text already held: with 3 characters present and a start of
  // 0, the run begins at 3.
  run.scrpStartChar = SInt32(te.text.size()) + inStyle.scrpStartChar;
  te.text.append(static_cast<const char*>(inText), size_t(inLength));
  te.runs.push_back(run);
}

void SpeedTEPrime(TEHandle inTE) {
  sDefaultStyles = ReadStyles(GetResource(FOUR_CHAR_CODE("styl"), 130));
  ScrpSTElement element;
  if (inTE != nullptr && *inTE != nullptr && (*inTE)->inPort != nullptr) {
    // Measures the font of the text record's port so the working element gets its line height and
    // ascent.
    const StGrafPortSaver portSaver((*inTE)->inPort);
    FontInfo info;
    GetFontInfo(&info);
    element.scrpHeight = SInt16(info.ascent + info.descent + info.leading);
    element.scrpAscent = info.ascent;
  }
  sStyle = element;
  sPrimed = true;
}

void SpeedTEDump(TEHandle) {}

void SpeedTEStyleInsert(const char* inText, short inLength, short inStyleIndex, TEHandle inTE) {
  if (!sPrimed) SpeedTEPrime(inTE);
  // An index outside the loaded styles inserts nothing.
  if (!sStyle || inStyleIndex < 0 || size_t(inStyleIndex) >= sDefaultStyles.size()) return;
  *sStyle = sDefaultStyles[size_t(inStyleIndex)];
  sStyle->scrpStartChar = 0;
  TEStyleInsert(inText, inLength, *sStyle, inTE);
}

void SpeedTEColorInsert(const char* inText, short inLength, short inColorIndex, TEHandle inTE) {
  if (!sPrimed) SpeedTEPrime(inTE);
  if (!sStyle || sDefaultStyles.empty()) return;
  *sStyle = sDefaultStyles[0];
  sStyle->scrpStartChar = 0;
  // An unknown palette entry keeps style 0's own colour.
  if (const auto color = PaletteColor(inColorIndex)) sStyle->scrpColor = *color;
  TEStyleInsert(inText, inLength, *sStyle, inTE);
}

void SpeedTETesting::Reset() {
  sDefaultStyles.clear();
  sStyle.reset();
  sPrimed = false;
}
