// Ends what a test's application leaves behind once the application object is gone: every
// window (the PowerPlant ones through their objects), the preferences file, the target and
// the menu bar.
#pragma once

#include "app/CPrefsFile.h"
#include "platform/hitoolbox/MacWindows.h"
#include "platform/hitoolbox/Menus.h"
#include "platform/ppgui/LCommander.h"
#include "platform/ppgui/LWindow.h"
#include "ui/UWindowState.h"

inline void EndApplicationLeftovers() {
  while (WindowRef w = GetWindowList()) {
    if (LWindow* window = LWindow::FetchWindowObject(w)) delete window;
    else DisposeWindow(w);
  }
  delete CPrefsFile::GetPrefsFile();
  UWindowState::SetPreferencesFile(nullptr);
  LCommander::SwitchTarget(nullptr);
  ClearMenuBar();
}
