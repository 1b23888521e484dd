// A stream over a block of memory of fixed size that the caller owns. Writing past the
// end writes what fits and answers ioErr; the length never grows.
#pragma once

#include "platform/powerplant/LStream.h"

class LDataStream : public LStream {
 public:
  LDataStream(void* inBuffer, SInt32 inLength);
  ~LDataStream() override;

  // The length cannot change: only shortening within the buffer is accepted.
  void SetLength(SInt64 inLength) override;

  ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) override;
  ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override;

  void* GetBuffer() const { return mBuffer; }

 private:
  char* mBuffer;
  SInt64 mCapacity;
};
