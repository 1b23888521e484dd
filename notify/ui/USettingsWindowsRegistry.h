// Registers the layout classes of the plug-in settings, the notification configuration,
// the trigger dialogs and the message log window, and installs the notification setup's
// dialogs.
#pragma once

class USettingsWindowsRegistry {
 public:
  static void RegisterClasses();
};
