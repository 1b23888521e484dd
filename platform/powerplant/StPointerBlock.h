// Owns a non-relocatable block for a scope.
#pragma once

#include "platform/toolbox/MacMemory.h"

class StPointerBlock {
 public:
  // Allocates inSize bytes; a failure throws (inThrowFail) or leaves the block empty.
  explicit StPointerBlock(Size inSize, bool inThrowFail = true);
  ~StPointerBlock();
  StPointerBlock(const StPointerBlock&) = delete;
  StPointerBlock& operator=(const StPointerBlock&) = delete;

  Ptr Get() const { return mPtr; }
  operator Ptr() const { return mPtr; }
  // Gives the block to the caller.
  Ptr Release();

 private:
  Ptr mPtr;
};
