/*
 * Tests XParser, a reader over a buffer that keeps the line and column of the next character to
 * read. Its matching calls (ParseString, ParseNumber, ParseHexNumber, ParseSpaces, ParseChar) are
 * expected to leave the position where it was when they fail. At the end of the data NextChar
 * keeps returning '\0'. XParseBookmark remembers a position, can restore it, and can extract the
 * text read since then. The fixture keeps each text in mText, so the buffer handed to the parser
 * lives as long as the test.
 */
#include "foundation/Parser.h"

#include <string>

#include <gtest/gtest.h>

#include "foundation/ByteStream.h"
#include "foundation/XString.h"

namespace {

// A parser over a string that lives as long as the fixture.
class ParserTest : public ::testing::Test {
 protected:
  void Use(const std::string& text) {
    // The parser is given mText's own buffer, so the text is stored in the fixture first to
    // outlive this call.
    mText = text;
    ASSERT_TRUE(mParser.SetDataSource(mText.data(), long(mText.size())));
  }

  std::string mText;
  XParser mParser;
};

}  // namespace

TEST_F(ParserTest, EmptySourcesAreRefusedAndTheOldOneStays) {
  Use("xy");
  // A null pointer, a zero length and an empty byte stream are each refused, and the test expects
  // the "xy" source set before to stay in use.
  EXPECT_FALSE(mParser.SetDataSource(nullptr, 3));
  EXPECT_FALSE(mParser.SetDataSource("abc", 0));
  CByteStream empty;
  EXPECT_FALSE(mParser.SetDataSource(empty));
  EXPECT_EQ(mParser.NextChar(), 'x');
}

TEST_F(ParserTest, CountsLinesAndColumnsAndStopsAtTheEnd) {
  Use("ab\ncd");
  mParser.NextChar();
  mParser.NextChar();
  EXPECT_EQ(mParser.GetLine(), 1);
  EXPECT_EQ(mParser.GetColumn(), 3);
  mParser.NextChar();
  EXPECT_EQ(mParser.GetLine(), 2);
  EXPECT_EQ(mParser.GetColumn(), 1);
  mParser.NextChar();
  try {
    mParser.SyntaxError();
    FAIL() << "SyntaxError returned";
  } catch (const XParseException& e) {
    EXPECT_EQ(e.GetLine(), 2);
    EXPECT_EQ(e.GetColumn(), 2);
  }
  mParser.NextChar();
  // At the end NextChar returns '\0' each time without advancing, so the column stays at 3.
  EXPECT_EQ(mParser.NextChar(), '\0');
  EXPECT_EQ(mParser.NextChar(), '\0');
  EXPECT_EQ(mParser.GetColumn(), 3);
}

TEST_F(ParserTest, CarriageReturnIsAColumnNotALine) {
  Use("a\rb");
  mParser.NextChar();
  mParser.NextChar();
  mParser.NextChar();
  EXPECT_EQ(mParser.GetLine(), 1);
  EXPECT_EQ(mParser.GetColumn(), 4);
}

TEST_F(ParserTest, FailedStringMatchLeavesThePosition) {
  Use("abd");
  // "ab" matches before 'c' fails, yet the position goes back to 'a'. An empty string matches
  // without reading, while nullptr fails.
  EXPECT_FALSE(mParser.ParseString("abc"));
  EXPECT_EQ(mParser.NextChar(), 'a');
  EXPECT_TRUE(mParser.ParseString(""));
  EXPECT_FALSE(mParser.ParseString(nullptr));
  EXPECT_TRUE(mParser.ParseString("bd"));
}

TEST_F(ParserTest, NoCaseMatchFoldsAsciiLettersOnly) {
  // ParseStringNoCase folds ASCII letters only, so a byte above 0x7F has to equal the text's byte
  // exactly.
  Use("DOCTYPE\xC9");
  EXPECT_TRUE(mParser.ParseStringNoCase("doctype"));
  EXPECT_FALSE(mParser.ParseStringNoCase("\xE9"));  // Mac Roman letters do not fold
}

TEST_F(ParserTest, NumbersStopAtTheFirstOtherCharacter) {
  Use("123;");
  long value = -1;
  EXPECT_TRUE(mParser.ParseNumber(value));
  EXPECT_EQ(value, 123);
  // The ';' is not a digit, so the second call fails, leaves value at 123 and leaves the ';'
  // unread.
  EXPECT_FALSE(mParser.ParseNumber(value));
  EXPECT_EQ(value, 123);
  EXPECT_EQ(mParser.NextChar(), ';');
}

TEST_F(ParserTest, NumbersWrapIn32BitsAndHexTakesBothCases) {
  struct Case {
    const char* text;
    bool hex;
    long value;
  };
  // Values wrap in 32 bits: "ffffffff" gives -1, and 4294967297 = 2^32 + 1 gives 1. Leading zeros
  // are accepted.
  const Case cases[] = {
      {"fF", true, 255},
      {"7fffffff", true, 0x7FFFFFFF},
      {"ffffffff", true, -1},
      {"4294967297", false, 1},
      {"0009", false, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Use(c.text);
    long value = 0;
    EXPECT_TRUE(c.hex ? mParser.ParseHexNumber(value) : mParser.ParseNumber(value));
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(ParserTest, NumberThatEndsTheDataIsConsumedWhole) {
  Use("42");
  long value = 0;
  EXPECT_TRUE(mParser.ParseNumber(value));
  EXPECT_EQ(value, 42);
  // A number that runs to the end of the data is read whole, leaving only the '\0' end marker.
  EXPECT_EQ(mParser.NextChar(), '\0');
}

TEST_F(ParserTest, FailedMatchAtTheVeryEndStepsBackOneCharacter) {
  Use("ab");
  mParser.NextChar();
  mParser.NextChar();
  // After the data is used up, a failed ParseChar is expected to step back one character, so the
  // next read returns 'b' again.
  EXPECT_FALSE(mParser.ParseChar('x'));
  EXPECT_EQ(mParser.NextChar(), 'b');
}

TEST_F(ParserTest, SpacesAreConsumedAndTheNextCharacterPutBack) {
  Use(" \t\r\nx");
  // Space, tab, CR and LF are consumed. The first other character is put back, and a call that
  // finds no space returns false.
  EXPECT_TRUE(mParser.ParseSpaces());
  EXPECT_FALSE(mParser.ParseSpaces());
  EXPECT_EQ(mParser.NextChar(), 'x');
}

// Backtracking keeps line and column with the position, so that an error raised after
// it names the character the parser really stands on.
TEST_F(ParserTest, BacktrackingKeepsLineAndColumnWithThePosition) {
  Use("ab\ncd");
  XParser::XParseBookmark mark(&mParser);
  mParser.NextChar();
  mParser.NextChar();
  mParser.NextChar();
  EXPECT_EQ(mParser.GetLine(), 2);
  mParser.PreviousChar();
  EXPECT_EQ(mParser.GetLine(), 1);
  EXPECT_EQ(mParser.GetColumn(), 3);
  mark.Restore();
  EXPECT_EQ(mParser.GetLine(), 1);
  EXPECT_EQ(mParser.GetColumn(), 1);
  EXPECT_EQ(mParser.NextChar(), 'a');
  // 'b' matches before 'x' fails, and the column returns to 2, the one after 'a'.
  EXPECT_FALSE(mParser.ParseString("bx"));
  EXPECT_EQ(mParser.GetColumn(), 2);
}

TEST_F(ParserTest, SubStringsDropTheSkippedEndAndKeepTheTargetWhenNothingWasRead) {
  Use("-->rest");
  XParser::XParseBookmark mark(&mParser);
  XString text("kept");
  // GetSubString drops the last n characters read since the mark. Here nothing was read, so the
  // target keeps "kept".
  mark.GetSubString(text, 0);
  EXPECT_EQ(text, "kept");
  mParser.ParseString("-->");
  // Dropping 4 when 3 were read leaves nothing to take, and the target is kept unchanged.
  mark.GetSubString(text, 4);  // more than was read
  EXPECT_EQ(text, "kept");
  // Dropping exactly the 3 characters read gives an empty string instead of keeping the target.
  mark.GetSubString(text, 3);
  EXPECT_TRUE(text.IsEmpty());
  // Reset moves the mark to the current position, so only "res" counts, and dropping 1 gives "re".
  mark.Reset();
  mParser.ParseString("res");
  mark.GetSubString(text, 1);
  EXPECT_EQ(text, "re");
}

TEST(XParserClasses, HighBytesBelongToNoClass) {
  // Every byte from 0x80 to 0xFF must fall in no character class, so text above ASCII never parses
  // as spaces, names or hex digits.
  for (int b = 0x80; b <= 0xFF; ++b) {
    char c = char(b);
    EXPECT_FALSE(XParser::IsSpace(c) || XParser::IsAlphaDigitEx(c) || XParser::IsHexDigit(c)) << b;
  }
  // '_' and ':' count as name characters for IsAlphaDigitEx; '/' does not.
  EXPECT_TRUE(XParser::IsAlphaDigitEx('_'));
  EXPECT_TRUE(XParser::IsAlphaDigitEx(':'));
  EXPECT_FALSE(XParser::IsAlphaDigitEx('/'));
  EXPECT_EQ(XParser::HexDigitValue('A'), 10);
  EXPECT_EQ(XParser::HexDigitValue('f'), 15);
  EXPECT_EQ(XParser::LowCase('Q'), 'q');
  EXPECT_EQ(XParser::LowCase('\xC9'), '\xC9');
}
