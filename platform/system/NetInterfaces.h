// Network interfaces and their driver counters, in place of the IOKit registry's
// Ethernet interfaces. The interfaces are those of the caller's network namespace
// (getifaddrs); what sysfs adds (wireless, PCI slot, port, counters) is read from
// /sys/class/net/<name>, or from another folder laid out the same way.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolbox/MacTypes.h"

namespace netif {

// Hardware types (ARPHRD_*) that the capture library opens as Ethernet.
enum : UInt16 { kHardwareEther = 1, kHardwareLoopback = 772 };

struct SInterfaceEntry {
  std::string name;
  UInt16 hardwareType = 0;
  bool up = false;       // administratively up
  bool running = false;  // up with a carrier: the interface has an active medium
  std::array<UInt8, 6> mac{};
  bool hasMAC = false;
  bool wireless = false;     // sysfs wireless/ or phy80211
  std::string bus;           // "pci", "usb", ... (the device's subsystem); empty: virtual
  std::string slot;          // the bus address of the device ("0000:00:1f.6")
  std::string port;          // dev_port when not 0
};

// The interfaces libpcap opens as Ethernet (Ethernet and loopback), in name order.
std::vector<SInterfaceEntry> ListEthernetInterfaces();

// Driver counters of one interface.
struct SInterfaceCounters {
  UInt64 rxPackets = 0, rxErrors = 0, txPackets = 0, txErrors = 0, collisions = 0;
  UInt64 rxCRCErrors = 0, rxFrameErrors = 0, rxLengthErrors = 0, rxOverErrors = 0;
};
// Nothing when the interface has no statistics folder.
std::optional<SInterfaceCounters> ReadCounters(const std::string& name);

// The folder that stands for /sys/class/net; empty restores it. For tests.
void SetClassNetRoot(const std::string& path);
std::string GetClassNetRoot();

}  // namespace netif
