/*
 * Checks that LString::CompareBytes orders bytes as unsigned with prefixes first, and that LStr255
 * holds its own copy of a Pascal string.
 */
#include "platform/powerplant/LString.h"

#include <string>

#include <gtest/gtest.h>

TEST(LString, CompareBytesIsUnsignedAndPutsPrefixesFirst) {
  struct Case {
    const char* left;
    UInt8 leftLength;
    const char* right;
    UInt8 rightLength;
    int sign;
  };
  const Case cases[] = {
      {"abc", 3, "abc", 3, 0},   {"Abc", 3, "abc", 3, -1},  // upper case before lower case
      {"ab", 2, "abc", 3, -1},   {"abc", 3, "ab", 2, 1},
      {"\xE9", 1, "z", 1, 1},    // unsigned: Mac Roman letters after ASCII
      {"", 0, "", 0, 0},
  };
  for (const Case& c : cases) {
    SInt16 result = LString::CompareBytes(c.left, c.right, c.leftLength, c.rightLength);
    // The pointers come first and the lengths after; only the sign of the result is checked,
    // folded to -1, 0 or 1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.left << " vs " << c.right;
  }
}

TEST(LString, Str255HoldsACopy) {
  Str255 source = "\x05" "Title";
  LStr255 title;
  EXPECT_EQ(title.Length(), 0);
  title = static_cast<ConstStringPtr>(source);
  // Changing the source after the assignment must not reach title.
  source[1] = 'X';
  EXPECT_EQ(title.Length(), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(title.ConstTextPtr()), 5), "Title");
  LStr255 copy(title);
  // Assigning a null string empties the LStr255, while copy, made before that, keeps the text.
  title = static_cast<ConstStringPtr>(nullptr);
  EXPECT_EQ(title.Length(), 0);
  EXPECT_EQ(static_cast<ConstStringPtr>(copy)[1], 'T');
}
