/*
 * Implements the base packet sink. ReceivePacket only logs, StartCapture and StopCapture set the
 * capturing flag, and adding, removing and testing filters all go through the handler's filter
 * pack.
 */
#include "packets/sink/PacketHandler.h"

#include "foundation/ULog4Cpp.h"

namespace {
log4cpp::Category* gLog = &log4cpp::Category::getInstance("CPacketHandler");
}  // namespace

CPacketHandler::CPacketHandler() = default;

CPacketHandler::~CPacketHandler() = default;

void CPacketHandler::ListenToMessage(MessageT, void*) {}

void CPacketHandler::ReceivePacket(CPacket*) {
  if (gLog->isDebugEnabled()) {
    gLog->debug("ReceivePacket");
  }
}

void CPacketHandler::StartCapture() { mCapturing.store(true, std::memory_order_release); }

void CPacketHandler::StopCapture() { mCapturing.store(false, std::memory_order_release); }

void CPacketHandler::AddFilter(FILTER_ID id) {
  // Refused because FilterPacket returns 0 for no match and 0xFFFF for filtering off, so a filter
  // with either ID could not be told apart from those results.
  if (id == 0 || id == 0xFFFF) {
    ThrowCode_('asrt');
  }
  mFilterPack.AddFilter(id, true);
}

void CPacketHandler::RemoveFilter(FILTER_ID id) {
  if (id == 0 || id == 0xFFFF) {
    ThrowCode_('asrt');
  }
  mFilterPack.RemoveFilter(id, true);
}

FILTER_ID CPacketHandler::FilterPacket(CPacket* packet, CPluginClient* client, UInt16& slice) {
  // With filtering off, every packet passes with 0xFFFF, even a null one; a null packet gets 0
  // only while filtering is on.
  if (!IsFiltering()) {
    return 0xFFFF;
  }
  if (packet == nullptr) {
    return 0;
  }
  return mFilterPack.ComparePacket(*packet, client, slice);
}
