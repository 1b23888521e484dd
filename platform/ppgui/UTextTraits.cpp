/*
 * Reads text traits from the big-endian bytes of a 'Txtr' resource into a record, and applies a
 * record to the current port. LoadTextTraits always starts from the system traits, so a zero ID, a
 * missing resource or damaged bytes all leave those traits in place. SetPortTextTraits resolves
 * the font name again, sets font, size, face, mode and fore colour, and returns the justification
 * for the caller to use.
 */
#include "platform/ppgui/UTextTraits.h"

#include <cstring>

#include "platform/powerplant/UDebugging.h"
#include "platform/quickdraw/Fonts.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"

namespace {

// Big-endian: the bytes 0xFF 0xFE give -2, which is teFlushLeft.
SInt16 ReadS16(const UInt8* p) { return SInt16((UInt16(p[0]) << 8) | p[1]); }

}  // namespace

void UTextTraits::LoadSystemTraits(TextTraitsRecord& outTraits) {
  outTraits.size = 0;
  outTraits.style = normal;
  outTraits.justification = teFlushDefault;
  outTraits.mode = srcOr;
  outTraits.color = RGBColor{0, 0, 0};
  outTraits.fontNumber = systemFont;
  outTraits.fontName[0] = 0;
}

bool UTextTraits::ParseTextTraits(const UInt8* inBytes, Size inSize, TextTraitsRecord& outTraits) {
  // s16 size, style, justification, mode; 3 × u16 colour; Pascal font name.
  constexpr Size kFixed = 14;
  // The Pascal name's length byte sits at offset 14, so a 6-character name needs at least 14 + 1 +
  // 6 = 21 bytes.
  if (inBytes == nullptr || inSize < kFixed + 1 || inSize < kFixed + 1 + inBytes[kFixed]) {
    return false;
  }
  outTraits.size = ReadS16(inBytes);
  outTraits.style = ReadS16(inBytes + 2);
  outTraits.justification = ReadS16(inBytes + 4);
  outTraits.mode = ReadS16(inBytes + 6);
  outTraits.color = RGBColor{UInt16(ReadS16(inBytes + 8)), UInt16(ReadS16(inBytes + 10)), UInt16(ReadS16(inBytes + 12))};
  std::memcpy(outTraits.fontName, inBytes + kFixed, size_t(inBytes[kFixed]) + 1);
  outTraits.fontNumber = systemFont;
  // With an empty name the number stays systemFont; otherwise GetFNum looks the name up.
  if (outTraits.fontName[0] > 0) {
    GetFNum(outTraits.fontName, &outTraits.fontNumber);
  }
  // A negative size marks the bytes as damaged, even though the fields have already been written.
  return outTraits.size >= 0;
}

void UTextTraits::LoadTextTraits(TextTraitsRecord& outTraits, ResIDT inTextTraitsID) {
  LoadSystemTraits(outTraits);
  if (inTextTraitsID == Txtr_SystemFont) {
    return;
  }
  Handle resource = GetResource(FOUR_CHAR_CODE("Txtr"), inTextTraitsID);
  if (resource == nullptr) {
    return;
  }
  // The bytes are parsed into a separate record, so damaged bytes leave outTraits at the system
  // traits.
  TextTraitsRecord read;
  if (ParseTextTraits(reinterpret_cast<const UInt8*>(*resource), GetHandleSize(resource), read)) {
    outTraits = read;
  } else {
    SignalString_("damaged 'Txtr' resource");
  }
  ReleaseResource(resource);
}

SInt16 UTextTraits::SetPortTextTraits(const TextTraitsRecord* inTraits) {
  TextTraitsRecord system;
  if (inTraits == nullptr) {
    LoadSystemTraits(system);
    inTraits = &system;
  }
  SInt16 font = inTraits->fontNumber;
  // The name is looked up again here, so a record with a name overrides its fontNumber.
  if (inTraits->fontName[0] > 0) {
    GetFNum(inTraits->fontName, &font);
  }
  TextFont(font);
  TextSize(inTraits->size);
  TextFace(inTraits->style);
  TextMode(inTraits->mode);
  RGBForeColor(&inTraits->color);
  return inTraits->justification;
}

SInt16 UTextTraits::SetPortTextTraits(ResIDT inTextTraitsID) {
  TextTraitsRecord traits;
  LoadTextTraits(traits, inTextTraitsID);
  return SetPortTextTraits(&traits);
}
