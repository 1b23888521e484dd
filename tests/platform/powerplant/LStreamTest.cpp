/*
 * Checks the LStream family. The operators write and read fixed-size values high byte first and
 * Pascal strings as a length byte plus text. WriteCString and ReadCString handle NUL-terminated
 * text. LHandleStream grows a Handle as it is written, while LDataStream works over a caller's
 * fixed buffer and refuses to write past it. Short reads return eofErr from the block calls and
 * throw LException from the operators, and markers are clamped into 0..length.
 */
#include "platform/powerplant/LStream.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/powerplant/LDataStream.h"
#include "platform/powerplant/LHandleStream.h"
#include "platform/toolbox/MacMemory.h"

namespace {

// Copies every byte of the stream's handle, whatever the marker, sized by GetHandleSize.
std::vector<UInt8> Bytes(const LHandleStream& stream) {
  Handle h = stream.GetDataHandle();
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  return std::vector<UInt8>(p, p + GetHandleSize(h));
}

// Returns noErr when the action returns normally and the LException's code when it throws; other
// exceptions pass through.
ExceptionCode CodeOf(void (*inAction)(LStream&), LStream& stream) {
  try {
    inAction(stream);
  } catch (const LException& e) {
    return e.GetErrorCode();
  }
  return noErr;
}

}  // namespace

TEST(LStream, WritesBigEndianAndReadsBack) {
  LHandleStream stream;
  // A Pascal string: length byte 3, then the text.
  Str255 name = "\x03" "abc";
  Rect frame{1, -2, 0x0304, 0x7FFF};
  Point where{-1, 2};
  RGBColor colour{0xFFFF, 0x1234, 0};
  // Every value goes out high byte first, so UInt16(0xBEEF) is 0xBE then 0xEF; bool takes one
  // byte.
  stream << SInt8(-2) << UInt8(0xAB) << true << SInt16(-300) << UInt16(0xBEEF)
         << SInt32(-70000) << UInt32(0xDEADBEEF) << (long long)(-2) << 1.5 << 2.0f
         << static_cast<ConstStringPtr>(name) << frame << where << colour;

  const std::vector<UInt8> expected = {
      0xFE, 0xAB, 0x01, 0xFE, 0xD4, 0xBE, 0xEF, 0xFF, 0xFE, 0xEE, 0x90, 0xDE, 0xAD, 0xBE, 0xEF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE,              // -2 as 64 bits
      0x3F, 0xF8, 0, 0, 0, 0, 0, 0,                                // 1.5
      0x40, 0x00, 0x00, 0x00,                                      // 2.0f
      0x03, 'a', 'b', 'c',                                         // Pascal string
      0x00, 0x01, 0xFF, 0xFE, 0x03, 0x04, 0x7F, 0xFF,              // rect top, left, bottom, right
      0xFF, 0xFF, 0x00, 0x02,                                      // point v, h
      0xFF, 0xFF, 0x12, 0x34, 0x00, 0x00};                         // colour
  EXPECT_EQ(Bytes(stream), expected);
  // After writing, the marker sits at the end of what was written.
  EXPECT_TRUE(stream.AtEnd());

  stream.SetMarker(0, streamFrom_Start);
  SInt8 s8;
  UInt8 u8;
  bool flag;
  SInt16 s16;
  UInt16 u16;
  SInt32 s32;
  UInt32 u32;
  long long s64;
  double d;
  float f;
  Str255 text;
  Rect r;
  Point p;
  RGBColor c;
  // Reading in the same order must consume exactly the written bytes, which the second AtEnd
  // checks.
  stream >> s8 >> u8 >> flag >> s16 >> u16 >> s32 >> u32 >> s64 >> d >> f >> text >> r >> p >> c;
  EXPECT_EQ(s8, -2);
  EXPECT_EQ(u8, 0xAB);
  EXPECT_TRUE(flag);
  EXPECT_EQ(s16, -300);
  EXPECT_EQ(u16, 0xBEEF);
  EXPECT_EQ(s32, -70000);
  EXPECT_EQ(u32, 0xDEADBEEFu);
  EXPECT_EQ(s64, -2);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(f, 2.0f);
  // Compares the length byte and the three characters.
  EXPECT_EQ(std::memcmp(text, name, 4), 0);
  EXPECT_EQ(r, frame);
  EXPECT_EQ(p, where);
  EXPECT_EQ(c, colour);
  EXPECT_TRUE(stream.AtEnd());
}

TEST(LStream, ShortReadsAreErrors) {
  const UInt8 data[] = {0x12, 0x34, 0x56, 0x05, 'a', 'b'};
  // Six bytes: the first read moves the marker to 2, leaving 4.
  LDataStream stream(const_cast<UInt8*>(data), sizeof data);

  UInt8 buffer[8] = {};
  EXPECT_EQ(stream.ReadBlock(buffer, 2), noErr);
  SInt32 count = 5;
  // GetBytes reads what it can, sets count to the bytes actually read and returns eofErr instead
  // of throwing.
  EXPECT_EQ(stream.GetBytes(buffer, count), eofErr);  // 4 of the 5 are there
  EXPECT_EQ(count, 4);
  stream.SetMarker(0, streamFrom_Start);
  count = 8;
  EXPECT_EQ(stream.GetBytes(buffer, count), eofErr);
  EXPECT_EQ(count, 6);
  EXPECT_TRUE(stream.AtEnd());

  // From the end the offset counts backwards, so the marker is 6 - 2 = 4, leaving two bytes for a
  // four-byte read.
  stream.SetMarker(2, streamFrom_End);
  EXPECT_EQ(CodeOf([](LStream& s) { SInt32 v; s >> v; }, stream), eofErr);
  // The failed read still moved the marker to the end.
  EXPECT_TRUE(stream.AtEnd());
  stream.SetMarker(3, streamFrom_Start);  // length byte 5, only 2 characters follow
  EXPECT_EQ(CodeOf([](LStream& s) { Str255 t; s.ReadPString(t); }, stream), eofErr);
  stream.SetMarker(0, streamFrom_Start);
  // No byte of data is zero, so the C string reaches the end without a terminator.
  EXPECT_EQ(CodeOf([](LStream& s) { char t[8]; s.ReadCString(t, sizeof t); }, stream), eofErr);
  stream.SetMarker(0, streamFrom_Start);
  EXPECT_EQ(stream.PeekData(buffer, 3), 3);
  // PeekData returns the count it copied and leaves the marker where it was.
  EXPECT_EQ(stream.GetMarker(), 0);
}

TEST(LStream, MarkerIsClampedToTheData) {
  LHandleStream stream;
  stream.WriteData("12345", 5);
  struct Case {
    SInt64 offset;
    EStreamFrom from;
    SInt64 start;
    SInt64 expected;
  };
  // For streamFrom_End the marker is length minus offset, so 2 gives 3 and -4 gives 9, clamped to
  // 5; streamFrom_Marker adds the offset to the current marker, 2 + 2 = 4.
  const Case cases[] = {
      {9, streamFrom_Start, 0, 5},  {-1, streamFrom_Start, 3, 0}, {2, streamFrom_End, 0, 3},
      {9, streamFrom_End, 0, 0},    {-4, streamFrom_End, 0, 5},   {2, streamFrom_Marker, 2, 4},
      {-9, streamFrom_Marker, 2, 0}, {9, streamFrom_Marker, 2, 5},
  };
  for (const Case& c : cases) {
    stream.SetMarker(c.start, streamFrom_Start);
    stream.SetMarker(c.offset, c.from);
    EXPECT_EQ(stream.GetMarker(), c.expected) << c.offset << " from " << c.from;
  }
  stream.SetMarker(1, streamFrom_Start);
  // The data becomes "1ab45".
  stream.WriteData("ab", 2);  // overwrites inside, the length stays
  EXPECT_EQ(stream.GetLength(), 5);
  stream.SetLength(2);
  // Cutting the length to 2 pulls the marker back from 3 to the new end.
  EXPECT_EQ(stream.GetMarker(), 2);
  EXPECT_EQ(Bytes(stream), (std::vector<UInt8>{'1', 'a'}));
}

TEST(LStream, CStringsAreTerminatedAndCutToTheBuffer) {
  LHandleStream stream;
  // WriteCString writes the terminator too: six bytes for "hello", one for the empty string.
  stream.WriteCString("hello");
  stream.WriteCString("");
  stream.SetMarker(0, streamFrom_Start);
  char small[4];
  stream.ReadCString(small, sizeof small);
  // A buffer of four keeps three characters and the terminator.
  EXPECT_STREQ(small, "hel");
  EXPECT_EQ(stream.GetMarker(), 6);  // the whole string was consumed
  char empty[4] = "xx";
  stream.ReadCString(empty, sizeof empty);
  // The empty string overwrites the buffer's old "xx".
  EXPECT_STREQ(empty, "");
}

TEST(LDataStream, WritesOnlyWhatFitsInItsBuffer) {
  char buffer[4] = {};
  LDataStream stream(buffer, sizeof buffer);
  EXPECT_EQ(stream.WriteBlock("abc", 3), noErr);
  SInt32 count = 3;
  // Only one byte of "xyz" fits; PutBytes returns ioErr and sets count to 1.
  EXPECT_EQ(stream.PutBytes("xyz", count), ioErr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(std::memcmp(buffer, "abcx", 4), 0);
  EXPECT_EQ(stream.GetLength(), 4);
  // The operator form throws the same code instead of returning it.
  EXPECT_EQ(CodeOf([](LStream& s) { s << SInt16(1); }, stream), ioErr);
}

TEST(LHandleStream, AdoptsAndHandsOverItsHandle) {
  Handle h = nullptr;
  ASSERT_EQ(PtrToHand("\x00\x00\x01\x02", &h, 4), noErr);
  LHandleStream stream(h);
  EXPECT_EQ(stream.GetLength(), 4);
  SInt32 v;
  stream >> v;
  // The adopted handle is read in place: bytes 00 00 01 02 read as the SInt32 0x102.
  EXPECT_EQ(v, 0x102);
  stream << UInt16(0xCAFE);
  // Writing at the marker, which sits at 4, grows the same handle to 6 bytes.
  EXPECT_EQ(GetHandleSize(h), 6);

  // Detaching hands the handle to the caller and leaves the stream empty, with a new handle of its
  // own.
  Handle detached = stream.DetachDataHandle();
  EXPECT_EQ(detached, h);
  EXPECT_EQ(stream.GetLength(), 0);
  EXPECT_NE(stream.GetDataHandle(), h);
  stream << UInt8(1);
  EXPECT_EQ(GetHandleSize(detached), 6);  // the old handle is the caller's now
  DisposeHandle(detached);
}
