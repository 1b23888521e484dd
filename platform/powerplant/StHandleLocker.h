// Locks a handle for a scope and then restores its previous lock state.
#pragma once

#include "platform/toolbox/MacMemory.h"

class StHandleLocker {
 public:
  explicit StHandleLocker(Handle inHandle) : mHandle(inHandle) {
    if (mHandle != nullptr) {
      mSavedState = HGetState(mHandle);
      HLock(mHandle);
    }
  }
  ~StHandleLocker() {
    if (mHandle != nullptr) {
      HSetState(mHandle, mSavedState);
    }
  }
  StHandleLocker(const StHandleLocker&) = delete;
  StHandleLocker& operator=(const StHandleLocker&) = delete;

 private:
  Handle mHandle;
  SInt8 mSavedState = 0;
};
