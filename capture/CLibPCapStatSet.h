// CLibPCapStatSet: the driver counters of one capture device.
#pragma once

#include <string>

#include "stats/IStatSet.h"

class CLibPCapStatSet : public IStatSet {
 public:
  // A device that does not exist is no failure here; every read then fails ('nilP'
  // "object").
  explicit CLibPCapStatSet(const std::string& inDeviceName);
  virtual ~CLibPCapStatSet();
  CLibPCapStatSet(const CLibPCapStatSet&) = delete;
  CLibPCapStatSet& operator=(const CLibPCapStatSet&) = delete;

  IONetworkStats GetNetworkStats() override;
  // Counters the driver does not keep are 0.
  IOEthernetStats GetEthernetStats() override;

 private:
  std::string mDeviceName;
};
