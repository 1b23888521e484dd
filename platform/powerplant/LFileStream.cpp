/*
 * Implements LStream's marker, length and byte transfer on top of the data fork opened through
 * LFile, asking the File Manager for the mark and the end of file on every call instead of caching
 * them.
 */
#include "platform/powerplant/LFileStream.h"

#include <algorithm>

#include "platform/powerplant/UDebugging.h"

LFileStream::LFileStream() = default;

LFileStream::LFileStream(const FSSpec& inFileSpec) : LFile(inFileSpec) {}

LFileStream::LFileStream(AliasHandle inAlias, Boolean& outWasChanged, FSSpec* inFromFile)
    : LFile(inAlias, outWasChanged, inFromFile) {}

LFileStream::~LFileStream() = default;

void LFileStream::SetMarker(SInt64 inOffset, EStreamFrom inFromWhere) {
  SInt64 length = GetLength();
  SInt64 marker;
  switch (inFromWhere) {
    case streamFrom_Start:
      marker = inOffset;
      break;
    case streamFrom_End:
      // From the end, the offset counts backwards: a length of 100 with an offset of 10 gives 90.
      marker = length - inOffset;
      break;
    case streamFrom_Marker:
      marker = GetMarker() + inOffset;
      break;
    default:
      return;
  }
  // Results out of range are pinned to the file: offset 150 from the start of a 100-byte file goes
  // to 100, and a negative result goes to 0.
  marker = std::clamp<SInt64>(marker, 0, length);
  ThrowIfOSErr_(SetFPos(mDataForkRefNum, fsFromStart, long(marker)));
}

SInt64 LFileStream::GetMarker() const {
  long marker = 0;
  ThrowIfOSErr_(GetFPos(mDataForkRefNum, &marker));
  return marker;
}

void LFileStream::SetLength(SInt64 inLength) {
  ThrowIfOSErr_(SetEOF(mDataForkRefNum, long(std::max<SInt64>(inLength, 0))));
}

SInt64 LFileStream::GetLength() const {
  long length = 0;
  ThrowIfOSErr_(GetEOF(mDataForkRefNum, &length));
  return length;
}

ExceptionCode LFileStream::PutBytes(const void* inBuffer, SInt32& ioByteCount) {
  // A negative count is rejected without touching the file, and a zero count skips the File
  // Manager call. On return the count holds the bytes actually moved; errors are returned, not
  // thrown.
  if (ioByteCount < 0) {
    ioByteCount = 0;
    return paramErr;
  }
  long count = ioByteCount;
  OSErr err = count > 0 ? FSWrite(mDataForkRefNum, &count, inBuffer) : OSErr(noErr);
  ioByteCount = SInt32(count);
  return err;
}

ExceptionCode LFileStream::GetBytes(void* outBuffer, SInt32& ioByteCount) {
  if (ioByteCount < 0) {
    ioByteCount = 0;
    return paramErr;
  }
  long count = ioByteCount;
  OSErr err = count > 0 ? FSRead(mDataForkRefNum, &count, outBuffer) : OSErr(noErr);
  ioByteCount = SInt32(count);
  return err;
}
