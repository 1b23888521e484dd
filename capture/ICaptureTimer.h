// Timers of the main thread for the capture adapters, which run no event loop of their own:
// a timer calls its action on the main thread while the application's event loop (or a
// modal loop, or WaitNextEvent) runs. The capture user interface installs a maker built on
// the event loop's timers; without one no timer can be started.
#pragma once

#include <functional>
#include <memory>

class ICaptureTimer {
 public:
  // Removes the timer; it may be called from the timer's own action.
  virtual ~ICaptureTimer() = default;
};

class ICaptureTimerMaker {
 public:
  virtual ~ICaptureTimerMaker() = default;

  // A running timer that calls inAction first after inDelay seconds, then every inInterval
  // seconds; throws when the loop refuses it.
  virtual std::unique_ptr<ICaptureTimer> Start(double inDelay, double inInterval,
                                               std::function<void()> inAction) = 0;

  // Installs inMaker (not owned; null: none) and returns the one it replaces.
  static ICaptureTimerMaker* Install(ICaptureTimerMaker* inMaker);
  // Through the installed maker; throws std::runtime_error when none is installed.
  static std::unique_ptr<ICaptureTimer> StartTimer(double inDelay, double inInterval,
                                                   std::function<void()> inAction);
};
