/*
 * Implements the stream's shared helpers on top of a subclass's GetBytes and PutBytes. Markers are
 * clamped to the length, block calls turn short transfers into error codes or exceptions, and
 * strings are read and written in Pascal and C form. Every number goes through ReadUnsigned or
 * WriteUnsigned, which place the most significant byte first. Composite types are written field by
 * field in a fixed order, so each >> has to read fields in the order its << wrote them.
 */
#include "platform/powerplant/LStream.h"

#include <algorithm>
#include <cstring>

#include "platform/powerplant/UDebugging.h"

// An unknown inFromWhere returns before the marker changes. With a length of 10: from the end with
// offset 3 gives 7, and from the end with -5 gives 15, clamped to 10. From a marker at 2 with -4
// gives -2, clamped to 0.
void LStream::SetMarker(SInt64 inOffset, EStreamFrom inFromWhere) {
  SInt64 length = GetLength();
  SInt64 marker;
  switch (inFromWhere) {
    case streamFrom_Start:
      marker = inOffset;
      break;
    case streamFrom_End:
      marker = length - inOffset;
      break;
    case streamFrom_Marker:
      marker = GetMarker() + inOffset;
      break;
    default:
      return;
  }
  mMarker = std::clamp<SInt64>(marker, 0, length);
}

// A negative length becomes 0, and the marker is pulled back so it never points past the end.
void LStream::SetLength(SInt64 inLength) {
  mLength = std::max<SInt64>(inLength, 0);
  if (mMarker > mLength) {
    mMarker = mLength;
  }
}

ExceptionCode LStream::WriteBlock(const void* inBuffer, SInt32 inByteCount) {
  // Copied because PutBytes overwrites its count with the number of bytes moved; only the returned
  // code tells the caller about a short write.
  SInt32 count = inByteCount;
  return PutBytes(inBuffer, count);
}

ExceptionCode LStream::ReadBlock(void* outBuffer, SInt32 inByteCount) {
  SInt32 count = inByteCount;
  return GetBytes(outBuffer, count);
}

void LStream::WriteData(const void* inBuffer, SInt32 inByteCount) {
  ExceptionCode err = WriteBlock(inBuffer, inByteCount);
  if (err != noErr) {
    Throw_(err);
  }
}

void LStream::ReadData(void* outBuffer, SInt32 inByteCount) {
  ExceptionCode err = ReadBlock(outBuffer, inByteCount);
  if (err != noErr) {
    Throw_(err);
  }
}

SInt32 LStream::PeekData(void* outBuffer, SInt32 inByteCount) {
  SInt64 marker = GetMarker();
  SInt32 count = inByteCount;
  // The error from GetBytes is dropped, so a short read shows only in the returned count; the
  // marker goes back to its old place either way.
  GetBytes(outBuffer, count);
  SetMarker(marker, streamFrom_Start);
  return count;
}

void LStream::WritePString(ConstStringPtr inString) {
  WriteData(inString, SInt32(inString[0]) + 1);
}

void LStream::ReadPString(StringPtr outString) {
  UInt8 length;
  ReadData(&length, 1);
  // The string is set empty before its text is read, so a throw from the second ReadData leaves a
  // valid empty string rather than the new length over old bytes.
  outString[0] = 0;
  ReadData(outString + 1, length);
  outString[0] = length;
}

void LStream::WriteCString(const char* inString) {
  WriteData(inString, SInt32(std::strlen(inString)) + 1);
}

void LStream::ReadCString(char* outString, SInt32 inBufferSize) {
  SInt32 kept = 0;
  for (;;) {
    char c;
    ReadData(&c, 1);
    if (c == '\0') {
      break;
    }
    // kept + 1 < inBufferSize keeps one byte free for the NUL. With a buffer of 4 and the text
    // abcdef, abc is kept and def is read and dropped, so the marker still ends after the NUL.
    if (kept + 1 < inBufferSize) {
      outString[kept++] = c;
    }
  }
  // A buffer size of 0 or less gets nothing written, not even the terminator.
  if (inBufferSize > 0) {
    outString[kept] = '\0';
  }
}

// ---------------------------------------------------------------------------------------
// Numbers, big-endian

UInt64 LStream::ReadUnsigned(int inBytes) {
  // Each byte shifts the value left by 8, so the bytes 0x12 0x34 read as 0x1234 whatever the host
  // order; inBytes has to stay within 1 to 8 to fit this buffer.
  UInt8 bytes[8];
  ReadData(bytes, inBytes);
  UInt64 value = 0;
  for (int i = 0; i < inBytes; ++i) {
    value = (value << 8) | bytes[i];
  }
  return value;
}

void LStream::WriteUnsigned(UInt64 inValue, int inBytes) {
  UInt8 bytes[8];
  // Fills from the last byte backwards, taking the low 8 bits each time, so 0x1234 in 2 bytes is
  // written as 0x12 then 0x34.
  for (int i = inBytes - 1; i >= 0; --i) {
    bytes[i] = UInt8(inValue);
    inValue >>= 8;
  }
  WriteData(bytes, inBytes);
}

LStream& LStream::operator<<(SInt8 inNum) {
  // Signed values are cast to the unsigned type of the same width first, so an SInt8 of -1 is
  // written as 0xFF.
  WriteUnsigned(UInt8(inNum), 1);
  return *this;
}
LStream& LStream::operator<<(UInt8 inNum) {
  WriteUnsigned(inNum, 1);
  return *this;
}
LStream& LStream::operator<<(char inChar) {
  WriteUnsigned(UInt8(inChar), 1);
  return *this;
}
LStream& LStream::operator<<(bool inBool) {
  // A bool always takes one byte, 1 or 0.
  WriteUnsigned(inBool ? 1 : 0, 1);
  return *this;
}
LStream& LStream::operator<<(SInt16 inNum) {
  WriteUnsigned(UInt16(inNum), 2);
  return *this;
}
LStream& LStream::operator<<(UInt16 inNum) {
  WriteUnsigned(inNum, 2);
  return *this;
}
LStream& LStream::operator<<(SInt32 inNum) {
  WriteUnsigned(UInt32(inNum), 4);
  return *this;
}
LStream& LStream::operator<<(UInt32 inNum) {
  WriteUnsigned(inNum, 4);
  return *this;
}
LStream& LStream::operator<<(long long inNum) {
  WriteUnsigned(UInt64(inNum), 8);
  return *this;
}
LStream& LStream::operator<<(unsigned long long inNum) {
  WriteUnsigned(inNum, 8);
  return *this;
}
LStream& LStream::operator<<(float inNum) {
  UInt32 bits;
  // The float's bit pattern is copied, not converted as a number, so its four bytes go out in
  // big-endian order.
  std::memcpy(&bits, &inNum, sizeof bits);
  WriteUnsigned(bits, 4);
  return *this;
}
LStream& LStream::operator<<(double inNum) {
  UInt64 bits;
  std::memcpy(&bits, &inNum, sizeof bits);
  WriteUnsigned(bits, 8);
  return *this;
}
LStream& LStream::operator<<(ConstStringPtr inString) {
  WritePString(inString);
  return *this;
}
LStream& LStream::operator<<(const Point& inPoint) {
  // A Point writes v before h, and a Rect writes top, left, bottom, right; the matching >>
  // operators read in the same order.
  return *this << inPoint.v << inPoint.h;
}
LStream& LStream::operator<<(const Rect& inRect) {
  return *this << inRect.top << inRect.left << inRect.bottom << inRect.right;
}
LStream& LStream::operator<<(const RGBColor& inColor) {
  return *this << inColor.red << inColor.green << inColor.blue;
}

LStream& LStream::operator>>(SInt8& outNum) {
  outNum = SInt8(UInt8(ReadUnsigned(1)));
  return *this;
}
LStream& LStream::operator>>(UInt8& outNum) {
  outNum = UInt8(ReadUnsigned(1));
  return *this;
}
LStream& LStream::operator>>(char& outChar) {
  outChar = char(UInt8(ReadUnsigned(1)));
  return *this;
}
LStream& LStream::operator>>(bool& outBool) {
  // Any nonzero byte reads as true.
  outBool = ReadUnsigned(1) != 0;
  return *this;
}
LStream& LStream::operator>>(SInt16& outNum) {
  // Reading through the unsigned type turns the bytes 0xFF 0xFF back into -1.
  outNum = SInt16(UInt16(ReadUnsigned(2)));
  return *this;
}
LStream& LStream::operator>>(UInt16& outNum) {
  outNum = UInt16(ReadUnsigned(2));
  return *this;
}
LStream& LStream::operator>>(SInt32& outNum) {
  outNum = SInt32(UInt32(ReadUnsigned(4)));
  return *this;
}
LStream& LStream::operator>>(UInt32& outNum) {
  outNum = UInt32(ReadUnsigned(4));
  return *this;
}
LStream& LStream::operator>>(long long& outNum) {
  outNum = static_cast<long long>(ReadUnsigned(8));
  return *this;
}
LStream& LStream::operator>>(unsigned long long& outNum) {
  outNum = ReadUnsigned(8);
  return *this;
}
LStream& LStream::operator>>(float& outNum) {
  UInt32 bits = UInt32(ReadUnsigned(4));
  std::memcpy(&outNum, &bits, sizeof bits);
  return *this;
}
LStream& LStream::operator>>(double& outNum) {
  UInt64 bits = ReadUnsigned(8);
  std::memcpy(&outNum, &bits, sizeof bits);
  return *this;
}
LStream& LStream::operator>>(StringPtr outString) {
  ReadPString(outString);
  return *this;
}
LStream& LStream::operator>>(Point& outPoint) {
  return *this >> outPoint.v >> outPoint.h;
}
LStream& LStream::operator>>(Rect& outRect) {
  return *this >> outRect.top >> outRect.left >> outRect.bottom >> outRect.right;
}
LStream& LStream::operator>>(RGBColor& outColor) {
  return *this >> outColor.red >> outColor.green >> outColor.blue;
}
