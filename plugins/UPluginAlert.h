// The alert the plug-in host shows when a plug-in is left out. Until the interface
// toolkit's alerts are linked in, the text goes to the log and to an installed handler.
#pragma once

#include <string>

class UPluginAlert {
 public:
  using Handler = void (*)(const std::string& text);

  // Logs the text at error level and hands it to the handler, when one is installed.
  static void Show(const std::string& text);
  // Installs a handler; returns the previous one (null when none).
  static Handler SetHandler(Handler handler);
};
