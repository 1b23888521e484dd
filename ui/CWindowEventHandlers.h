// Routes a window's Carbon events to its window object: drawing, activation, clicks in
// the content, closing and mouse movement. Installing them is left to the caller (the
// class library's own event dispatching reaches the window already); each handler
// answers noErr.
#pragma once

#include "platform/hitoolbox/CarbonEvents.h"

class LWindow;

class CWindowEventHandlers {
 public:
  explicit CWindowEventHandlers(LWindow* inWindow);

  // Installs nothing.
  void InstallEventHandlers();

  OSStatus HandleDraw(EventHandlerCallRef inCallRef, EventRef inEvent);
  OSStatus HandleActivate(EventHandlerCallRef inCallRef, EventRef inEvent);
  OSStatus HandleDeactivate(EventHandlerCallRef inCallRef, EventRef inEvent);
  OSStatus HandleClickContent(EventHandlerCallRef inCallRef, EventRef inEvent);
  OSStatus HandleClose(EventHandlerCallRef inCallRef, EventRef inEvent);
  OSStatus HandleMouseMoved(EventHandlerCallRef inCallRef, EventRef inEvent);
  OSStatus HandleCommandProcess(EventHandlerCallRef inCallRef, EventRef inEvent);

 private:
  LWindow* mWindow;
};
