/*
 * Registers the capture window, packet-buffer view, packet list and capture filter checklist with
 * the layout registrar, then stores two makers in the hub's table.
 */
#include "windows/UCaptureWindowsRegistry.h"

#include "app/HubWindows.h"
#include "platform/powerplant/URegistrar.h"
#include "windows/CCaptureFilterChecklist.h"
#include "windows/CCaptureWindow.h"
#include "windows/CPacketBufferView.h"
#include "windows/CPacketDocument.h"
#include "windows/CPacketListView.h"

namespace UCaptureWindowsRegistry {

void RegisterClasses(SHubWindowMakers& outMakers) {
  URegistrar::RegisterType<CCaptureWindow>();
  URegistrar::RegisterType<CPacketBufferView>();
  URegistrar::RegisterType<CPacketListView>();
  URegistrar::RegisterType<CCaptureFilterChecklist>();
  // Only these two entries are set here; the table's other entries are left as they were.
  outMakers.buildCaptureWindow = &CCaptureWindow::BuildWindow;
  outMakers.makePacketDocument = &CPacketDocument::MakeDocument;
}

}  // namespace UCaptureWindowsRegistry
