// Follows the mouse at idle time and tells panes when it enters, moves within and
// leaves them (msg_MouseEntered, msg_MouseWithin, msg_MouseLeft to their attachments
// first). The class library's own event dispatching does the same; this one is for
// loops that do not dispatch.
#pragma once

#include "platform/powerplant/LPeriodical.h"

class CTooltipMouseTracker : public LPeriodical {
 public:
  CTooltipMouseTracker() = default;
  ~CTooltipMouseTracker() override;

  void SpendTime(const EventRecord& inMacEvent) override;
};
