// Owns one Control Manager control and disposes of it at the end of its life.
#pragma once

#include "platform/hitoolbox/Controls.h"

class CControlDisposer {
 public:
  explicit CControlDisposer(ControlRef inControl = nullptr) : mControl(inControl) {}
  ~CControlDisposer() { Dispose(); }
  CControlDisposer(const CControlDisposer&) = delete;
  CControlDisposer& operator=(const CControlDisposer&) = delete;

  // Holds another control, disposing of the one held; the same control changes nothing.
  void Reset(ControlRef inControl);
  void Dispose();
  // Gives the control up without disposing of it.
  ControlRef Release();

  operator ControlRef() const { return mControl; }

 private:
  ControlRef mControl;
};
