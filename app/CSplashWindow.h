// The splash window shown while the application starts: NIB "splash", window "splash",
// with the start-up step in its static text {'spla', 1}.
#pragma once

#include "ui/CCarbonDialog.h"

namespace NIBWindow_Splash {
constexpr ControlID i_Caption = {FOUR_CHAR_CODE("spla"), 1};
}

class CSplashWindow : public CCarbonDialog {
 public:
  // Failures (no such NIB window) are thrown.
  CSplashWindow();

  // Shows the window drawn, at once: start-up runs before the event loop does, so this
  // draws the content and waits (at most about a second) until the desktop shows it.
  void Show() override;

  // Shows item inIndex of 'STR#' inStringListID at once, without waiting for the loop.
  void UpdateStatus(SInt16 inStringListID, SInt16 inIndex);
};
