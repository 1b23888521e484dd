// Private to platform/hitoolbox: the window record, event targets and the calls the
// managers make of one another.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/hitoolbox/CarbonEvents.h"
#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/host/HostTypes.h"

namespace host {
struct HostEvent;
}

namespace hitoolbox {

struct Handler {
  EventTargetRef target = nullptr;
  EventHandlerUPP proc = nullptr;
  std::vector<EventTypeSpec> types;
  void* userData = nullptr;
  bool removed = false;

  bool Takes(UInt32 eventClass, UInt32 eventKind) const;
};

}  // namespace hitoolbox

struct OpaqueEventTargetRef {
  WindowRef window = nullptr;  // null for the application target
  std::vector<std::shared_ptr<hitoolbox::Handler>> handlers;  // in install order
  ~OpaqueEventTargetRef();
};

namespace hitoolbox {

struct WindowRecord : OpaqueWindowPtr {
  using OpaqueWindowPtr::OpaqueWindowPtr;

  UInt32 serial = 0;  // the window's number in event messages
  WindowClass windowClass = kDocumentWindowClass;
  WindowAttributes attributes = 0;
  SInt16 kind = kApplicationWindowKind;
  SInt32 refCon = 0;
  std::string title;  // Mac Roman
  std::string unicodeTitle;  // UTF-8, when Mac Roman cannot hold the title given (else empty)
  bool visible = false;
  bool hilited = false;
  WindowRecord* sheetParent = nullptr;  // set while shown as a sheet
  WindowRecord* sheet = nullptr;        // the sheet shown on this window
  OpaqueEventTargetRef target;
  Rect userState{};
  Rect standardState{};
  bool hasUserState = false;
  bool hasStandardState = false;
  host::HostRect knownContent;  // the content bounds last reported to the layers above
};

// The record of one of our windows, or null.
WindowRecord* Record(WindowRef window);
WindowRecord* RecordForSerial(UInt32 serial);
const std::vector<WindowRecord*>& WindowList();
bool HasTitleBar(const WindowRecord& w);
// The record that the active (key) window has, after activation bookkeeping.
WindowRecord* ActiveRecord();
// Recomputes the active window and queues deactivate/activate events for a change.
void UpdateActivation();
// A host window asked to become active (the user clicked it on the host).
void HostActivated(WindowRecord* w);
// The user moved or resized the window through the host frame.
void HostBoundsChanged(WindowRecord* w, bool sizeChanged);
void HostCloseRequest(WindowRecord* w, UInt16 modifiers);
// The window blocks input to others while it runs an app-modal loop.
WindowRecord* AppModalWindow();
// The window that takes clicks and the focus during the app-modal loop (null: no loop):
// an alert or dialog shown in front of the loop's window, else the loop's window.
WindowRecord* ModalInputWindow();
Point CloseBoxCenter(const WindowRecord& w);
// Ends the app-modal loops of a window that goes away.
void ForgetModalWindow(WindowRecord* w);

// ---- Event queue ----

struct QueuedEvent {
  EventRecord record{};
  UInt32 windowSerial = 0;  // the window the event belongs to (0: none)
  bool closeBoxClick = false;  // a host close request turned into a click
  SInt32 menuChoice = 0;       // a host menu choice turned into a menu-bar click
  int clickCount = 0;
};
void QueueEvent(const QueuedEvent& event);
// Activate events go before everything else.
void QueueActivateEvent(WindowRecord* w, bool activate);
void QueueOSEvent(UInt32 message);
void ForgetQueuedEvents(UInt32 windowSerial);
// Pumps the host once, waiting up to waitMs for input, and turns its events into ours.
void Pump(int waitMs);
// Takes the first queued mouse-up (when remove) and gives its location and modifiers.
bool TakeMouseUp(Point* where, UInt16* modifiers = nullptr, bool remove = true);
// The click being handled (the event WaitNextEvent gave last), for the tracking calls.
const QueuedEvent& LastEvent();
Point MouseGlobal();
UInt16 KeyModifiers();

// ---- Carbon ----

bool TargetTakes(EventTargetRef target, UInt32 eventClass, UInt32 eventKind);
// Runs due timers; true when one ran.
bool FireDueTimers();
// Milliseconds until the next timer is due (-1: none).
int MillisecondsToNextTimer();
// Offers a classic event to the Carbon handlers of its window; true when one took it.
bool DispatchToCarbon(const QueuedEvent& event);
void SendWheelEvent(WindowRecord* w, Point global, UInt16 modifiers, SInt32 delta, bool horizontal);
// Sends a command-process event for a menu item to the user focus; true when taken.
bool SendMenuCommand(MenuCommand command, MenuRef menu, MenuItemIndex item);
void SetCurrentEventModifiers(UInt16 modifiers);

// ---- Menus ----

void SetPendingMenuChoice(SInt32 choice);
// The model changed: the host's menu bar shows it at the next UpdateHostMenuBar.
void MenuBarChanged();
void UpdateHostMenuBar();
// Offers the choices made on the host's menu bar since the last call, in order.
void OfferHostMenuChoices();
// Runs the opening hook for the item's menu and, when the item can be chosen, queues
// the choice as a click in the menu bar.
bool OfferChoice(MenuID menuID, MenuItemIndex index);

// ---- Text ----

std::string PascalToString(ConstStr255Param s);
void StringToPascal(const std::string& s, Str255 out);

}  // namespace hitoolbox
