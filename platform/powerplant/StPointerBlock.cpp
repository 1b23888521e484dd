/*
 * Allocates a non-relocatable block at construction and disposes of it at destruction unless
 * Release has handed it to the caller.
 */
#include "platform/powerplant/StPointerBlock.h"

#include "platform/powerplant/UDebugging.h"

StPointerBlock::StPointerBlock(Size inSize, bool inThrowFail) : mPtr(NewPtr(inSize)) {
  if (mPtr == nullptr && inThrowFail) {
    ThrowIfMemFail_(mPtr);
  }
}

StPointerBlock::~StPointerBlock() {
  if (mPtr != nullptr) {
    DisposePtr(mPtr);
  }
}

Ptr StPointerBlock::Release() {
  Ptr p = mPtr;
  mPtr = nullptr;
  return p;
}
