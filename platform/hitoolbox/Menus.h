// Menu Manager: menus and the application's menu bar as a model. The host shows the
// bar on every regular window; opening a menu there first runs the opening hook so
// that the layers above can enable and mark items, and choosing an item reaches the
// application as a mouse-down in the menu bar whose MenuSelect gives the choice.
#pragma once

#include "platform/corefoundation/CoreFoundation.h"
#include "platform/powerplant/PPEvents.h"
#include "platform/toolbox/MacTypes.h"

struct OpaqueMenuRef;
using MenuRef = OpaqueMenuRef*;
using MenuHandle = MenuRef;
using MenuID = SInt16;
using MenuItemIndex = UInt16;
using MenuCommand = UInt32;
using CharParameter = SInt16;
using MenuBarHandle = Handle;

// Mark characters (Mac Roman).
enum : CharParameter { noMark = 0, checkMark = 0x12, diamondMark = 0x13, bulletMark = 0xA5 };

// Modifiers of a key equivalent besides the Command key.
enum : UInt8 {
  kMenuNoModifiers = 0,
  kMenuShiftModifier = 1 << 0,
  kMenuOptionModifier = 1 << 1,
  kMenuControlModifier = 1 << 2,
  kMenuNoCommandModifier = 1 << 3,
};

// InsertMenu: before the menu with this ID; 0 appends, hierMenu makes a submenu.
enum : MenuID { hierMenu = -1 };

enum : OSStatus { menuPropertyNotFoundErr = -5603, menuNotFoundErr = -5620, menuItemNotFoundErr = -5622 };

// ---- Menus ----

MenuRef NewMenu(MenuID menuID, ConstStr255Param title);
// A menu from the 'MENU' resource (format in tools/FORMAT.md); null when it is missing
// or malformed. The menu is new each call and owned by the caller.
MenuRef GetMenu(SInt16 resourceID);
void DisposeMenu(MenuRef menu);

MenuID GetMenuID(MenuRef menu);
void SetMenuTitle(MenuRef menu, ConstStr255Param title);
StringPtr GetMenuTitle(MenuRef menu, Str255 title);

UInt16 CountMenuItems(MenuRef menu);
// Item text "-" makes a separator; no other metacharacters are interpreted.
void AppendMenuItemText(MenuRef menu, ConstStr255Param text);
void InsertMenuItemText(MenuRef menu, ConstStr255Param text, MenuItemIndex afterItem);
OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, UInt32 attributes,
                                        MenuCommand commandID, MenuItemIndex* outNewItem);
void DeleteMenuItem(MenuRef menu, MenuItemIndex item);
void DeleteMenuItems(MenuRef menu, MenuItemIndex firstItem, ItemCount numItems);

void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param text);
void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 text);
OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text);
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText);
Boolean IsMenuItemSeparator(MenuRef menu, MenuItemIndex item);

// Item 0 stands for the whole menu.
void EnableMenuItem(MenuRef menu, MenuItemIndex item);
void DisableMenuItem(MenuRef menu, MenuItemIndex item);
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item);

void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked);
void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter markChar);
void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* markChar);
void SetItemStyle(MenuRef menu, MenuItemIndex item, SInt16 style);
void GetItemStyle(MenuRef menu, MenuItemIndex item, SInt16* style);

// The key equivalent (Command implied; 0 none) and its extra modifiers.
void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter cmdChar);
void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* cmdChar);
OSErr SetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8 modifiers);
OSErr GetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8* modifiers);

OSErr SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand commandID);
OSErr GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* commandID);
// The itemIndex-th item (1-based) with that command in the menu and its submenus (a
// null menu searches the menu bar).
OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, UInt32 itemIndex,
                                     MenuRef* outMenu, MenuItemIndex* outIndex);

OSErr SetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID hierID);
OSErr GetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID* hierID);

// The standard Window menu: Minimize ('mini'), Zoom ('zoom'), a separator and Bring All
// to Front ('bfrt').
OSStatus CreateStandardWindowMenu(OptionBits options, MenuRef* outMenu);

// ---- The menu bar ----

// The menu bar holds menus it does not own; menus inserted with hierMenu are submenus.
void InsertMenu(MenuRef menu, MenuID beforeID);
void DeleteMenu(MenuID menuID);
void ClearMenuBar();
// The menu in the menu bar (or its submenus) with that ID, or null.
MenuRef GetMenuHandle(MenuID menuID);
MenuRef GetMenuRef(MenuID menuID);

// A menu list from the 'MBAR' resource: each 'MENU' is loaded; null when the 'MBAR'
// is missing or malformed or a menu is missing. SetMenuBar replaces the bar with the
// list. Menus stay alive until DisposeMenu, whatever bar they are in.
MenuBarHandle GetNewMBar(SInt16 menuBarID);
MenuBarHandle GetMenuBar();
void SetMenuBar(MenuBarHandle menuList);
void DisposeMenuBar(MenuBarHandle menuList);

// Shows the menu bar model on the host windows now, or (InvalMenuBar) at the next pass
// of the event loop. Every change of the model is shown at that pass as well.
void DrawMenuBar();
void InvalMenuBar();
// Height of the menu bar strip that FindWindow reports as inMenuBar.
SInt16 GetMBarHeight();

void HiliteMenu(MenuID menuID);

// The pending choice of the host menu bar as (menu ID << 16) | item, 0 for none. A
// choice of an item with a command ID is first sent as a command-process event to the
// user focus; when a handler takes it the result is 0.
SInt32 MenuSelect(Point startPt);
// The enabled item whose key equivalent is ch (either case) with no extra modifiers.
SInt32 MenuKey(CharParameter ch);
// Like MenuKey for a key-down event, matching Shift, Option and Control as well.
UInt32 MenuEvent(const EventRecord* event);

namespace hitoolbox {

// Runs before a menu of the menu bar opens on the host and before a test chooses an
// item: the place to enable and mark items. (Callers of MenuKey and MenuEvent bring
// the items up to date themselves.) menu is the menu about to open.
using MenuOpeningHook = void (*)(MenuRef menu, void* refCon);
void SetMenuOpeningHook(MenuOpeningHook hook, void* refCon);

}  // namespace hitoolbox
