// The one way the packet list and packet windows send packets or set the adapter's send
// packet.
#pragma once

#include <vector>

#include "packets/CPacket.h"

class CInterface;

class UPacketCommandBottleneck {
 public:
  // Sends each valid packet of the selection in order with the adapter's send flags;
  // stops at the first packet the adapter does not send. A packet that cannot be sent
  // (the adapter throws) ends the sending with an alert saying why.
  static void SendSelected(const std::vector<CPacket>& selection, CInterface& adapter);
  static void SetSendPacket(const CPacket& packet, CInterface& adapter);
};
