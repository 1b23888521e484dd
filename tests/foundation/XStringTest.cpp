/*
 * Unit tests for XString's capacity rounding, substring and search bounds, assignment from its own
 * buffer, rejected inputs, and character and Pascal-string conversions. They also cover XObject
 * interface lookup and release, and the text XErrno builds from errno. Each test builds its own
 * objects and checks results only through public calls, so no state is shared between tests.
 */
#include "foundation/XString.h"

#include <cerrno>
#include <fcntl.h>

#include <string>

#include <gtest/gtest.h>

#include "foundation/XErrno.h"
#include "foundation/XObject.h"

TEST(XString, CapacityGrowsInStepsOfEight) {
  struct Case {
    const char* text;
    UInt32 capacity;
  };
  // Each expected capacity is the smallest multiple of eight greater than the length plus one.
  // Seven characters give 8, which is not greater than 8, so the capacity is 16. Fifteen
  // characters give 16, so the capacity is 24.
  const Case cases[] = {{"a", 8}, {"abcdef", 8}, {"abcdefg", 16}, {"abcdefghijklmn", 16},
                        {"abcdefghijklmno", 24}};
  for (const Case& c : cases) {
    XString s(c.text);
    EXPECT_EQ(s.GetCapacity(), c.capacity) << c.text;
  }
  // A default string has no buffer (capacity 0), yet it still reads as an empty C string and
  // equals both another empty XString and "".
  XString empty;
  EXPECT_EQ(empty.GetCapacity(), 0u);
  EXPECT_STREQ(static_cast<const char*>(empty), "");
  EXPECT_TRUE(empty == XString());
  EXPECT_TRUE(empty == "");
}

TEST(XString, SubstringBounds) {
  XString five("abcde");
  // A substring must lie wholly inside the text. 2+3 = 5 fits "abcde", but 3+3 = 6 runs past the
  // end and yields empty rather than a clipped "de".
  EXPECT_TRUE(five.Substring(2, 3) == "cde");
  EXPECT_TRUE(five.Substring(3, 3).IsEmpty());
  EXPECT_TRUE(five.Substring(5).IsEmpty());
  EXPECT_TRUE(five.Substring(0, -1).IsEmpty());
  // A start of 0xFFFFFFFF plus a count of 2 wraps in 32 bits, and it must still come out empty.
  EXPECT_TRUE(five.Substring(0xFFFFFFFFu, 2).IsEmpty());
  EXPECT_TRUE(XString().Substring(0, 0).IsEmpty());
}

TEST(XString, SearchesInShortTexts) {
  XString abcb("abcb");
  UInt32 index = 99;
  // Searching forward from index 2 skips the 'b' at 1 and reports 3. ReverseFind without a start
  // finds the last 'b', and from start 2 it searches backward to 1.
  EXPECT_TRUE(abcb.Find("b", 2, index));
  EXPECT_EQ(index, 3u);
  EXPECT_TRUE(abcb.ReverseFind("b", index));
  EXPECT_EQ(index, 3u);
  EXPECT_TRUE(abcb.ReverseFind("b", 2, index));
  EXPECT_EQ(index, 1u);
  index = 99;
  // A backward search from 2 does not find the "cb" that begins at 2. Every failed search,
  // including one for an empty or null pattern, leaves index at its value of 99.
  EXPECT_FALSE(abcb.ReverseFind("cb", 2, index));
  EXPECT_FALSE(abcb.Find("", index));
  EXPECT_FALSE(abcb.Find(static_cast<const char*>(nullptr), index));
  EXPECT_EQ(index, 99u);
  XString xab("xab");
  // Only the case-insensitive search matches "ab" against "AB", at index 1.
  EXPECT_TRUE(xab.FindIgnoringCase("AB", index));
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(xab.Find("AB", index));
}

TEST(XString, AssigningAndAppendingFromItsOwnText) {
  XString s("abcdefgh");
  // The source points into the string's own buffer, so the text must be read before that buffer is
  // rewritten or reused.
  s = static_cast<const char*>(s) + 3;
  EXPECT_TRUE(s == "defgh");
  s += static_cast<const char*>(s);
  EXPECT_TRUE(s == "defghdefgh");
  XString& self = s;
  s = self;
  EXPECT_TRUE(s == "defghdefgh");
  XString ab("ab");
  // Appending a string to itself doubles it each time: 2, then 4, then 8 characters.
  ab += ab;
  ab += ab;
  EXPECT_TRUE(ab == "abababab");
}

TEST(XString, MisuseIsSignalledAndChangesNothing) {
  XString s("keep");
  // Each of these inputs is rejected and the text stays "keep". The last one is a Pascal string
  // whose length byte is zero.
  s += '\0';
  s += static_cast<const char*>(nullptr);
  s = static_cast<const char*>(nullptr);
  s.Assign(reinterpret_cast<const unsigned char*>("\0"));
  EXPECT_TRUE(s == "keep");
  XString fromNul('\0');
  EXPECT_TRUE(fromNul.IsEmpty());
  XString fromNull(static_cast<const char*>(nullptr));
  EXPECT_TRUE(fromNull.IsEmpty());
  // Comparing with a null pointer gives a nonzero result, not equality.
  EXPECT_NE(s.Compare(static_cast<const char*>(nullptr)), 0);
}

TEST(XString, CharacterEqualityAndPascalStrings) {
  EXPECT_TRUE(XString("A") == 'A');
  EXPECT_FALSE(XString("AA") == 'A');
  EXPECT_TRUE(XString("AA") != 'A');
  // GetLength reports the count passed in (4), while the C view stops at the first NUL after "ab".
  XString counted("ab", 4);
  EXPECT_EQ(counted.GetLength(), 4u);
  EXPECT_STREQ(static_cast<const char*>(counted), "ab");

  unsigned char out[256];
  // CopyToPStr writes a length byte followed by the characters. A 256-character text cannot be
  // counted in one byte, so the copy fails and leaves out[0] at 0.
  EXPECT_TRUE(XString("hello").CopyToPStr(out));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "hello");
  XString long256(std::string(256, 'z').c_str());
  EXPECT_FALSE(long256.CopyToPStr(out));
  EXPECT_EQ(out[0], 0);
  XString fromPascal(reinterpret_cast<const unsigned char*>("\x03xyz"));
  EXPECT_TRUE(fromPascal == "xyz");
}

TEST(XObject, InterfacesAndRelease) {
  class Kept : public XObject {
   public:
    explicit Kept(int* deaths) : mDeaths(deaths) {}
    ~Kept() override { ++*mDeaths; }
    // Release asks PreRelease first: while it returns 1 the object survives, and once it returns 0
    // the destructor runs and increments deaths.
    SInt32 PreRelease() override { return mKeep ? 1 : 0; }
    bool mKeep = true;

   private:
    int* mDeaths;
  };
  int deaths = 0;
  Kept* object = new Kept(&deaths);
  void* out = nullptr;
  EXPECT_EQ(object->QueryInterface(kXObjectInterfaceID, &out), 0);
  EXPECT_EQ(out, static_cast<XObject*>(object));
  EXPECT_EQ(object->QueryInterface(kXIObjectInterfaceID, &out), 0);
  EXPECT_EQ(out, static_cast<XIObject*>(object));
  // An unknown interface ID returns -1 and also clears the output pointer.
  EXPECT_EQ(object->QueryInterface(0x12345678u, &out), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_STREQ(object->GetClassName(), "XObject");
  // Classes that do not override GetClassName, XString included, report "XObject".
  EXPECT_STREQ(XString("s").GetClassName(), "XObject");
  object->Release();
  EXPECT_EQ(deaths, 0);
  object->mKeep = false;
  object->Release();
  EXPECT_EQ(deaths, 1);
}

TEST(XErrno, TextOfTheCurrentErrno) {
  errno = 0;
  int fd = open("/nonexistent/skelvar/file", O_RDONLY);
  ASSERT_EQ(fd, -1);
  // The XErrno is built right after the failed open, while errno still holds its code. Its text
  // starts with err=2 and a quote, and it ends with a quote and a newline.
  XErrno error;
  std::string text = error.what();
  EXPECT_EQ(text.rfind("err=2 \"", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text[text.size() - 2], '"');
}
