// Holds an IOKit object handle and releases it at the end of the scope. 0xFFFFFFFF
// (-1) means none.
#pragma once

#include "platform/system/IOKit.h"

class StIOObjectRelease {
 public:
  static constexpr io_object_t kNone = io_object_t(-1);

  StIOObjectRelease() : mObject(kNone) {}
  explicit StIOObjectRelease(io_object_t inObject) : mObject(inObject) {}
  ~StIOObjectRelease() { dispose(); }
  StIOObjectRelease(const StIOObjectRelease&) = delete;
  StIOObjectRelease& operator=(const StIOObjectRelease&) = delete;

  // Releases the held object first, unless it is the one given.
  void assign(io_object_t inObject) {
    if (inObject == mObject) {
      return;
    }
    dispose();
    mObject = inObject;
  }
  // Gives up ownership; the holder holds none.
  io_object_t release() {
    io_object_t object = mObject;
    mObject = kNone;
    return object;
  }
  void dispose() {
    if (mObject != kNone) {
      IOObjectRelease(mObject);
      mObject = kNone;
    }
  }
  io_object_t get() const { return mObject; }

 private:
  io_object_t mObject;
};
