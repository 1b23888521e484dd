// Input injection for tests: the events take Qt's normal delivery path to the window
// and arrive in the host event queue at the next ProcessEvents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/HostTypes.h"

namespace host {

class HostWindow;

namespace HostTesting {

// local: content coordinates; modifiers: Mac modifier bits (HostEvents.h).
void InjectMouseDown(HostWindow& window, HostPoint local, std::uint16_t modifiers = 0);
void InjectMouseUp(HostWindow& window, HostPoint local, std::uint16_t modifiers = 0);
void InjectMouseMove(HostWindow& window, HostPoint local, bool buttonDown, std::uint16_t modifiers = 0);
// A key by Mac virtual key code and Mac Roman character code.
void InjectKeyDown(HostWindow& window, std::uint8_t keyCode, std::uint8_t charCode, std::uint16_t modifiers = 0);
void InjectKeyUp(HostWindow& window, std::uint8_t keyCode, std::uint8_t charCode, std::uint16_t modifiers = 0);
// The user's click in the close box.
void InjectCloseRequest(HostWindow& window);
// A key pressed and released as the window system delivers it, at once: shortcuts and
// the menu bar see it first, then it goes to the focus widget of the window.
void InjectSystemKey(HostWindow& window, std::uint8_t keyCode, std::uint8_t charCode, std::uint16_t modifiers = 0);

// A window's menu bar as the host shows it.
struct MenuView;
struct MenuItemView {
  std::string text;     // UTF-8, without the key equivalent
  std::string keyText;  // the key equivalent as shown ("Ctrl+Shift+N"); empty for none
  bool enabled = false;
  bool separator = false;
  bool isShortcut = false;  // the key equivalent is a host shortcut (it must not be)
  char32_t mark = 0;
  bool hasIcon = false;  // the mark is drawn
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::vector<MenuView> submenu;  // its submenu, when it has one
};
struct MenuView {
  std::string title;
  bool enabled = false;
  bool open = false;  // shown on the screen now
  std::vector<MenuItemView> items;
};
// The menus of the window's menu bar in bar order; empty when it shows no bar.
std::vector<MenuView> MenuBarOf(HostWindow& window);
// The menu bar in global coordinates; empty when hidden.
HostRect MenuBarBounds(HostWindow& window);
// The window as the window system holds it (inside its frame: menu bar and content) and
// the part of it that shows the content's image, in global coordinates.
HostRect WindowBounds(HostWindow& window);
HostRect ShownContentBounds(HostWindow& window);
// Opens the menu at that bar position as a click on its title does. False when it
// does not open (missing or disabled).
bool OpenMenu(HostWindow& window, int barIndex);
void CloseMenus(HostWindow& window);
// Chooses an item as the user does: path is the bar position, then the item indices
// (from 0) of the submenu items on the way, then the item. Each menu opens in turn
// and the item is activated in its open menu. False when something on the path is
// missing or disabled; the menus are closed afterwards either way.
bool ChooseMenuItem(HostWindow& window, const std::vector<int>& path);

}  // namespace HostTesting

}  // namespace host
