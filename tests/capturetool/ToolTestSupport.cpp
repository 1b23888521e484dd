#include "tests/capturetool/ToolTestSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace tooltest {

std::string ToolPath() {
  return std::string(SKELVAR_BUNDLE_DIR) + "/SkelvarCaptureTool.app/Contents/MacOS/SkelvarCaptureTool";
}

Bytes NextBlock(CRingBufferContiguous& ring, double inSeconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(inSeconds);
  for (;;) {
    {
      CRingBufferContiguous::StReadBuffer block(ring);
      if (block.get() != nullptr) {
        const UInt8* bytes = static_cast<const UInt8*>(block.get());
        return Bytes(bytes, bytes + block.getByteCount());
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool WaitForText(CRingBufferContiguous& ring, const std::string& inText, double inSeconds,
                 std::vector<std::string>& outTexts) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(inSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now())
                      .count();
    Bytes block = NextBlock(ring, left > 0 ? left : 0);
    if (block.empty()) {
      continue;
    }
    outTexts.emplace_back(block.begin(), block.end());
    if (outTexts.back() == inText) {
      return true;
    }
  }
  return false;
}

int Run(const std::string& inCommand) {
  int status = std::system((inCommand + " >/dev/null 2>&1").c_str());
  return status;
}

NetworkNamespace::NetworkNamespace() {
  if (::geteuid() != 0) {
    mError = "needs root to make a network namespace";
    return;
  }
  mOriginal = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
  if (mOriginal < 0 || ::unshare(CLONE_NEWNET) != 0) {
    mError = std::string("cannot make a network namespace: ") + std::strerror(errno);
    return;
  }
  // No router solicitations or other chatter of its own on the links.
  std::ofstream("/proc/sys/net/ipv6/conf/default/disable_ipv6") << "1";
  std::ofstream("/proc/sys/net/ipv6/conf/all/disable_ipv6") << "1";
  mReady = true;
}

NetworkNamespace::~NetworkNamespace() {
  for (const std::string& link : mLinks) {
    Run("ip link del " + link);
  }
  if (mOriginal >= 0) {
    if (mReady) {
      ::setns(mOriginal, CLONE_NEWNET);
    }
    ::close(mOriginal);
  }
}

bool NetworkNamespace::AddVethPair(std::string& outA, std::string& outB) {
  const std::string stem = "skv" + std::to_string(::getpid()) + "n" + std::to_string(mLinks.size());
  outA = stem + "a";
  outB = stem + "b";
  if (Run("ip link add " + outA + " type veth peer name " + outB) != 0) {
    return false;
  }
  mLinks.push_back(outA);
  return SetUp(outA, true) && SetUp(outB, true);
}

bool NetworkNamespace::SetUp(const std::string& inLink, bool inUp) {
  return Run("ip link set " + inLink + (inUp ? " up" : " down")) == 0;
}

}  // namespace tooltest
