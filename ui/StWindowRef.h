// Owns one window and disposes of it at the end of its life.
#pragma once

#include "platform/hitoolbox/MacWindows.h"

class StWindowRef {
 public:
  explicit StWindowRef(WindowRef inWindow = nullptr) : mWindow(inWindow) {}
  ~StWindowRef() { reset(nullptr); }
  StWindowRef(const StWindowRef&) = delete;
  StWindowRef& operator=(const StWindowRef&) = delete;

  // Holds another window, disposing of the one held; the same window changes nothing.
  void reset(WindowRef inWindow);
  // Gives the window up without disposing of it.
  WindowRef release();
  WindowRef get() const { return mWindow; }
  operator WindowRef() const { return mWindow; }

 private:
  WindowRef mWindow;
};
