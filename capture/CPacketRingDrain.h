// CPacketRingDrain: empties the capture tool's packet ring on a thread of its own, as fast
// as the tool fills it, into batches of blocks that the main thread takes on its timer.
// The shared ring holds only a few milliseconds of a fast link; the batches hold what
// arrives between two timer ticks, up to kMaxQueuedByteCount, past which blocks are
// counted as dropped.
//
// The drain thread is the ring's only reader while it runs. A batch is a run of records:
// u32 block byte count (machine order), then the block's bytes as the ring held them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/toolbox/MacTypes.h"

class CRingBufferContiguous;

class CPacketRingDrain {
 public:
  using Batch = std::vector<UInt8>;

  // Small enough that the batches in flight stay in the processor's cache.
  static constexpr std::size_t kBatchByteCount = 256 << 10;
  static constexpr std::size_t kMaxQueuedByteCount = 128 << 20;
  // Emptied batches kept for reuse: 48 MB, a tenth of a second of 1514-byte frames at
  // 250,000 a second (the most that can wait when the quick deliveries are held up), with
  // room to spare.
  static constexpr std::size_t kMaxSpareBatches = (48 << 20) / kBatchByteCount;
  // Blocks read between two moves of the ring's read head.
  static constexpr unsigned kBlocksPerHeadMove = 256;
  // How long the thread sleeps when the ring held a little, and when it held nothing.
  static constexpr int kBusyMicroseconds = 100;
  static constexpr int kIdleMicroseconds = 1000;
  // The longest a batch that is not full waits for more frames.
  static constexpr std::chrono::milliseconds kPublishInterval{5};

  explicit CPacketRingDrain(CRingBufferContiguous& inRing,
                            std::size_t inMaxQueuedByteCount = kMaxQueuedByteCount);
  // Stops the thread; batches not taken are lost with it.
  ~CPacketRingDrain();
  CPacketRingDrain(const CPacketRingDrain&) = delete;
  CPacketRingDrain& operator=(const CPacketRingDrain&) = delete;

  void Start();
  // Stops the thread once it has emptied the ring one last time; what it gathered waits
  // to be taken.
  void Stop();

  // Asks for a pass that empties the ring from now on and publishes what it gathered;
  // the pass's number, for PassDone.
  UInt64 RequestPass();
  // Whether pass inPass (and every one before it) has emptied the ring and published:
  // every block the ring held when it was asked for is then among the batches.
  bool PassDone(UInt64 inPass) const { return mPassDone.load(std::memory_order_acquire) >= inPass; }

  // Moves the batches gathered so far to outBatches (oldest first).
  void TakeBatches(std::vector<Batch>& outBatches);
  // Whether batches wait to be taken (a look without the lock).
  bool HasBatches() const { return mQueuedByteCount.load(std::memory_order_relaxed) != 0; }
  // Returns emptied batches for reuse.
  void Recycle(std::vector<Batch>& ioBatches);
  // Blocks refused because the queue was full, since the drain was made.
  UInt64 GetDroppedCount() const { return mDropped.load(std::memory_order_relaxed); }

  // Counts the refused blocks stamped at or before inThroughMicros (microseconds since
  // 1970, from the seconds and microseconds words a block starts with; a block too short
  // to hold them counts as stamped before): those refused so far, which came before, and
  // from now on those whose stamp is not later. The watch's number.
  UInt64 BeginDropWatch(UInt64 inThroughMicros);
  // The refused blocks the watch has counted so far.
  UInt64 GetDropWatch(UInt64 inWatch) const;
  // The same, and the watch ends.
  UInt64 EndDropWatch(UInt64 inWatch);

  // Calls inVisit(bytes, byteCount) for every block of a batch; a record that claims more
  // bytes than the batch holds ends the walk.
  template <typename Visit>
  static void ForEachBlock(Batch& ioBatch, Visit&& inVisit);

 private:
  void Run();
  // Empties the ring once; the ring bytes it took.
  std::size_t DrainOnce();
  void Publish();
  // A block refused: counted, and by the watches whose time it precedes.
  void CountDrop(const void* inBlock, unsigned long inByteCount);

  CRingBufferContiguous& mRing;
  const std::size_t mMaxQueuedByteCount;
  std::thread mThread;
  std::atomic<bool> mStop{false};
  std::mutex mMutex;
  std::condition_variable mWake;
  std::vector<Batch> mQueue;  // guarded by mMutex
  std::vector<Batch> mSpare;  // guarded by mMutex
  std::atomic<std::size_t> mQueuedByteCount{0};  // changed under mMutex
  Batch mCurrent;  // the drain thread's own
  std::chrono::steady_clock::time_point mLastPublish;  // the drain thread's own
  std::atomic<UInt64> mDropped{0};                     // raised under mWatchMutex
  struct SDropWatch {
    UInt64 number;
    UInt64 through;  // microseconds since 1970
    UInt64 total;    // refused before the watch began, and counted since
  };
  mutable std::mutex mWatchMutex;
  std::vector<SDropWatch> mWatches;    // guarded by mWatchMutex
  UInt64 mLastWatch = 0;               // guarded by mWatchMutex
  std::atomic<UInt64> mPassWanted{0};  // raised under mMutex, read without it
  std::atomic<UInt64> mPassDone{0};
};

template <typename Visit>
void CPacketRingDrain::ForEachBlock(Batch& ioBatch, Visit&& inVisit) {
  std::size_t at = 0;
  while (at + 4 <= ioBatch.size()) {
    UInt32 count;
    __builtin_memcpy(&count, ioBatch.data() + at, 4);
    at += 4;
    if (count > ioBatch.size() - at) {
      return;
    }
    inVisit(ioBatch.data() + at, static_cast<unsigned long>(count));
    at += count;
  }
}
