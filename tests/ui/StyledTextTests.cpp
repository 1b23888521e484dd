// ATSUI styles built from text traits, copies of them, and the quick styled inserts.
#include <gtest/gtest.h>

#include "platform/powerplant/LException.h"
#include "platform/quickdraw/Fonts.h"
#include "tests/ui/PanesTestSupport.h"
#include "ui/CATSUStyle.h"
#include "ui/SpeedTE.h"

namespace uitest {
namespace {

class StyledTextTest : public PanesTest {
 protected:
  std::string TestSource() const override {
    return R"(
resource 'Txtr' (9770) { traits { size 12; style bold underline; color #102030; font "Helvetica" } }
resource 'styl' (130) {
  u16 2
  s32 0; s16 14; s16 11; s16 0; u8 0; u8 0; s16 12; rgb #000000
  s32 0; s16 16; s16 13; s16 0; u8 1; u8 0; s16 14; rgb #800000
}
resource 'pltt' (0) { u16 2; pad 14; rgb #FF0000; pad 10; rgb #00FF00; pad 10 }
)";
  }
  void TearDown() override {
    SpeedTETesting::Reset();
    PanesTest::TearDown();
  }
  template <class T>
  static OSStatus Get(ATSUStyle inStyle, ATSUAttributeTag inTag, T& outValue) {
    return ATSUGetAttribute(inStyle, inTag, sizeof outValue, &outValue, nullptr);
  }
};

TEST_F(StyledTextTest, TraitsBecomeFontSizeFacesAndColour) {
  CATSUStyle style(9770);
  SInt16 family = 0;
  GetFNum(PStr("Helvetica"), &family);
  ATSUFontID boldFont = 0;
  ASSERT_EQ(ATSUFONDtoFontID(family, bold, &boldFont), noErr);
  ATSUFontID font = 0;
  EXPECT_EQ(Get(style, kATSUFontTag, font), noErr);
  EXPECT_EQ(font, boldFont) << "bold is the font's bold variant";
  Boolean on = false;
  EXPECT_EQ(Get(style, kATSUQDBoldfaceTag, on), kATSUNotSetErr) << "so no bold attribute";
  EXPECT_EQ(Get(style, kATSUQDUnderlineTag, on), noErr);
  EXPECT_TRUE(on);
  Fixed size = 0;
  EXPECT_EQ(Get(style, kATSUSizeTag, size), noErr);
  EXPECT_EQ(size, Fixed(0x000C0000));
  RGBColor color{};
  EXPECT_EQ(Get(style, kATSUColorTag, color), noErr);
  EXPECT_EQ(Rgb(color), 0x102030u);
  EXPECT_THROW(CATSUStyle missing(9771), LException);
}

TEST_F(StyledTextTest, ACopyIsAnIndependentStyle) {
  auto original = std::make_unique<CATSUStyle>(9770);
  CATSUStyle copy(*original);
  EXPECT_NE(copy.get(), original->get());
  original.reset();
  Fixed size = 0;
  EXPECT_EQ(Get(copy, kATSUSizeTag, size), noErr);
  EXPECT_EQ(size, Fixed(0x000C0000));
  CATSUStyle& self = copy;
  copy = self;
  EXPECT_EQ(Get(copy, kATSUSizeTag, size), noErr) << "assigned to itself, still usable";
}

// The record lives on the stack, and a handle is just a pointer to a pointer, so the address of a
// local pointer to the record serves as the TEHandle the inserts take.
TEST_F(StyledTextTest, InsertsCarryTheirPresetStyleOrColour) {
  TERec record;
  TERec* pointer = &record;
  TEHandle te = &pointer;
  // Style index 1 makes a bold run of size 14 starting at offset 6. Colour index 1 picks the
  // palette's green and keeps the first style's size of 12. Index 7 adds neither text nor a run,
  // so the record holds 15 characters in 3 runs.
  SpeedTEStyleInsert("plain ", 6, 0, te);
  SpeedTEStyleInsert("bold", 4, 1, te);
  SpeedTEColorInsert("green", 5, 1, te);
  SpeedTEStyleInsert("none", 4, 7, te);
  EXPECT_EQ(record.text, "plain boldgreen");
  ASSERT_EQ(record.runs.size(), 3u);
  EXPECT_EQ(record.runs[1].scrpStartChar, 6);
  EXPECT_EQ(record.runs[1].scrpFace, bold);
  EXPECT_EQ(record.runs[1].scrpSize, 14);
  EXPECT_EQ(record.runs[2].scrpStartChar, 10);
  EXPECT_EQ(Rgb(record.runs[2].scrpColor), 0x00FF00u);
  EXPECT_EQ(record.runs[2].scrpSize, 12) << "the colour insert takes the first style";
}

}  // namespace
}  // namespace uitest
