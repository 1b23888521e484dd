/* A plug-in written in C: it gives the packet list the packet's length and, as a filter,
 * passes IPv4 packets, keeping their first 14 bytes. */
#include <stdio.h>
#include <string.h>

#include "plugins/QuibPlugin.h"

static const uint16_t kNoTierkeys[1] = {0};

int16_t PlugInMain(int16_t message, PluginParamBlock* block) {
  switch (message) {
    case kPluginMessage_Load:
      strcpy(block->load.fName, "Minimal C");
      block->load.fAttributes = kPluginAttr_PacketText | kPluginAttr_Filter;
      block->load.fSupportedActions = kPluginAction_Column;
      block->load.fDefaultActions = kPluginAction_Column;
      block->load.fTierkeyCount = 0;
      block->load.fTierkeys = kNoTierkeys;
      return 0;
    case kPluginMessage_GetPacketString:
      snprintf(block->packetString.fText, 256, "length %u",
               (unsigned)QuibPluginGetU16(block->packetString.fPacket->fPacketLength));
      return 0;
    case kPluginMessage_FilterPacket:
      block->filter.fLength = 14;
      return QuibPluginGetU16(block->filter.fPacketData + 12) == 0x0800 ? 0 : 1;
    default:
      return 0;
  }
}
