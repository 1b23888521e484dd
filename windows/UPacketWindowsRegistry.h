// Registers the decode window, its hex view and decode tree, and the send-packet editor,
// and installs the editor as the hub's send-packet maker.
#pragma once

struct SHubWindowMakers;

namespace UPacketWindowsRegistry {

void RegisterClasses(SHubWindowMakers& outMakers);

}  // namespace UPacketWindowsRegistry
