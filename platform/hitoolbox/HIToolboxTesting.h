// Input injection for tests. The events take the host's real path (Qt delivery, the host
// queue) and come out of WaitNextEvent, the tracking loops and the Carbon dispatch like
// the user's own.
#pragma once

#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/quickdraw/QDWindowPort.h"

namespace HIToolboxTesting {

// local: the window's content (port pixel) coordinates; modifiers: EventRecord bits.
void PostMouseDown(WindowRef window, Point local, EventModifiers modifiers = 0);
void PostMouseUp(WindowRef window, Point local, EventModifiers modifiers = 0);
// A click: down then up at the same place.
void PostClick(WindowRef window, Point local, EventModifiers modifiers = 0);
void PostMouseMove(WindowRef window, Point local, bool buttonDown, EventModifiers modifiers = 0);
// Wheel steps; positive = away from the user.
void PostWheel(WindowRef window, Point local, SInt32 delta, EventModifiers modifiers = 0);

// A key by Mac Roman character (key code from the US layout) to the window (the active
// window when null): key down, then key up.
void PostKey(WindowRef window, UInt8 charCode, EventModifiers modifiers = 0);
// The same with an explicit virtual key code (arrows, Return, Escape ...).
void PostKeyCode(WindowRef window, UInt8 keyCode, UInt8 charCode, EventModifiers modifiers = 0);
void PostKeyDown(WindowRef window, UInt8 keyCode, UInt8 charCode, EventModifiers modifiers = 0);
void PostKeyUp(WindowRef window, UInt8 keyCode, UInt8 charCode, EventModifiers modifiers = 0);

// The user's click in the window's close box on the host frame.
void PostCloseRequest(WindowRef window);

// Chooses an item of the menu bar as the user would: the opening hook runs for its menu,
// then, when the item and its menu are enabled, the choice is queued. False when the
// item does not exist or is disabled.
bool ChooseMenuItem(MenuID menuID, MenuItemIndex item);
// The first item of the menu bar (submenus included) with that command ID.
bool ChooseMenuCommand(MenuCommand commandID);

// Delivers what the host has queued so far, without taking events out of our queue.
void PumpHost();

}  // namespace HIToolboxTesting
