// The capture adapters' timers built on the event loop's timers (InstallEventLoopTimer):
// they fire on the main thread while an event loop, a modal loop or WaitNextEvent runs.
#pragma once

#include "capture/ICaptureTimer.h"

class CEventLoopCaptureTimers : public ICaptureTimerMaker {
 public:
  // The one maker the application installs.
  static CEventLoopCaptureTimers& Get();
  // Installs Get() as the capture timer maker.
  static void Install();

  // Throws the event loop's status when it refuses the timer.
  std::unique_ptr<ICaptureTimer> Start(double inDelay, double inInterval,
                                       std::function<void()> inAction) override;
};
