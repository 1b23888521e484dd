// A sequence of bytes with a marker where the next read or write happens. Numbers are
// read and written big-endian, byte by byte, whatever the host's byte order.
//
// Errors: GetBytes/PutBytes and ReadBlock/WriteBlock answer an error code (a short read
// is eofErr); ReadData/WriteData and the >> and << operators throw it as LException. A
// short read leaves the marker at the end of the stream.
//
// Sizes follow the original platform: long and unsigned long have no operators, because
// the files and resources of the program store 32-bit values where its code said long;
// use SInt32/UInt32 for those and long long for 64-bit values.
#pragma once

#include "platform/powerplant/LException.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/toolbox/MacTypes.h"

enum EStreamFrom : SInt16 {
  streamFrom_Start = 1,
  streamFrom_End = 2,
  streamFrom_Marker = 3,
};

class LStream {
 public:
  LStream() = default;
  virtual ~LStream() = default;

  LStream(const LStream&) = delete;
  LStream& operator=(const LStream&) = delete;

  // Places the marker inOffset bytes from the start, back from the end (a positive
  // offset moves towards the start) or from the current marker; the result is clamped
  // to 0..length.
  virtual void SetMarker(SInt64 inOffset, EStreamFrom inFromWhere);
  virtual SInt64 GetMarker() const { return mMarker; }
  // A marker past the new length moves to it.
  virtual void SetLength(SInt64 inLength);
  virtual SInt64 GetLength() const { return mLength; }
  bool AtEnd() const { return GetMarker() >= GetLength(); }

  // Copy up to ioByteCount bytes at the marker and advance it; ioByteCount becomes the
  // number of bytes transferred. The answer is noErr or the reason for a short count.
  virtual ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) = 0;
  virtual ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) = 0;

  // The whole block or an error code (the bytes that could be moved are moved).
  ExceptionCode WriteBlock(const void* inBuffer, SInt32 inByteCount);
  ExceptionCode ReadBlock(void* outBuffer, SInt32 inByteCount);
  // The whole block or an exception.
  void WriteData(const void* inBuffer, SInt32 inByteCount);
  void ReadData(void* outBuffer, SInt32 inByteCount);
  // Reads without moving the marker; answers the number of bytes copied.
  SInt32 PeekData(void* outBuffer, SInt32 inByteCount);

  // A length byte and that many characters.
  void WritePString(ConstStringPtr inString);
  // Reads into a Str255.
  void ReadPString(StringPtr outString);
  // The characters and a terminating NUL.
  void WriteCString(const char* inString);
  // Reads up to and including a NUL; at most inBufferSize - 1 characters are kept (the
  // rest is skipped) and the text is always terminated. Throws eofErr when no NUL
  // comes before the end.
  void ReadCString(char* outString, SInt32 inBufferSize);

  LStream& operator<<(SInt8 inNum);
  LStream& operator<<(UInt8 inNum);
  LStream& operator<<(char inChar);
  LStream& operator<<(bool inBool);
  LStream& operator<<(SInt16 inNum);
  LStream& operator<<(UInt16 inNum);
  LStream& operator<<(SInt32 inNum);
  LStream& operator<<(UInt32 inNum);
  LStream& operator<<(long long inNum);
  LStream& operator<<(unsigned long long inNum);
  LStream& operator<<(float inNum);
  LStream& operator<<(double inNum);
  LStream& operator<<(ConstStringPtr inString);  // as WritePString
  LStream& operator<<(const Point& inPoint);
  LStream& operator<<(const Rect& inRect);
  LStream& operator<<(const RGBColor& inColor);
  LStream& operator<<(long) = delete;
  LStream& operator<<(unsigned long) = delete;
  LStream& operator<<(const char*) = delete;  // would otherwise become a bool

  LStream& operator>>(SInt8& outNum);
  LStream& operator>>(UInt8& outNum);
  LStream& operator>>(char& outChar);
  LStream& operator>>(bool& outBool);
  LStream& operator>>(SInt16& outNum);
  LStream& operator>>(UInt16& outNum);
  LStream& operator>>(SInt32& outNum);
  LStream& operator>>(UInt32& outNum);
  LStream& operator>>(long long& outNum);
  LStream& operator>>(unsigned long long& outNum);
  LStream& operator>>(float& outNum);
  LStream& operator>>(double& outNum);
  LStream& operator>>(StringPtr outString);  // as ReadPString: needs room for 256 bytes
  LStream& operator>>(Point& outPoint);
  LStream& operator>>(Rect& outRect);
  LStream& operator>>(RGBColor& outColor);
  LStream& operator>>(long&) = delete;
  LStream& operator>>(unsigned long&) = delete;

 protected:
  // For subclasses that keep the marker and length themselves.
  SInt64 mMarker = 0;
  SInt64 mLength = 0;

 private:
  UInt64 ReadUnsigned(int inBytes);
  void WriteUnsigned(UInt64 inValue, int inBytes);
};
