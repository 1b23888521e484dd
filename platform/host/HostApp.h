// The host application: the one Qt application object, made on first use, and the
// host event loop, pumped once per call by our own event loop.
#pragma once

#include "platform/host/HostTypes.h"

namespace host {

// Makes the application object when it does not exist yet. Without a display (no
// DISPLAY or WAYLAND_DISPLAY and no QT_QPA_PLATFORM) it runs on the offscreen platform.
void EnsureApplication();

// True on the offscreen or minimal platforms, where no window is seen.
bool IsHeadless();

// Shows what was drawn into window images since the last call, then delivers the host
// events that are waiting. When none is waiting it waits up to maxWaitMs for one.
void ProcessEvents(int maxWaitMs = 0);

// The main screen, in global coordinates, whole and without panels and docks.
HostRect ScreenBounds();
HostRect ScreenAvailableBounds();

// Sounds the alert (a beep on a display, nothing headless).
void Beep();

}  // namespace host
