// Registers the adapter chooser, select-packets window, setup view and send panel and
// installs the hub's adapter chooser.
#pragma once

struct SHubWindowMakers;

namespace UDeviceWindowsRegistry {

void RegisterClasses(SHubWindowMakers& outMakers);

}  // namespace UDeviceWindowsRegistry
