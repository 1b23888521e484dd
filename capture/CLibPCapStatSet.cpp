/*
 * Maps one device's driver counters into the two statistics structures. The counters are read
 * afresh through netif::ReadCounters on each call and cut to 32 bits.
 */
#include "capture/CLibPCapStatSet.h"

#include <optional>

#include <log4cpp/Category.hh>

#include "foundation/ULog4Cpp.h"
#include "platform/system/NetInterfaces.h"

namespace {

log4cpp::Category* gLibPCapStatSetLog = &log4cpp::Category::getInstance("CLibPCapStatSet");

// Keeps the low 32 bits: a counter of 2^32 + 5 reads as 5.
UInt32 Low32(UInt64 value) { return UInt32(value); }

// A device without counters throws a null failure instead of returning zeros.
netif::SInterfaceCounters ReadOrThrow(const std::string& inDevice) {
  std::optional<netif::SInterfaceCounters> counters = netif::ReadCounters(inDevice);
  if (!counters) {
    ULog4Cpp::ThrowNull("object", PP_FAIL_WHERE__);
  }
  return *counters;
}

}  // namespace

CLibPCapStatSet::CLibPCapStatSet(const std::string& inDeviceName) : mDeviceName(inDeviceName) {
  gLibPCapStatSetLog->debug(" device=" + inDeviceName);
}

CLibPCapStatSet::~CLibPCapStatSet() = default;

IONetworkStats CLibPCapStatSet::GetNetworkStats() {
  netif::SInterfaceCounters counters = ReadOrThrow(mDeviceName);
  // Zeroed first, so fields not set below read as 0.
  IONetworkStats stats{};
  stats.inputPackets = Low32(counters.rxPackets);
  stats.inputErrors = Low32(counters.rxErrors);
  stats.outputPackets = Low32(counters.txPackets);
  stats.outputErrors = Low32(counters.txErrors);
  stats.collisions = Low32(counters.collisions);
  return stats;
}

IOEthernetStats CLibPCapStatSet::GetEthernetStats() {
  netif::SInterfaceCounters counters = ReadOrThrow(mDeviceName);
  IOEthernetStats stats{};
  stats.dot3StatsEntry.alignmentErrors = Low32(counters.rxFrameErrors);
  stats.dot3StatsEntry.fcsErrors = Low32(counters.rxCRCErrors);
  stats.dot3StatsEntry.frameTooLongs = Low32(counters.rxLengthErrors);
  return stats;
}
