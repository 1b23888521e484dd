// Drops placed by time while the capture tool is held: a paced sender puts numbered UDP
// frames (1,442 bytes, 25,000/s) on one end of a veth pair; on the other end the
// application's adapter (capture tool, shared ring, drain, a counting handler) and
// `tcpdump -B 65536 -w <file>` capture them. Each run stops the tool (SIGSTOP), stops the
// capture at S within the hold as a capture window's Stop does (FlushThrough(S)), and lets
// the tool go on (SIGCONT) 1 to 2.5 s into the hold; in half the runs the traffic ends
// during the hold, before S in some and after it in others, in the others it goes on past
// the hold. The device's buffer fills during the hold and drops what comes after.
//
// The frames are kept as a capture window keeps them: by the window's own capture handler
// into a packet buffer, started at the run's start, stopped at S and told to keep the late
// frames stamped up to S until the flush has ended. The check reads the buffer, what the
// window would show: a kept frame stamped outside the capture's Start..S, or a duplicate,
// fails the run, as does a kept frame that tcpdump has not (with a reference). Each run compares kept + lost
// (the kept frames, and the flush's dropped count) with the frames tcpdump wrote stamped up to S, and prints
// the error and the same error as a share of the drops; the last line gives the worst error of all runs, the
// duplicates and frames after the stop of all, and how many runs had no reference. tcpdump's own drops are
// shown: a run where it dropped has no reference and is marked.
//
// The first run ("fill") holds the tool 3 s while the traffic goes on, to find how long
// the device's buffer takes to fill; the others place their stop and the traffic's end
// around that time.
//
// Needs root (a network namespace of its own holds the veth pair) and tcpdump; not a unit
// test. It ends tcpdump and the capture tool on every way out; what the run writes
// (tcpdump's file, the capture tool's log) goes to a folder of its own, removed at its end.
// Run by hand: bench/LiveHoldBench [rounds [plant]]   (each round is the ten runs;
// "plant" puts a frame stamped after S into each run's buffer, which the check must fail)
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <pcap/pcap.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/SystemFileWatch.h"
#include "capture/CCaptureToolCommunicator.h"
#include "capture/CLibPCapInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "capture/ui/CEventLoopCaptureTimers.h"
#include "capturetool/CCaptureTool.h"
#include "foundation/TimeStamp.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/CPacket.h"
#include "packets/handlers/CCapturePacketHandler.h"
#include "packets/sink/PacketHandler.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/Events.h"
#include "platform/powerplant/LPeriodical.h"
#include "tests/capturetool/ToolTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFrameLength = 1442;
constexpr double kPerSecond = 25000;
constexpr UInt16 kPort = 40404;
constexpr UInt64 k1904To1970Micros = UInt64(CTimeStamp::kSecondsFrom1904To1970) * 1000000u;

using benchexit::Fail;

UInt64 NowMicros() {
  timeval now{};
  ::gettimeofday(&now, nullptr);
  return UInt64(now.tv_sec) * 1000000u + UInt64(now.tv_usec);
}

// One of the sender's frames: IPv4, UDP to kPort.
bool IsOurs(const UInt8* data, std::size_t length) {
  return length >= 42 && data[12] == 0x08 && data[13] == 0x00 && data[23] == 17 &&
         ((UInt16(data[36]) << 8) | data[37]) == kPort;
}

// The stamps (microseconds) of our frames in a capture file from inFrom through inThrough,
// sorted.
std::vector<UInt64> StampsInFile(const std::string& file, UInt64 inFrom, UInt64 inThrough);

// The sender's number of one of our frames.
UInt64 FrameNumber(const UInt8* data) {
  UInt64 number;
  std::memcpy(&number, data + 42, sizeof number);
  return number;
}

// The window's buffer: room for every frame of the longest run (3.5 s at kPerSecond).
constexpr SInt32 kBufferBytes = 192 << 20;

// tcpdump writing the device's frames (their first 96 bytes) to a file.
class Tcpdump {
 public:
  Tcpdump(const std::string& device, const std::string& file) {
    int err[2];
    if (::pipe(err) != 0) Fail("pipe");
    mPid = benchexit::Fork();
    if (mPid < 0) Fail(std::string("cannot start tcpdump: ") + std::strerror(errno));
    if (mPid == 0) {
      // Until tcpdump drops to its own user, which clears this; the benchmark's way out ends it after.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::dup2(err[1], STDERR_FILENO);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::execlp("tcpdump", "tcpdump", "-n", "-B", "65536", "-s", "96", "-i", device.c_str(), "-w", file.c_str(),
               nullptr);
      ::_exit(127);
    }
    ::close(err[1]);
    mErr = err[0];
    // It is capturing once it says where it listens.
    char buffer[512];
    ssize_t got;
    while (mText.find("listening on") == std::string::npos && (got = ::read(mErr, buffer, sizeof buffer)) > 0) {
      mText.append(buffer, std::size_t(got));
    }
    if (mText.find("listening on") == std::string::npos) Fail("tcpdump did not start: " + mText);
  }
  // Stops it with SIGINT; the frames its kernel buffer dropped. A tcpdump that ended other
  // than as interrupted, or without its summary, leaves no reference: the run fails.
  unsigned long Stop() {
    ::kill(mPid, SIGINT);
    char buffer[512];
    ssize_t got;
    while ((got = ::read(mErr, buffer, sizeof buffer)) > 0) mText.append(buffer, std::size_t(got));
    ::close(mErr);
    int status = 0;
    ::waitpid(mPid, &status, 0);
    if (WIFSIGNALED(status)) Fail("tcpdump was ended by signal " + std::to_string(WTERMSIG(status)) + ": " + mText);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      Fail("tcpdump ended with exit status " + std::to_string(WEXITSTATUS(status)) + ": " + mText);
    }
    const std::size_t at = mText.find(" packets dropped by kernel");
    std::size_t start = at;
    while (start != std::string::npos && start > 0 && std::isdigit(static_cast<unsigned char>(mText[start - 1]))) {
      --start;
    }
    if (at == std::string::npos || start == at) Fail("tcpdump's summary has no count of its drops: " + mText);
    return std::stoul(mText.substr(start, at - start));
  }

 private:
  pid_t mPid = -1;
  int mErr = -1;
  std::string mText;
};

// The numbers of our frames in a capture file stamped from inFrom through inThrough
// (microseconds), sorted.
std::vector<UInt64> NumbersInFile(const std::string& file, UInt64 inFrom, UInt64 inThrough) {
  char error[PCAP_ERRBUF_SIZE];
  pcap_t* pcap = pcap_open_offline_with_tstamp_precision(file.c_str(), PCAP_TSTAMP_PRECISION_MICRO, error);
  if (pcap == nullptr) Fail(std::string("cannot read tcpdump's file: ") + error);
  std::vector<UInt64> numbers;
  pcap_pkthdr* header;
  const u_char* data;
  while (pcap_next_ex(pcap, &header, &data) == 1) {
    const UInt64 stamp = UInt64(header->ts.tv_sec) * 1000000u + UInt64(header->ts.tv_usec);
    if (stamp >= inFrom && stamp <= inThrough && header->caplen >= 50 && IsOurs(data, header->caplen)) {
      numbers.push_back(FrameNumber(data));
    }
  }
  pcap_close(pcap);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::vector<UInt64> StampsInFile(const std::string& file, UInt64 inFrom, UInt64 inThrough) {
  char error[PCAP_ERRBUF_SIZE];
  pcap_t* pcap = pcap_open_offline_with_tstamp_precision(file.c_str(), PCAP_TSTAMP_PRECISION_MICRO, error);
  if (pcap == nullptr) Fail(std::string("cannot read tcpdump's file: ") + error);
  std::vector<UInt64> stamps;
  pcap_pkthdr* header;
  const u_char* data;
  while (pcap_next_ex(pcap, &header, &data) == 1) {
    const UInt64 stamp = UInt64(header->ts.tv_sec) * 1000000u + UInt64(header->ts.tv_usec);
    if (stamp >= inFrom && stamp <= inThrough && header->caplen >= 50 && IsOurs(data, header->caplen)) {
      stamps.push_back(stamp);
    }
  }
  pcap_close(pcap);
  std::sort(stamps.begin(), stamps.end());
  return stamps;
}

// Sends numbered frames at kPerSecond until told to stop: every millisecond the frames due
// so far, in batches of sendmmsg.
class Sender {
 public:
  explicit Sender(const std::string& device) {
    mSocket = ::socket(AF_PACKET, SOCK_RAW, 0);
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = int(::if_nametoindex(device.c_str()));
    if (mSocket < 0 || address.sll_ifindex == 0 ||
        ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      Fail("raw socket on " + device);
    }
    int bypass = 1;
    ::setsockopt(mSocket, SOL_PACKET, PACKET_QDISC_BYPASS, &bypass, sizeof bypass);
    // Ethernet, IPv4 between two documentation addresses, UDP; the number at offset 42.
    const UInt8 head[42] = {0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1, 0x08, 0x00,
                            0x45, 0, UInt8((kFrameLength - 14) >> 8), UInt8((kFrameLength - 14) & 0xFF), 0, 0, 0x40, 0,
                            64, 17, 0, 0, 192, 0, 2, 1, 192, 0, 2, 2,
                            0x9D, 0xD4, UInt8(kPort >> 8), UInt8(kPort & 0xFF),
                            UInt8((kFrameLength - 34) >> 8), UInt8((kFrameLength - 34) & 0xFF), 0, 0};
    for (auto& frame : mFrames) {
      frame.assign(kFrameLength, 0x5A);
      std::memcpy(frame.data(), head, sizeof head);
    }
  }
  ~Sender() {
    Stop();
    ::close(mSocket);
  }
  void Start() {
    mThread = std::thread([this] { Run(); });
  }
  void Stop() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
  }
  UInt64 Sent() const { return mSent.load(); }

 private:
  void Run() {
    std::vector<iovec> vectors(kBatch);
    std::vector<mmsghdr> messages(kBatch);
    const auto begin = Clock::now();
    UInt64 sent = 0;
    for (auto now = begin; !mStop.load(); now = Clock::now()) {
      const UInt64 due = UInt64(std::chrono::duration<double>(now - begin).count() * kPerSecond);
      while (sent < due) {
        const unsigned count = unsigned(std::min<UInt64>(kBatch, due - sent));
        for (unsigned i = 0; i < count; ++i) {
          const UInt64 number = sent + i;
          std::memcpy(mFrames[i].data() + 42, &number, sizeof number);
          vectors[i] = {mFrames[i].data(), mFrames[i].size()};
          messages[i] = {};
          messages[i].msg_hdr.msg_iov = &vectors[i];
          messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int done = ::sendmmsg(mSocket, messages.data(), count, 0);
        if (done <= 0) break;  // the queue is full; again on the next tick
        sent += UInt64(done);
        mSent = sent;
      }
      std::this_thread::sleep_until(now + std::chrono::microseconds(1000));
    }
  }
  static constexpr unsigned kBatch = 64;
  int mSocket = -1;
  std::vector<UInt8> mFrames[kBatch];
  std::atomic<bool> mStop{false};
  std::atomic<UInt64> mSent{0};
  std::thread mThread;
};

// The machine's load average over the last minute, as /proc/loadavg gives it.
double LoadAverage() {
  double load = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

void Pump(Clock::time_point until) {
  while (Clock::now() < until) {
    EventRecord event;
    WaitNextEvent(everyEvent, &event, 1, nullptr);
    LPeriodical::DevoteTimeToIdlers(event);
  }
}

Clock::time_point After(Clock::time_point from, double seconds) {
  return from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// One run; times in seconds from the moment the tool is stopped.
struct SPlan {
  const char* name;
  double hold;     // the tool goes on
  double stopAt;   // S
  double endAt;    // the traffic ends (0: it goes on past the hold)
};

struct SResult {
  UInt64 kept = 0, lost = 0, tcpdump = 0, sent = 0;
  // Kept frames whose number was kept before, kept but stamped outside the capture's
  // start..S, kept but not in tcpdump's file.
  UInt64 duplicates = 0, afterStop = 0, notInTcpdump = 0;
  unsigned long tcpdumpDropped = 0;
  double flushMs = -1;
  double pace = 0;  // the sender's pace from the hold to S over its pace before
  // Drops placed at the pace the buffer took its last frames at (as the tool places
  // them) less the frames tcpdump has from the last kept frame to S: the error a
  // placement by that pace makes (0 when nothing was dropped before S).
  SInt64 paceError = 0;
  bool Failed() const { return duplicates != 0 || afterStop != 0 || (tcpdumpDropped == 0 && notInTcpdump != 0); }
};

SResult RunOnce(const std::string& captureEnd, const std::string& sendEnd, const SPlan& plan,
                AuthorizationRef authorization, const std::string& file, bool plant) {
  SResult result;
  CHandlePacketBuffer buffer(kMediaType_Ethernet, kBufferBytes);
  CCapturePacketHandler handler(&buffer);
  auto adapter = std::make_unique<CLibPCapInterface>(captureEnd, authorization);
  adapter->AddPacketHandler(&handler);
  adapter->Open();
  adapter->StartCollection();
  Tcpdump tcpdump(captureEnd, file);
  // The tool is running once it reported its process ID; the link is quiet before the run.
  const auto ready = After(Clock::now(), 30);
  while (adapter->GetCaptureToolCommunicator().GetToolPID() <= 0 && Clock::now() < ready) {
    Pump(After(Clock::now(), 0.01));
  }
  Pump(After(Clock::now(), 1.0));
  const pid_t tool = pid_t(adapter->GetCaptureToolCommunicator().GetToolPID());
  const UInt64 droppedBefore = adapter->GetDroppedPacketCount();
  // Start, as a capture window starts: the frames stamped before it are not its.
  const UInt64 from = NowMicros();
  handler.StartCapture();
  handler.KeepOutBefore(from + k1904To1970Micros);
  Sender sender(sendEnd);
  sender.Start();
  // Half a second of traffic the tool reads as it comes.
  Pump(After(Clock::now(), 0.5));
  if (tool <= 0 || ::kill(tool, SIGSTOP) != 0) {
    Fail("cannot stop the tool");
  }
  const auto held = Clock::now();
  const UInt64 heldAt = NowMicros();
  UInt64 stop = 0;
  bool ended = false;
  const auto endTraffic = [&] {
    if (!ended && plan.endAt > 0) {
      std::this_thread::sleep_until(After(held, plan.endAt));
      sender.Stop();
      ended = true;
    }
  };
  if (plan.endAt > 0 && plan.endAt < plan.stopAt) endTraffic();
  std::this_thread::sleep_until(After(held, plan.stopAt));
  stop = NowMicros();
  // Stop, as a capture window stops: the frames stamped up to S still come.
  handler.StopCapture();
  handler.KeepLatePackets(stop + k1904To1970Micros);
  adapter->FlushThrough(stop + k1904To1970Micros);
  const auto asked = Clock::now();
  endTraffic();
  std::this_thread::sleep_until(After(held, plan.hold));
  ::kill(tool, SIGCONT);
  const auto deadline = After(Clock::now(), 30);
  while (!adapter->HasFlushedThrough(stop + k1904To1970Micros) && Clock::now() < deadline) {
    Pump(After(Clock::now(), 0.001));
  }
  if (!adapter->HasFlushedThrough(stop + k1904To1970Micros)) Fail("the flush did not end");
  // A capture window keeps nothing more once its wait has ended.
  handler.EndLatePackets();
  if (plant) {
    // A frame stamped after S in the window's buffer, as a faulty handler would keep it.
    std::vector<UInt8> frame(kFrameLength + 4, 0x5A);
    frame[12] = 0x08;
    frame[23] = 17;
    frame[36] = UInt8(kPort >> 8);
    frame[37] = UInt8(kPort & 0xFF);
    const UInt64 number = ~UInt64(0);
    std::memcpy(frame.data() + 42, &number, sizeof number);
    QuibPacket7 record{};
    record.fPacketLength = UInt16(kFrameLength + 4);
    record.fTimeStamp = stop + 1000 + k1904To1970Micros;
    CPacket planted(kMediaType_Ethernet, kPhysMedium_Native, &record, frame.data(), false, 0, nullptr);
    buffer.WritePacket(&planted, 0xFFFF, 0);
  }
  result.flushMs = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
  // The traffic that went on, on a while past the hold (tcpdump's file is read up to S).
  Pump(After(Clock::now(), 0.3));
  sender.Stop();
  result.sent = sender.Sent();
  // What the window holds: every frame of its buffer, ours or not, inside start..S; ours
  // are checked by their numbers.
  std::vector<UInt64> kept;
  kept.reserve(std::size_t(buffer.GetPacketCount()));
  for (SInt32 i = 0; i < buffer.GetPacketCount(); ++i) {
    const CPacket packet = buffer.GetPacket(i, false);
    const UInt64 stamp = packet.GetTimeStamp() - k1904To1970Micros;
    const bool ours =
        packet.GetActualLength() >= 50 && IsOurs(packet.GetPacketData(), packet.GetActualLength());
    if (stamp < from || stamp > stop) {
      ++result.afterStop;
    } else if (ours) {
      kept.push_back(FrameNumber(packet.GetPacketData()));
    }
  }
  UInt64 lastKept = 0;
  for (SInt32 i = 0; i < buffer.GetPacketCount(); ++i) {
    const UInt64 stamp = buffer.GetPacket(i, false).GetTimeStamp() - k1904To1970Micros;
    if (stamp >= from && stamp <= stop) lastKept = std::max(lastKept, stamp);
  }
  if (buffer.GetLostCount() != 0) Fail("the window's buffer had no room: make kBufferBytes larger");
  std::sort(kept.begin(), kept.end());
  const auto unique = std::unique(kept.begin(), kept.end());
  result.duplicates = UInt64(kept.end() - unique);
  kept.erase(unique, kept.end());
  result.kept = kept.size() + result.duplicates;
  result.lost = adapter->GetDroppedThrough(stop + k1904To1970Micros) - droppedBefore;
  adapter->StopCollection();
  adapter->Cleanup();
  adapter.reset();
  result.tcpdumpDropped = tcpdump.Stop();
  const std::vector<UInt64> reference = NumbersInFile(file, from, stop);
  result.tcpdump = reference.size();
  // The sender's pace from the hold to S against its pace before the hold: the tool places
  // its drops by the pace at which its buffer took frames, so a pace that changed in the
  // hold (a loaded machine) moves drops across S.
  if (heldAt > from && stop > heldAt) {
    const double before = double(NumbersInFile(file, from, heldAt).size()) / double(heldAt - from);
    const double during = double(NumbersInFile(file, heldAt + 1, stop).size()) / double(stop - heldAt);
    result.pace = before > 0 ? during / before : 0;
  }
  if (result.lost != 0 && lastKept != 0 && lastKept < stop) {
    constexpr std::size_t kRateFrames = 16384;  // as the tool's placement
    const std::vector<UInt64> upTo = StampsInFile(file, from, lastKept);
    const std::size_t first = upTo.size() > kRateFrames ? upTo.size() - kRateFrames : 0;
    if (upTo.size() - first >= 2 && upTo.back() > upTo[first]) {
      const double perMicro = double(upTo.size() - first - 1) / double(upTo.back() - upTo[first]);
      const double placed = perMicro * double(stop - lastKept);
      const double sent = double(StampsInFile(file, lastKept + 1, stop).size());
      result.paceError = SInt64(std::llround(std::min(placed, double(result.lost)) - sent));
    }
  }
  std::vector<UInt64> extra;
  std::set_difference(kept.begin(), kept.end(), reference.begin(), reference.end(), std::back_inserter(extra));
  result.notInTcpdump = extra.size();
  std::filesystem::remove(file);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 1;
  if (argc > 1) {
    char* end = nullptr;
    errno = 0;
    const long given = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || errno != 0 || given < 1 || given > 1000) {
      std::fprintf(stderr, "LiveHoldBench: the rounds are a whole number from 1 to 1000, not \"%s\"\n",
                   argv[1]);
      return 2;
    }
    rounds = int(given);
  }
  const bool plant = argc > 2 && std::strcmp(argv[2], "plant") == 0;
  if (argc > 3 || (argc > 2 && !plant)) {
    std::fprintf(stderr, "usage: LiveHoldBench [rounds [plant]]\n");
    return 2;
  }
  benchexit::Begin("LiveHoldBench");
  if (::geteuid() != 0) Fail("needs root for its network namespace");
  if (std::system("command -v tcpdump >/dev/null 2>&1") != 0) Fail("tcpdump is missing");
  SkelvarSetMainBundlePath(std::filesystem::path(SKELVAR_BUNDLE_DIR).parent_path().c_str());
  CEventLoopCaptureTimers::Install();
  tooltest::NetworkNamespace ns;
  if (!ns.IsReady()) Fail(ns.GetError());
  std::string captureEnd, sendEnd;
  if (!ns.AddVethPair(captureEnd, sendEnd)) Fail("cannot make a veth pair");
  AuthorizationRef authorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();
  // In the run's folder (TMPDIR), removed with it.
  const std::string file = (std::filesystem::temp_directory_path() / "tcpdump.pcap").string();

  std::printf("%zu-byte frames at %.0f/s; device buffer %d KiB (ours), 65536 KiB (tcpdump); load average %.2f on "
              "%ld cores\n",
              kFrameLength, kPerSecond,
              CCaptureTool::DeviceBufferByteCount(CCaptureTool::LinkMegabitsPerSecond(captureEnd)) / 1024,
              LoadAverage(), ::sysconf(_SC_NPROCESSORS_ONLN));
  std::printf(
      "times from the tool's stop, s; error = (kept + lost - tcpdump) / tcpdump; of drops = the same "
      "count over lost; dup = kept twice, after = kept but stamped outside start..S, extra = kept but not in "
      "tcpdump's file; pace = the sender's pace from the hold to S over its pace before (tcpdump's file); "
      "by pace = drops placed at the pace the buffer took its last frames at, less the frames tcpdump has "
      "from "
      "the last kept frame to S\n");
  std::printf("%-30s %5s %5s %5s | %8s %7s %8s %6s | %4s %5s %5s | %8s %8s %8s %6s %7s\n", "run", "hold", "S",
              "end", "kept", "lost", "tcpdump", "tdrop", "dup", "after", "extra", "error", "of drops",
              "flush ms", "pace", "by pace");
  // Prints a run; its error and its error over the drops (0 without a reference).
  struct SError {
    double ofAll = 0, ofDrops = 0;
  };
  const auto print = [](const SPlan& plan, const SResult& r) {
    const double diff = double(r.kept + r.lost) - double(r.tcpdump);
    SError error;
    error.ofAll = r.tcpdump ? diff / double(r.tcpdump) : 0;
    error.ofDrops = r.lost ? diff / double(r.lost) : 0;
    char ofDrops[16] = "-";
    if (r.lost) std::snprintf(ofDrops, sizeof ofDrops, "%+.2f%%", 100 * error.ofDrops);
    char end[16] = "on";
    if (plan.endAt > 0) std::snprintf(end, sizeof end, "%.2f", plan.endAt);
    std::printf(
        "%-30s %5.2f %5.2f %5s | %8llu %7llu %8llu %6lu | %4llu %5llu %5llu | %+7.3f%% %8s %8.0f %6.3f "
        "%+7lld%s%s\n",
        plan.name, plan.hold, plan.stopAt, end, (unsigned long long)r.kept, (unsigned long long)r.lost,
        (unsigned long long)r.tcpdump, r.tcpdumpDropped, (unsigned long long)r.duplicates,
        (unsigned long long)r.afterStop, (unsigned long long)r.notInTcpdump, 100 * error.ofAll, ofDrops,
        r.flushMs, r.pace, (long long)r.paceError,
        r.tcpdumpDropped ? "  (tcpdump dropped: no reference)" : "", r.Failed() ? "  FAILED" : "");
    std::fflush(stdout);
    return r.tcpdumpDropped ? SError{} : error;
  };

  // How long the buffer takes to fill: the traffic goes on through a 3 s hold.
  const SPlan fillPlan{"fill", 3.0, 2.9, 0};
  const SResult fill = RunOnce(captureEnd, sendEnd, fillPlan, authorization, file, plant);
  print(fillPlan, fill);
  int failed = fill.Failed() ? 1 : 0;
  const double full = std::max(0.2, 3.0 - double(fill.lost) / kPerSecond);
  std::printf("the device's buffer fills %.2f s into a hold\n", full);
  const auto at = [full](double after) { return std::clamp(full + after, 0.1, 2.45); };
  // Holds of 1 to 2.5 s; S and the traffic's end around the time the buffer fills.
  const SPlan plans[] = {
      {"goes on, S after the fill", 2.5, at(0.5), 0},
      {"goes on, S just after the fill", 2.2, at(0.1), 0},
      {"goes on, S before the fill", 2.0, at(-0.3), 0},
      {"goes on, S near the end", 2.5, 2.4, 0},
      {"goes on, short hold", 1.0, 0.8, 0},
      {"ends after S", 2.5, at(0.2), at(0.4)},
      {"ends long after S", 2.5, at(0.1), at(0.6)},
      {"ends before S", 2.5, at(0.5), at(0.3)},
      {"ends just before S", 2.3, at(0.3), at(0.25)},
      {"ends before the fill", 1.5, 1.2, std::min(1.0, at(-0.2))},
  };
  // The worst errors, of all and over the drops, of runs whose traffic went on [0] and
  // ended during the hold [1].
  SError worst[2];
  int runs = 0, withoutReference = 0;
  UInt64 duplicates = 0, afterStop = 0;
  for (int round = 0; round < rounds; ++round) {
    for (const SPlan& plan : plans) {
      const SResult result = RunOnce(captureEnd, sendEnd, plan, authorization, file, plant);
      const SError error = print(plan, result);
      ++runs;
      withoutReference += result.tcpdumpDropped != 0 ? 1 : 0;
      duplicates += result.duplicates;
      afterStop += result.afterStop;
      failed += result.Failed() ? 1 : 0;
      SError& kind = worst[plan.endAt > 0 ? 1 : 0];
      kind.ofAll = std::max(kind.ofAll, std::fabs(error.ofAll));
      kind.ofDrops = std::max(kind.ofDrops, std::fabs(error.ofDrops));
    }
  }
  std::printf(
      "%d runs: %llu duplicates, %llu kept frames stamped outside the capture's span; %d without a reference "
      "(tcpdump dropped), the worst error over the %d others\n",
      runs, (unsigned long long)duplicates, (unsigned long long)afterStop, withoutReference,
      runs - withoutReference);
  std::printf("worst error: %.3f%% (%.2f%% of the drops); traffic ended during the hold %.3f%% (%.2f%%), went on "
              "%.3f%% (%.2f%%); load average %.2f\n",
              100 * std::max(worst[0].ofAll, worst[1].ofAll), 100 * std::max(worst[0].ofDrops, worst[1].ofDrops),
              100 * worst[1].ofAll, 100 * worst[1].ofDrops, 100 * worst[0].ofAll, 100 * worst[0].ofDrops,
              LoadAverage());
  if (failed != 0) std::printf("%d runs failed their frame checks\n", failed);
  AuthorizationFree(authorization, kAuthorizationFlagDefaults);
  return benchexit::Finish(failed != 0 ? 1 : 0);
}
