// Event Manager: the classic event queue. WaitNextEvent pumps the host's input into it,
// makes update and activate events for our windows, runs due event-loop timers and
// Carbon event handlers, and gives a null event when there is nothing else.
#pragma once

#include "platform/powerplant/PPEvents.h"
#include "platform/quickdraw/Quickdraw.h"
#include "platform/toolbox/MacTypes.h"

using EventMask = UInt16;

enum : EventKind {
  nullEvent = 0,
  mouseDown = 1,
  mouseUp = 2,
  keyDown = 3,
  keyUp = 4,
  autoKey = 5,
  updateEvt = 6,
  diskEvt = 7,
  activateEvt = 8,
  osEvt = 15,
  kHighLevelEvent = 23,
};

enum : EventMask {
  mDownMask = 1 << mouseDown,
  mUpMask = 1 << mouseUp,
  keyDownMask = 1 << keyDown,
  keyUpMask = 1 << keyUp,
  autoKeyMask = 1 << autoKey,
  updateMask = 1 << updateEvt,
  diskMask = 1 << diskEvt,
  activMask = 1 << activateEvt,
  highLevelEventMask = 0x0400,
  osMask = 1 << osEvt,
  everyEvent = 0xFFFF,
};

// Modifier bits. The Command key is Ctrl, Option is Alt, Control is Meta.
enum : EventModifiers {
  activeFlag = 0x0001,  // activateEvt: activate (set) or deactivate
  btnState = 0x0080,    // set while the button is up
  cmdKey = 0x0100,
  shiftKey = 0x0200,
  alphaLock = 0x0400,
  optionKey = 0x0800,
  controlKey = 0x1000,
};

// Parts of the message field.
enum : UInt32 {
  charCodeMask = 0x000000FF,
  keyCodeMask = 0x0000FF00,
  osEvtMessageMask = 0xFF000000,
  // osEvt: message >> 24
  mouseMovedMessage = 0xFA,
  suspendResumeMessage = 0x01,
  // osEvt suspend/resume: bit 0 set on resume
  resumeFlag = 1,
  convertClipboardFlag = 2,
};

// Bit k % 8 of byte k / 8 is set while the key with virtual key code k is held.
using KeyMap = UInt32[4];
using KeyMapByteArray = UInt8[16];

// The next event in mask, waiting up to sleep ticks for one; false with a null event
// when there is none (events outside mask stay queued). Order: activate events, then
// queued input in arrival order, then an update event for the frontmost visible window
// whose update region is not empty. With a mouse region, an osEvt mouse-moved event
// comes when the mouse is outside it (global coordinates).
// Mouse, key, update and activate events are first sent as Carbon events (classes
// 'mous', 'keyb', 'wind') when a handler for them is installed on the window's target
// (keys: the active window's) or the application's; an event a handler takes is not
// returned. Due event-loop timers run here; after a timer or a handler ran the call
// returns a null event at once, so that loops see what they changed.
// Activate and update events carry the window as WindowToEventMessage (MacWindows.h).
Boolean WaitNextEvent(EventMask mask, EventRecord* event, UInt32 sleep, RgnHandle mouseRgn);
// Looks at the next event in mask without removing it; pumps the host once, no wait.
Boolean EventAvail(EventMask mask, EventRecord* event);
// Removes the queued events in whichMask, up to the first event in stopMask.
void FlushEvents(EventMask whichMask, EventMask stopMask);

// Mouse state. Button and StillDown pump the host so that they see the release.
Boolean Button();
// True while the button is down and no mouse-up is queued since the mouse-down.
Boolean StillDown();
// Like StillDown, but takes the mouse-up out of the queue when it returns false.
Boolean WaitMouseUp();
// The mouse location in the current port's local coordinates.
void GetMouse(Point* mouseLoc);
void GetGlobalMouse(Point* globalMouse);
// Waits while the button is down for the mouse to move a few pixels away from
// initialGlobalMouse; false when the button goes up first.
Boolean WaitMouseMoved(Point initialGlobalMouse);

void GetKeys(KeyMap theKeys);
// The modifier keys held now, in EventRecord modifier bits.
UInt32 GetCurrentKeyModifiers();
// True when Command-period or Escape is queued; that key event is removed.
Boolean CheckEventQueueForUserCancel();

// Ticks between caret blinks, and the longest gap between the clicks of a double click.
UInt32 GetCaretTime();
UInt32 GetDblTime();

// The alert sound (a host beep; silent headless).
void SysBeep(SInt16 duration);
