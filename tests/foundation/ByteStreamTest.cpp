/*
 * Exercises CByteStream, a growable byte buffer with a read/write marker. The tests cover writing
 * at the marker, clamping of marker moves, failed reads and writes that leave the length alone,
 * terminated and length-prefixed strings, and caller memory the stream may not grow or free. They
 * also cover shrinking, copying, handle assignment and tiny chunk sizes. Each test builds its own
 * stream, and Contents turns the whole buffer into a std::string so that embedded zero bytes are
 * compared too.
 */
#include "foundation/ByteStream.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/toolbox/MacMemory.h"

namespace {

std::string Contents(const CByteStream& stream) {
  return std::string(static_cast<const char*>(stream.GetData()), stream.GetLength());
}

}  // namespace

TEST(CByteStream, GrowsByWholeChunks) {
  CByteStream stream;
  EXPECT_TRUE(stream.AtEnd());
  EXPECT_TRUE(stream.WriteBytes("abc", 3));
  EXPECT_EQ(stream.GetLength(), 3u);
  EXPECT_EQ(stream.GetMarker(), 3u);
  std::string more(1025, 'x');
  // After 3 bytes, 1025 more must enlarge the storage; only the length and the bytes are checked,
  // so any growth step passes.
  EXPECT_TRUE(stream.WriteBytes(more.data(), UInt32(more.size())));
  EXPECT_EQ(stream.GetLength(), 1028u);
  EXPECT_EQ(Contents(stream), "abc" + more);
}

TEST(CByteStream, WritingInsideOverwritesAndAtTheEndAppends) {
  CByteStream stream;
  // Writing a C string stores its characters without the terminator, so the length is 5.
  stream.Write("12345");
  stream.SetMarker(0, kMarkerFromStart);
  stream.WriteBytes("ab", 2);
  EXPECT_EQ(Contents(stream), "ab345");
  // One from the end of five bytes puts the marker at 4, so XYZ overwrites the 5 and then appends
  // two bytes, giving length 7.
  stream.SetMarker(1, kMarkerFromEnd);
  stream.Write("XYZ");
  EXPECT_EQ(Contents(stream), "ab34XYZ");
}

TEST(CByteStream, MarkerPositions) {
  struct Case {
    UInt32 start;
    UInt32 offset;
    TMarkerPos origin;
    UInt32 marker;
  };
  // Each case first sets the marker to start on the five-byte "hello". Two from the end gives 3,
  // offsets past either end clamp to 0 or 5, and 2 + 9 from the current marker clamps to 5. Adding
  // 0xFFFFFFFF to 4 wraps to 3, one step back, and origin 7 is expected to leave the marker at 1.
  const Case cases[] = {
      {0, 2, kMarkerFromEnd, 3},      {0, 9, kMarkerFromEnd, 0},
      {0, 9, kMarkerFromStart, 5},    {2, 2, kMarkerFromCurrent, 4},
      {2, 9, kMarkerFromCurrent, 5},  {4, 0xFFFFFFFFu, kMarkerFromCurrent, 3},
      {1, 3, TMarkerPos(7), 1},
  };
  CByteStream stream;
  stream.Write("hello");
  for (const Case& c : cases) {
    stream.SetMarker(c.start, kMarkerFromStart);
    stream.SetMarker(c.offset, c.origin);
    EXPECT_EQ(stream.GetMarker(), c.marker) << c.start << " " << c.offset << " " << c.origin;
  }
}

TEST(CByteStream, ReadingPastTheEndFailsAndLeavesTheMarkerAtTheEnd) {
  CByteStream stream;
  stream.Write("abcd");
  stream.SetMarker(2, kMarkerFromStart);
  char out[4] = {};
  // From marker 2 only 2 of the 4 bytes exist: the read fails, yet the marker still moves to the
  // end.
  EXPECT_FALSE(stream.ReadBytes(out, 4));
  EXPECT_EQ(stream.GetMarker(), 4u);
  EXPECT_FALSE(stream.ReadBytes(out, 0));
  EXPECT_FALSE(stream.ReadBytes(nullptr, 1));
  EXPECT_FALSE(stream.WriteBytes(nullptr, 1));
  EXPECT_FALSE(stream.WriteBytes("x", 0));
  EXPECT_FALSE(stream.Write(static_cast<const char*>(nullptr)));
  EXPECT_EQ(stream.GetLength(), 4u);
}

TEST(CByteStream, StringsWithTerminatorsAndLengths) {
  CByteStream stream;
  stream.WriteBytes("ab\0cd", 5);
  stream.SetMarker(0, kMarkerFromStart);
  // ReadString returns the text at the marker and steps past its zero byte, so the marker lands on
  // 3, not 2. The remaining "cd" has no terminator, so the next read gives null and keeps the
  // marker at 3.
  const char* text = stream.ReadString();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "ab");
  EXPECT_EQ(stream.GetMarker(), 3u);
  EXPECT_EQ(stream.ReadString(), nullptr);
  EXPECT_EQ(stream.GetMarker(), 3u);

  CByteStream framed;
  EXPECT_TRUE(framed.WriteStdString("abc"));
  // The length goes first as four big-endian bytes, so 3 becomes 00 00 00 03.
  EXPECT_EQ(Contents(framed), std::string("\0\0\0\3abc", 7));
  const unsigned char pascal[] = "\x02hi";
  // Only the characters after the Pascal length byte are expected to be written, which is why the
  // two bytes after "abc" read back as "hi".
  framed.Write(pascal);
  framed.SetMarker(0, kMarkerFromStart);
  EXPECT_EQ(framed.ReadStdString(), "abc");
  char rest[2];
  EXPECT_TRUE(framed.ReadBytes(rest, 2));
  EXPECT_EQ(std::string(rest, 2), "hi");
}

TEST(CByteStream, StoredLengthBeyondTheDataReadsNothing) {
  const unsigned char bytes[] = {0xFF, 0xFF, 0xFF, 0xF0, 'a', 'b'};
  CByteStream stream(const_cast<unsigned char*>(bytes), sizeof bytes, false);
  EXPECT_EQ(stream.ReadStdString(), "");
  EXPECT_TRUE(stream.AtEnd());
}

TEST(CByteStream, CallerMemoryIsNeverGrownOrFreed) {
  char memory[4] = {};
  {
    CByteStream stream(memory, 4, false);
    stream.SetMarker(0, kMarkerFromStart);
    EXPECT_TRUE(stream.WriteBytes("wxyz", 4));
    EXPECT_FALSE(stream.WriteBytes("!", 1));
    stream.SetLength(1);
    EXPECT_EQ(stream.GetLength(), 4u);
    // AcquireData hands back a separate block that the test frees with std::free and leaves the
    // stream empty. The following write succeeds because the stream now grows storage of its own.
    void* copy = stream.AcquireData();
    ASSERT_NE(copy, memory);
    EXPECT_EQ(std::memcmp(copy, "wxyz", 4), 0);
    std::free(copy);
    EXPECT_EQ(stream.GetLength(), 0u);
    EXPECT_TRUE(stream.Write("now owned"));
  }
  EXPECT_EQ(std::memcmp(memory, "wxyz", 4), 0);
}

TEST(CByteStream, ShorteningKeepsOrShrinksTheBuffer) {
  CByteStream stream;
  std::string text(4000, 'q');
  stream.Write(text.c_str());
  void* before = stream.GetData();
  stream.SetMarker(0, kMarkerFromEnd);
  // Cutting 4000 bytes to 3500 keeps the same buffer and pulls a marker at 4000 back to the new
  // end.
  stream.SetLength(3500);
  EXPECT_EQ(stream.GetData(), before);
  EXPECT_EQ(stream.GetLength(), 3500u);
  EXPECT_EQ(stream.GetMarker(), 3500u);
  stream.SetLength(100);
  EXPECT_EQ(stream.GetLength(), 100u);
  EXPECT_EQ(Contents(stream), std::string(100, 'q'));
  stream.SetLength(0);
  EXPECT_EQ(stream.GetData(), nullptr);
  EXPECT_EQ(stream.GetMarker(), 0u);
}

TEST(CByteStream, CopiesAndHandleContents) {
  CByteStream source;
  source.Write("payload");
  source.SetMarker(3, kMarkerFromStart);
  CByteStream copy(source);
  EXPECT_EQ(Contents(copy), "payload");
  EXPECT_EQ(copy.GetMarker(), 3u);
  EXPECT_NE(copy.GetData(), source.GetData());

  CByteStream assigned;
  assigned.Write("old");
  assigned = source;
  EXPECT_EQ(Contents(assigned), "payload");
  EXPECT_EQ(assigned.GetMarker(), 3u);

  Handle h = NewHandle(4);
  std::memcpy(*h, "hand", 4);
  // Assigning a Handle copies its four bytes and resets the marker to 0; a null Handle makes the
  // assignment throw an int.
  assigned = h;
  EXPECT_EQ(Contents(assigned), "hand");
  EXPECT_EQ(assigned.GetMarker(), 0u);
  DisposeHandle(h);
  EXPECT_THROW(assigned = Handle(nullptr), int);
}

TEST(CByteStream, TinyChunkSizesStillGrow) {
  for (UInt32 chunk : {0u, 1u, 3u}) {
    CByteStream stream;
    stream.SetChunkSize(chunk);
    EXPECT_TRUE(stream.Write("some text"));
    EXPECT_TRUE(stream.Write(" more"));
    EXPECT_EQ(Contents(stream), "some text more") << chunk;
  }
}
