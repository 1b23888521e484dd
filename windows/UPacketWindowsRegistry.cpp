/*
 * Registers the hex view, decode tree view, packet window and edit-packet dialog with the layout
 * registrar, and stores the dialog's send-packet editor in the hub's maker table.
 */
#include "windows/UPacketWindowsRegistry.h"

#include "app/HubWindows.h"
#include "decode/ui/CDecodeTreeView.h"
#include "platform/powerplant/URegistrar.h"
#include "windows/CEditPacketDialog.h"
#include "windows/CPacketHexView.h"
#include "windows/CPacketWindow.h"

namespace UPacketWindowsRegistry {

void RegisterClasses(SHubWindowMakers& outMakers) {
  URegistrar::RegisterType<CPacketHexView>();
  URegistrar::RegisterType<CDecodeTreeView>();
  URegistrar::RegisterType<CPacketWindow>();
  URegistrar::RegisterType<CEditPacketDialog>();
  outMakers.editSendPacket = &CEditPacketDialog::EditSendPacket;
}

}  // namespace UPacketWindowsRegistry
