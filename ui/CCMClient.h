// Mixed into commanders that want to adjust themselves around a contextual-menu click
// (a list selects the clicked row first).
#pragma once

#include "platform/powerplant/PPEvents.h"

class CCMClient {
 public:
  virtual ~CCMClient() = default;
  // Before the menu is built and after the choice; both do nothing here.
  virtual void PreCMSelect(const EventRecord& inMacEvent);
  virtual void PostCMSelect(const EventRecord& inMacEvent);
};
