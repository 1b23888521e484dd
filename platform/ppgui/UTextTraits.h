// Text traits: font, size, style, justification, transfer mode and colour, kept in
// 'Txtr' resources (tools/FORMAT.md) and applied to the current port.
#pragma once

#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"

// Justification of text in its rectangle.
enum : SInt16 { teFlushDefault = 0, teCenter = 1, teFlushRight = -1, teFlushLeft = -2 };

// The system traits: the system font at its default size, plain, black, srcOr.
constexpr ResIDT Txtr_SystemFont = 0;

struct TextTraitsRecord {
  SInt16 size;  // 0: the font's default size
  SInt16 style;
  SInt16 justification;
  SInt16 mode;
  RGBColor color;
  SInt16 fontNumber;
  Str255 fontName;  // wins over fontNumber when not empty
};

class UTextTraits {
 public:
  // Applies the traits to the current port (font, size, face, mode, fore colour) and
  // answers their justification. Null: the system traits.
  static SInt16 SetPortTextTraits(const TextTraitsRecord* inTraits);
  // The same for a 'Txtr' resource; 0, a missing or a damaged resource give the system
  // traits (a damaged one is signalled).
  static SInt16 SetPortTextTraits(ResIDT inTextTraitsID);
  // Fills the record from the resource, as above.
  static void LoadTextTraits(TextTraitsRecord& outTraits, ResIDT inTextTraitsID);
  static void LoadSystemTraits(TextTraitsRecord& outTraits);
  // Reads the bytes of a 'Txtr'; false when they are damaged.
  static bool ParseTextTraits(const UInt8* inBytes, Size inSize, TextTraitsRecord& outTraits);
};
