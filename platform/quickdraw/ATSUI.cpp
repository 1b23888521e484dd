/*
 * Implements ATSUI styles as maps from an attribute tag to the raw bytes of its value, and maps
 * QuickDraw font families to ATSUI font IDs. Each style is entered in a registry when created and
 * removed when disposed, so every call can reject a pointer that is not a live style. Each known
 * tag has a fixed value size, and reading an unset attribute yields a default value.
 */
#include "platform/quickdraw/ATSUnicode.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "platform/quickdraw/Fonts.h"

struct OpaqueATSUStyle {
  std::map<ATSUAttributeTag, std::vector<UInt8>> attributes;
};

namespace {

// The registry of live styles is a function-local static, so it exists before its first use.
std::set<ATSUStyle>& Styles() {
  static std::set<ATSUStyle> styles;
  return styles;
}

bool IsStyle(ATSUStyle s) { return s != nullptr && Styles().count(s) != 0; }

// Zero marks a tag this code does not know, and the callers turn it into
// kATSUInvalidAttributeTagErr.
ByteCount SizeOf(ATSUAttributeTag tag) {
  switch (tag) {
    case kATSUQDBoldfaceTag:
    case kATSUQDItalicTag:
    case kATSUQDUnderlineTag:
    case kATSUQDCondensedTag:
    case kATSUQDExtendedTag: return sizeof(Boolean);
    case kATSUFontTag: return sizeof(ATSUFontID);
    case kATSUSizeTag: return sizeof(Fixed);
    case kATSUColorTag: return sizeof(RGBColor);
  }
  return 0;
}

constexpr ATSUFontID kFontIDBase = 0x10000;

// Unset attributes read as all-zero bytes, except the font, which is the system font's ID, and the
// size, which is 12 points as 12 << 16.
std::vector<UInt8> DefaultValue(ATSUAttributeTag tag) {
  std::vector<UInt8> v(SizeOf(tag), 0);
  if (tag == kATSUFontTag) {
    ATSUFontID id = 0;
    ATSUFONDtoFontID(systemFont, 0, &id);
    std::memcpy(v.data(), &id, sizeof id);
  } else if (tag == kATSUSizeTag) {
    const Fixed size = Fixed(12) << 16;
    std::memcpy(v.data(), &size, sizeof size);
  }
  return v;
}

}  // namespace

OSStatus ATSUCreateStyle(ATSUStyle* oStyle) {
  if (oStyle == nullptr) return paramErr;
  *oStyle = new OpaqueATSUStyle;
  Styles().insert(*oStyle);
  return noErr;
}

OSStatus ATSUCreateAndCopyStyle(ATSUStyle iStyle, ATSUStyle* oStyle) {
  if (oStyle == nullptr) return paramErr;
  if (!IsStyle(iStyle)) return kATSUInvalidStyleErr;
  *oStyle = new OpaqueATSUStyle(*iStyle);
  Styles().insert(*oStyle);
  return noErr;
}

OSStatus ATSUDisposeStyle(ATSUStyle iStyle) {
  if (!IsStyle(iStyle)) return kATSUInvalidStyleErr;
  Styles().erase(iStyle);
  delete iStyle;
  return noErr;
}

OSStatus ATSUSetAttributes(ATSUStyle iStyle, ItemCount count, const ATSUAttributeTag iTag[], const ByteCount iValueSize[],
                           const ATSUAttributeValuePtr iValue[]) {
  if (!IsStyle(iStyle)) return kATSUInvalidStyleErr;
  if (count > 0 && (iTag == nullptr || iValueSize == nullptr || iValue == nullptr)) return paramErr;
  // Check everything first so that a bad entry changes nothing.
  for (ItemCount i = 0; i < count; ++i) {
    const ByteCount size = SizeOf(iTag[i]);
    if (size == 0) return kATSUInvalidAttributeTagErr;
    if (iValueSize[i] != size) return kATSUInvalidAttributeSizeErr;
    if (iValue[i] == nullptr) return kATSUInvalidAttributeValueErr;
    if (iTag[i] == kATSUSizeTag) {
      Fixed f;
      std::memcpy(&f, iValue[i], sizeof f);
      // A size of zero or less is refused, so stored sizes are always positive.
      if (f <= 0) return kATSUInvalidAttributeValueErr;
    }
  }
  for (ItemCount i = 0; i < count; ++i) {
    const auto* p = static_cast<const UInt8*>(iValue[i]);
    iStyle->attributes[iTag[i]].assign(p, p + iValueSize[i]);
  }
  return noErr;
}

OSStatus ATSUGetAttribute(ATSUStyle iStyle, ATSUAttributeTag iTag, ByteCount iExpectedValueSize,
                          ATSUAttributeValuePtr oValue, ByteCount* oActualValueSize) {
  if (!IsStyle(iStyle)) return kATSUInvalidStyleErr;
  const ByteCount size = SizeOf(iTag);
  if (size == 0) return kATSUInvalidAttributeTagErr;
  // The size is reported before the buffer check, so passing a null oValue asks for the size
  // alone.
  if (oActualValueSize) *oActualValueSize = size;
  auto it = iStyle->attributes.find(iTag);
  const std::vector<UInt8> value = it != iStyle->attributes.end() ? it->second : DefaultValue(iTag);
  if (oValue != nullptr) {
    if (iExpectedValueSize < size) return kATSUInvalidAttributeSizeErr;
    std::memcpy(oValue, value.data(), size);
  }
  // The default has already been copied out, so a caller that ignores kATSUNotSetErr still gets a
  // usable value.
  return it != iStyle->attributes.end() ? OSStatus(noErr) : OSStatus(kATSUNotSetErr);
}

OSStatus ATSUClearAttributes(ATSUStyle iStyle, ItemCount count, const ATSUAttributeTag iTag[]) {
  if (!IsStyle(iStyle)) return kATSUInvalidStyleErr;
  // A null tag array clears every attribute, whatever the count.
  if (iTag == nullptr) {
    iStyle->attributes.clear();
    return noErr;
  }
  for (ItemCount i = 0; i < count; ++i) iStyle->attributes.erase(iTag[i]);
  return noErr;
}

OSStatus ATSUFONDtoFontID(SInt16 iFONDNumber, FMFontStyle iFONDStyle, ATSUFontID* oFontID) {
  if (oFontID == nullptr) return paramErr;
  Str255 name;
  GetFontName(iFONDNumber, name);
  if (name[0] == 0 || (iFONDStyle & ~3) != 0) return kATSUInvalidFontErr;
  *oFontID = kFontIDBase + ((ATSUFontID(UInt16(iFONDNumber)) << 2) | ATSUFontID(iFONDStyle & 3));
  return noErr;
}

OSStatus ATSUFontIDtoFOND(ATSUFontID iFontID, SInt16* oFONDNumber, FMFontStyle* oFONDStyle) {
  // The reverse takes 13 back to family 3 and style 1; a family of -1 is stored as 0xFFFF and
  // comes back as -1. The family is not checked against installed fonts here.
  if (iFontID < kFontIDBase) return kATSUInvalidFontErr;
  const ATSUFontID v = iFontID - kFontIDBase;
  if (oFONDNumber) *oFONDNumber = SInt16(UInt16(v >> 2));
  if (oFONDStyle) *oFONDStyle = FMFontStyle(v & 3);
  return noErr;
}
