/*
 * Fetches a resource at construction, from the current file or the whole chain, and releases it at
 * destruction; a missing resource either throws or leaves the holder null.
 */
#include "platform/powerplant/StResource.h"

#include "platform/powerplant/UDebugging.h"

StResource::StResource(ResType inResType, ResIDT inResID, bool inThrowFail, bool inCurrResOnly)
    : mResourceH(inCurrResOnly ? Get1Resource(inResType, inResID)
                               : GetResource(inResType, inResID)) {
  if (mResourceH == nullptr && inThrowFail) {
    ThrowIfResFail_(mResourceH);
  }
}

StResource::~StResource() {
  if (mResourceH != nullptr) {
    ReleaseResource(mResourceH);
  }
}
