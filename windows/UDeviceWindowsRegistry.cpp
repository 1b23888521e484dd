#include "windows/UDeviceWindowsRegistry.h"

#include "app/HubWindows.h"
#include "windows/CSelectInterfaceDialog.h"

namespace UDeviceWindowsRegistry {

void RegisterClasses(SHubWindowMakers& outMakers) {
  outMakers.chooseAdapter = &CSelectInterfaceDialog::Choose;
}

}  // namespace UDeviceWindowsRegistry
