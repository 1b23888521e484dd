/*
 * Allocates a relocatable block, trying temporary memory first when asked and otherwise the
 * application heap, and disposes of it at the end of the scope unless Release hands it over.
 */
#include "platform/powerplant/StHandleBlock.h"

#include "platform/powerplant/UDebugging.h"

StHandleBlock::StHandleBlock(Size inSize, bool inThrowFail, bool inUseTempMem) : mHandle(nullptr) {
  if (inUseTempMem) {
    OSErr err = noErr;
    mHandle = TempNewHandle(inSize, &err);
  }
  if (mHandle == nullptr) {
    mHandle = NewHandle(inSize);
  }
  if (mHandle == nullptr && inThrowFail) {
    ThrowIfMemFail_(mHandle);
  }
}

StHandleBlock::~StHandleBlock() {
  if (mHandle != nullptr) {
    DisposeHandle(mHandle);
  }
}

Handle StHandleBlock::Release() {
  Handle h = mHandle;
  mHandle = nullptr;
  return h;
}
