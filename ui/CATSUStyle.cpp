/*
 * Wraps one ATSUI style handle with value semantics: the default constructor creates an empty
 * style, the traits constructor loads a 'Txtr' resource and maps its font, faces, size and colour
 * onto ATSUI attributes, copy and assignment make an independent copy through
 * ATSUCreateAndCopyStyle, and the destructor disposes the handle. Trait values and the attribute
 * status go to the "CATSUStyle" log category at debug level.
 */
#include "ui/CATSUStyle.h"

#include <log4cpp/Category.hh>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/ULog4Cpp.h"
#include "platform/quickdraw/Fonts.h"
#include "platform/resources/Resources.h"
#include "ui/UKitchenSink.h"

namespace {
log4cpp::Category* gATSUStyleLog = &log4cpp::Category::getInstance("CATSUStyle");
}  // namespace

CATSUStyle::CATSUStyle() : mStyle(CreateStyle()) {}

CATSUStyle::CATSUStyle(const CATSUStyle& inOther) { Copy(inOther); }

CATSUStyle::CATSUStyle(short inTextTraitsID) {
  // The current resource file is tried first, then the whole chain; when neither finds it ResError
  // can still be noErr, so resNotFound is thrown instead.
  if (Get1Resource(FOUR_CHAR_CODE("Txtr"), inTextTraitsID) == nullptr &&
      GetResource(FOUR_CHAR_CODE("Txtr"), inTextTraitsID) == nullptr) {
    const OSErr err = ResError();
    ThrowCode_(err != noErr ? long(err) : long(resNotFound));
  }
  TextTraitsRecord traits;
  UTextTraits::LoadTextTraits(traits, inTextTraitsID);
  if (gATSUStyleLog->isDebugEnabled()) {
    // fontName is a Pascal string: byte 0 holds the length and the characters follow it.
    std::ostringstream text;
    text << "__ct" << "\nsize         =" << traits.size << "\nstyle        =" << std::hex << traits.style
         << std::dec << "\njustification=" << traits.justification << "\nmode         =" << traits.mode
         << "\ncolor RGB    =" << traits.color.red << ' ' << traits.color.green << ' ' << traits.color.blue
         << "\nfontNumber   =" << traits.fontNumber << "\nfontName     ="
         << std::string(reinterpret_cast<const char*>(traits.fontName + 1), traits.fontName[0]);
    gATSUStyleLog->debug(text.str());
  }
  mStyle = CreateStyle();
  // If setting attributes throws, the constructor never completes and the destructor will not run,
  // so the new style is disposed here before rethrowing.
  try {
    SetAttributes(mStyle, traits);
  } catch (...) {
    ATSUDisposeStyle(mStyle);
    throw;
  }
}

CATSUStyle::~CATSUStyle() {
  if (mStyle != nullptr) ATSUDisposeStyle(mStyle);
}

CATSUStyle& CATSUStyle::operator=(const CATSUStyle& inOther) {
  if (this != &inOther) Copy(inOther);
  return *this;
}

ATSUStyle CATSUStyle::CreateStyle() {
  ATSUStyle style = nullptr;
  const OSStatus status = ATSUCreateStyle(&style);
  if (status != noErr) ThrowCode_(status);
  return style;
}

void CATSUStyle::Copy(const CATSUStyle& inOther) {
  if (this == &inOther) return;
  // The old handle is released and nulled first, so a failed copy leaves mStyle null rather than
  // pointing at a disposed style.
  if (mStyle != nullptr) {
    ATSUDisposeStyle(mStyle);
    mStyle = nullptr;
  }
  const OSStatus status = ATSUCreateAndCopyStyle(inOther.mStyle, &mStyle);
  if (status != noErr) ThrowCode_(status);
}

void CATSUStyle::SetAttributes(ATSUStyle inStyle, const TextTraitsRecord& inTraits) {
  SInt16 fontNumber = inTraits.fontNumber;
  // A non-empty font name overrides the stored font number.
  if (inTraits.fontName[0] != 0) GetFNum(inTraits.fontName, &fontNumber);
  SInt16 style = inTraits.style;
  ATSUFontID font = 0;
  // The low two style bits are bold (1) and italic (2); with style 5 (bold and underline) and a
  // bold face in the family, the bold font is chosen and style becomes 4, so only underline is
  // added as an attribute.
  if (ATSUFONDtoFontID(fontNumber, FMFontStyle(style & 3), &font) == noErr) {
    style = SInt16(style & ~3);
  } else {
    const OSStatus status = ATSUFONDtoFontID(fontNumber, 0, &font);
    if (status != noErr) ThrowCode_(status);
  }
  const Boolean on = true;
  const Fixed size = UKitchenSink::ToFixed(inTraits.size);
  const RGBColor color = inTraits.color;
  // The three vectors stay parallel with the font first; the values point at the locals on, size
  // and color, which live until ATSUSetAttributes has run.
  std::vector<ATSUAttributeTag> tags{kATSUFontTag};
  std::vector<ByteCount> sizes{sizeof font};
  std::vector<ATSUAttributeValuePtr> values{const_cast<ATSUFontID*>(&font)};
  auto add = [&](ATSUAttributeTag inTag, ByteCount inSize, const void* inValue) {
    tags.push_back(inTag);
    sizes.push_back(inSize);
    values.push_back(const_cast<void*>(inValue));
  };
  if (style & bold) add(kATSUQDBoldfaceTag, sizeof on, &on);
  if (style & italic) add(kATSUQDItalicTag, sizeof on, &on);
  if (style & underline) add(kATSUQDUnderlineTag, sizeof on, &on);
  add(kATSUSizeTag, sizeof size, &size);
  add(kATSUColorTag, sizeof color, &color);
  const OSStatus status = ATSUSetAttributes(inStyle, tags.size(), tags.data(), sizes.data(), values.data());
  gATSUStyleLog->debug("SetAttributes ATSUSetAttributes() returned err=%ld", long(status));
  if (status != noErr) ThrowCode_(status);
}
