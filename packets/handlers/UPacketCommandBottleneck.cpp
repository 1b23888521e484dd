/*
 * Sends packets through an adapter for packet commands, always working on a copy of each packet.
 * SendSelected reports a thrown failure to both the log and the user, and SetSendPacket installs
 * the adapter's send packet.
 */
#include "packets/handlers/UPacketCommandBottleneck.h"

#include <exception>
#include <string>

#include <log4cpp/Category.hh>

#include "capture/CInterface.h"
#include "foundation/UReporter.h"

namespace {

log4cpp::Category* gBottleneckLog = &log4cpp::Category::getInstance("UPacketCommandBottleneck");

}  // namespace

void UPacketCommandBottleneck::SendSelected(const std::vector<CPacket>& selection, CInterface& adapter) {
  // Valid packets are counted first so the message can give the shortfall: with 5 valid and 2
  // sent, it reads "3 of 5 packets were not sent: " followed by the reason.
  std::size_t valid = 0;
  for (const CPacket& packet : selection) {
    valid += packet.IsValid() ? 1 : 0;
  }
  std::size_t sent = 0;
  try {
    for (const CPacket& packet : selection) {
      CPacket copy(packet);
      if (!copy.IsValid()) {
        continue;
      }
      // A false return stops sending without any message; only a throw is reported.
      if (!adapter.SendPacket(copy, adapter.GetSendFlags())) {
        break;
      }
      ++sent;
    }
  } catch (const std::exception& e) {
    // A send that cannot happen is said, not only logged.
    const std::string text =
        (sent == 0 ? std::string(valid == 1 ? "The packet was not sent: " : "The packets were not sent: ")
                   : std::to_string(valid - sent) + " of " + std::to_string(valid) + " packets were not sent: ") +
        e.what();
    gBottleneckLog->error(text);
    UReporter::Error(text);
  }
}

void UPacketCommandBottleneck::SetSendPacket(const CPacket& packet, CInterface& adapter) {
  CPacket copy(packet);
  adapter.SetSendPacket(copy, adapter.GetSendFlags());
}
