// Live capture against tcpdump on a veth pair: the application's adapter path (capture
// tool, shared ring, drain thread, the event loop's timer, a packet handler) and
// `tcpdump -B <the tool's kernel buffer> -w -` (standard output on /dev/null) capture frames
// a paced sender puts on the other end, at three loads: 64-byte frames at 500,000/s,
// 1518-byte frames at 81,274/s (1 Gbit/s line rate) and 1514-byte frames at 250,000/s, a
// fourth that leaves the link idle past the adapter's quiet period and sends 1514-byte
// frames at 250,000/s the moment the adapter asks its tool to re-arm promiscuous mode
// (tcpdump alone idles as long), and a fifth, 1518-byte frames at 25,000/s, whose captures
// are stopped within 10 ms of the last frame sent: ours as a capture window's Stop does it,
// keeping what was stamped before the stop, tcpdump with SIGINT. A sixth ("big, …")
// captures a paced TCP transfer on the loopback device, whose segments are longer than a
// packet record holds (65,549 bytes): ours must count each of them, kept or lost, as
// tcpdump captures it, so its ratio is of kept + lost to tcpdump's.
// Each load runs with ours alone,
// tcpdump alone and both together; the table gives delivered frames (every frame, counted
// the same way on both sides), losses, drops, the ratio of ours to tcpdump's, and the CPU
// time per delivered frame of each side: ours is every thread of the application but the
// sender plus the capture tool, tcpdump's is its whole process. Both sides get the same
// kernel buffer. A row whose tcpdump did not run, or ended other than as interrupted with
// its summary, fails with tcpdump's words, and the run with it.
//
// Needs root (a network namespace of its own holds the veth pair, so nothing reaches any
// real network and everything disappears with the process and its children, which it ends
// on every way out) and tcpdump; run it through bench/live_capture_bench.sh, which installs
// tcpdump when it is missing. What the run writes (the capture tool's log among it) goes to
// a folder of its own, removed at its end.
//
// Run by hand: bench/LiveCaptureBench [seconds-per-run [load 1 to 6 alone]]
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <signal.h>
#include <sys/prctl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/SystemFileWatch.h"
#include "capture/CCaptureToolCommunicator.h"
#include "capture/CCaptureToolMemory.h"
#include "capture/CLibPCapInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "capture/CLibPCapRepromiscuator.h"
#include "capture/ui/CEventLoopCaptureTimers.h"
#include "capturetool/CCaptureTool.h"
#include "foundation/TimeStamp.h"
#include "packets/CPacket.h"
#include "packets/sink/PacketHandler.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LPeriodical.h"
#include "tests/capturetool/ToolTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr UInt8 kEtherTypeHigh = 0x88;
constexpr UInt8 kEtherTypeLow = 0xB5;

int Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

using benchexit::Fail;

// tcpdump on the device, ended with SIGINT; its summary comes on standard error.
class Tcpdump {
 public:
  Tcpdump(const std::string& device, int bufferKiB) {
    int err[2];
    if (::pipe(err) != 0) {
      Fail("pipe");
    }
    mPid = benchexit::Fork();
    if (mPid < 0) {
      Fail(std::string("cannot start tcpdump: ") + std::strerror(errno));
    }
    if (mPid == 0) {
      // Until tcpdump drops to its own user, which clears this; the benchmark's way out ends it after.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(err[1], STDERR_FILENO);
      // It writes to standard output, never to a file it opens by name: tcpdump run as root
      // hands a file it opened to the user it drops to, which would give /dev/null away.
      const int null = ::open("/dev/null", O_WRONLY);
      if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) ::_exit(126);
      const std::string buffer = std::to_string(bufferKiB);
      ::execlp("tcpdump", "tcpdump", "-n", "-B", buffer.c_str(), "-i", device.c_str(), "-w", "-", nullptr);
      ::_exit(127);
    }
    ::close(err[1]);
    mErr = err[0];
  }
  // The number in "N packet(s)<what>" of the summary; nothing when missing.
  static std::optional<unsigned long> CountBefore(const std::string& text, const std::string& what) {
    for (const char* noun : {" packets", " packet"}) {
      const std::size_t at = text.find(noun + what);
      if (at == std::string::npos) continue;
      std::size_t start = at;
      while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
      if (start < at) return std::stoul(text.substr(start, at - start));
    }
    return std::nullopt;
  }
  // Stops it: SIGINT, as a person stopping it does.
  void Interrupt() {
    if (!mInterrupted) ::kill(mPid, SIGINT);
    mInterrupted = true;
  }
  // Stops it; the counts of its summary and the CPU time it used. Empty when it ran and
  // ended as interrupted with its summary; otherwise why its figures are not to be had.
  std::string Stop(unsigned long& captured, unsigned long& kernelDropped, double& cpuSeconds) {
    Interrupt();
    std::string text;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(mErr, buffer, sizeof buffer)) > 0) {
      text.append(buffer, size_t(got));
    }
    ::close(mErr);
    int status = 0;
    rusage usage{};
    ::wait4(mPid, &status, 0, &usage);
    benchexit::WaitIfEnding();
    cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    const std::string said = text.empty() ? " (it said nothing)" : ": " + text;
    if (WIFSIGNALED(status)) return "tcpdump was ended by signal " + std::to_string(WTERMSIG(status)) + said;
    if (!WIFEXITED(status)) return "tcpdump could not be waited for";
    switch (WEXITSTATUS(status)) {
      case 0:
        break;
      case 126:
        return "tcpdump's standard output could not be put on /dev/null";
      case 127:
        return "tcpdump could not be started";
      default:
        return "tcpdump ended with exit status " + std::to_string(WEXITSTATUS(status)) + said;
    }
    const std::optional<unsigned long> kept = CountBefore(text, " captured");
    const std::optional<unsigned long> dropped = CountBefore(text, " dropped by kernel");
    if (!kept || !dropped) return "tcpdump's summary has no count of the packets it captured and dropped" + said;
    captured = *kept;
    kernelDropped = *dropped;
    return {};
  }

 private:
  pid_t mPid = -1;
  int mErr = -1;
  bool mInterrupted = false;
};

// Counts every frame the application's handlers receive, as tcpdump counts every frame;
// once stopped, only those stamped up to the stop, as a capture window keeps them.
class CountingHandler : public CPacketHandler {
 public:
  void ReceivePacket(CPacket* packet) override {
    if (packet->GetTimeStamp() <= mStop) ++mPackets;
  }
  UInt64 mPackets = 0;
  UInt64 mStop = ~UInt64(0);
};

double ClockSeconds(clockid_t clock) {
  timespec now{};
  ::clock_gettime(clock, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// User and system time of a process so far, from /proc; 0 when it is gone.
double ProcessSeconds(pid_t pid) {
  FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (f == nullptr) return 0;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  const char* end = read ? std::strrchr(line, ')') : nullptr;
  unsigned long user = 0, system = 0;
  // After the name: state and eleven more fields, then utime and stime.
  if (end == nullptr || std::sscanf(end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                                    &system) != 2) {
    return 0;
  }
  return double(user + system) / double(::sysconf(_SC_CLK_TCK));
}

// The kernel buffer the capture tool asks for on the device, as it computes it: the link's
// speed asked of the driver in this network namespace (its /sys/class/net files are those of
// the namespace sysfs was mounted in, where the veth pair is not).
int ToolBufferBytes(const std::string& device) {
  return CCaptureTool::DeviceBufferByteCount(CCaptureTool::LinkMegabitsPerSecond(device));
}

// Sends frames of one size at a steady rate: every millisecond the frames due so far, in
// batches of sendmmsg. Returns the frames sent; cpuSeconds gets the sending thread's CPU time.
UInt64 SendPaced(const std::string& device, std::size_t frameLength, double perSecond,
                 double seconds, double& cpuSeconds) {
  const double cpuBefore = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
  int fd = ::socket(AF_PACKET, SOCK_RAW, 0);
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_ifindex = int(::if_nametoindex(device.c_str()));
  if (fd < 0 || address.sll_ifindex == 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Fail("raw socket on " + device);
  }
  int bypass = 1;
  ::setsockopt(fd, SOL_PACKET, PACKET_QDISC_BYPASS, &bypass, sizeof bypass);
  std::vector<UInt8> frame(frameLength, 0x5A);
  const UInt8 head[] = {0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1, kEtherTypeHigh, kEtherTypeLow};
  std::memcpy(frame.data(), head, sizeof head);
  constexpr unsigned kBatch = 64;
  iovec vector{frame.data(), frame.size()};
  std::vector<mmsghdr> messages(kBatch);
  for (mmsghdr& message : messages) {
    message = {};
    message.msg_hdr.msg_iov = &vector;
    message.msg_hdr.msg_iovlen = 1;
  }
  UInt64 sent = 0;
  const auto begin = Clock::now();
  const auto end = begin + std::chrono::duration<double>(seconds);
  for (auto now = begin; now < end; now = Clock::now()) {
    const UInt64 due = UInt64(std::chrono::duration<double>(now - begin).count() * perSecond);
    while (sent < due) {
      const unsigned count = unsigned(std::min<UInt64>(kBatch, due - sent));
      const int done = ::sendmmsg(fd, messages.data(), count, 0);
      if (done <= 0) {
        break;  // the queue is full; try again on the next tick
      }
      sent += UInt64(done);
    }
    std::this_thread::sleep_until(now + std::chrono::microseconds(1000));
  }
  ::close(fd);
  cpuSeconds = ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuBefore;
  return sent;
}

// Frames the loopback device has carried so far, from this network namespace's own table.
UInt64 LoopbackFrames() {
  FILE* f = std::fopen("/proc/net/dev", "r");
  if (f == nullptr) return 0;
  char line[512];
  unsigned long long frames = 0;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    const char* name = line + std::strspn(line, " ");
    if (std::strncmp(name, "lo:", 3) == 0) {
      unsigned long long bytes = 0;
      std::sscanf(name + 3, "%llu %llu", &bytes, &frames);
    }
  }
  std::fclose(f);
  return frames;
}

// A TCP transfer on the loopback device paced at bytesPerSecond: every millisecond what
// is due, in writes of 256 KiB, so that the segments are as long as the device allows.
// Returns the frames the device carried meanwhile; cpuSeconds gets both ends' CPU time.
UInt64 SendTcpOnLoopback(double bytesPerSecond, double seconds, double& cpuSeconds) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Fail("TCP listener on the loopback device");
  }
  double receiverSeconds = 0;
  std::thread receiver([&] {
    const double before = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
    const int fd = ::accept(listener, nullptr, nullptr);
    std::vector<char> buffer(1 << 20);
    while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
    receiverSeconds = ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
  });
  const double before = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
  const UInt64 framesBefore = LoopbackFrames();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Fail("TCP connection on the loopback device");
  }
  std::vector<char> chunk(256 << 10, 'x');
  double written = 0;
  const auto begin = Clock::now();
  const auto end = begin + std::chrono::duration<double>(seconds);
  for (auto now = begin; now < end; now = Clock::now()) {
    const double due = std::chrono::duration<double>(now - begin).count() * bytesPerSecond;
    while (written + double(chunk.size()) <= due) {
      const ssize_t done = ::write(fd, chunk.data(), chunk.size());
      if (done <= 0) break;
      written += double(done);
    }
    std::this_thread::sleep_until(now + std::chrono::microseconds(1000));
  }
  ::close(fd);
  receiver.join();
  ::close(listener);
  cpuSeconds = ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - before + receiverSeconds;
  return LoopbackFrames() - framesBefore;
}

// The main thread as the application's event loop runs it: events, timers and idlers
// (the adapter's re-arming of promiscuous mode is one).
void Pump(Clock::time_point until) {
  while (Clock::now() < until) {
    EventRecord event;
    WaitNextEvent(everyEvent, &event, 1, nullptr);
    LPeriodical::DevoteTimeToIdlers(event);
  }
}

struct SLoad {
  std::size_t frameLength;  // on the wire without the frame check sequence
  const char* name;
  double perSecond;
  bool afterIdle = false;  // the link idles past the quiet period first
  // Both captures are stopped within 10 ms of the last frame sent, with no time for what
  // is still on its way: ours asks its adapter to flush through the stop (a capture
  // window's Stop), tcpdump gets its SIGINT.
  bool stopAtOnce = false;
  // A TCP transfer of perSecond bytes a second on the loopback device instead of frames on
  // the veth pair.
  bool tcpOnLoopback = false;
};

// The quiet period after which the adapter re-arms promiscuous mode, with a margin.
constexpr double kIdleSeconds = CLibPCapRepromiscuator::kQuietPeriodTicks / 60.0 + 1.0;

struct SRun {
  UInt64 sent = 0;
  UInt64 ours = 0;
  UInt64 oursDropped = 0;
  // The same drops by where they happened: the device's buffer, the packet ring, the
  // drain's queue.
  UInt64 oursDevice = 0;
  UInt64 oursRing = 0;
  UInt64 oursQueue = 0;
  double oursSecondsPerPacket = 0;
  unsigned long tcpdump = 0;
  unsigned long tcpdumpDropped = 0;
  double tcpdumpSecondsPerPacket = 0;
  // Why tcpdump's figures are not to be had (it did not run, or ended with an error); empty
  // when they are.
  std::string tcpdumpFailure;
  // With a stop at once: how long after the last frame each side was stopped, and how long
  // ours took to flush (negative: not measured).
  double oursStopMs = -1;
  double oursFlushMs = -1;
  double tcpdumpStopMs = -1;
};

// One load with ours, tcpdump or both capturing.
SRun Measure(const std::string& captureEnd, const std::string& sendEnd, const SLoad& load,
             double seconds, bool withOurs, bool withTcpdump, AuthorizationRef authorization) {
  SRun run;
  CountingHandler handler;
  std::unique_ptr<CLibPCapInterface> adapter;
  UInt32 droppedBefore = 0;
  UInt64 deviceBefore = 0, ringBefore = 0, queueBefore = 0;
  if (withOurs) {
    adapter = std::make_unique<CLibPCapInterface>(captureEnd, authorization);
    adapter->AddPacketHandler(&handler);
    adapter->Open();
    adapter->StartCollection();
  }
  std::optional<Tcpdump> tcpdump;
  if (withTcpdump) {
    tcpdump.emplace(captureEnd, ToolBufferBytes(captureEnd) / 1024);
  }
  Pump(Clock::now() + std::chrono::seconds(2));  // both are capturing
  if (load.afterIdle) {
    // Idle until the adapter re-arms promiscuous mode after the quiet period; the load
    // starts at once, while the tool carries the request out. Without our side, as long.
    const auto idleEnd = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(kIdleSeconds + 15));
    if (adapter) {
      const UInt32 before = adapter->GetRepromiscuator().GetRepromiscuationCount();
      while (adapter->GetRepromiscuator().GetRepromiscuationCount() == before && Clock::now() < idleEnd) {
        Pump(Clock::now() + std::chrono::milliseconds(1));
      }
      if (adapter->GetRepromiscuator().GetRepromiscuationCount() == before) {
        Fail("the adapter never re-armed promiscuous mode on the idle link");
      }
    } else {
      Pump(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kIdleSeconds)));
    }
  }
  if (adapter) {
    droppedBefore = adapter->GetCaptureToolCommunicator().GetMemory().GetDroppedPacketCount();
    deviceBefore = adapter->GetDeviceDroppedCount();
    ringBefore = adapter->GetRingDroppedCount();
    queueBefore = adapter->GetQueueDroppedCount();
  }
  std::atomic<UInt64> sent{0};
  double senderSeconds = 0;
  const pid_t tool = adapter ? pid_t(adapter->GetCaptureToolCommunicator().GetToolPID()) : 0;
  const double toolBefore = tool > 0 ? ProcessSeconds(tool) : 0;
  const double processBefore = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
  std::thread sender([&] {
    sent = load.tcpOnLoopback ? SendTcpOnLoopback(load.perSecond, seconds, senderSeconds)
                              : SendPaced(sendEnd, load.frameLength, load.perSecond, seconds, senderSeconds);
  });
  Pump(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
  sender.join();
  if (load.stopAtOnce) {
    const auto lastSent = Clock::now();
    auto since = [&lastSent] { return std::chrono::duration<double, std::milli>(Clock::now() - lastSent).count(); };
    UInt64 stop = 0;
    if (adapter) {
      timeval now{};
      ::gettimeofday(&now, nullptr);
      stop = CTimeStamp::TimevalToTimestamp(now);
      handler.mStop = stop;
      adapter->FlushThrough(stop);
      run.oursStopMs = since();
    }
    if (tcpdump) {
      tcpdump->Interrupt();
      run.tcpdumpStopMs = since();
    }
    if (adapter) {
      while (!adapter->HasFlushedThrough(stop) && since() < 5000) {
        Pump(Clock::now() + std::chrono::milliseconds(1));
      }
      if (adapter->HasFlushedThrough(stop)) {
        run.oursFlushMs = since() - run.oursStopMs;
      }
    }
  } else {
    // What is still on its way, and the tool's drop report, which comes once the link is quiet.
    Pump(Clock::now() + std::chrono::milliseconds(1500));
  }
  const double oursSeconds = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore - senderSeconds +
                             (tool > 0 ? ProcessSeconds(tool) - toolBefore : 0);
  run.sent = sent.load();
  if (adapter) {
    run.ours = handler.mPackets;
    run.oursDropped =
        adapter->GetCaptureToolCommunicator().GetMemory().GetDroppedPacketCount() - droppedBefore;
    run.oursDevice = adapter->GetDeviceDroppedCount() - deviceBefore;
    run.oursRing = adapter->GetRingDroppedCount() - ringBefore;
    run.oursQueue = adapter->GetQueueDroppedCount() - queueBefore;
    run.oursSecondsPerPacket = run.ours ? oursSeconds / double(run.ours) : 0;
    adapter->StopCollection();
    adapter->Cleanup();
    adapter.reset();
  }
  if (tcpdump) {
    double tcpdumpSeconds = 0;
    run.tcpdumpFailure = tcpdump->Stop(run.tcpdump, run.tcpdumpDropped, tcpdumpSeconds);
    run.tcpdumpSecondsPerPacket = run.tcpdump ? tcpdumpSeconds / double(run.tcpdump) : 0;
  }
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  const int onlyLoad = argc > 2 ? std::atoi(argv[2]) : 0;
  benchexit::Begin("LiveCaptureBench");
  if (::geteuid() != 0) {
    Fail("needs root for its network namespace");
  }
  if (Shell("command -v tcpdump") != 0) {
    Fail("tcpdump is missing; run bench/live_capture_bench.sh");
  }
  SkelvarSetMainBundlePath(std::filesystem::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  CEventLoopCaptureTimers::Install();
  tooltest::NetworkNamespace ns;
  if (!ns.IsReady()) {
    Fail(ns.GetError());
  }
  std::string captureEnd, sendEnd;
  if (!ns.AddVethPair(captureEnd, sendEnd)) {
    Fail("cannot make a veth pair");
  }
  // Room for 1518-byte frames without their frame check sequence.
  Shell("ip link set " + captureEnd + " mtu 1504");
  Shell("ip link set " + sendEnd + " mtu 1504");
  AuthorizationRef authorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();

  // The loopback device of the namespace carries the TCP transfer.
  if (!ns.SetUp("lo", true)) {
    Fail("cannot bring the loopback device up");
  }
  const SLoad loads[] = {{60, "64 B at 500,000/s", 500000},
                         {1514, "1518 B at 81,274/s", 81274},
                         {1510, "1514 B at 250,000/s", 250000},
                         {1510, "idle, 1514 B at 250,000/s", 250000, true},
                         {1514, "stop, 1518 B at 25,000/s", 25000, false, true},
                         {0, "big, TCP 20 MB/s on lo", 20e6, false, false, true}};
  std::printf("%.1f s per run; frame sizes count the frame check sequence; kernel buffer %d KiB on both sides\n",
              seconds, ToolBufferBytes(captureEnd) / 1024);
  std::printf("ours' drops split: dev = the device's buffer (kernel), ring = a full packet ring, "
              "queue = the drain's full queue\n");
  std::printf("%-26s %-9s %9s %10s %8s %8s %17s %9s | %10s %8s %8s %9s | %6s\n", "load", "capturing",
              "sent", "ours", "lost", "drops", "dev/ring/queue", "cpu/pkt", "tcpdump", "lost", "drops",
              "cpu/pkt", "ratio");
  int failedRows = 0;
  for (const SLoad& load : loads) {
    if (onlyLoad != 0 && &load != &loads[onlyLoad - 1]) {
      continue;
    }
    struct {
      const char* name;
      bool ours, tcpdump;
    } modes[] = {{"ours", true, false}, {"tcpdump", false, true}, {"both", true, true}};
    SRun alone{};
    for (const auto& mode : modes) {
      SRun r = Measure(load.tcpOnLoopback ? std::string("lo") : captureEnd, sendEnd, load, seconds, mode.ours,
                       mode.tcpdump, authorization);
      if (mode.ours && !mode.tcpdump) {
        alone = r;
      }
      // Ratio of ours to tcpdump's delivery: in the same run when both capture; from the
      // two runs alone otherwise, each as a share of what was sent.
      // With frames longer than a record, every frame ours counts, kept or lost.
      auto counted = [&load](const SRun& run) {
        return double(run.ours) + (load.tcpOnLoopback ? double(run.oursDropped) : 0);
      };
      double ratio = 0;
      if (mode.ours && mode.tcpdump && r.tcpdump) {
        ratio = counted(r) / double(r.tcpdump);
      } else if (mode.tcpdump && !mode.ours && r.tcpdump && alone.sent && r.sent) {
        ratio = (counted(alone) / double(alone.sent)) / (double(r.tcpdump) / double(r.sent));
      }
      char ours[3][24] = {"-", "-", "-"};
      char split[64] = "-";
      char theirs[3][24] = {"-", "-", "-"};
      if (mode.ours) {
        std::snprintf(ours[0], 24, "%llu", (unsigned long long)r.ours);
        std::snprintf(ours[1], 24, "%llu", (unsigned long long)(r.sent - std::min(r.sent, r.ours)));
        std::snprintf(ours[2], 24, "%llu", (unsigned long long)r.oursDropped);
        std::snprintf(split, sizeof split, "%llu/%llu/%llu", (unsigned long long)r.oursDevice,
                      (unsigned long long)r.oursRing, (unsigned long long)r.oursQueue);
      }
      const bool failed = mode.tcpdump && !r.tcpdumpFailure.empty();
      if (mode.tcpdump && !failed) {
        std::snprintf(theirs[0], 24, "%lu", r.tcpdump);
        std::snprintf(theirs[1], 24, "%llu",
                      (unsigned long long)(r.sent - std::min<UInt64>(r.sent, r.tcpdump)));
        std::snprintf(theirs[2], 24, "%lu", r.tcpdumpDropped);
      }
      char ratioText[16] = "-";
      if (failed) {
        std::snprintf(ratioText, sizeof ratioText, "FAILED");
      } else if (ratio > 0) {
        std::snprintf(ratioText, sizeof ratioText, "%.4f", ratio);
      }
      char oursCpu[16] = "-", theirCpu[16] = "-";
      if (mode.ours) {
        std::snprintf(oursCpu, sizeof oursCpu, "%.0f ns", r.oursSecondsPerPacket * 1e9);
      }
      if (mode.tcpdump && !failed) {
        std::snprintf(theirCpu, sizeof theirCpu, "%.0f ns", r.tcpdumpSecondsPerPacket * 1e9);
      }
      std::printf("%-26s %-9s %9llu %10s %8s %8s %17s %9s | %10s %8s %8s %9s | %6s\n", load.name,
                  mode.name, (unsigned long long)r.sent, ours[0], ours[1], ours[2], split, oursCpu,
                  theirs[0], theirs[1], theirs[2], theirCpu, ratioText);
      if (failed) {
        ++failedRows;
        std::fflush(stdout);
        std::fprintf(stderr, "LiveCaptureBench: %s, %s: %s\n", load.name, mode.name, r.tcpdumpFailure.c_str());
      }
      if (load.stopAtOnce) {
        if (mode.ours) {
          std::printf("  %-24s ours stopped %.1f ms after the last frame, flushed %.0f ms later\n", "", r.oursStopMs,
                      r.oursFlushMs);
        }
        if (mode.tcpdump && !failed) {
          std::printf("  %-24s tcpdump interrupted %.1f ms after the last frame\n", "", r.tcpdumpStopMs);
        }
      }
      std::fflush(stdout);
    }
  }
  AuthorizationFree(authorization, kAuthorizationFlagDefaults);
  if (failedRows != 0) {
    std::fprintf(stderr, "LiveCaptureBench: %d row(s) failed\n", failedRows);
  }
  return benchexit::Finish(failedRows != 0 ? 1 : 0);
}
