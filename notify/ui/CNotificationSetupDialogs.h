// The notification setup's dialogs: the configuration of the action list (1010), the
// test notification (1011) and the settings of one action (1020).
#pragma once

#include "notify/INotificationSetupUI.h"

class CNotificationSetupDialogs : public INotificationSetupUI {
 public:
  ~CNotificationSetupDialogs() override;

  void ConfigureNotifications(CNotificationSetup& setup) override;
  bool ConfigureAction(CNotificationSetup& setup, CAction*& action) override;
};
