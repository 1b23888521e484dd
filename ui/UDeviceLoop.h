// The screen devices under what the toolkit's panes draw: one pass per device with its
// depth (below 4 the panes draw in black and white). Tests can pretend that every
// device has a given depth.
#pragma once

#include <functional>

#include "platform/quickdraw/Quickdraw.h"

namespace UDeviceLoop {

// Calls inDraw once per device under the rectangle (local coordinates of the current
// port) with the device's depth.
void ForEach(const Rect& inLocalRect, const std::function<void(SInt16 inDepth)>& inDraw);
// The depth of the deepest device under a local rectangle, or under a global one.
SInt16 MaxLocalDepth(const Rect& inLocalRect);
SInt16 MaxGlobalDepth(const Rect& inGlobalRect);

}  // namespace UDeviceLoop

namespace UDeviceLoopTesting {

// Every device counts as having this depth; 0 restores the real devices.
void SetDepth(SInt16 inDepth);

}  // namespace UDeviceLoopTesting
