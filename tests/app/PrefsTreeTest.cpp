// The preferences tree: paths, defaults written back, raw values and the stream form.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/CPrefsTree.h"
#include "foundation/ByteStream.h"

namespace {

// Backslash separates section names in a path; writing to "net\\dns" makes both sections, and a
// long value is stored as 4 bytes.
TEST(PrefsTreeTest, PathsCreateSectionsAndValuesReadBack) {
  CPrefsTree tree;
  EXPECT_TRUE(tree.Write("net\\dns", "timeout", long(5)));
  CPrefSection* dns = nullptr;
  ASSERT_TRUE(tree.SectionStringToSection("net\\dns", dns, false));
  EXPECT_EQ(std::strcmp(static_cast<const char*>(dns->GetName()), "dns"), 0);
  EXPECT_EQ(tree.GetInt("net\\dns", "timeout", 0), 5);
  unsigned long size = 0;
  EXPECT_TRUE(tree.GetBinarySize("net\\dns", "timeout", size));
  EXPECT_EQ(size, 4u);
  CPrefSection* trailing = nullptr;
  // The trailing separator still resolves, to the very same section object as the plain path.
  EXPECT_TRUE(tree.SectionStringToSection("net\\dns\\", trailing, false)) << "reported, still resolved";
  EXPECT_EQ(trailing, dns);
  EXPECT_FALSE(tree.SectionStringToSection("Net", trailing, false)) << "names are case-sensitive";

  EXPECT_EQ(tree.GetUInt("net\\dns", "timeout", 0), 5u);
  EXPECT_EQ(tree.GetInt("net", "missing", -1), -1);
  EXPECT_STREQ(static_cast<const char*>(tree.GetString("net", "host", "example")), "example");
  // The first GetString stored its default "example", so this second call reads that back and
  // ignores "other".
  EXPECT_STREQ(static_cast<const char*>(tree.GetString("net", "host", "other")), "example") << "default stored";
}

TEST(PrefsTreeTest, DefaultsAreWrittenBackByKind) {
  CPrefsTree tree;
  EXPECT_FALSE(tree.GetBool("a", "b", false));
  unsigned long size = 0;
  // A bool default is written back as a 1-byte value even when it is false.
  ASSERT_TRUE(tree.GetBinarySize("a", "b", size)) << "a bool default is stored even when false";
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(tree.GetInt("a", "c", 0), 0);
  // A number default of zero is not written back, so no value exists afterwards.
  EXPECT_FALSE(tree.GetBinarySize("a", "c", size)) << "a zero number default is not stored";
  tree.Write("a", "two", "xy");
  // The stored string's size is not 1 byte, so GetBool rejects it and returns the default true.
  EXPECT_TRUE(tree.GetBool("a", "two", true)) << "a value of the wrong size gives the default";
}

TEST(PrefsTreeTest, RawValuesCopyNoMoreThanTheBuffer) {
  CPrefsTree tree;
  const UInt8 bytes[] = {1, 2, 3, 4, 5};
  tree.Write("", "raw", bytes, sizeof bytes);
  UInt8 buffer[3] = {};
  // The length is in and out: 3 bytes of room for a 5-byte value, so only the first 3 bytes are
  // copied and the length becomes 3.
  unsigned long length = sizeof buffer;
  EXPECT_TRUE(tree.GetBinary("", "raw", buffer, length));
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_FALSE(tree.GetBinary("x", "raw", buffer, length));
  CPrefSection* x = nullptr;
  EXPECT_FALSE(tree.SectionStringToSection("x", x, false)) << "reading raw values creates nothing";
}

TEST(PrefsTreeTest, TheStreamFormRoundTripsAndDamageIsContained) {
  CPrefsTree tree;
  tree.Write("b", "one", long(1));
  tree.Write("a\\deep", "two", "text");
  tree.Write("", "top", true);
  CByteStream stream;
  tree.WriteToStream(stream);

  CPrefsTree copy;
  // Writing leaves the marker at the end; it must go back to 0 before reading.
  stream.SetMarker(0, kMarkerFromStart);
  copy.BuildFromStream(stream);
  CByteStream again;
  copy.WriteToStream(again);
  ASSERT_EQ(again.GetLength(), stream.GetLength());
  // Reading and writing again gives byte-identical output.
  EXPECT_EQ(std::memcmp(again.GetData(), stream.GetData(), stream.GetLength()), 0);
  CPrefSection* first = copy.GetRootSection()->GetChild();
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(static_cast<const char*>(first->GetName()), "b") << "sibling order kept";

  // Cut anywhere, or nested absurdly deep: no crash, and an empty or partial tree.
  for (UInt32 cut = 1; cut < stream.GetLength(); cut += 3) {
    CByteStream damaged;
    // Prefixes of 1, 4, 7, … bytes cut the stream mid-record.
    damaged.WriteBytes(stream.GetData(), cut);
    damaged.SetMarker(0, kMarkerFromStart);
    CPrefsTree partial;
    partial.BuildFromStream(damaged);
    EXPECT_NE(partial.GetRootSection(), nullptr);
  }
  CByteStream deep;
  // 100000 records of 10 bytes make 1,000,000 bytes, which fits in one 1,048,576-byte chunk.
  deep.SetChunkSize(1 << 20);
  const UInt8 level[] = {'s', 0, 0, 0, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 100000; ++i) deep.WriteBytes(level, sizeof level);
  deep.SetMarker(0, kMarkerFromStart);
  CPrefsTree nested;
  nested.BuildFromStream(deep);
  // The deeply nested records must leave the root with no subsections.
  EXPECT_EQ(nested.GetRootSection()->CountSubsections(), 0u);
}

}  // namespace
