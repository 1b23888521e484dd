/*
 * Registers the view classes that the layouts create by type. It then installs one static
 * CNotificationSetupDialogs as the notification setup's interface; being static, it lives as long
 * as the program, so the pointer it hands over stays valid.
 */
#include "notify/ui/USettingsWindowsRegistry.h"

#include "notify/CNotificationSetup.h"
#include "notify/ui/CActionListView.h"
#include "notify/ui/CMessageLogView.h"
#include "notify/ui/CNotificationSetupDialogs.h"
#include "platform/powerplant/URegistrar.h"
#include "ui/CheckboxListView.h"

void USettingsWindowsRegistry::RegisterClasses() {
  URegistrar::RegisterType<CMessageLogView>();
  URegistrar::RegisterType<CActionListView>();
  // The filter list of the trigger event dialog.
  URegistrar::RegisterType<CCheckboxListView>();
  static CNotificationSetupDialogs sDialogs;
  CNotificationSetup::SetUserInterface(&sDialogs);
}
