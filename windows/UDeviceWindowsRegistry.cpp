#include "windows/UDeviceWindowsRegistry.h"

#include "app/HubWindows.h"
#include "capture/UInterfaceFactory.h"
#include "platform/powerplant/URegistrar.h"
#include "windows/CSelectInterfaceDialog.h"
#include "windows/CSelectWindow.h"
#include "windows/CSendView.h"
#include "windows/CSetupView.h"

namespace UDeviceWindowsRegistry {

void RegisterClasses(SHubWindowMakers& outMakers) {
  // The stored adapter description is read back through the class registry.
  UInterfaceFactory::RegisterClasses();
  URegistrar::RegisterType<CSelectWindow>();
  URegistrar::RegisterType<CSendView>();
  URegistrar::RegisterType<CSetupView>();
  outMakers.chooseAdapter = &CSelectInterfaceDialog::Choose;
}

}  // namespace UDeviceWindowsRegistry
