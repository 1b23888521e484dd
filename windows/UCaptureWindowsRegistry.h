// Registers the capture and packet window classes for creation from layouts, and hands
// back the makers through which the setup hub and the application open these windows.
#pragma once

struct SHubWindowMakers;

namespace UCaptureWindowsRegistry {

// 'SVMW' capture window, 'PBVw' packet-buffer view, 'PktL' packet list, 'CFCk' capture
// filter list; fills in the capture-window builder and the packet-document maker.
void RegisterClasses(SHubWindowMakers& outMakers);

}  // namespace UCaptureWindowsRegistry
