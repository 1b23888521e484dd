// Frames through the packet ring, from the capture tool's per-frame path in one process
// into the application's side in another, as fast as the tool can write them.
//
// A child process builds the tool (CCaptureTool) over a 10 MB shared block and hands it
// synthetic frames through its libpcap callback, in batches of kFramesPerRead as a libpcap
// read hands them over; the parent reads the packet ring as the application's drain thread
// does. Readers: one that drains without pause, and one that drains every 100 ms like a
// timer. Each runs with the heads moved for every block and with batched heads (the
// tool's and the drain thread's way). Reports frames per second and frames dropped for
// 64-byte and 1514-byte frames.
//
// Run by hand: bench/ToolRingBench [frames-per-run]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture/CCaptureToolMemory.h"
#include "capture/CSharedFileMemoryBlock.h"
#include "capture/CToolLinkFolder.h"
#include "capturetool/CCaptureTool.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned long kBlockSize = 10485760;
constexpr unsigned long kFramesPerRead = 64;

struct Result {
  unsigned long sent = 0;
  unsigned long received = 0;
  unsigned long dropped = 0;
  double producerSeconds = 0;
  double totalSeconds = 0;
};

// The child: the tool's callback, frame after frame. Reports its own time in the capture
// feedback ring as "done <microseconds>".
[[noreturn]] void Produce(const std::string& shared, size_t frameSize, unsigned long frames,
                          bool batched) {
  const char* argv[] = {"bench", shared.c_str(), "10485760", "bench0", "/unused", nullptr};
  CCaptureTool tool(5, argv);
  std::vector<u_char> frame(frameSize, 0x42);
  pcap_pkthdr header{};
  header.caplen = UInt32(frameSize);
  header.len = UInt32(frameSize);
  u_char* user = reinterpret_cast<u_char*>(&tool);
  const auto started = Clock::now();
  CRingBufferContiguous& ring = tool.GetMemory().GetPacketBuffer();
  for (unsigned long i = 0; i < frames; ++i) {
    if (batched && i % kFramesPerRead == 0) {
      ring.BeginWriteBatch();
    }
    std::memcpy(frame.data() + 14, &i, sizeof i);
    header.ts.tv_usec = long(i % 1000000);
    CCaptureTool::PCapCallback(user, &header, frame.data());
    if (batched && (i + 1) % kFramesPerRead == 0) {
      ring.EndWriteBatch();
    }
  }
  ring.EndWriteBatch();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
  tool.ReportFeedback("done " + std::to_string(micros));
  ::_exit(0);
}

Result RunOnce(size_t frameSize, unsigned long frames, bool timerReader, bool batched) {
  CToolLinkFolder folder;
  const std::string shared = folder.GetFilePath("shared");
  CSharedFileMemoryBlock block(shared, kBlockSize, CSharedFileMemoryBlock::kCreateNew);
  CCaptureToolMemory memory(block.get(), kBlockSize);

  pid_t child = ::fork();
  if (child == 0) {
    Produce(shared, frameSize, frames, batched);
  }
  // Wait for the tool's process ID: from then on its layout is in place.
  CRingBufferContiguous& feedback = memory.GetCaptureFeedbackBuffer();
  for (;;) {
    CRingBufferContiguous::StReadBuffer pid(feedback);
    if (pid.get() != nullptr) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }

  Result result;
  result.sent = frames;
  CRingBufferContiguous& packets = memory.GetPacketBuffer();
  const auto started = Clock::now();
  bool producerDone = false;
  while (!producerDone || result.received + memory.GetDroppedPacketCount() < frames) {
    unsigned long count = 0;
    bool drained = false;
    if (batched) {
      packets.BeginReadBatch();
    }
    while (packets.AcquireReadBuffer(count) != nullptr) {
      if (count != frameSize + 20) {
        std::fprintf(stderr, "bad block of %lu bytes\n", count);
        std::exit(1);
      }
      packets.ReleaseReadBuffer();
      ++result.received;
      drained = true;
      if (batched && result.received % 256 == 0) {
        packets.EndReadBatch();
        packets.BeginReadBatch();
      }
    }
    packets.EndReadBatch();
    if (!producerDone) {
      CRingBufferContiguous::StReadBuffer text(feedback);
      if (text.get() != nullptr) {
        std::string done(static_cast<const char*>(text.get()), text.getByteCount());
        result.producerSeconds = std::atof(done.c_str() + 5) / 1e6;
        producerDone = true;
      }
    }
    if (timerReader) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } else if (!drained) {
      std::this_thread::yield();
    }
  }
  result.totalSeconds = std::chrono::duration<double>(Clock::now() - started).count();
  result.dropped = memory.GetDroppedPacketCount();
  int status;
  ::waitpid(child, &status, 0);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long frames = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000000;
  std::printf("%-6s %-13s %-10s %10s %10s %10s %14s %14s\n", "frame", "reader", "heads", "sent",
              "received", "dropped", "tool frames/s", "read frames/s");
  for (size_t frameSize : {size_t(64), size_t(1514)}) {
    for (bool timerReader : {false, true}) {
      for (bool batched : {false, true}) {
        Result r = RunOnce(frameSize, frames, timerReader, batched);
        std::printf("%-6zu %-13s %-10s %10lu %10lu %10lu %14.0f %14.0f\n", frameSize,
                    timerReader ? "every 100 ms" : "continuous", batched ? "batched" : "per block",
                    r.sent, r.received, r.dropped, double(r.sent) / r.producerSeconds,
                    double(r.received) / r.totalSeconds);
      }
    }
  }
  return 0;
}
