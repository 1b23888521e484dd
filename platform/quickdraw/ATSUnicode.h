// ATSUI styles: sets of tagged attributes (font, size, faces, colour).
#pragma once

#include <cstddef>

#include "platform/toolbox/MacTypes.h"

struct OpaqueATSUStyle;
using ATSUStyle = OpaqueATSUStyle*;
using ATSUAttributeTag = UInt32;
using ATSUAttributeValuePtr = void*;
using ConstATSUAttributeValuePtr = const void*;
using ATSUFontID = UInt32;
using FMFontStyle = SInt16;

enum : ATSUAttributeTag {
  kATSUQDBoldfaceTag = 256,   // Boolean
  kATSUQDItalicTag = 257,     // Boolean
  kATSUQDUnderlineTag = 258,  // Boolean
  kATSUQDCondensedTag = 259,  // Boolean
  kATSUQDExtendedTag = 260,   // Boolean
  kATSUFontTag = 261,         // ATSUFontID
  kATSUSizeTag = 262,         // Fixed
  kATSUColorTag = 263,        // RGBColor
};

enum : OSStatus {
  kATSUInvalidStyleErr = -8791,
  kATSUInvalidFontErr = -8796,
  kATSUInvalidAttributeValueErr = -8797,
  kATSUInvalidAttributeSizeErr = -8798,
  kATSUInvalidAttributeTagErr = -8799,
  kATSUNotSetErr = -8801,
};

OSStatus ATSUCreateStyle(ATSUStyle* oStyle);
OSStatus ATSUCreateAndCopyStyle(ATSUStyle iStyle, ATSUStyle* oStyle);
OSStatus ATSUDisposeStyle(ATSUStyle iStyle);
OSStatus ATSUSetAttributes(ATSUStyle iStyle, ItemCount iAttributeCount, const ATSUAttributeTag iTag[],
                           const ByteCount iValueSize[], const ATSUAttributeValuePtr iValue[]);
// An attribute's value. When the attribute is not set the default value is given and the
// result is kATSUNotSetErr. oActualValueSize (may be null) receives the value's size.
OSStatus ATSUGetAttribute(ATSUStyle iStyle, ATSUAttributeTag iTag, ByteCount iExpectedValueSize,
                          ATSUAttributeValuePtr oValue, ByteCount* oActualValueSize);
OSStatus ATSUClearAttributes(ATSUStyle iStyle, ItemCount iTagCount, const ATSUAttributeTag iTag[]);
// The font of a QuickDraw family in a style (bold 1, italic 2 and their sum); other style
// bits have no font of their own and fail with kATSUInvalidFontErr.
OSStatus ATSUFONDtoFontID(SInt16 iFONDNumber, FMFontStyle iFONDStyle, ATSUFontID* oFontID);
OSStatus ATSUFontIDtoFOND(ATSUFontID iFontID, SInt16* oFONDNumber, FMFontStyle* oFONDStyle);
