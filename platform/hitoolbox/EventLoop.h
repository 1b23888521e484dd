// The event loop's rest and the application window.
//
// WaitNextEvent blocks on the host, without using the processor, while it has nothing to
// return: until host input arrives, the next event-loop timer is due, WakeUpEventLoop is
// called, or its sleep ticks have passed; then it returns a null event.
#pragma once

#include "platform/hitoolbox/MacWindows.h"

// Makes a WaitNextEvent that is waiting (or the next one) return a null event at once.
// Safe to call from any thread: threads that hand work to the main thread call it.
void WakeUpEventLoop();

namespace hitoolbox {

// The application window (platform/host/HostAppWindow.h): while it is on, a small window
// holding the menu bar is shown whenever no document window is, so that the menus and
// key equivalents stay reachable. Its keys are queued without a window; a click in its
// close box calls onClose(refCon), where the application quits as Quit does. title and
// message are UTF-8.
using ApplicationWindowCloseProc = void (*)(void* refCon);
void SetApplicationWindow(bool on, const char* title, const char* message, ApplicationWindowCloseProc onClose,
                          void* refCon);

// True once the desktop shows the visible window (at once on the offscreen platform).
// Code that draws before the event loop runs, such as a splash window, waits for it.
bool IsWindowExposed(WindowRef window);

}  // namespace hitoolbox
