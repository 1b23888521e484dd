// Holds a CoreFoundation reference and releases it at the end of the scope.
#pragma once

#include "platform/corefoundation/CoreFoundation.h"

class StCFObject {
 public:
  // Takes ownership; null is allowed.
  explicit StCFObject(CFTypeRef inObject = nullptr) : mObject(inObject) {}
  ~StCFObject() {
    if (mObject != nullptr) {
      CFRelease(mObject);
    }
  }
  StCFObject(const StCFObject&) = delete;
  StCFObject& operator=(const StCFObject&) = delete;

  // Gives up ownership; the holder becomes null.
  CFTypeRef release() {
    CFTypeRef object = mObject;
    mObject = nullptr;
    return object;
  }
  CFTypeRef get() const { return mObject; }

 private:
  CFTypeRef mObject;
};
