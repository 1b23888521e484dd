/*
 * Keeps the application's menus and menu bar as an in-memory model and mirrors it to the host's
 * menu bar. Menus stay alive in a set until DisposeMenu. The bar is two lists of references:
 * top-level menus and submenus. Every change marks the host copy stale, and UpdateHostMenuBar
 * rebuilds the host model, recording each menu's ID by its index so that host callbacks can map
 * back to menus. Host choices are queued and later offered as mouse-down events carrying the
 * choice. MenuSelect hands back the choice given through SetPendingMenuChoice, and MenuKey and
 * MenuEvent find key equivalents; both pass the result through Choose, which tries the item's
 * command first.
 */
#include "platform/hitoolbox/Menus.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "platform/hitoolbox/HIToolboxInternal.h"
#include "platform/host/HostApp.h"
#include "platform/host/HostEvents.h"
#include "platform/host/HostMenuBar.h"
#include "platform/resources/Resources.h"
#include "platform/toolbox/MacMemory.h"
#include "platform/toolbox/TextUtils.h"
#include "platform/toolbox/Timing.h"

// A menu's ID, title, whole-menu enable flag and its items in order; the API's item indexes are
// 1-based positions in items.
struct OpaqueMenuRef {
  struct Item {
    std::string text;     // Mac Roman
    // Filled only by MacRomanOf when the Mac Roman round trip loses something; SetMenuItemText
    // clears it, and PushMenuBar shows it in preference to text.
    std::string unicode;  // UTF-8, when the text was given with characters Mac Roman lacks
    bool enabled = true;
    bool separator = false;
    // Mark character as a Mac Roman byte; noMark (0) means no mark.
    UInt8 mark = 0;
    UInt8 style = 0;
    // 0 means no key equivalent: FindKey skips the item and PushMenuBar sends no key.
    UInt8 cmdChar = 0;
    // Bits of the kMenu*Modifier values; FindKey compares them exactly against the pressed
    // modifiers.
    UInt8 modifiers = kMenuNoModifiers;
    // 0 means no command, and Choose then returns the choice without sending anything.
    MenuCommand command = 0;
    // ID of the submenu, 0 for none; it is resolved by ID at use, so the submenu must be in the
    // bar to be found.
    MenuID submenu = 0;
  };

  MenuID id = 0;
  std::string title;
  // Cleared and set through item 0 of DisableMenuItem and EnableMenuItem; a disabled menu hides
  // every item from FindKey and OfferChoice.
  bool enabled = true;
  std::vector<Item> items;
};

namespace {

using MenuItem = OpaqueMenuRef::Item;

}  // namespace

namespace hitoolbox {

namespace {

// The menus made and not yet disposed; those left at exit are freed with the set.
struct LiveMenuSet : std::unordered_set<MenuRef> {
  LiveMenuSet() = default;
  // Copying is forbidden because two copies would each delete the same menus.
  LiveMenuSet(const LiveMenuSet&) = delete;
  LiveMenuSet& operator=(const LiveMenuSet&) = delete;
  // Runs at static destruction and frees every menu still registered, so menus never disposed are
  // not leaked.
  ~LiveMenuSet() {
    for (MenuRef menu : *this) delete menu;
  }
};
LiveMenuSet gLiveMenus;
std::vector<MenuRef> gBar;          // menus of the bar, left to right
std::vector<MenuRef> gSubmenus;     // menus inserted as submenus
// Set by SetPendingMenuChoice and consumed, once, by MenuSelect.
SInt32 gPendingChoice = 0;
// Recorded by HiliteMenu and Choose; Choose resets it to 0 when a command handler took the choice.
MenuID gHilited = 0;
MenuOpeningHook gOpeningHook = nullptr;
void* gOpeningRefCon = nullptr;

// The host's menu bar: the IDs of the menus of the model it was given last, by index.
std::vector<MenuID> gHostMenus;
// Set by MenuBarChanged and cleared at the start of PushMenuBar.
bool gHostStale = false;
// The host callbacks are registered once, on the first push.
bool gHostCallbacks = false;
std::vector<SInt32> gHostChoices;  // chosen on the host, not yet offered

// The ID given to the menu that CreateStandardWindowMenu makes.
constexpr MenuID kStandardWindowMenuID = 32700;

// Rejects null and any pointer not (or no longer) in the live set; every accessor reaches menus
// through this check.
bool Live(MenuRef menu) { return menu && gLiveMenus.count(menu) != 0; }

// 1-based lookup that gives null for a menu that is not live, for item 0 and past the end: with 3
// items, item 3 is items[2] and item 4 is null.
MenuItem* ItemAt(MenuRef menu, MenuItemIndex item) {
  if (!Live(menu) || item < 1 || item > menu->items.size()) return nullptr;
  return &menu->items[item - 1];
}

// Exactly "-" makes a disabled separator, and the text is kept as given.
MenuItem MakeItem(std::string text) {
  MenuItem item;
  item.separator = text == "-";
  if (item.separator) item.enabled = false;
  item.text = std::move(text);
  return item;
}

// Every menu of the bar, submenus after the top-level ones.
std::vector<MenuRef> BarMenus() {
  // Skipping dead entries matters because DisposeMenu is not the only way a pointer can leave the
  // live set. The order, top-level menus then submenus, decides which menu wins when two share an
  // ID in GetMenuHandle and FindKey, and it gives the indexes PushMenuBar sends to the host.
  std::vector<MenuRef> all;
  for (MenuRef m : gBar) {
    if (Live(m)) all.push_back(m);
  }
  for (MenuRef m : gSubmenus) {
    if (Live(m)) all.push_back(m);
  }
  return all;
}

void RemoveFromBar(MenuRef menu) {
  // Removes every occurrence from both lists, so a menu appears at most once after InsertMenu
  // re-adds it.
  gBar.erase(std::remove(gBar.begin(), gBar.end(), menu), gBar.end());
  gSubmenus.erase(std::remove(gSubmenus.begin(), gSubmenus.end(), menu), gSubmenus.end());
}

// A big-endian reader that refuses to run past the end.
class Reader {
 public:
  // Holds a non-owning pointer, so the handle's data must stay in place while it is read.
  Reader(const UInt8* data, size_t size) : data_(data), size_(size) {}
  bool U8(UInt8& v) {
    if (pos_ + 1 > size_) return false;
    v = data_[pos_++];
    return true;
  }
  bool U16(UInt16& v) {
    if (pos_ + 2 > size_) return false;
    // Big-endian: the bytes 0x12 0x34 give 0x1234.
    v = UInt16((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool S16(SInt16& v) {
    UInt16 u;
    if (!U16(u)) return false;
    // Reinterprets the bits: 0xFFFF gives -1.
    v = SInt16(u);
    return true;
  }
  bool U32(UInt32& v) {
    UInt16 hi, lo;
    if (!U16(hi) || !U16(lo)) return false;
    v = (UInt32(hi) << 16) | lo;
    return true;
  }
  bool PString(std::string& s) {
    UInt8 len;
    // A length byte, then that many bytes; it fails when they would run past the end.
    if (!U8(len) || pos_ + len > size_) return false;
    s.assign(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len;
    return true;
  }

 private:
  const UInt8* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Layout: ID, a flags byte (bit 0 enabled), a Pascal title and an item count. Each item then has
// Pascal text, a 32-bit command, then cmdChar, modifiers, mark, style and a flags byte (bit 0
// enabled, bit 1 separator), and a 16-bit submenu ID. It returns false on truncated data and
// leaves menu partly filled.
bool ParseMenu(Reader& in, OpaqueMenuRef& menu) {
  UInt8 flags;
  UInt16 count;
  if (!in.S16(menu.id) || !in.U8(flags) || !in.PString(menu.title) || !in.U16(count)) return false;
  menu.enabled = (flags & 1) != 0;
  for (UInt16 i = 0; i < count; ++i) {
    MenuItem item;
    UInt32 command;
    UInt8 itemFlags;
    SInt16 submenu;
    if (!in.PString(item.text) || !in.U32(command) || !in.U8(item.cmdChar) || !in.U8(item.modifiers) ||
        !in.U8(item.mark) || !in.U8(item.style) || !in.U8(itemFlags) || !in.S16(submenu))
      return false;
    item.command = command;
    // Only the Shift and Option bits of the resource are kept.
    item.modifiers &= kMenuShiftModifier | kMenuOptionModifier;
    item.enabled = (itemFlags & 1) != 0;
    // A separator here comes from the flag bit alone, not from the text "-".
    item.separator = (itemFlags & 2) != 0;
    item.submenu = submenu;
    menu.items.push_back(std::move(item));
  }
  return true;
}

// The menu bar handle: u16 count, then per menu its pointer and a submenu flag.
struct MenuListEntry {
  MenuRef menu;
  UInt8 submenu;
};

MenuBarHandle MakeMenuList(const std::vector<MenuListEntry>& entries) {
  // The handle holds a native-endian count at offset 0 and then the entries; memcpy is used
  // because the entries at offset 2 are not aligned.
  Handle h = NewHandle(Size(sizeof(UInt16) + entries.size() * sizeof(MenuListEntry)));
  if (h == nullptr) return nullptr;
  // A list longer than 65535 entries would have its count truncated.
  const UInt16 count = UInt16(entries.size());
  std::memcpy(*h, &count, sizeof count);
  if (!entries.empty()) std::memcpy(*h + sizeof count, entries.data(), entries.size() * sizeof(MenuListEntry));
  return h;
}

// Returns an empty list for a null handle, for one shorter than the count, or for one too short
// for the count it claims.
std::vector<MenuListEntry> ReadMenuList(MenuBarHandle h) {
  std::vector<MenuListEntry> entries;
  if (h == nullptr || *h == nullptr) return entries;
  const Size size = GetHandleSize(h);
  UInt16 count = 0;
  if (size < Size(sizeof count)) return entries;
  std::memcpy(&count, *h, sizeof count);
  if (size < Size(sizeof count + count * sizeof(MenuListEntry))) return entries;
  entries.resize(count);
  if (count) std::memcpy(entries.data(), *h + sizeof count, count * sizeof(MenuListEntry));
  return entries;
}

UInt8 ToUpper(UInt8 c) { return MacRomanToUpper(c); }

// The choice of an enabled item in an enabled menu of the bar whose key equivalent
// matches, with exactly the given modifiers.
SInt32 FindKey(UInt8 ch, UInt8 modifiers) {
  if (ch == 0) return 0;
  for (MenuRef m : BarMenus()) {
    if (!m->enabled) continue;
    for (size_t i = 0; i < m->items.size(); ++i) {
      const MenuItem& item = m->items[i];
      if (!item.enabled || item.separator || item.cmdChar == 0) continue;
      if (ToUpper(item.cmdChar) != ToUpper(ch) || item.modifiers != modifiers) continue;
      return (SInt32(m->id) << 16) | SInt32(i + 1);
    }
  }
  return 0;
}

// Sends the item's command to the Carbon handlers first; 0 when one of them took it.
SInt32 Choose(SInt32 choice) {
  if (choice == 0) return 0;
  const MenuID id = MenuID(choice >> 16);
  const MenuItemIndex index = MenuItemIndex(choice & 0xFFFF);
  MenuRef menu = GetMenuHandle(id);
  gHilited = id;
  MenuItem* item = ItemAt(menu, index);
  if (item && item->command != 0 && SendMenuCommand(item->command, menu, index)) {
    gHilited = 0;
    return 0;
  }
  return choice;
}

// 0 tells the host there is no mark; check and diamond get their Unicode symbols, and any other
// byte is converted as a Mac Roman character.
char32_t MarkCharacter(UInt8 mark) {
  switch (mark) {
    case noMark: return 0;
    case checkMark: return U'\u2713';
    case diamondMark: return U'\u25C6';
    default: return MacRomanToUnicode(mark);
  }
}

std::uint16_t KeyModifiersOf(const MenuItem& item) {
  // Command is implied unless kMenuNoCommandModifier is set: Shift|Option gives Cmd+Shift+Option.
  std::uint16_t m = (item.modifiers & kMenuNoCommandModifier) ? 0 : host::kModCmd;
  if (item.modifiers & kMenuShiftModifier) m |= host::kModShift;
  if (item.modifiers & kMenuOptionModifier) m |= host::kModOption;
  if (item.modifiers & kMenuControlModifier) m |= host::kModControl;
  return m;
}

// index is a position in the model sent last. The hook runs first so it can enable and mark items,
// and the push then makes its edits appear in the menu that is opening.
void HostMenuOpening(int index) {
  if (index < 0 || size_t(index) >= gHostMenus.size()) return;
  MenuRef menu = GetMenuHandle(gHostMenus[size_t(index)]);
  if (menu && gOpeningHook) gOpeningHook(menu, gOpeningRefCon);
  UpdateHostMenuBar();  // before the menu appears
}

void HostMenuChosen(int index, int item) {
  if (index < 0 || size_t(index) >= gHostMenus.size()) return;
  // The host's 0-based item becomes a 1-based choice. It is only queued here; OfferHostMenuChoices
  // acts on it.
  gHostChoices.push_back((SInt32(gHostMenus[size_t(index)]) << 16) | SInt32(item + 1));
}

void PushMenuBar() {
  // Cleared first, so a change made while pushing marks the bar stale again.
  gHostStale = false;
  if (!gHostCallbacks) {
    gHostCallbacks = true;
    host::SetMenuBarCallbacks(&HostMenuOpening, &HostMenuChosen);
  }
  const std::vector<MenuRef> menus = BarMenus();
  std::vector<host::HostMenu> model;
  // Rebuilt in step with model, so host index k always maps to gHostMenus[k].
  gHostMenus.clear();
  for (MenuRef m : menus) {
    host::HostMenu hm;
    hm.title = MacRomanToUTF8(m->title);
    hm.enabled = m->enabled;
    // Tells the host which menus are top-level; the submenus are sent too, but only as targets of
    // links.
    hm.inBar = std::find(gBar.begin(), gBar.end(), m) != gBar.end();
    for (const MenuItem& item : m->items) {
      host::HostMenuItem hi;
      hi.separator = item.separator;
      // Separators get no text, and the UTF-8 form wins when present.
      if (!item.separator) hi.text = item.unicode.empty() ? MacRomanToUTF8(item.text) : item.unicode;
      hi.enabled = item.enabled;
      hi.mark = MarkCharacter(item.mark);
      hi.style = item.style;
      if (item.cmdChar != 0) {
        hi.keyChar = MacRomanToUnicode(item.cmdChar);
        hi.keyModifiers = KeyModifiersOf(item);
      }
      if (item.submenu != 0) {
        // A link resolves to the index of the first sent menu with that ID; with no match
        // hi.submenu keeps its default.
        for (size_t k = 0; k < menus.size(); ++k) {
          if (menus[k]->id == item.submenu) {
            hi.submenu = int(k);
            break;
          }
        }
      }
      hm.items.push_back(std::move(hi));
    }
    model.push_back(std::move(hm));
    gHostMenus.push_back(m->id);
  }
  host::SetMenuBarModel(model);
}

}  // namespace

// Only flags the model; the push waits for UpdateHostMenuBar.
void MenuBarChanged() { gHostStale = true; }

void UpdateHostMenuBar() {
  // Pushes only when stale, so repeated calls cost nothing.
  if (gHostStale) PushMenuBar();
}

void OfferHostMenuChoices() {
  std::vector<SInt32> choices;
  // Swapping first means choices arriving while OfferChoice runs the hook go to a fresh list, not
  // the one being iterated.
  choices.swap(gHostChoices);
  // A choice that OfferChoice refuses is dropped.
  for (SInt32 choice : choices) OfferChoice(MenuID(choice >> 16), MenuItemIndex(choice & 0xFFFF));
}

void SetPendingMenuChoice(SInt32 choice) { gPendingChoice = choice; }

std::string PascalToString(ConstStr255Param s) {
  // Null gives an empty string; otherwise the length byte and that many bytes.
  return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string();
}

void StringToPascal(const std::string& s, Str255 out) {
  // Truncates to 255 bytes; out must hold 256.
  const size_t n = std::min<size_t>(s.size(), 255);
  out[0] = UInt8(n);
  std::memcpy(out + 1, s.data(), n);
}

void SetMenuOpeningHook(MenuOpeningHook hook, void* refCon) {
  gOpeningHook = hook;
  gOpeningRefCon = refCon;
}

// The hook runs before the checks, so it can enable the item being chosen. The menu is found again
// because the hook may have replaced it. A missing menu or item, a disabled menu or item, and a
// separator all give false with nothing queued.
bool OfferChoice(MenuID menuID, MenuItemIndex index) {
  MenuRef menu = GetMenuHandle(menuID);
  if (menu == nullptr) return false;
  if (gOpeningHook) gOpeningHook(menu, gOpeningRefCon);
  menu = GetMenuHandle(menuID);  // the hook may have rebuilt the bar
  const MenuItem* item = ItemAt(menu, index);
  if (item == nullptr || !menu->enabled || !item->enabled || item->separator) return false;
  const host::HostRect screen = host::ScreenBounds();
  QueuedEvent click;
  click.record.what = mouseDown;
  click.record.when = TickCount();
  // Point is vertical then horizontal: half the bar height (10) less than the screen's top, and 10
  // right of its left edge.
  click.record.where = Point{SInt16(screen.top - GetMBarHeight() / 2), SInt16(screen.left + 10)};
  click.record.modifiers = KeyModifiers();
  // The queued event carries the packed choice, for example menu 128 item 2 gives 0x00800002.
  click.menuChoice = (SInt32(menuID) << 16) | index;
  QueueEvent(click);
  return true;
}

}  // namespace hitoolbox

using namespace hitoolbox;

// ---- Menus ----

MenuRef NewMenu(MenuID menuID, ConstStr255Param title) {
  // Registered as live but not placed in the bar, so GetMenuHandle finds it only after InsertMenu.
  auto* menu = new OpaqueMenuRef;
  menu->id = menuID;
  menu->title = PascalToString(title);
  gLiveMenus.insert(menu);
  return menu;
}

// Each call parses a fresh copy; when parsing fails the unique_ptr frees it before it is
// registered.
MenuRef GetMenu(SInt16 resourceID) {
  Handle h = GetResource(FOUR_CHAR_CODE("MENU"), resourceID);
  if (h == nullptr || *h == nullptr) return nullptr;
  Reader in(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)));
  auto menu = std::make_unique<OpaqueMenuRef>();
  if (!ParseMenu(in, *menu)) return nullptr;
  gLiveMenus.insert(menu.get());
  return menu.release();
}

void DisposeMenu(MenuRef menu) {
  // Unknown pointers are ignored. The menu leaves both bar lists and the live set before it is
  // deleted.
  if (!Live(menu)) return;
  MenuBarChanged();
  RemoveFromBar(menu);
  gLiveMenus.erase(menu);
  delete menu;
}

// 0 for a menu that is not live.
MenuID GetMenuID(MenuRef menu) { return Live(menu) ? menu->id : 0; }

void SetMenuTitle(MenuRef menu, ConstStr255Param title) {
  // Marks the bar changed even when the menu is not live.
  MenuBarChanged();
  if (Live(menu)) menu->title = PascalToString(title);
}

StringPtr GetMenuTitle(MenuRef menu, Str255 title) {
  if (title == nullptr) return nullptr;
  // A menu that is not live gives an empty title; a null buffer gives null.
  StringToPascal(Live(menu) ? menu->title : std::string(), title);
  return title;
}

// The count is truncated to 16 bits.
UInt16 CountMenuItems(MenuRef menu) { return Live(menu) ? UInt16(menu->items.size()) : 0; }

// 0xFFFF is clamped to the item count, which appends.
void AppendMenuItemText(MenuRef menu, ConstStr255Param text) { InsertMenuItemText(menu, text, 0xFFFF); }

void InsertMenuItemText(MenuRef menu, ConstStr255Param text, MenuItemIndex afterItem) {
  if (!Live(menu)) return;
  MenuBarChanged();
  // afterItem 0 inserts at the front; with 3 items afterItem 1 inserts at position 1 (second), and
  // afterItem 10 appends.
  const size_t at = std::min<size_t>(afterItem, menu->items.size());
  menu->items.insert(menu->items.begin() + std::ptrdiff_t(at), MakeItem(PascalToString(text)));
}

namespace {

// The Mac Roman form of text, and its UTF-8 form when Mac Roman cannot hold it (else
// empty), so that the item can still show it as given.
bool MacRomanOf(CFStringRef text, std::string& out, std::string& unicode) {
  if (text == nullptr) return false;
  std::vector<char> utf8(size_t(CFStringGetLength(text)) * 4 + 1);
  if (!CFStringGetCString(text, utf8.data(), CFIndex(utf8.size()), kCFStringEncodingUTF8)) return false;
  UTF8ToMacRoman(utf8.data(), out, '?');
  if (out.size() > 255) out.resize(255);
  unicode = MacRomanToUTF8(out) == utf8.data() ? std::string() : std::string(utf8.data());
  return true;
}

}  // namespace

// The attributes are ignored. After the menu check the bar is marked changed even if the
// conversion fails; on success outNewItem gets the new item's index, the new count.
OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, UInt32, MenuCommand commandID,
                                        MenuItemIndex* outNewItem) {
  if (!Live(menu)) return menuNotFoundErr;
  MenuBarChanged();
  std::string bytes;
  std::string unicode;
  if (!MacRomanOf(text, bytes, unicode)) return paramErr;
  MenuItem item = MakeItem(bytes);
  item.unicode = std::move(unicode);
  item.command = commandID;
  menu->items.push_back(std::move(item));
  if (outNewItem) *outNewItem = MenuItemIndex(menu->items.size());
  return noErr;
}

void DeleteMenuItem(MenuRef menu, MenuItemIndex item) {
  MenuBarChanged();
  // An out-of-range index changes nothing.
  if (ItemAt(menu, item)) menu->items.erase(menu->items.begin() + (item - 1));
}

void DeleteMenuItems(MenuRef menu, MenuItemIndex firstItem, ItemCount numItems) {
  MenuBarChanged();
  if (!ItemAt(menu, firstItem)) return;
  const size_t first = firstItem - 1;
  // The count is clamped to the items left: with 5 items, first 4 and numItems 10 remove items 4
  // and 5; numItems 0 removes none.
  const size_t count = std::min<size_t>(numItems, menu->items.size() - first);
  menu->items.erase(menu->items.begin() + std::ptrdiff_t(first), menu->items.begin() + std::ptrdiff_t(first + count));
}

void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param text) {
  MenuBarChanged();
  if (MenuItem* i = ItemAt(menu, item)) {
    i->text = PascalToString(text);
    // Clearing unicode makes the new Mac Roman text the one shown.
    i->unicode.clear();
  }
}

void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 text) {
  if (text == nullptr) return;
  const MenuItem* i = ItemAt(menu, item);
  // Always the Mac Roman text, even when a UTF-8 form is shown; a missing item gives an empty
  // string.
  StringToPascal(i ? i->text : std::string(), text);
}

OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text) {
  MenuBarChanged();
  MenuItem* i = ItemAt(menu, item);
  if (i == nullptr) return menuItemNotFoundErr;
  std::string bytes;
  std::string unicode;
  // On paramErr the item's text is left as it was.
  if (!MacRomanOf(text, bytes, unicode)) return paramErr;
  i->text = bytes;
  i->unicode = std::move(unicode);
  return noErr;
}

// Prefers the UTF-8 form, else decodes the Mac Roman text; a failed creation gives memFullErr.
// Follows the Create rule, so the caller releases the string.
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText) {
  const MenuItem* i = ItemAt(menu, item);
  if (i == nullptr) return menuItemNotFoundErr;
  if (outText == nullptr) return paramErr;
  if (!i->unicode.empty()) {
    *outText = CFStringCreateWithCString(nullptr, i->unicode.c_str(), kCFStringEncodingUTF8);
    return *outText ? OSStatus(noErr) : OSStatus(memFullErr);
  }
  Str255 buffer;
  StringToPascal(i->text, buffer);
  *outText = CFStringCreateWithPascalString(nullptr, buffer, kCFStringEncodingMacRoman);
  return *outText ? OSStatus(noErr) : OSStatus(memFullErr);
}

Boolean IsMenuItemSeparator(MenuRef menu, MenuItemIndex item) {
  const MenuItem* i = ItemAt(menu, item);
  return i && i->separator;
}

void EnableMenuItem(MenuRef menu, MenuItemIndex item) {
  MenuBarChanged();
  // Item 0 changes only the menu's flag; the items' own flags are kept.
  if (item == 0) {
    if (Live(menu)) menu->enabled = true;
  } else if (MenuItem* i = ItemAt(menu, item)) {
    i->enabled = true;
  }
}

void DisableMenuItem(MenuRef menu, MenuItemIndex item) {
  MenuBarChanged();
  if (item == 0) {
    if (Live(menu)) menu->enabled = false;
  } else if (MenuItem* i = ItemAt(menu, item)) {
    i->enabled = false;
  }
}

Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item) {
  // An item counts as enabled only while its menu is enabled as well.
  if (item == 0) return Live(menu) && menu->enabled;
  const MenuItem* i = ItemAt(menu, item);
  return i && i->enabled && menu->enabled;
}

void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked) {
  // Checking replaces any other mark, and unchecking removes every mark.
  SetItemMark(menu, item, checked ? checkMark : noMark);
}

void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter markChar) {
  MenuBarChanged();
  // Only the low byte of markChar is kept.
  if (MenuItem* i = ItemAt(menu, item)) i->mark = UInt8(markChar);
}

void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* markChar) {
  if (markChar == nullptr) return;
  const MenuItem* i = ItemAt(menu, item);
  *markChar = i ? CharParameter(i->mark) : CharParameter(noMark);
}

void SetItemStyle(MenuRef menu, MenuItemIndex item, SInt16 style) {
  MenuBarChanged();
  // Only the low 8 bits of style are kept.
  if (MenuItem* i = ItemAt(menu, item)) i->style = UInt8(style);
}

void GetItemStyle(MenuRef menu, MenuItemIndex item, SInt16* style) {
  if (style == nullptr) return;
  const MenuItem* i = ItemAt(menu, item);
  *style = i ? i->style : 0;
}

void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter cmdChar) {
  MenuBarChanged();
  // Only the low byte is kept; 0 removes the key equivalent.
  if (MenuItem* i = ItemAt(menu, item)) i->cmdChar = UInt8(cmdChar);
}

void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* cmdChar) {
  if (cmdChar == nullptr) return;
  const MenuItem* i = ItemAt(menu, item);
  *cmdChar = i ? i->cmdChar : 0;
}

OSErr SetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8 modifiers) {
  MenuBarChanged();
  MenuItem* i = ItemAt(menu, item);
  if (i == nullptr) return OSErr(menuItemNotFoundErr);
  // Stored as given, unlike ParseMenu, which keeps only Shift and Option.
  i->modifiers = modifiers;
  return noErr;
}

OSErr GetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8* modifiers) {
  const MenuItem* i = ItemAt(menu, item);
  if (i == nullptr) return OSErr(menuItemNotFoundErr);
  if (modifiers) *modifiers = i->modifiers;
  return noErr;
}

OSErr SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand commandID) {
  // No MenuBarChanged here: the command ID is not part of the host model.
  MenuItem* i = ItemAt(menu, item);
  if (i == nullptr) return OSErr(menuItemNotFoundErr);
  i->command = commandID;
  return noErr;
}

OSErr GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* commandID) {
  const MenuItem* i = ItemAt(menu, item);
  if (i == nullptr) return OSErr(menuItemNotFoundErr);
  if (commandID) *commandID = i->command;
  return noErr;
}

// A null menu searches BarMenus order. A live menu searches itself and then the submenus it
// reaches through item IDs, found through GetMenuHandle, so only submenus in the bar count.
// Matches are counted across that order, and itemIndex 2 returns the second. commandID 0 matches
// items without a command.
OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, UInt32 itemIndex, MenuRef* outMenu,
                                     MenuItemIndex* outIndex) {
  if (itemIndex < 1) return paramErr;
  std::vector<MenuRef> search;
  if (menu == nullptr) {
    search = BarMenus();
  } else if (Live(menu)) {
    search.push_back(menu);
    // Its submenus, breadth first, each once.
    for (size_t k = 0; k < search.size(); ++k) {
      for (const MenuItem& item : search[k]->items) {
        MenuRef sub = item.submenu ? GetMenuHandle(item.submenu) : nullptr;
        if (sub && std::find(search.begin(), search.end(), sub) == search.end()) search.push_back(sub);
      }
    }
  } else {
    return menuNotFoundErr;
  }
  UInt32 seen = 0;
  for (MenuRef m : search) {
    for (size_t i = 0; i < m->items.size(); ++i) {
      if (m->items[i].command != commandID || ++seen != itemIndex) continue;
      if (outMenu) *outMenu = m;
      if (outIndex) *outIndex = MenuItemIndex(i + 1);
      return noErr;
    }
  }
  return menuItemNotFoundErr;
}

OSErr SetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID hierID) {
  MenuBarChanged();
  MenuItem* i = ItemAt(menu, item);
  if (i == nullptr) return OSErr(menuItemNotFoundErr);
  i->submenu = hierID;
  return noErr;
}

OSErr GetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID* hierID) {
  const MenuItem* i = ItemAt(menu, item);
  if (i == nullptr) return OSErr(menuItemNotFoundErr);
  if (hierID) *hierID = i->submenu;
  return noErr;
}

// The options are ignored. The menu is new, not in the bar, and left to the caller.
OSStatus CreateStandardWindowMenu(OptionBits, MenuRef* outMenu) {
  if (outMenu == nullptr) return paramErr;
  // A Pascal string: the length byte 6, then the title.
  static const unsigned char kTitle[] = "\x06Window";
  MenuRef menu = NewMenu(kStandardWindowMenuID, kTitle);
  struct Entry {
    const char* text;
    MenuCommand command;
    UInt8 key;
  };
  static const Entry kEntries[] = {
      {"Minimize Window", kHICommandMinimizeWindow, 'M'},
      {"Zoom", kHICommandZoomWindow, 0},
      {"-", 0, 0},
      {"Bring All to Front", kHICommandBringAllToFront, 0},
  };
  for (const Entry& e : kEntries) {
    MenuItem item = MakeItem(e.text);
    item.command = e.command;
    // Only Minimize gets a key, Command-M.
    item.cmdChar = e.key;
    menu->items.push_back(std::move(item));
  }
  *outMenu = menu;
  return noErr;
}

// ---- The menu bar ----

void InsertMenu(MenuRef menu, MenuID beforeID) {
  // Removing first makes a second InsertMenu move the menu instead of duplicating it. hierMenu
  // appends to the submenus; beforeID 0, or an ID not in the bar, appends to the top level, since
  // find_if then returns end.
  if (!Live(menu)) return;
  MenuBarChanged();
  RemoveFromBar(menu);
  if (beforeID == hierMenu) {
    gSubmenus.push_back(menu);
    return;
  }
  auto it = std::find_if(gBar.begin(), gBar.end(), [beforeID](MenuRef m) { return Live(m) && m->id == beforeID; });
  gBar.insert(beforeID == 0 ? gBar.end() : it, menu);
}

void DeleteMenu(MenuID menuID) {
  MenuBarChanged();
  // Only leaves the bar; the menu stays alive until DisposeMenu.
  if (MenuRef menu = GetMenuHandle(menuID)) RemoveFromBar(menu);
}

void ClearMenuBar() {
  MenuBarChanged();
  // The menus are not disposed.
  gBar.clear();
  gSubmenus.clear();
}

MenuRef GetMenuHandle(MenuID menuID) {
  // Finds only menus in the bar, top-level ones first, so a live menu that is not inserted gives
  // null.
  for (MenuRef m : BarMenus()) {
    if (m->id == menuID) return m;
  }
  return nullptr;
}

MenuRef GetMenuRef(MenuID menuID) { return GetMenuHandle(menuID); }

// Layout: a 16-bit count, then that many 16-bit 'MENU' IDs. When a menu fails to load, the ones
// loaded so far are disposed. The menus are not put in the bar; SetMenuBar does that.
MenuBarHandle GetNewMBar(SInt16 menuBarID) {
  Handle h = GetResource(FOUR_CHAR_CODE("MBAR"), menuBarID);
  if (h == nullptr || *h == nullptr) return nullptr;
  Reader in(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)));
  UInt16 count;
  if (!in.U16(count)) return nullptr;
  std::vector<SInt16> ids(count);
  for (SInt16& id : ids) {
    if (!in.S16(id)) return nullptr;
  }
  std::vector<MenuListEntry> entries;
  for (SInt16 id : ids) {
    MenuRef menu = GetMenu(id);
    if (menu == nullptr) {
      for (const MenuListEntry& e : entries) DisposeMenu(e.menu);
      return nullptr;
    }
    entries.push_back(MenuListEntry{menu, 0});
  }
  return MakeMenuList(entries);
}

// A snapshot with the submenu flag per entry; the caller frees it with DisposeMenuBar.
MenuBarHandle GetMenuBar() {
  std::vector<MenuListEntry> entries;
  for (MenuRef m : gBar) {
    if (Live(m)) entries.push_back(MenuListEntry{m, 0});
  }
  for (MenuRef m : gSubmenus) {
    if (Live(m)) entries.push_back(MenuListEntry{m, 1});
  }
  return MakeMenuList(entries);
}

void SetMenuBar(MenuBarHandle menuList) {
  MenuBarChanged();
  // Replaces the whole bar; entries whose menus are no longer live are skipped.
  ClearMenuBar();
  for (const MenuListEntry& e : ReadMenuList(menuList)) {
    if (!Live(e.menu)) continue;
    (e.submenu ? gSubmenus : gBar).push_back(e.menu);
  }
}

void DisposeMenuBar(MenuBarHandle menuList) {
  // Frees only the list; the menus it names stay alive.
  if (menuList) DisposeHandle(menuList);
}

void DrawMenuBar() {
  // Marks the bar and pushes it at once.
  MenuBarChanged();
  UpdateHostMenuBar();
}

// Shown at the next pass of the event loop.
void InvalMenuBar() { MenuBarChanged(); }

// Fixed at 20; OfferChoice aims at half of it.
SInt16 GetMBarHeight() { return 20; }

void HiliteMenu(MenuID menuID) { gHilited = menuID; }

// The point is ignored. The pending choice is consumed, so a second call returns 0 until another
// is set.
SInt32 MenuSelect(Point) {
  const SInt32 choice = gPendingChoice;
  gPendingChoice = 0;
  return Choose(choice);
}

SInt32 MenuKey(CharParameter ch) { return Choose(FindKey(UInt8(ch), kMenuNoModifiers)); }

UInt32 MenuEvent(const EventRecord* event) {
  // Only key-down and auto-key events with Command held are considered; anything else gives 0.
  if (event == nullptr || (event->what != keyDown && event->what != autoKey) || !(event->modifiers & cmdKey)) return 0;
  UInt8 modifiers = kMenuNoModifiers;
  if (event->modifiers & shiftKey) modifiers |= kMenuShiftModifier;
  if (event->modifiers & optionKey) modifiers |= kMenuOptionModifier;
  if (event->modifiers & controlKey) modifiers |= kMenuControlModifier;
  // Cmd-Shift-S becomes FindKey('S', kMenuShiftModifier); charCodeMask keeps the character byte.
  return UInt32(Choose(FindKey(UInt8(event->message & charCodeMask), modifiers)));
}
