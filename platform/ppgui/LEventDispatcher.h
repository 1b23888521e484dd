// Hands the events of the event queue to the objects they are for: clicks to windows
// and the menu bar, keys to the target commander (menu keys become commands), updates
// and activation to windows. Idle time goes to the idlers, to tracking which pane the
// mouse is over, and to bringing the menus up to date when commanders asked for it.
//
// The newest dispatcher is the current one (an application, or a modal dialog handler
// while it runs); deleting it makes the previous one current again.
//
// While an app-modal loop of the Carbon events (RunAppModalLoopForWindow) runs, the
// current dispatcher gets its update, activate and suspend/resume events, idlers get its
// idle time and repeaters every event; an exception out of one event is signalled.
#pragma once

#include "platform/powerplant/PPEvents.h"
#include "platform/powerplant/PPTypes.h"
#include "platform/quickdraw/Quickdraw.h"

class LAttachable;

class LEventDispatcher {
 public:
  LEventDispatcher();
  virtual ~LEventDispatcher();
  LEventDispatcher(const LEventDispatcher&) = delete;
  LEventDispatcher& operator=(const LEventDispatcher&) = delete;

  static LEventDispatcher* GetCurrentEventDispatcher() { return sCurrentDispatcher; }

  virtual void DispatchEvent(const EventRecord& inMacEvent);
  virtual void UseIdleTime(const EventRecord& inMacEvent);
  // Asks the target for the status of every item of the current menu bar and enables,
  // marks and names the items accordingly.
  virtual void UpdateMenus();
  // Finds the pane under the mouse and lets it set the cursor.
  virtual void AdjustCursor(const EventRecord& inMacEvent);
  // Gives a menu choice ((menu ID << 16) | item) to the target as its command.
  virtual void ProcessMenuChoice(SInt32 inMenuChoice);

 protected:
  // One turn of an event loop: waits up to inSleep ticks for an event and dispatches
  // it (or uses the idle time) when the attachments of inHost (may be null) let it, then
  // gives time to the repeaters.
  void DoEventTurn(LAttachable* inHost, UInt32 inSleep);

  virtual void EventMouseDown(const EventRecord& inMacEvent);
  virtual void EventMouseUp(const EventRecord& inMacEvent);
  virtual void EventKeyDown(const EventRecord& inMacEvent);
  virtual void EventKeyUp(const EventRecord& inMacEvent);
  virtual void EventUpdate(const EventRecord& inMacEvent);
  virtual void EventActivate(const EventRecord& inMacEvent);
  virtual void EventOS(const EventRecord& inMacEvent);
  virtual void EventHighLevel(const EventRecord& inMacEvent);
  virtual void ClickMenuBar(const EventRecord& inMacEvent);

  RgnHandle mMouseRgn;

 private:
  LEventDispatcher* mPreviousDispatcher;
  static LEventDispatcher* sCurrentDispatcher;
};
