/*
 * Passes key presses to the class library's clock and refreshes the whole field after a handled
 * Tab.
 */
#include "ui/CClock.h"

#include "platform/hitoolbox/Events.h"

CClock::CClock(LStream* inStream) : LClock(inStream) {}

CClock::~CClock() = default;

Boolean CClock::HandleKeyPress(const EventRecord& inKeyEvent) {
  const Boolean handled = LClock::HandleKeyPress(inKeyEvent);
  // Character code 9 is Tab. A key the clock did not handle causes no redraw.
  if (handled && (inKeyEvent.message & charCodeMask) == 9) Refresh();
  return handled;
}
