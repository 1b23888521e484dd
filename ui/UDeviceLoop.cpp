/*
 * Sends device queries to UDrawUtils unless a test has set sDepth. While sDepth is set, every
 * query answers that depth and ForEach calls inDraw exactly once.
 */
#include "ui/UDeviceLoop.h"

#include "ui/UDrawUtils.h"

namespace {
SInt16 sDepth = 0;
}  // namespace

void UDeviceLoop::ForEach(const Rect& inLocalRect, const std::function<void(SInt16 inDepth)>& inDraw) {
  if (sDepth != 0) {
    inDraw(sDepth);
    return;
  }
  UDrawUtils::ForEachDevice(inLocalRect, inDraw);
}

SInt16 UDeviceLoop::MaxLocalDepth(const Rect& inLocalRect) {
  Point tl{inLocalRect.top, inLocalRect.left}, br{inLocalRect.bottom, inLocalRect.right};
  // Both corners go through LocalToGlobal, so the current port must be the one the rectangle is
  // local to.
  LocalToGlobal(&tl);
  LocalToGlobal(&br);
  return MaxGlobalDepth(Rect{tl.v, tl.h, br.v, br.h});
}

SInt16 UDeviceLoop::MaxGlobalDepth(const Rect& inGlobalRect) {
  if (sDepth != 0) return sDepth;
  return UDrawUtils::GetMaxPixelDepth(&inGlobalRect);
}

void UDeviceLoopTesting::SetDepth(SInt16 inDepth) { sDepth = inDepth; }
