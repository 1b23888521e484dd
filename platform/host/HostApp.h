// The host application: the one Qt application object, made on first use, and the
// host event loop, pumped once per call by our own event loop.
#pragma once

#include <string>

#include "platform/host/HostTypes.h"

namespace host {

// Makes the application object when it does not exist yet. Without a display (no
// DISPLAY or WAYLAND_DISPLAY and no QT_QPA_PLATFORM) it runs on the offscreen platform.
void EnsureApplication();

// True on the offscreen or minimal platforms, where no window is seen.
bool IsHeadless();

// Shows what was drawn into window images since the last call, then delivers the host
// events that are waiting. When none is waiting it blocks (without using the processor)
// until the host has something to deliver, WakeUp is called, or maxWaitMs have passed.
void ProcessEvents(int maxWaitMs = 0);

// Ends a wait of ProcessEvents early. Safe to call from any thread.
void WakeUp();

// Whether the program can show windows: true when a platform is named in
// QT_QPA_PLATFORM, or when the X11 display (DISPLAY) or the Wayland display
// (WAYLAND_DISPLAY) accepts a connection. Otherwise false, with the reason in *why.
// Makes no application object.
bool DisplayReachable(std::string* why);

// The main screen, in global coordinates, whole and without panels and docks.
HostRect ScreenBounds();
HostRect ScreenAvailableBounds();

// Sounds the alert (a beep on a display, nothing headless).
void Beep();

}  // namespace host
