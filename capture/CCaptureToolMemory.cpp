#include "capture/CCaptureToolMemory.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

static_assert(sizeof(CCaptureToolMemory::Statistics) == 8);

CCaptureToolMemory::CCaptureToolMemory(void* inSharedMemory, unsigned long inByteCount) {
  if (inSharedMemory == nullptr) {
    throw std::invalid_argument("inSharedMemory must not be NULL");
  }
  if (inByteCount < kMinByteCount) {
    throw std::invalid_argument("inByteCount must be greater than " +
                                std::to_string(kMinByteCount));
  }
  if (reinterpret_cast<std::uintptr_t>(inSharedMemory) % alignof(CRingBufferContiguous::State) != 0) {
    throw std::invalid_argument("inSharedMemory must be aligned for its 64-bit heads");
  }
  UInt8* block = static_cast<UInt8*>(inSharedMemory);
  mStatistics = static_cast<Statistics*>(inSharedMemory);
  std::memset(mStatistics, 0, sizeof(Statistics));
  mCaptureFeedbackBuffer = std::make_unique<CRingBufferContiguous>(
      block + kCaptureFeedbackOffset, kFeedbackRingByteCount);
  mSendFeedbackBuffer = std::make_unique<CRingBufferContiguous>(block + kSendFeedbackOffset,
                                                                kFeedbackRingByteCount);
  mPacketBuffer = std::make_unique<CRingBufferContiguous>(block + kPacketRingOffset,
                                                          inByteCount - kPacketRingOffset);
}

CCaptureToolMemory::~CCaptureToolMemory() {
  mPacketBuffer.reset();
  mSendFeedbackBuffer.reset();
  mCaptureFeedbackBuffer.reset();
}

UInt32 CCaptureToolMemory::GetWatchdogTimer() const {
  return std::atomic_ref<UInt32>(mStatistics->mWatchdogTimer).load(std::memory_order_relaxed);
}

void CCaptureToolMemory::SetWatchdogTimer(UInt32 inDeadline) {
  std::atomic_ref<UInt32>(mStatistics->mWatchdogTimer)
      .store(inDeadline, std::memory_order_relaxed);
}

UInt32 CCaptureToolMemory::GetDroppedPacketCount() const {
  return std::atomic_ref<UInt32>(mStatistics->mDroppedPacketCount)
      .load(std::memory_order_relaxed);
}

void CCaptureToolMemory::IncrementDroppedPacketCount() { AddDroppedPacketCount(1); }

void CCaptureToolMemory::AddDroppedPacketCount(UInt32 inCount) {
  // Only the tool writes the count, so a plain read and store suffice.
  std::atomic_ref<UInt32> count(mStatistics->mDroppedPacketCount);
  count.store(count.load(std::memory_order_relaxed) + inCount, std::memory_order_relaxed);
}
