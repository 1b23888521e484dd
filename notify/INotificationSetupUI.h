// The dialogs that the notification setup runs: the configuration of the action list and
// the settings of one action. The notification windows install an implementation
// (CNotificationSetup::SetUserInterface); without one the setup has no dialogs:
// configuring leaves the list as it is and an action's settings count as cancelled.
#pragma once

class CAction;
class CNotificationSetup;

class INotificationSetupUI {
 public:
  virtual ~INotificationSetupUI();

  // The user edits a working copy of the setup's list, which replaces the live list on OK.
  virtual void ConfigureNotifications(CNotificationSetup& setup) = 0;
  // The settings of action (null: a new one). On OK action is a new action built from the
  // dialog, the old one deleted, and the answer true.
  virtual bool ConfigureAction(CNotificationSetup& setup, CAction*& action) = 0;
};
