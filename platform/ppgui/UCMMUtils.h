// Helpers of contextual menus.
#pragma once

#include "platform/hitoolbox/Menus.h"

class UCMMUtils {
 public:
  // Nothing to set up on this system.
  static void Initialize() {}
  // Removes a separator at the top (at the bottom) of the menu.
  static void StripFirstDivider(MenuRef inMenu);
  static void StripLastDivider(MenuRef inMenu);
};
