// One NIB file opened for the length of a scope. Opening a NIB that does not exist
// throws its status.
#pragma once

#include "platform/hitoolbox/IBCarbonRuntime.h"

class StNibReference {
 public:
  explicit StNibReference(const CFStringRef& inNibName);
  ~StNibReference();
  StNibReference(const StNibReference&) = delete;
  StNibReference& operator=(const StNibReference&) = delete;

  IBNibRef get() const { return mNibRef; }

 private:
  IBNibRef mNibRef = nullptr;
};
