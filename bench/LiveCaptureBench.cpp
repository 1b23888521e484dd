// Live capture on a veth pair: SkelvarCaptureTool and `tcpdump -w /dev/null` capture the
// same traffic at the same time on one end while this program sends frames as fast as it
// can on the other end, for 64-byte and 1514-byte frames.
//
// Needs root (a network namespace of its own holds the veth pair, so nothing reaches any
// real network and everything disappears with the process) and tcpdump; run it through
// bench/live_capture_bench.sh, which installs tcpdump when it is missing.
//
// Run by hand: bench/LiveCaptureBench [seconds-per-size]
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "capture/CCaptureToolCommunicator.h"
#include "platform/corefoundation/CoreFoundation.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr UInt16 kEtherType = 0x88B5;

int Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "LiveCaptureBench: %s\n", what.c_str());
  std::exit(1);
}

// tcpdump on the device, ended with SIGINT; its summary comes on standard error.
class Tcpdump {
 public:
  explicit Tcpdump(const std::string& device) {
    int err[2];
    if (::pipe(err) != 0) {
      Fail("pipe");
    }
    mPid = ::fork();
    if (mPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(err[1], STDERR_FILENO);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execlp("tcpdump", "tcpdump", "-n", "-i", device.c_str(), "-w", "/dev/null", nullptr);
      ::_exit(127);
    }
    ::close(err[1]);
    mErr = err[0];
  }
  // The number in "N packet(s)<what>" of the summary; 0 when missing.
  static unsigned long CountBefore(const std::string& text, const std::string& what) {
    for (const char* noun : {" packets", " packet"}) {
      const std::size_t at = text.find(noun + what);
      if (at == std::string::npos) continue;
      std::size_t start = at;
      while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
      if (start < at) return std::stoul(text.substr(start, at - start));
    }
    return 0;
  }
  // Stops it; the counts of its summary.
  void Stop(unsigned long& captured, unsigned long& kernelDropped) {
    ::kill(mPid, SIGINT);
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(mErr, buffer, sizeof buffer)) > 0) {
      text.append(buffer, size_t(got));
    }
    int status;
    ::waitpid(mPid, &status, 0);
    captured = CountBefore(text, " captured");
    kernelDropped = CountBefore(text, " dropped by kernel");
  }

 private:
  pid_t mPid = -1;
  int mErr = -1;
};

int RawSocket(const std::string& device) {
  int fd = ::socket(AF_PACKET, SOCK_RAW, 0);
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_ifindex = int(::if_nametoindex(device.c_str()));
  if (fd < 0 || address.sll_ifindex == 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Fail("raw socket on " + device);
  }
  return fd;
}

struct Run {
  unsigned long sent = 0;
  unsigned long toolCaptured = 0;
  unsigned long toolRingDropped = 0;
  unsigned long tcpdumpCaptured = 0;
  unsigned long tcpdumpKernelDropped = 0;
  double seconds = 0;
};

Run Measure(const std::string& captureDevice, const std::string& sendDevice, size_t frameSize,
            double seconds) {
  Run run;
  CCaptureToolCommunicator tool("SkelvarCaptureTool", captureDevice, nullptr);
  CRingBufferContiguous& packets = tool.GetPacketBuffer();
  tool.UpdateWatchdogTimer();
  Tcpdump tcpdump(captureDevice);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // both are capturing

  std::atomic<bool> sending{true};
  std::thread sender([&] {
    int fd = RawSocket(sendDevice);
    std::vector<UInt8> frame(frameSize, 0);
    std::memset(frame.data(), 0xFF, 6);
    frame[6] = 0x02;
    frame[12] = kEtherType >> 8;
    frame[13] = kEtherType & 0xFF;
    const auto started = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - started).count() < seconds) {
      if (::send(fd, frame.data(), frame.size(), 0) == ssize_t(frame.size())) {
        ++run.sent;
      }
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
    ::close(fd);
    sending = false;
  });

  // Read as the application does, without its 100 ms pause.
  auto quiet = Clock::now();
  while (sending || Clock::now() - quiet < std::chrono::seconds(1)) {
    unsigned long count = 0;
    bool any = false;
    while (packets.AcquireReadBuffer(count) != nullptr) {
      if (count == frameSize + 20) {
        ++run.toolCaptured;
      }
      packets.ReleaseReadBuffer();
      any = true;
    }
    tool.UpdateWatchdogTimer();
    if (any) {
      quiet = Clock::now();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  sender.join();
  run.toolRingDropped = tool.GetMemory().GetDroppedPacketCount();
  tcpdump.Stop(run.tcpdumpCaptured, run.tcpdumpKernelDropped);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  if (::geteuid() != 0) {
    Fail("needs root for its network namespace");
  }
  if (Shell("command -v tcpdump") != 0) {
    Fail("tcpdump is missing; run bench/live_capture_bench.sh");
  }
  if (::unshare(CLONE_NEWNET) != 0) {
    Fail("cannot make a network namespace");
  }
  std::ofstream("/proc/sys/net/ipv6/conf/default/disable_ipv6") << "1";
  const std::string a = "skvb" + std::to_string(::getpid()) + "a";
  const std::string b = "skvb" + std::to_string(::getpid()) + "b";
  if (Shell("ip link add " + a + " type veth peer name " + b) != 0 ||
      Shell("ip link set " + a + " up") != 0 || Shell("ip link set " + b + " up") != 0) {
    Fail("cannot make the veth pair");
  }
  SkelvarSetMainBundlePath(std::filesystem::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());

  std::printf("%-6s %10s %12s | %12s %10s %8s | %12s %10s %8s\n", "frame", "sent",
              "sent/s", "tool got", "tool/s", "lost", "tcpdump got", "tcpdump/s", "lost");
  for (size_t frameSize : {size_t(64), size_t(1514)}) {
    Run r = Measure(a, b, frameSize, seconds);
    std::printf("%-6zu %10lu %12.0f | %12lu %10.0f %8lu | %12lu %10.0f %8lu\n", frameSize,
                r.sent, r.sent / r.seconds, r.toolCaptured, r.toolCaptured / r.seconds,
                r.sent - std::min(r.sent, r.toolCaptured), r.tcpdumpCaptured,
                r.tcpdumpCaptured / r.seconds, r.sent - std::min(r.sent, r.tcpdumpCaptured));
    std::printf("       tool ring drops %lu, tcpdump kernel drops %lu\n", r.toolRingDropped,
                r.tcpdumpKernelDropped);
  }
  Shell("ip link del " + a);
  return 0;
}
