// Live adapter throughput: SkelvarCaptureTool captures on one end of a veth pair while a
// thread floods the other end with frames; the adapter drains the shared rings on its
// 0.1 s event-loop timer and hands every packet to a registered handler. Reports packets
// per second delivered to the handler and how full the packet ring gets (sampled every
// 0.5 ms), for
// 64-byte and 1514-byte frames.
//
// Needs root: the veth pair lives in a network namespace of the benchmark's own, so no
// frame leaves it and everything disappears with the process. It ends the capture tool on
// every way out; the tool's log goes to a folder of the run's own, removed at its end.
//
// Run: bench/LiveAdapterBench [seconds-per-size]
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/SystemFileWatch.h"
#include "capture/CCaptureToolCommunicator.h"
#include "capture/CCaptureToolMemory.h"
#include "capture/CRingBufferContiguous.h"
#include "capture/CLibPCapInterface.h"
#include "capture/CLibPCapInterfaceInfo.h"
#include "capture/ui/CEventLoopCaptureTimers.h"
#include "packets/sink/PacketHandler.h"
#include "platform/corefoundation/CoreFoundation.h"
#include "platform/hitoolbox/Events.h"
#include "tests/capturetool/ToolTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

using benchexit::Fail;

// Counts what it receives: packets of the benchmark's EtherType and their ring bytes.
class CountingHandler : public CPacketHandler {
 public:
  void ReceivePacket(CPacket* packet) override {
    const UInt8* data = packet->GetPacketData();
    if (packet->GetActualLength() >= 14 && data[12] == 0x88 && data[13] == 0xB5) {
      ++mPackets;
      mBytes += 16 + packet->GetActualLength();
    }
  }
  UInt64 mPackets = 0;
  UInt64 mBytes = 0;  // as the blocks in the ring count them (header and frame)
};

struct SResult {
  double seconds;
  UInt64 sent;
  UInt64 delivered;
  UInt64 peakFill;     // bytes
  double meanFill;     // bytes
  UInt32 toolDropped;
};

// The bytes waiting in the packet ring, from the heads at the start of its region (read
// and write offsets in the data area): what the tool wrote and the adapter has not read.
class RingGauge {
 public:
  explicit RingGauge(CCaptureToolCommunicator& communicator)
      : mState(reinterpret_cast<CRingBufferContiguous::State*>(
            reinterpret_cast<UInt8*>(communicator.GetMemory().GetStatistics()) +
            CCaptureToolMemory::kPacketRingOffset)),
        mCapacity(communicator.GetPacketBuffer().GetCapacityByteCount()) {}
  UInt64 Filled() const {
    const SInt64 read = __atomic_load_n(&mState->mReadHead, __ATOMIC_ACQUIRE);
    const SInt64 write = __atomic_load_n(&mState->mWriteHead, __ATOMIC_ACQUIRE);
    return UInt64(write >= read ? write - read : SInt64(mCapacity) - read + write);
  }
  unsigned long Capacity() const { return mCapacity; }

 private:
  CRingBufferContiguous::State* mState;
  unsigned long mCapacity;
};

SResult RunSize(CLibPCapInterface& adapter, CountingHandler& handler, const std::string& sendEnd,
                std::size_t frameLength, double seconds) {
  int fd = ::socket(AF_PACKET, SOCK_RAW, 0);
  sockaddr_ll address{};
  address.sll_family = AF_PACKET;
  address.sll_ifindex = int(::if_nametoindex(sendEnd.c_str()));
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Fail("cannot open a packet socket on " + sendEnd);
  }
  std::vector<UInt8> frame(frameLength, 0x5A);
  const UInt8 head[] = {0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1, 0x88, 0xB5};
  std::memcpy(frame.data(), head, sizeof head);

  const UInt64 startPackets = handler.mPackets;
  const UInt32 startDropped = adapter.GetCaptureToolCommunicator().GetMemory().GetDroppedPacketCount();
  std::atomic<bool> stop{false};
  std::atomic<UInt64> sent{0};
  RingGauge gauge(adapter.GetCaptureToolCommunicator());
  std::atomic<UInt64> peak{0};
  std::atomic<UInt64> fillSum{0};
  std::atomic<UInt64> samples{0};
  std::thread sampler([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      const UInt64 filled = gauge.Filled();
      if (filled > peak.load()) {
        peak.store(filled);
      }
      fillSum += filled;
      ++samples;
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  std::thread sender([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      if (::send(fd, frame.data(), frame.size(), 0) == ssize_t(frame.size())) {
        sent.fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  const auto begin = Clock::now();
  const auto end = begin + std::chrono::duration<double>(seconds);
  auto pumpOnce = [&] {
    EventRecord event;
    WaitNextEvent(everyEvent, &event, 1, nullptr);
  };
  while (Clock::now() < end) {
    pumpOnce();
  }
  stop = true;
  sender.join();
  sampler.join();
  ::close(fd);
  // Collect what is still on its way.
  const auto drainEnd = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < drainEnd) {
    pumpOnce();
  }
  SResult result;
  result.seconds = seconds;
  result.sent = sent.load();
  result.delivered = handler.mPackets - startPackets;
  result.peakFill = peak.load();
  result.meanFill = samples.load() ? double(fillSum.load()) / double(samples.load()) : 0.0;
  result.toolDropped =
      adapter.GetCaptureToolCommunicator().GetMemory().GetDroppedPacketCount() - startDropped;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  benchexit::Begin("LiveAdapterBench");
  if (::geteuid() != 0) {
    Fail("needs root (network namespace and capture)");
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
  AuthorizationRef authorization = CLibPCapInterfaceInfo::FetchAuthorizationRef();
  CountingHandler handler;
  {
    CLibPCapInterface adapter(captureEnd, authorization);
    adapter.AddPacketHandler(&handler);
    adapter.Open();
    adapter.StartCollection();
    // Give the tool time to open its device.
    const auto ready = Clock::now() + std::chrono::seconds(2);
    while (Clock::now() < ready) {
      EventRecord event;
      WaitNextEvent(everyEvent, &event, 1, nullptr);
    }
    const unsigned long capacity =
        adapter.GetCaptureToolCommunicator().GetPacketBuffer().GetCapacityByteCount();
    std::printf("packet ring %lu bytes, %.1f s per size\n", capacity, seconds);
    std::printf("%6s %12s %12s %10s %11s %11s %10s\n", "frame", "sent/s", "delivered/s",
                "delivered", "mean fill", "peak fill", "tool drops");
    for (std::size_t length : {std::size_t(60), std::size_t(1510)}) {
      SResult r = RunSize(adapter, handler, sendEnd, length, seconds);
      std::printf("%6zu %12.0f %12.0f %9.1f%% %10.1f%% %10.1f%% %10u\n", length + 4,
                  r.sent / r.seconds, r.delivered / r.seconds,
                  r.sent ? 100.0 * r.delivered / r.sent : 0.0, 100.0 * r.meanFill / capacity,
                  100.0 * r.peakFill / capacity, r.toolDropped);
    }
    adapter.Cleanup();
  }
  AuthorizationFree(authorization, kAuthorizationFlagDefaults);
  return benchexit::Finish(0);
}
