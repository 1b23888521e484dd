// The interface through which a statistics context drives its collectors, and the one
// through which views and windows are bound to a context.
#pragma once

#include "platform/toolbox/MacTypes.h"

class CPacket;
class CStatContext;
class IQuibSetup;

class CStats {
 public:
  virtual ~CStats() = default;
  virtual void ProcessPacket(const CPacket& packet) = 0;
  // An idle turn in which no packet arrived.
  virtual void ProcessNoPackets() = 0;
  virtual void Reset() = 0;
  // Records the medium where the collector needs it, then Reset().
  virtual void Reset(UInt8 mediaType, UInt8 physMedium) = 0;
};

// Every view or window that shows one context.
class IStatisticsContextHolder {
 public:
  virtual void SetContext(CStatContext* context, IQuibSetup* setup) = 0;

 protected:
  ~IStatisticsContextHolder() = default;
};
