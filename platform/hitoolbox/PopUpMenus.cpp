/*
 * Shows pop-up and contextual menus through the host. RunMenu copies each item's UTF-8 text,
 * separator, enabled and checked state into a host item list. It hands that list to the host
 * runner with a 0-based initial item and maps the 0-based answer back to a 1-based item, or 0.
 * PopUpMenuSelect packs that item with the menu ID, while ContextualMenuSelect returns it through
 * out parameters.
 */
#include "platform/hitoolbox/PopUpMenus.h"

#include <vector>

#include "platform/host/HostChoosers.h"

namespace {

// The item's text as given (Unicode where it was set so).
std::string ItemTextUTF8(MenuRef menu, MenuItemIndex index) {
  CFStringRef s = nullptr;
  // A failed copy or null text gives an empty string.
  if (CopyMenuItemTextAsCFString(menu, index, &s) != noErr || s == nullptr) return "";
  // Four bytes per UTF-16 unit plus a terminator covers any UTF-8 conversion; if the conversion
  // fails, the result stays empty.
  std::vector<char> buffer(size_t(CFStringGetLength(s)) * 4 + 1);
  std::string result;
  if (CFStringGetCString(s, buffer.data(), CFIndex(buffer.size()), kCFStringEncodingUTF8)) result = buffer.data();
  CFRelease(s);
  return result;
}

// The item chosen (1-based), or 0.
MenuItemIndex RunMenu(MenuRef menu, Point global, MenuItemIndex current) {
  const UInt16 count = CountMenuItems(menu);
  // Item 0 is the whole menu: when it is disabled, every item is shown disabled.
  const bool menuEnabled = IsMenuItemEnabled(menu, 0);
  std::vector<host::PopupItem> items;
  for (MenuItemIndex i = 1; i <= count; ++i) {
    host::PopupItem item;
    item.text = ItemTextUTF8(menu, i);
    item.separator = IsMenuItemSeparator(menu, i);
    item.enabled = menuEnabled && IsMenuItemEnabled(menu, i);
    // Starts as noMark in case GetItemMark leaves it unset; any mark character is shown as a
    // check.
    CharParameter mark = noMark;
    GetItemMark(menu, i, &mark);
    item.checked = mark != noMark;
    items.push_back(item);
  }
  // No current item (0) becomes -1, so the host shows no initial item.
  const int chosen = host::RunPopupMenu(items, host::HostPoint{global.h, global.v}, int(current) - 1);
  // A negative answer means dismissed and becomes 0.
  return chosen >= 0 ? MenuItemIndex(chosen + 1) : MenuItemIndex(0);
}

}  // namespace

SInt32 PopUpMenuSelect(MenuRef menu, SInt16 top, SInt16 left, SInt16 popUpItem) {
  if (menu == nullptr) return 0;
  // A negative popUpItem is treated as no current item.
  const MenuItemIndex item = RunMenu(menu, Point{top, left}, MenuItemIndex(popUpItem > 0 ? popUpItem : 0));
  if (item == 0) return 0;
  // Menu ID 130 and item 3 give 0x00820003. The ID passes through UInt16, so it fills only the
  // high 16 bits.
  return SInt32((UInt32(UInt16(GetMenuID(menu))) << 16) | item);
}

Boolean IsShowContextualMenuClick(const EventRecord* inEvent) {
  // Only the Control key is tested, and only on mouse-down events.
  return inEvent != nullptr && inEvent->what == mouseDown && (inEvent->modifiers & controlKey) != 0;
}

OSStatus ContextualMenuSelect(MenuRef inMenu, Point inGlobalLocation, Boolean, UInt32, ConstStr255Param, const void*,
                              UInt32* outUserSelectionType, MenuID* outMenuID, MenuItemIndex* outMenuItem) {
  // The outputs are cleared first, so a rejected or cancelled call leaves them at nothing
  // selected.
  if (outUserSelectionType != nullptr) *outUserSelectionType = kCMNothingSelected;
  if (outMenuID != nullptr) *outMenuID = 0;
  if (outMenuItem != nullptr) *outMenuItem = 0;
  if (inMenu == nullptr) return paramErr;
  // Contextual menus open with no current item.
  const MenuItemIndex item = RunMenu(inMenu, inGlobalLocation, 0);
  if (item == 0) return userCanceledErr;
  if (outUserSelectionType != nullptr) *outUserSelectionType = kCMMenuItemSelected;
  if (outMenuID != nullptr) *outMenuID = GetMenuID(inMenu);
  if (outMenuItem != nullptr) *outMenuItem = item;
  return noErr;
}
