/*
 * Turns the traits of a 'Txtr' resource into four text editor type attributes (font name, size,
 * style and colour) and applies them to a range of text. The font is always passed by name. The
 * name is the record's own, a fixed name for the system and application fonts, or else the name of
 * the font number.
 */
#include "platform/ppgui/UTextTraitsAttributes.h"

#include "platform/ppgui/UTextTraits.h"
#include "platform/quickdraw/Fonts.h"

OSStatus SetTextTraitsAttributes(TXNObject inObject, ResIDT inTextTraitsID, TXNOffset inStart, TXNOffset inEnd) {
  TextTraitsRecord traits;
  UTextTraits::LoadTextTraits(traits, inTextTraitsID);
  Str255 name;
  if (traits.fontName[0] > 0) {
    for (int i = 0; i <= traits.fontName[0]; ++i) name[i] = traits.fontName[i];
  } else if (traits.fontNumber == systemFont || traits.fontNumber == applFont) {
    // The names the port's fonts use for these two.
    const char* text = traits.fontNumber == systemFont ? "system" : "application";
    name[0] = 0;
    // The length byte doubles as the loop counter: "system" ends with name[0] = 6 and its
    // characters in name[1] to name[6].
    for (; text[name[0]] != '\0'; ++name[0]) name[1 + name[0]] = UInt8(text[name[0]]);
  } else {
    GetFontName(traits.fontNumber, name);
  }
  // The colour is copied to a local because the attribute carries only its address, as it does for
  // name.
  RGBColor color = traits.color;
  TXNTypeAttributes attributes[4];
  attributes[0].tag = kTXNQDFontNameAttribute;
  attributes[0].size = sizeof(Str255);
  attributes[0].data.dataPtr = name;
  attributes[1].tag = kTXNQDFontSizeAttribute;
  attributes[1].size = sizeof(Fixed);
  // The size is 16.16 fixed point, so 12 becomes 12 << 16; a size of 0 takes kQDDefaultFontSize.
  attributes[1].data.dataValue = UInt32(Fixed(traits.size > 0 ? traits.size : kQDDefaultFontSize) << 16);
  attributes[2].tag = kTXNQDFontStyleAttribute;
  attributes[2].size = sizeof(Style);
  attributes[2].data.dataValue = UInt32(traits.style & 0xFF);
  attributes[3].tag = kTXNQDFontColorAttribute;
  attributes[3].size = sizeof(RGBColor);
  attributes[3].data.dataPtr = &color;
  return TXNSetTypeAttributes(inObject, 4, attributes, inStart, inEnd);
}
