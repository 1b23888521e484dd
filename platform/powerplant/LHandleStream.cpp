/*
 * Keeps the stream's bytes in one handle whose size is the stream length; writes past the end grow
 * it and reads stop at the end. The marker and length are LStream's mMarker and mLength, reset
 * whenever the handle is swapped.
 */
#include "platform/powerplant/LHandleStream.h"

#include <cstring>

#include "platform/powerplant/UDebugging.h"
#include "platform/toolbox/MacMemory.h"

namespace {

Handle NewEmptyStreamHandle() {
  Handle h = NewHandle(0);
  ThrowIfMemFail_(h);
  return h;
}

}  // namespace

LHandleStream::LHandleStream() : mDataH(NewEmptyStreamHandle()) {}

LHandleStream::LHandleStream(Handle inHandle) : mDataH(nullptr) { SetDataHandle(inHandle); }

LHandleStream::~LHandleStream() { DisposeHandle(mDataH); }

void LHandleStream::SetDataHandle(Handle inHandle) {
  if (inHandle != nullptr && !IsHandleValid(inHandle)) {
    Throw_(nilHandleErr);
  }
  Handle h = inHandle != nullptr ? inHandle : NewEmptyStreamHandle();
  // Passing in the handle the stream already holds keeps it instead of disposing of it.
  if (mDataH != nullptr && mDataH != h) {
    DisposeHandle(mDataH);
  }
  mDataH = h;
  mLength = GetHandleSize(mDataH);
  mMarker = 0;
}

Handle LHandleStream::DetachDataHandle() {
  // The fresh handle is made first, so if that allocation throws the stream still owns its old
  // handle.
  Handle fresh = NewEmptyStreamHandle();
  Handle h = mDataH;
  mDataH = fresh;
  mLength = 0;
  mMarker = 0;
  return h;
}

void LHandleStream::SetLength(SInt64 inLength) {
  if (inLength < 0) {
    inLength = 0;
  }
  SetHandleSize(mDataH, Size(inLength));
  ThrowIfMemError_();
  LStream::SetLength(inLength);
}

ExceptionCode LHandleStream::PutBytes(const void* inBuffer, SInt32& ioByteCount) {
  if (ioByteCount < 0) {
    ioByteCount = 0;
    return paramErr;
  }
  SInt64 end = mMarker + ioByteCount;
  if (end > mLength) {
    // Example: with length 10 and marker 8, writing 5 bytes grows the handle to 13. If the resize
    // fails, nothing is written and the count becomes 0.
    SetHandleSize(mDataH, Size(end));
    OSErr err = MemError();
    if (err != noErr) {
      ioByteCount = 0;
      return err;
    }
    mLength = end;
  }
  if (ioByteCount > 0) {
    // The handle is dereferenced only after the resize, since resizing may move its block.
    std::memcpy(*mDataH + mMarker, inBuffer, size_t(ioByteCount));
  }
  mMarker = end;
  return noErr;
}

ExceptionCode LHandleStream::GetBytes(void* outBuffer, SInt32& ioByteCount) {
  if (ioByteCount < 0) {
    ioByteCount = 0;
    return paramErr;
  }
  ExceptionCode err = noErr;
  if (mMarker + ioByteCount > mLength) {
    // A short read: at marker 8 of length 10, asking for 5 bytes copies 2 and answers eofErr.
    ioByteCount = SInt32(mLength - mMarker);
    err = eofErr;
  }
  if (ioByteCount > 0) {
    std::memcpy(outBuffer, *mDataH + mMarker, size_t(ioByteCount));
  }
  mMarker += ioByteCount;
  return err;
}
