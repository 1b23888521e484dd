/*
 * Injects test input through the host's testing hooks into the host window behind a Toolbox
 * window, so it reaches WaitNextEvent by the same route as real input, while menu choices go
 * straight to OfferChoice. Mouse, wheel and close calls need a window with a record and otherwise
 * do nothing, while key calls fall back to the active window.
 */
#include "platform/hitoolbox/HIToolboxTesting.h"

#include "platform/hitoolbox/HIToolboxInternal.h"
#include "platform/host/HostEvents.h"
#include "platform/host/HostTesting.h"
#include "platform/host/HostWindow.h"
#include "platform/toolbox/Timing.h"

using namespace hitoolbox;

namespace HIToolboxTesting {

namespace {

host::HostPoint ToHost(Point p) { return host::HostPoint{p.h, p.v}; }

// Picks the window that receives injected keys: the given window's record, or the active window's
// when the window is null or not ours. When neither exists it returns null and the key callers
// inject nothing.
WindowRecord* Target(WindowRef window) {
  WindowRecord* w = Record(window);
  return w ? w : ActiveRecord();
}

// A key code the host works out from the character.
constexpr UInt8 kKeyCodeFromCharacter = 0xFF;

}  // namespace

void PostMouseDown(WindowRef window, Point local, EventModifiers modifiers) {
  if (WindowRecord* w = Record(window)) host::HostTesting::InjectMouseDown(w->HostWindow(), ToHost(local), modifiers);
}

void PostMouseUp(WindowRef window, Point local, EventModifiers modifiers) {
  if (WindowRecord* w = Record(window)) host::HostTesting::InjectMouseUp(w->HostWindow(), ToHost(local), modifiers);
}

void PostClick(WindowRef window, Point local, EventModifiers modifiers) {
  PostMouseDown(window, local, modifiers);
  PostMouseUp(window, local, modifiers);
}

void PostMouseMove(WindowRef window, Point local, bool buttonDown, EventModifiers modifiers) {
  if (WindowRecord* w = Record(window))
    host::HostTesting::InjectMouseMove(w->HostWindow(), ToHost(local), buttonDown, modifiers);
}

// Builds the host wheel event directly. The global point comes from the local one through the host
// window's content mapping, the time is the current tick count, and delta goes only into the
// vertical wheel field.
void PostWheel(WindowRef window, Point local, SInt32 delta, EventModifiers modifiers) {
  WindowRecord* w = Record(window);
  if (w == nullptr) return;
  host::HostEvent e;
  e.kind = host::HostEventKind::Wheel;
  e.window = &w->HostWindow();
  e.local = ToHost(local);
  e.global = w->HostWindow().ContentToGlobal(e.local);
  e.modifiers = modifiers;
  e.when = TickCount();
  e.wheelY = delta;
  host::PostEvent(e);
}

// Passes the marker key code so that the host works the key code out from the character.
void PostKey(WindowRef window, UInt8 charCode, EventModifiers modifiers) {
  PostKeyCode(window, kKeyCodeFromCharacter, charCode, modifiers);
}

void PostKeyCode(WindowRef window, UInt8 keyCode, UInt8 charCode, EventModifiers modifiers) {
  PostKeyDown(window, keyCode, charCode, modifiers);
  PostKeyUp(window, keyCode, charCode, modifiers);
}

void PostKeyDown(WindowRef window, UInt8 keyCode, UInt8 charCode, EventModifiers modifiers) {
  if (WindowRecord* w = Target(window))
    host::HostTesting::InjectKeyDown(w->HostWindow(), keyCode, charCode, modifiers);
}

void PostKeyUp(WindowRef window, UInt8 keyCode, UInt8 charCode, EventModifiers modifiers) {
  if (WindowRecord* w = Target(window)) host::HostTesting::InjectKeyUp(w->HostWindow(), keyCode, charCode, modifiers);
}

void PostCloseRequest(WindowRef window) {
  if (WindowRecord* w = Record(window)) host::HostTesting::InjectCloseRequest(w->HostWindow());
}

bool ChooseMenuItem(MenuID menuID, MenuItemIndex item) { return OfferChoice(menuID, item); }

// Searches the whole menu bar (null menu) for the first item with that command. When the lookup
// fails it returns false and offers nothing.
bool ChooseMenuCommand(MenuCommand commandID) {
  MenuRef menu = nullptr;
  MenuItemIndex item = 0;
  if (GetIndMenuItemWithCommandID(nullptr, commandID, 1, &menu, &item) != noErr) return false;
  return OfferChoice(GetMenuID(menu), item);
}

// Waits zero milliseconds, so it only delivers what the host already holds.
void PumpHost() { Pump(0); }

}  // namespace HIToolboxTesting
