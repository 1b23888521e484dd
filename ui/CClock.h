// The class library's date and time field, redrawn whole after a Tab moves between its
// fields.
#pragma once

#include "platform/ppgui/LClock.h"

class CClock : public LClock {
 public:
  explicit CClock(LStream* inStream);
  ~CClock() override;

  Boolean HandleKeyPress(const EventRecord& inKeyEvent) override;
};
