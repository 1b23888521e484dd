// Line breaking against measured text widths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/quickdraw/Fonts.h"
#include "platform/quickdraw/QDLineBreak.h"
#include "tests/platform/quickdraw/QDTestSupport.h"

namespace qdtest {
namespace {

// Fixes the font and size, so the measured widths the cases depend on stay the same.
class LineBreakTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    TextFont(kFontIDGeneva);
    TextSize(12);
  }
  // TextWidth gives whole pixels; shifting left 16 makes a 16.16 Fixed, e.g. 30 → 30 << 16.
  static Fixed WidthOf(const char* s) { return Fixed(TextWidth(s, 0, SInt16(std::strlen(s)))) << 16; }
};

TEST_F(LineBreakTest, BreaksAtWordsReturnsAndInsideLongWords) {
  struct Case {
    const char* text;
    SInt32 start;
    SInt32 end;  // -1: the end of the text
    const char* room;  // the line has the width of this text
    bool startsLine;
    StyledLineBreakCode code;
    SInt32 offset;
  };
  // The cases expect: smBreakOverflow with offset = end when the run fits; smBreakWord after a
  // word plus its trailing spaces, even when the spaces pass the width; smBreakChar inside a word
  // only when the run starts the line; and offset = start when a word does not fit on a line
  // already started.
  const Case cases[] = {
      {"hello world", 0, -1, "hello world", true, smBreakOverflow, 11},
      {"hello world", 0, -1, "hello wor", true, smBreakWord, 6},
      {"hello world", 0, -1, "hello", true, smBreakWord, 6},  // the space hangs
      {"hello   world", 0, -1, "hello", true, smBreakWord, 8},
      {"hello world", 0, -1, "hel", true, smBreakChar, 3},
      {"hello world", 0, -1, "hel", false, smBreakWord, 0},  // the line breaks before the run
      {"hello world", 6, -1, "wor", false, smBreakWord, 6},
      {"hello world", 6, -1, "world!", false, smBreakOverflow, 11},
      {"abc", 0, -1, "", true, smBreakChar, 1},  // at least one character
      {"ab\rcd", 0, -1, "abcdefgh", true, smBreakWord, 3},
      {"ab\r\ncd", 0, -1, "abcdefgh", true, smBreakWord, 4},
      {"ab\ncd", 0, -1, "abcdefgh", true, smBreakWord, 3},
      {"ab\rcd", 3, -1, "abcdefgh", true, smBreakOverflow, 5},
      {"abcdef", 2, 4, "abcdefgh", true, smBreakOverflow, 4},  // only the run counts
      {"abcdef", 2, 2, "", false, smBreakOverflow, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.start) + " in " + c.room);
    const SInt32 length = SInt32(std::strlen(c.text));
    const SInt32 end = c.end < 0 ? length : c.end;
    const Fixed room = WidthOf(c.room);
    Fixed width = room;
    // An offset of 1 going in tells the call the run starts a line.
    SInt32 offset = c.startsLine ? 1 : 0;
    EXPECT_EQ(StyledLineBreak(c.text, length, c.start, end, 0, &width, &offset), c.code);
    EXPECT_EQ(offset, c.offset);
    // On overflow the width left is reduced by the run's width; on any break it is left unchanged.
    if (c.code == smBreakOverflow) {
      const Fixed used = Fixed(TextWidth(c.text, SInt16(c.start), SInt16(end - c.start))) << 16;
      EXPECT_EQ(width, room - used);
    } else {
      EXPECT_EQ(width, room);
    }
  }
}

}  // namespace
}  // namespace qdtest
