// Owns a handle for a scope: disposes of it at the end unless released.
#pragma once

#include "platform/toolbox/MacMemory.h"

class StHandleBlock {
 public:
  // Allocates inSize bytes; a failure throws (inThrowFail) or leaves the block empty.
  explicit StHandleBlock(Size inSize, bool inThrowFail = true, bool inUseTempMem = false);
  // Takes over a handle (may be null).
  explicit StHandleBlock(Handle inHandle = nullptr) : mHandle(inHandle) {}
  ~StHandleBlock();
  StHandleBlock(const StHandleBlock&) = delete;
  StHandleBlock& operator=(const StHandleBlock&) = delete;

  Handle Get() const { return mHandle; }
  operator Handle() const { return mHandle; }
  // Gives the handle to the caller.
  Handle Release();

 private:
  Handle mHandle;
};
