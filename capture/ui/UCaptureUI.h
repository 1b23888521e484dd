// What the capture engine gets from the user interface: the choose-file sheet of the packet
// file description and the event loop's timers for the adapters.
#pragma once

class UCaptureUI {
 public:
  // Installs both; the application does it once at start.
  static void Install();
};
