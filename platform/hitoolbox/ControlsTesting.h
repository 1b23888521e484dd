// Scripted answers for the modal choosers that controls open, for tests: the next
// pop-up menu (of a pop-up button, a bevel button or a contextual menu) and the next
// colour chooser. Scripts are used in order, one per chooser.
#pragma once

#include <string>
#include <vector>

#include "platform/hitoolbox/Menus.h"
#include "platform/quickdraw/Quickdraw.h"

namespace ControlsTesting {

// item: 1-based; 0 dismisses the menu without a choice.
void ChoosePopUpItem(MenuItemIndex item);
void ChooseColor(const RGBColor& color);
void CancelColorChooser();
void ClearScripts();
// Pop-up menus shown so far, and the item texts (UTF-8) of the last one.
int PopUpMenusShown();
std::vector<std::string> LastPopUpItemTexts();

}  // namespace ControlsTesting
