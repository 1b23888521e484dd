/*
 * Lists the host's Ethernet and loopback interfaces and adds details read from a sysfs-style
 * folder. getifaddrs supplies names, flags and MAC addresses. A std::map keyed by name returns
 * them sorted by name, and a repeated name keeps its last entry. The folder defaults to
 * /sys/class/net. Tests can redirect it through a mutex-guarded global, which ReadCounters also
 * uses for each interface's statistics.
 */
#include "platform/system/NetInterfaces.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace netif {

namespace {

std::mutex gRootMutex;
std::string gRoot;

// Returns only the first line, with trailing CR, LF and spaces removed. A missing or empty file
// gives an empty string.
std::string ReadLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  if (in && std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
      line.pop_back();
    }
  }
  return line;
}

// Accepts only text that stoull consumes completely in base 10. For example, "42" gives 42, while
// "42x" stops with used 2 against size 3 and gives nothing. A parse or range failure throws inside
// stoull and also gives nothing.
std::optional<UInt64> ReadNumber(const std::filesystem::path& path) {
  std::string text = ReadLine(path);
  if (text.empty()) {
    return std::nullopt;
  }
  try {
    std::size_t used = 0;
    UInt64 value = std::stoull(text, &used, 10);
    if (used != text.size()) {
      return std::nullopt;
    }
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

// Leaves the entry untouched when the interface has no folder under the root. The slot is the last
// component of the device link's target, so "../../../0000:00:1f.6" gives "0000:00:1f.6". The bus
// is the last component of the subsystem link's target. A port of 0 or an unreadable dev_port
// leaves port empty.
void AddSysfsDetails(SInterfaceEntry& entry) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir = fs::path(GetClassNetRoot()) / entry.name;
  if (!fs::exists(dir, ec)) {
    return;
  }
  entry.wireless = fs::exists(dir / "wireless", ec) || fs::exists(dir / "phy80211", ec);
  fs::path device = dir / "device";
  if (fs::exists(device, ec)) {
    fs::path subsystem = fs::read_symlink(device / "subsystem", ec);
    if (!ec) {
      entry.bus = subsystem.filename().string();
    }
    fs::path target = fs::read_symlink(device, ec);
    if (!ec) {
      entry.slot = target.filename().string();
    }
    ec.clear();
  }
  std::optional<UInt64> port = ReadNumber(dir / "dev_port");
  if (port && *port != 0) {
    entry.port = std::to_string(*port);
  }
}

}  // namespace

void SetClassNetRoot(const std::string& path) {
  std::lock_guard<std::mutex> lock(gRootMutex);
  gRoot = path;
}

std::string GetClassNetRoot() {
  std::lock_guard<std::mutex> lock(gRootMutex);
  return gRoot.empty() ? std::string("/sys/class/net") : gRoot;
}

std::vector<SInterfaceEntry> ListEthernetInterfaces() {
  std::map<std::string, SInterfaceEntry> found;
  ifaddrs* list = nullptr;
  // A getifaddrs failure gives an empty list, not an error.
  if (::getifaddrs(&list) != 0) {
    return {};
  }
  for (ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
    // Only AF_PACKET entries carry the link-layer sockaddr_ll; the same interface's IPv4 and IPv6
    // entries are skipped here.
    if (item->ifa_name == nullptr || item->ifa_addr == nullptr ||
        item->ifa_addr->sa_family != AF_PACKET) {
      continue;
    }
    const auto* link = reinterpret_cast<const sockaddr_ll*>(item->ifa_addr);
    if (link->sll_hatype != kHardwareEther && link->sll_hatype != kHardwareLoopback) {
      continue;
    }
    SInterfaceEntry entry;
    entry.name = item->ifa_name;
    entry.hardwareType = link->sll_hatype;
    entry.up = (item->ifa_flags & IFF_UP) != 0;
    entry.running = (item->ifa_flags & IFF_RUNNING) != 0;
    // Only a 6-byte hardware address is copied; any other length leaves hasMAC false and mac
    // zeroed.
    if (link->sll_halen == 6) {
      std::memcpy(entry.mac.data(), link->sll_addr, 6);
      entry.hasMAC = true;
    }
    found[entry.name] = entry;
  }
  ::freeifaddrs(list);
  std::vector<SInterfaceEntry> result;
  for (auto& [name, entry] : found) {
    AddSysfsDetails(entry);
    result.push_back(entry);
  }
  return result;
}

std::optional<SInterfaceCounters> ReadCounters(const std::string& name) {
  namespace fs = std::filesystem;
  // Rejecting '/', "." and ".." keeps the name a single folder directly under the root.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return std::nullopt;
  }
  fs::path dir = fs::path(GetClassNetRoot()) / name / "statistics";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    return std::nullopt;
  }
  // A missing or unparsable counter file reads as 0 rather than failing the whole read.
  auto get = [&](const char* file) { return ReadNumber(dir / file).value_or(0); };
  SInterfaceCounters counters;
  counters.rxPackets = get("rx_packets");
  counters.rxErrors = get("rx_errors");
  counters.txPackets = get("tx_packets");
  counters.txErrors = get("tx_errors");
  counters.collisions = get("collisions");
  counters.rxCRCErrors = get("rx_crc_errors");
  counters.rxFrameErrors = get("rx_frame_errors");
  counters.rxLengthErrors = get("rx_length_errors");
  counters.rxOverErrors = get("rx_over_errors");
  return counters;
}

}  // namespace netif
