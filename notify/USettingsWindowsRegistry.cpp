#include "notify/USettingsWindowsRegistry.h"

#include "notify/CActionListView.h"
#include "notify/CMessageLogView.h"
#include "platform/powerplant/URegistrar.h"
#include "ui/CheckboxListView.h"

void USettingsWindowsRegistry::RegisterClasses() {
  URegistrar::RegisterType<CMessageLogView>();
  URegistrar::RegisterType<CActionListView>();
  // The filter list of the trigger event dialog.
  URegistrar::RegisterType<CCheckboxListView>();
}
