// Loads a resource for a scope and releases it at the end.
#pragma once

#include "platform/powerplant/PPTypes.h"
#include "platform/resources/Resources.h"

class StResource {
 public:
  // Looks in the current resource file only, or through the whole chain. A missing
  // resource throws the Resource Manager's error (resNotFound when it gives none) when
  // inThrowFail is set, and leaves the holder empty otherwise.
  StResource(ResType inResType, ResIDT inResID, bool inThrowFail = true,
             bool inCurrResOnly = false);
  ~StResource();
  StResource(const StResource&) = delete;
  StResource& operator=(const StResource&) = delete;

  Handle Get() const { return mResourceH; }
  operator Handle() const { return mResourceH; }

 private:
  Handle mResourceH;
};
