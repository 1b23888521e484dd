// Modal choosers of the host: a pop-up menu at a screen point and the colour chooser.
// Both run their own event loop until the user decides. Tests script the answer in
// advance; without a display and without a script they answer "nothing chosen" at once.
#pragma once

#include <string>
#include <vector>

#include "platform/host/HostTypes.h"

namespace host {

struct PopupItem {
  std::string text;  // UTF-8
  bool enabled = true;
  bool separator = false;
  bool checked = false;
};

// The index (from 0) of the chosen item, or -1. current (-1: none) is shown checked
// under the point.
int RunPopupMenu(const std::vector<PopupItem>& items, HostPoint global, int current);

// True with the chosen colour (0xFFRRGGBB) when the user accepts.
bool RunColorChooser(HostColor initial, const std::string& title, HostColor* chosen);

namespace ChooserTesting {

// The next pop-up menu chooses this item (from 0; -1 dismisses it). The choice is made
// in the open menu, as a user's would be; a choice of a disabled item or a separator
// chooses nothing. One script per menu, in order.
void ScriptPopupChoice(int item);
// The next colour chooser ends with this answer.
void ScriptColorChoice(bool accept, HostColor color);
void ClearScripts();
// What the last pop-up menu showed, and how many pop-up menus ran.
std::vector<PopupItem> LastPopupItems();
int PopupMenusShown();

}  // namespace ChooserTesting

}  // namespace host
