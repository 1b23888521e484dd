/*
 * Holds one control pointer and disposes of it on Reset, on Dispose or at destruction, unless
 * Release hands it out first.
 */
#include "ui/CControlDisposer.h"

void CControlDisposer::Reset(ControlRef inControl) {
  // Skips this case, which would otherwise dispose of the very control about to be held.
  if (inControl == mControl) return;
  Dispose();
  mControl = inControl;
}

void CControlDisposer::Dispose() {
  if (mControl == nullptr) return;
  ControlRef control = mControl;
  // The member is cleared before DisposeControl, so it is null while the disposal runs.
  mControl = nullptr;
  DisposeControl(control);
}

ControlRef CControlDisposer::Release() {
  ControlRef control = mControl;
  mControl = nullptr;
  return control;
}
