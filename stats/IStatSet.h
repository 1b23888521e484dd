// An adapter's driver counters: the interface counters and the Ethernet counters of one
// capture device, as the network driver publishes them.
#pragma once

#include "platform/toolbox/MacTypes.h"

// Interface counters of a network driver (20 bytes).
struct IONetworkStats {
  UInt32 inputPackets;
  UInt32 inputErrors;
  UInt32 outputPackets;
  UInt32 outputErrors;
  UInt32 collisions;
};
static_assert(sizeof(IONetworkStats) == 20);

// Ethernet counters of a driver: 54 32-bit counters in four groups. Only the counters
// the error statistics read are named; the rest are kept as they come.
struct IOEthernetStats {
  struct {
    UInt32 alignmentErrors;
    UInt32 fcsErrors;
    UInt32 frameTooLongs;
    UInt32 other[11];
  } dot3StatsEntry;
  struct {
    UInt32 collFrequencies[16];
  } dot3CollEntry;
  struct {
    UInt32 frameTooShorts;
    UInt32 other[13];
  } dot3RxExtraEntry;
  struct {
    UInt32 other[10];
  } dot3TxExtraEntry;
};
static_assert(sizeof(IOEthernetStats) == 216);

class IStatSet {
 public:
  virtual IONetworkStats GetNetworkStats() = 0;
  virtual IOEthernetStats GetEthernetStats() = 0;

 protected:
  ~IStatSet() = default;
};
