// Live window tests: the calling thread in a network namespace of its own (gone with its
// last process) with one veth pair, both ends up and carrying; back in the original namespace when it
// ends. Needs root; Ready() says whether the pair exists.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/LinkCarrier.h"

namespace windowstest {

inline int RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

class VethNamespace {
 public:
  // The link names start with inPrefix.
  explicit VethNamespace(const std::string& inPrefix) {
    mOriginal = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (mOriginal < 0 || ::unshare(CLONE_NEWNET) != 0) return;
    mEntered = true;
    RunQuietly("sysctl -w net.ipv6.conf.all.disable_ipv6=1");
    RunQuietly("sysctl -w net.ipv6.conf.default.disable_ipv6=1");
    a = inPrefix + std::to_string(::getpid()) + "a";
    b = inPrefix + std::to_string(::getpid()) + "b";
    mReady = RunQuietly("ip link add " + a + " type veth peer name " + b) == 0 &&
             RunQuietly("ip link set " + a + " up") == 0 && RunQuietly("ip link set " + b + " up") == 0 &&
             testsupport::WaitUntilLinkCarries(a) && testsupport::WaitUntilLinkCarries(b);
  }
  ~VethNamespace() {
    if (mReady) RunQuietly("ip link del " + a);
    if (mEntered) ::setns(mOriginal, CLONE_NEWNET);
    if (mOriginal >= 0) ::close(mOriginal);
  }
  VethNamespace(const VethNamespace&) = delete;
  VethNamespace& operator=(const VethNamespace&) = delete;
  bool Ready() const { return mReady; }
  std::string a, b;

 private:
  int mOriginal = -1;
  bool mEntered = false;
  bool mReady = false;
};

}  // namespace windowstest
