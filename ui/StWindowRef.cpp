/*
 * reset stores the new window before disposing of the old one, and release hands the window over
 * without disposing of it.
 */
#include "ui/StWindowRef.h"

void StWindowRef::reset(WindowRef inWindow) {
  if (inWindow == mWindow) return;
  WindowRef old = mWindow;
  mWindow = inWindow;
  if (old != nullptr) DisposeWindow(old);
}

WindowRef StWindowRef::release() {
  WindowRef window = mWindow;
  mWindow = nullptr;
  return window;
}
