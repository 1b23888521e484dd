// The application's menu bar as the host shows it: one model, shown as a menu bar on
// every Document window above its content (the content area keeps its place and size).
// Key equivalents are shown as text only: the keys themselves reach the event queue.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Style bits of an item's text.
enum : std::uint8_t { kMenuStyleBold = 1, kMenuStyleItalic = 2, kMenuStyleUnderline = 4 };

struct HostMenuItem {
  std::string text;  // UTF-8
  bool enabled = true;
  bool separator = false;
  char32_t mark = 0;  // shown before the text; 0 for none
  std::uint8_t style = 0;
  char32_t keyChar = 0;             // key equivalent; 0 for none
  std::uint16_t keyModifiers = 0;   // its modifier bits (kModCmd ..., HostEvents.h)
  int submenu = -1;                 // index of a menu that is not in the bar; -1 for none

  bool operator==(const HostMenuItem&) const = default;
};

struct HostMenu {
  std::string title;  // UTF-8
  bool enabled = true;
  bool inBar = true;  // false: only shown as a submenu
  std::vector<HostMenuItem> items;

  bool operator==(const HostMenu&) const = default;
};

// Replaces the model. Menus are known by their index in it; the bar shows the menus
// that are in the bar, in that order, and is hidden when there is none. Only what
// changed is redone, so calling this from the about-to-show callback updates the menu
// that is opening before it appears.
void SetMenuBarModel(const std::vector<HostMenu>& menus);
const std::vector<HostMenu>& MenuBarModel();

// aboutToShow(menu) runs while a menu opens, before it is shown. chosen(menu, item)
// (item counts from 0) runs from the host's event processing after the user chose an
// enabled item and the menus closed.
using MenuAboutToShowCallback = std::function<void(int menu)>;
using MenuChosenCallback = std::function<void(int menu, int item)>;
void SetMenuBarCallbacks(MenuAboutToShowCallback aboutToShow, MenuChosenCallback chosen);

}  // namespace host
