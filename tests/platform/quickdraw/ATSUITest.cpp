/*
 * Checks ATSUI styles: attributes that are set, read back and defaulted, bad requests that leave
 * the style unchanged, and copies that outlive their source. Fonts come from the Geneva family
 * through ATSUFONDtoFontID and map back through ATSUFontIDtoFOND.
 */
#include "platform/quickdraw/ATSUnicode.h"

#include <gtest/gtest.h>

#include "platform/quickdraw/Fonts.h"

namespace {

TEST(ATSUI, AttributesSetReadAndDefault) {
  ATSUStyle style = nullptr;
  ASSERT_EQ(ATSUCreateStyle(&style), noErr);
  ATSUFontID font = 0;
  // Style 1 of the family; ATSUFontIDtoFOND below gives back both the family and this style.
  ASSERT_EQ(ATSUFONDtoFontID(kFontIDGeneva, 1, &font), noErr);
  // 16.16 fixed point, so 14 << 16 is 14.0.
  Fixed size = Fixed(14) << 16;
  Boolean underline = true;
  RGBColor color{0x1234, 0x5678, 0x9ABC};
  const ATSUAttributeTag tags[] = {kATSUFontTag, kATSUSizeTag, kATSUQDUnderlineTag, kATSUColorTag};
  const ByteCount sizes[] = {sizeof font, sizeof size, sizeof underline, sizeof color};
  const ATSUAttributeValuePtr values[] = {&font, &size, &underline, &color};
  ASSERT_EQ(ATSUSetAttributes(style, 4, tags, sizes, values), noErr);

  ATSUFontID gotFont = 0;
  ByteCount actual = 0;
  EXPECT_EQ(ATSUGetAttribute(style, kATSUFontTag, sizeof gotFont, &gotFont, &actual), noErr);
  EXPECT_EQ(gotFont, font);
  // actual reports the attribute's byte size, four for a font ID.
  EXPECT_EQ(actual, 4u);
  RGBColor gotColor{};
  EXPECT_EQ(ATSUGetAttribute(style, kATSUColorTag, sizeof gotColor, &gotColor, nullptr), noErr);
  EXPECT_EQ(gotColor, color);
  // Preset to 7 so each read shows that it wrote a value.
  Boolean flag = 7;
  EXPECT_EQ(ATSUGetAttribute(style, kATSUQDUnderlineTag, 1, &flag, nullptr), noErr);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(ATSUGetAttribute(style, kATSUQDBoldfaceTag, 1, &flag, nullptr), kATSUNotSetErr);
  EXPECT_EQ(flag, 0);  // the default comes with the error

  SInt16 fond = 0;
  FMFontStyle fontStyle = 0;
  EXPECT_EQ(ATSUFontIDtoFOND(font, &fond, &fontStyle), noErr);
  EXPECT_EQ(fond, kFontIDGeneva);
  EXPECT_EQ(fontStyle, 1);
  EXPECT_EQ(ATSUDisposeStyle(style), noErr);
}

TEST(ATSUI, BadRequestsChangeNothing) {
  ATSUStyle style = nullptr;
  ASSERT_EQ(ATSUCreateStyle(&style), noErr);
  Fixed size = Fixed(10) << 16, zero = 0;
  SInt16 shortValue = 1;
  struct Case {
    ATSUAttributeTag tag;
    ByteCount size;
    void* value;
    OSStatus expected;
  };
  // A wrong size, an unknown tag, a zero value and a null value; after each the size must still be
  // unset, so a rejected call changed nothing.
  const Case cases[] = {
      {kATSUSizeTag, sizeof shortValue, &shortValue, kATSUInvalidAttributeSizeErr},
      {999, sizeof size, &size, kATSUInvalidAttributeTagErr},
      {kATSUSizeTag, sizeof zero, &zero, kATSUInvalidAttributeValueErr},
      {kATSUSizeTag, sizeof size, nullptr, kATSUInvalidAttributeValueErr},
  };
  for (const Case& c : cases) {
    const ATSUAttributeTag tags[] = {c.tag};
    const ByteCount sizes[] = {c.size};
    const ATSUAttributeValuePtr values[] = {c.value};
    EXPECT_EQ(ATSUSetAttributes(style, 1, tags, sizes, values), c.expected) << c.tag;
    Fixed got = 0;
    EXPECT_EQ(ATSUGetAttribute(style, kATSUSizeTag, sizeof got, &got, nullptr), kATSUNotSetErr);
  }
  ATSUFontID font = 0;
  // Style 4 of the family has no font.
  EXPECT_EQ(ATSUFONDtoFontID(kFontIDGeneva, 4, &font), kATSUInvalidFontErr);  // no underlined font
  EXPECT_EQ(ATSUFONDtoFontID(30000, 0, &font), kATSUInvalidFontErr);
  ATSUDisposeStyle(style);
  EXPECT_EQ(ATSUDisposeStyle(style), kATSUInvalidStyleErr);
}

TEST(ATSUI, CopiesAreIndependent) {
  ATSUStyle a = nullptr, b = nullptr;
  ASSERT_EQ(ATSUCreateStyle(&a), noErr);
  Fixed size = Fixed(9) << 16;
  const ATSUAttributeTag tag[] = {kATSUSizeTag};
  const ByteCount len[] = {sizeof size};
  const ATSUAttributeValuePtr val[] = {&size};
  ASSERT_EQ(ATSUSetAttributes(a, 1, tag, len, val), noErr);
  ASSERT_EQ(ATSUCreateAndCopyStyle(a, &b), noErr);
  EXPECT_NE(a, b);
  // Disposing a leaves b's size intact, so the copy holds its own attributes.
  ASSERT_EQ(ATSUDisposeStyle(a), noErr);
  Fixed got = 0;
  EXPECT_EQ(ATSUGetAttribute(b, kATSUSizeTag, sizeof got, &got, nullptr), noErr);
  EXPECT_EQ(got, size);
  ATSUDisposeStyle(b);
}

}  // namespace
