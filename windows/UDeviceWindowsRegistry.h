// Registers the adapter descriptions' stream classes, the select-packets window, the
// setup view and the send panel, and installs the hub's adapter chooser.
#pragma once

struct SHubWindowMakers;

namespace UDeviceWindowsRegistry {

void RegisterClasses(SHubWindowMakers& outMakers);

}  // namespace UDeviceWindowsRegistry
