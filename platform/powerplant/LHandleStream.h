// A stream over a Memory Manager handle that the stream owns and grows as it writes.
#pragma once

#include "platform/powerplant/LStream.h"

class LHandleStream : public LStream {
 public:
  // An empty stream over a new handle.
  LHandleStream();
  // Takes over inHandle (null: a new empty handle); the length is its size.
  explicit LHandleStream(Handle inHandle);
  ~LHandleStream() override;

  // Resizes the handle.
  void SetLength(SInt64 inLength) override;

  ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) override;
  ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override;

  // The handle stays the stream's.
  Handle GetDataHandle() const { return mDataH; }
  // Disposes of the current handle and takes over inHandle (null: a new empty handle);
  // the marker goes to the start.
  void SetDataHandle(Handle inHandle);
  // Hands the handle to the caller; the stream continues over a new empty handle.
  Handle DetachDataHandle();

 private:
  Handle mDataH;
};
