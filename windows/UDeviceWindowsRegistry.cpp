#include "windows/UDeviceWindowsRegistry.h"

#include "app/HubWindows.h"
#include "capture/UInterfaceFactory.h"
#include "windows/CSelectInterfaceDialog.h"

namespace UDeviceWindowsRegistry {

void RegisterClasses(SHubWindowMakers& outMakers) {
  // The stored adapter description is read back through the class registry.
  UInterfaceFactory::RegisterClasses();
  outMakers.chooseAdapter = &CSelectInterfaceDialog::Choose;
}

}  // namespace UDeviceWindowsRegistry
