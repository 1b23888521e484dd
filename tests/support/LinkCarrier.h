// Waits for a link of the calling thread's network namespace to carry: the kernel turns a
// new veth end's carrier on after "ip link set … up" returns, from its own work queue, so a
// test that lists running links or counts frames must wait for it.
#pragma once

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace testsupport {

// True once the link is running, false if it is not within the bound or cannot be asked.
inline bool WaitUntilLinkCarries(const std::string& inLink,
                                 std::chrono::milliseconds inBound = std::chrono::seconds(10)) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, inLink.c_str(), IFNAMSIZ - 1);
  const auto deadline = std::chrono::steady_clock::now() + inBound;
  bool running = false;
  while (!running && std::chrono::steady_clock::now() < deadline) {
    running = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_RUNNING) != 0;
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(fd);
  return running;
}

}  // namespace testsupport
