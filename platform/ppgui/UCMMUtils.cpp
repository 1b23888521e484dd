/*
 * Removes a separator item from either end of a menu; a null or empty menu is left as it is.
 */
#include "platform/ppgui/UCMMUtils.h"

void UCMMUtils::StripFirstDivider(MenuRef inMenu) {
  if (inMenu != nullptr && CountMenuItems(inMenu) > 0 && IsMenuItemSeparator(inMenu, 1)) {
    DeleteMenuItem(inMenu, 1);
  }
}

void UCMMUtils::StripLastDivider(MenuRef inMenu) {
  // Menu items are numbered from 1, so the last item's index is the count.
  const UInt16 count = inMenu != nullptr ? CountMenuItems(inMenu) : 0;
  if (count > 0 && IsMenuItemSeparator(inMenu, count)) {
    DeleteMenuItem(inMenu, count);
  }
}
