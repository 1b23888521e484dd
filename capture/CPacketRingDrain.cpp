#include "capture/CPacketRingDrain.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <log4cpp/Category.hh>

#include "capture/CRingBufferContiguous.h"

namespace {

log4cpp::Category* gPacketRingDrainLog = &log4cpp::Category::getInstance("CPacketRingDrain");

}  // namespace

CPacketRingDrain::CPacketRingDrain(CRingBufferContiguous& inRing, std::size_t inMaxQueuedByteCount)
    : mRing(inRing), mMaxQueuedByteCount(inMaxQueuedByteCount) {}

CPacketRingDrain::~CPacketRingDrain() { Stop(); }

void CPacketRingDrain::Start() {
  if (mThread.joinable()) {
    return;
  }
  mStop = false;
  mThread = std::thread([this] { Run(); });
}

void CPacketRingDrain::Stop() {
  if (!mThread.joinable()) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStop = true;
  }
  mWake.notify_all();
  mThread.join();
}

UInt64 CPacketRingDrain::RequestPass() {
  UInt64 pass;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    pass = mPassWanted.load(std::memory_order_relaxed) + 1;
    mPassWanted.store(pass, std::memory_order_release);
  }
  mWake.notify_all();
  return pass;
}

void CPacketRingDrain::Run() {
  // A ring found a quarter full is emptied again at once: the tool is writing faster than
  // a sleep can wait. While frames come the thread looks again soon; a quiet link lets it
  // sleep longer, so it costs next to nothing.
  const std::size_t busyByteCount = mRing.GetCapacityByteCount() / 4;
  for (;;) {
    const bool stopping = mStop.load(std::memory_order_relaxed);
    // A pass asked for before this drain began is complete once the ring was found empty
    // and what was gathered is published.
    const UInt64 wanted = mPassWanted.load(std::memory_order_acquire);
    const std::size_t drained = DrainOnce();
    if (wanted > mPassDone.load(std::memory_order_relaxed) || stopping) {
      if (!mCurrent.empty()) {
        Publish();
      }
      mPassDone.store(wanted, std::memory_order_release);
    }
    if (stopping) {
      break;
    }
    if (drained >= busyByteCount) {
      continue;
    }
    const int sleep = drained > 0 ? kBusyMicroseconds : kIdleMicroseconds;
    std::unique_lock<std::mutex> lock(mMutex);
    mWake.wait_for(lock, std::chrono::microseconds(sleep), [this] {
      return mStop.load(std::memory_order_relaxed) ||
             mPassWanted.load(std::memory_order_relaxed) > mPassDone.load(std::memory_order_relaxed);
    });
  }
}

std::size_t CPacketRingDrain::DrainOnce() {
  std::size_t drained = 0;
  if (!mRing.BeginReadBatch()) {
    return 0;
  }
  unsigned blocks = 0;
  for (;;) {
    unsigned long count = 0;
    void* block = mRing.AcquireReadBuffer(count);
    if (block == nullptr) {
      break;
    }
    drained += count + 12;
    // The queue only grows on this thread, so the bound read without the lock is safe.
    if (mQueuedByteCount.load(std::memory_order_relaxed) + mCurrent.size() + count + 4 >
        mMaxQueuedByteCount) {
      CountDrop(block, count);
    } else {
      // A block that does not fit the batch's room starts the next batch: a batch never
      // grows, so its bytes are never copied again.
      if (mCurrent.size() + 4 + count > mCurrent.capacity()) {
        if (!mCurrent.empty()) {
          Publish();
        }
        mCurrent.reserve(std::min(kBatchByteCount, mMaxQueuedByteCount));
      }
      // Appended, not resized and then copied: the bytes are written once.
      const UInt32 count32 = UInt32(count);
      const UInt8* countBytes = reinterpret_cast<const UInt8*>(&count32);
      const UInt8* bytes = static_cast<const UInt8*>(block);
      mCurrent.insert(mCurrent.end(), countBytes, countBytes + 4);
      mCurrent.insert(mCurrent.end(), bytes, bytes + count);
    }
    mRing.ReleaseReadBuffer();
    // The writer sees the room made only when the read head moves in the region.
    if (++blocks % kBlocksPerHeadMove == 0) {
      mRing.EndReadBatch();
      mRing.BeginReadBatch();
    }
  }
  mRing.EndReadBatch();
  // A batch that is not full yet waits for more while frames keep coming, so that a busy
  // link fills whole batches; it goes out once the link pauses or after kPublishInterval.
  if (!mCurrent.empty() &&
      (drained == 0 || std::chrono::steady_clock::now() - mLastPublish >= kPublishInterval)) {
    Publish();
  }
  return drained;
}

void CPacketRingDrain::CountDrop(const void* inBlock, unsigned long inByteCount) {
  UInt64 stamp = 0;
  if (inByteCount >= 8) {
    UInt32 words[2];
    std::memcpy(words, inBlock, sizeof words);
    stamp = UInt64(words[0]) * 1000000u + words[1];
  }
  // Counted and watched under one lock: a watch begun meanwhile counts the block once.
  std::lock_guard<std::mutex> lock(mWatchMutex);
  if (mDropped.fetch_add(1, std::memory_order_relaxed) == 0) {
    gPacketRingDrainLog->warn("packets are arriving faster than they are handled; dropping");
  }
  for (SDropWatch& each : mWatches) {
    if (stamp <= each.through) {
      ++each.total;
    }
  }
}

UInt64 CPacketRingDrain::BeginDropWatch(UInt64 inThroughMicros) {
  std::lock_guard<std::mutex> lock(mWatchMutex);
  mWatches.push_back(SDropWatch{++mLastWatch, inThroughMicros, mDropped.load(std::memory_order_relaxed)});
  return mLastWatch;
}

UInt64 CPacketRingDrain::GetDropWatch(UInt64 inWatch) const {
  std::lock_guard<std::mutex> lock(mWatchMutex);
  for (const SDropWatch& each : mWatches) {
    if (each.number == inWatch) {
      return each.total;
    }
  }
  return 0;
}

UInt64 CPacketRingDrain::EndDropWatch(UInt64 inWatch) {
  std::lock_guard<std::mutex> lock(mWatchMutex);
  const auto found = std::find_if(mWatches.begin(), mWatches.end(),
                                  [&](const SDropWatch& each) { return each.number == inWatch; });
  if (found == mWatches.end()) {
    return 0;
  }
  const UInt64 total = found->total;
  mWatches.erase(found);
  return total;
}

void CPacketRingDrain::Publish() {
  mLastPublish = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mMutex);
  mQueuedByteCount += mCurrent.size();
  mQueue.push_back(std::move(mCurrent));
  mCurrent = Batch();
  if (!mSpare.empty()) {
    mCurrent = std::move(mSpare.back());
    mSpare.pop_back();
  }
}

void CPacketRingDrain::TakeBatches(std::vector<Batch>& outBatches) {
  std::lock_guard<std::mutex> lock(mMutex);
  for (Batch& batch : mQueue) {
    outBatches.push_back(std::move(batch));
  }
  mQueue.clear();
  mQueuedByteCount = 0;
}

void CPacketRingDrain::Recycle(std::vector<Batch>& ioBatches) {
  std::lock_guard<std::mutex> lock(mMutex);
  for (Batch& batch : ioBatches) {
    // Enough spare batches for what a fast link brings between two deliveries, so that
    // the drain neither allocates nor touches fresh pages while frames come.
    if (mSpare.size() < kMaxSpareBatches && batch.capacity() >= kBatchByteCount) {
      batch.clear();
      mSpare.push_back(std::move(batch));
    }
  }
  ioBatches.clear();
}
