// The About window: the application's name and version, from layout 8200.
#pragma once

#include "platform/ppgui/LWindow.h"

class CAboutWindow : public LWindow {
 public:
  static constexpr ClassIDT class_ID = FOUR_CHAR_CODE("AbtW");
  static constexpr ResIDT kPPobID = 8200;
  static constexpr PaneIDT kVersionCaption = 1;
  static constexpr PaneIDT kHiddenPane = 5;

  explicit CAboutWindow(LStream* inStream) : LWindow(inStream) {}

  // A new About window under the commander, clear of the Dock and shown; every call
  // opens another one. A layout that is not an About window is a null-pointer failure.
  static CAboutWindow* CreateAndShowAboutBox(LCommander* inSuperCommander);

 protected:
  // Puts the version into caption 1.
  void FinishCreateSelf() override;
};
