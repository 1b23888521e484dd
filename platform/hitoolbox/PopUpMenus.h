// Menus that pop up outside the menu bar: pop-up menus of controls and contextual
// menus. The host shows them and runs until the user chooses or dismisses; the opening
// hook of the menu bar is not run for them (their owners set their items up).
#pragma once

#include "platform/hitoolbox/Events.h"
#include "platform/hitoolbox/Menus.h"

// Shows the menu with the item popUpItem (1-based; 0 none) at the global point (top,
// left). The choice as (menu ID << 16) | item, or 0 when nothing was chosen.
SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, SInt16 popUpItem);

enum : UInt32 { kCMNothingSelected = 0, kCMMenuItemSelected = 1, kCMShowHelpSelected = 3 };
enum : UInt32 { kCMHelpItemNoHelp = 0 };

// Whether a mouse-down asks for a contextual menu (the Control key, or the host's
// secondary button, which arrives with it).
Boolean IsShowContextualMenuClick(const EventRecord* inEvent);
// Shows the menu at the global point. noErr with the selection type, menu and item;
// userCanceledErr when nothing was chosen. The help arguments are ignored.
OSStatus ContextualMenuSelect(MenuRef inMenu, Point inGlobalLocation, Boolean inReserved, UInt32 inHelpType,
                              ConstStr255Param inHelpItemString, const void* inSelection,
                              UInt32* outUserSelectionType, MenuID* outMenuID, MenuItemIndex* outMenuItem);
