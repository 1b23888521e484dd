// Records through the packet ring, from a writer in one process into a reader in another,
// over the 10 MB shared block the application and the capture tool share.
//
// Ring: a child process writes numbered records of one size (64 and 1514 bytes) with the
// tool's batched heads, waiting for room when the ring is full; the parent reads them
// with the drain thread's batched heads and checks every number. Records per second are
// counted from the first record read to the last, by the wall clock and by the CPU time of
// the busier side (on a shared machine the wall clock also counts the time other programs
// held the cores); five runs each, and their median.
//
// Tool: the capture tool's per-frame path (CCaptureTool::PCapCallback with frames of 64
// and 1514 bytes, in batches of kFramesPerRead as a libpcap read hands them over), which
// counts a frame as dropped when the ring is full; the reader as above, and one that moves
// the heads for every block.
//
// The writer and the reader are pinned to two distinct cores (4 and 6 unless given), so
// that where the scheduler puts them does not change the figures from run to run.
//
// Run by hand: bench/ToolRingBench [records-per-run] [writer-core] [reader-core]
#include <sched.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
constexpr unsigned long kRecordsPerWriteBatch = 1024;
constexpr unsigned kBlocksPerHeadMove = 256;
constexpr int kRuns = 5;

int gWriterCore = 4;
int gReaderCore = 6;

void Pin(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  if (::sched_setaffinity(0, sizeof set, &set) != 0) {
    std::fprintf(stderr, "cannot pin to core %d (run under taskset -c 2-7)\n", core);
    std::exit(1);
  }
}

inline void Pause() { __builtin_ia32_pause(); }

struct Result {
  unsigned long sent = 0;
  unsigned long received = 0;
  unsigned long dropped = 0;
  double writerSeconds = 0;
  double readerSeconds = 0;
  // CPU time of each side: unlike the wall clock, it does not count the time other
  // programs held the core, though it does count waiting for the other side.
  double writerCPUSeconds = 0;
  double readerCPUSeconds = 0;
};

double ThreadCPUSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

enum class Mode { kRing, kToolBatched, kToolPerBlock };

// The child: builds the tool over the shared block (which lays it out and writes its
// process ID), then writes. Reports its own time in the capture feedback ring as one
// block of two u64: microseconds and CPU microseconds.
[[noreturn]] void Produce(const std::string& shared, size_t size, unsigned long count, Mode mode) {
  Pin(gWriterCore);
  const char* argv[] = {"bench", shared.c_str(), "10485760", "bench0", "/unused", nullptr};
  CCaptureTool tool(5, argv);
  CRingBufferContiguous& ring = tool.GetMemory().GetPacketBuffer();
  std::vector<UInt8> record(size, 0x42);
  const auto started = Clock::now();
  const double startedCPU = ThreadCPUSeconds();
  if (mode == Mode::kRing) {
    ring.BeginWriteBatch();
    for (unsigned long i = 0; i < count; ++i) {
      std::memcpy(record.data(), &i, sizeof i);
      void* block;
      while ((block = ring.TryAcquireWriteBuffer(size)) == nullptr) {
        Pause();  // full: the batch has published its head; wait for the reader
      }
      std::memcpy(block, record.data(), size);
      ring.ReleaseWriteBuffer();
      if ((i + 1) % kRecordsPerWriteBatch == 0) {
        ring.EndWriteBatch();
        ring.BeginWriteBatch();
      }
    }
    ring.EndWriteBatch();
  } else {
    const bool batched = mode == Mode::kToolBatched;
    pcap_pkthdr header{};
    header.caplen = UInt32(size);
    header.len = UInt32(size);
    u_char* user = reinterpret_cast<u_char*>(&tool);
    for (unsigned long i = 0; i < count; ++i) {
      if (batched && i % kFramesPerRead == 0) {
        ring.BeginWriteBatch();
      }
      std::memcpy(record.data() + 14, &i, sizeof i);
      header.ts.tv_usec = long(i % 1000000);
      CCaptureTool::PCapCallback(user, &header, record.data());
      if (batched && (i + 1) % kFramesPerRead == 0) {
        ring.EndWriteBatch();
      }
    }
    ring.EndWriteBatch();
  }
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count();
  const long cpuMicros = long((ThreadCPUSeconds() - startedCPU) * 1e6);
  {
    const UInt64 times[2] = {UInt64(micros), UInt64(cpuMicros)};
    CRingBufferContiguous::StWriteBuffer done(tool.GetMemory().GetCaptureFeedbackBuffer(), sizeof times);
    std::memcpy(done.get(), times, sizeof times);
  }
  ::_exit(0);
}

Result RunOnce(size_t size, unsigned long count, Mode mode) {
  CToolLinkFolder folder;
  const std::string shared = folder.GetFilePath("shared");
  CSharedFileMemoryBlock block(shared, kBlockSize, CSharedFileMemoryBlock::kCreateNew);
  CCaptureToolMemory memory(block.get(), kBlockSize);

  pid_t child = ::fork();
  if (child == 0) {
    Produce(shared, size, count, mode);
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
  result.sent = count;
  CRingBufferContiguous& packets = memory.GetPacketBuffer();
  const bool batched = mode != Mode::kToolPerBlock;
  const unsigned long blockSize = mode == Mode::kRing ? size : size + 20;
  const size_t numberAt = mode == Mode::kRing ? 0 : 30;  // tool records: 16-byte header, 14
  Clock::time_point first{}, last{};
  double firstCPU = 0, lastCPU = 0;
  bool producerDone = false;
  unsigned polls = 0;
  while (!producerDone || result.received + memory.GetDroppedPacketCount() < count) {
    unsigned long byteCount = 0;
    if (batched) {
      packets.BeginReadBatch();
    }
    void* p;
    const unsigned long before = result.received;
    while ((p = packets.AcquireReadBuffer(byteCount)) != nullptr) {
      unsigned long number;
      std::memcpy(&number, static_cast<UInt8*>(p) + numberAt, sizeof number);
      if (byteCount != blockSize || (mode == Mode::kRing && number != result.received)) {
        std::fprintf(stderr, "bad record %lu of %lu bytes after %lu\n", number, byteCount,
                     result.received);
        std::exit(1);
      }
      packets.ReleaseReadBuffer();
      if (result.received++ == 0) {
        first = Clock::now();
        firstCPU = ThreadCPUSeconds();
      }
      if (batched && result.received % kBlocksPerHeadMove == 0) {
        packets.EndReadBatch();
        packets.BeginReadBatch();
      }
    }
    packets.EndReadBatch();
    if (result.received != before) {
      last = Clock::now();
      lastCPU = ThreadCPUSeconds();
    }
    // The feedback ring is looked at now and then: it shares nothing with the packets.
    if (!producerDone && ++polls % 1024 == 0) {
      CRingBufferContiguous::StReadBuffer done(feedback);
      UInt64 times[2];
      if (done.get() != nullptr && done.getByteCount() == sizeof times) {
        std::memcpy(times, done.get(), sizeof times);
        result.writerSeconds = double(times[0]) / 1e6;
        result.writerCPUSeconds = double(times[1]) / 1e6;
        producerDone = true;
      }
    }
    Pause();
  }
  result.readerSeconds = std::chrono::duration<double>(last - first).count();
  result.readerCPUSeconds = lastCPU - firstCPU;
  result.dropped = memory.GetDroppedPacketCount();
  int status;
  ::waitpid(child, &status, 0);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned long count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000000;
  if (argc > 3) {
    gWriterCore = std::atoi(argv[2]);
    gReaderCore = std::atoi(argv[3]);
  }
  Pin(gReaderCore);
  std::printf("writer on core %d, reader on core %d; %lu records per run\n", gWriterCore,
              gReaderCore, count);
  std::printf("ring: records written by a waiting batched writer, read by a batched reader\n");
  std::printf("%-6s %-6s %-40s %9s %9s\n", "record", "clock", "records/s of each run", "median",
              "lowest");
  for (size_t size : {size_t(64), size_t(1514)}) {
    std::vector<double> wall, cpu;
    for (int run = 0; run < kRuns; ++run) {
      const Result r = RunOnce(size, count, Mode::kRing);
      wall.push_back(double(r.received) / r.readerSeconds);
      // The slower side sets the pace.
      cpu.push_back(double(r.received) / std::max(r.readerCPUSeconds, r.writerCPUSeconds));
    }
    for (auto* rates : {&wall, &cpu}) {
      std::string each;
      for (double rate : *rates) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2fM ", rate / 1e6);
        each += text;
      }
      std::vector<double> sorted = *rates;
      std::sort(sorted.begin(), sorted.end());
      std::printf("%-6zu %-6s %-40s %8.2fM %8.2fM\n", size, rates == &wall ? "wall" : "CPU",
                  each.c_str(), sorted[kRuns / 2] / 1e6, sorted.front() / 1e6);
    }
    std::fflush(stdout);
  }
  std::printf("\ntool: frames through the tool's callback (a full ring drops them)\n");
  std::printf("%-6s %-10s %10s %10s %10s %14s %14s\n", "frame", "heads", "sent", "received",
              "dropped", "tool frames/s", "read frames/s");
  for (size_t size : {size_t(64), size_t(1514)}) {
    for (Mode mode : {Mode::kToolPerBlock, Mode::kToolBatched}) {
      const Result r = RunOnce(size, count, mode);
      std::printf("%-6zu %-10s %10lu %10lu %10lu %14.0f %14.0f\n", size,
                  mode == Mode::kToolBatched ? "batched" : "per block", r.sent, r.received,
                  r.dropped, double(r.sent) / r.writerSeconds,
                  double(r.received) / r.readerSeconds);
      std::fflush(stdout);
    }
  }
  return 0;
}
