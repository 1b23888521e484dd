/*
 * Reads and writes a caller-owned buffer whose capacity is fixed when the stream is made; the
 * length starts at that capacity. PutBytes and GetBytes cut the byte count to what lies between
 * the marker and the length, report an error when they cut it, and move the marker by the bytes
 * done.
 */
#include "platform/powerplant/LDataStream.h"

#include <algorithm>
#include <cstring>

LDataStream::LDataStream(void* inBuffer, SInt32 inLength)
    : mBuffer(static_cast<char*>(inBuffer)),
      mCapacity(inBuffer != nullptr ? std::max(inLength, 0) : 0) {
  mLength = mCapacity;
}

LDataStream::~LDataStream() = default;

void LDataStream::SetLength(SInt64 inLength) {
  // A longer length is cut to the capacity: with capacity 100, SetLength(200) sets 100.
  LStream::SetLength(std::min(inLength, mCapacity));
}

ExceptionCode LDataStream::PutBytes(const void* inBuffer, SInt32& ioByteCount) {
  if (ioByteCount < 0) {
    ioByteCount = 0;
    return paramErr;
  }
  ExceptionCode err = noErr;
  // Example: length 10, marker 8, 5 bytes asked. Two bytes are written, the answer is ioErr, and
  // the marker ends at 10.
  if (mMarker + ioByteCount > mLength) {
    ioByteCount = SInt32(mLength - mMarker);
    err = ioErr;
  }
  if (ioByteCount > 0) {
    std::memcpy(mBuffer + mMarker, inBuffer, size_t(ioByteCount));
  }
  mMarker += ioByteCount;
  return err;
}

ExceptionCode LDataStream::GetBytes(void* outBuffer, SInt32& ioByteCount) {
  if (ioByteCount < 0) {
    ioByteCount = 0;
    return paramErr;
  }
  ExceptionCode err = noErr;
  if (mMarker + ioByteCount > mLength) {
    ioByteCount = SInt32(mLength - mMarker);
    // Reads that run short answer eofErr, where writes answer ioErr.
    err = eofErr;
  }
  if (ioByteCount > 0) {
    std::memcpy(outBuffer, mBuffer + mMarker, size_t(ioByteCount));
  }
  mMarker += ioByteCount;
  return err;
}
