// The plug-in windows' part of the application's start-up.
#pragma once

namespace UPluginWindows {

// Registers the settings dialog's list (CPluginListView) and installs the plug-in host's
// user interface (CPluginManagerUI).
void RegisterClasses();

}  // namespace UPluginWindows
