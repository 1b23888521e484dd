#include "packets/handlers/UPacketCommandBottleneck.h"

#include "capture/CInterface.h"

void UPacketCommandBottleneck::SendSelected(const std::vector<CPacket>& selection, CInterface& adapter) {
  for (const CPacket& packet : selection) {
    CPacket copy(packet);
    if (!copy.IsValid()) {
      continue;
    }
    if (!adapter.SendPacket(copy, adapter.GetSendFlags())) {
      break;
    }
  }
}

void UPacketCommandBottleneck::SetSendPacket(const CPacket& packet, CInterface& adapter) {
  CPacket copy(packet);
  adapter.SetSendPacket(copy, adapter.GetSendFlags());
}
