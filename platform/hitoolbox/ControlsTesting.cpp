/*
 * Scripts the host's modal choosers for tests by turning the Toolbox-side values these calls take
 * into the host testing hooks' forms, and reads back what the last pop-up menu showed. Each call
 * passes straight through to host::ChooserTesting, so no state is kept here.
 */
#include "platform/hitoolbox/ControlsTesting.h"

#include "platform/host/HostChoosers.h"

namespace ControlsTesting {

// The 1-based menu item becomes a zero-based host index, so item 3 scripts index 2 and item 0
// scripts -1.
void ChoosePopUpItem(MenuItemIndex item) { host::ChooserTesting::ScriptPopupChoice(int(item) - 1); }

void ChooseColor(const RGBColor& color) {
  // Keeps the high byte of each 16-bit channel and packs them as alpha, red, green and blue with
  // alpha fully set; red 0xFFFF, green 0, blue 0x8000 gives 0xFFFF0080.
  host::ChooserTesting::ScriptColorChoice(
      true, 0xFF000000u | (UInt32(color.red >> 8) << 16) | (UInt32(color.green >> 8) << 8) | UInt32(color.blue >> 8));
}

void CancelColorChooser() { host::ChooserTesting::ScriptColorChoice(false, 0); }

void ClearScripts() { host::ChooserTesting::ClearScripts(); }

int PopUpMenusShown() { return host::ChooserTesting::PopupMenusShown(); }

std::vector<std::string> LastPopUpItemTexts() {
  std::vector<std::string> texts;
  for (const host::PopupItem& item : host::ChooserTesting::LastPopupItems()) texts.push_back(item.text);
  return texts;
}

}  // namespace ControlsTesting
