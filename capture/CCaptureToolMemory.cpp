/*
 * Lays the statistics words and three rings over a block the caller supplies and keeps, and reads
 * and writes the statistics through std::atomic_ref so that the application and the capture tool
 * can share the same words. The constructor checks the block, zeroes the statistics and builds the
 * rings at fixed offsets, the packet ring taking everything past kPacketRingOffset. Each counter
 * pairs a relaxed write with a release increment, so a reader that loads the count with acquire
 * also sees the matching byte count or error.
 */
#include "capture/CCaptureToolMemory.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

// Pins the layout that both sides share: the capture feedback ring starts at sizeof(Statistics),
// which must be byte 32.
static_assert(sizeof(CCaptureToolMemory::Statistics) == 32);

CCaptureToolMemory::CCaptureToolMemory(void* inSharedMemory, unsigned long inByteCount) {
  if (inSharedMemory == nullptr) {
    throw std::invalid_argument("inSharedMemory must not be NULL");
  }
  if (inByteCount < kMinByteCount) {
    throw std::invalid_argument("inByteCount must be greater than " +
                                std::to_string(kMinByteCount));
  }
  // Only the block's start is checked here; the rings sit at fixed offsets from it.
  if (reinterpret_cast<std::uintptr_t>(inSharedMemory) % alignof(CRingBufferContiguous::State) != 0) {
    throw std::invalid_argument("inSharedMemory must be aligned for its 64-bit heads");
  }
  UInt8* block = static_cast<UInt8*>(inSharedMemory);
  mStatistics = static_cast<Statistics*>(inSharedMemory);
  // Zeroing leaves the watchdog at 0, which the layout reads as not armed, and starts every count
  // from zero.
  std::memset(mStatistics, 0, sizeof(Statistics));
  mCaptureFeedbackBuffer = std::make_unique<CRingBufferContiguous>(
      block + kCaptureFeedbackOffset, kFeedbackRingByteCount);
  mSendFeedbackBuffer = std::make_unique<CRingBufferContiguous>(block + kSendFeedbackOffset,
                                                                kFeedbackRingByteCount);
  // Example: a 10485760-byte block gives a packet ring of 10485760 − 2080 = 10483680 bytes; the
  // kMinByteCount check (2080 + 1024 = 3104) guarantees at least 1024.
  mPacketBuffer = std::make_unique<CRingBufferContiguous>(block + kPacketRingOffset,
                                                          inByteCount - kPacketRingOffset);
}

CCaptureToolMemory::~CCaptureToolMemory() {
  // Only the ring objects are released; the block itself belongs to the caller.
  mPacketBuffer.reset();
  mSendFeedbackBuffer.reset();
  mCaptureFeedbackBuffer.reset();
}

UInt32 CCaptureToolMemory::GetWatchdogTimer() const {
  // Relaxed is enough here because the deadline is a lone word that orders no other data.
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

void CCaptureToolMemory::AddSentPacket(UInt64 inByteCount) {
  std::atomic_ref<UInt64>(mStatistics->mSentByteCount).fetch_add(inByteCount, std::memory_order_relaxed);
  // The relaxed byte add comes before the release increment, so a reader that acquires the packet
  // count in GetSentPacketCount sees at least the bytes of the packets it counts.
  std::atomic_ref<UInt64>(mStatistics->mSentPacketCount).fetch_add(1, std::memory_order_release);
}

void CCaptureToolMemory::AddRefusedPacket(UInt32 inError) {
  std::atomic_ref<UInt32>(mStatistics->mRefusedError).store(inError, std::memory_order_relaxed);
  // The error is stored before the release increment, so an acquire of the count followed by
  // GetRefusedError sees an error at least as new as that count.
  std::atomic_ref<UInt32>(mStatistics->mRefusedPacketCount).fetch_add(1, std::memory_order_release);
}

UInt64 CCaptureToolMemory::GetSentPacketCount() const {
  return std::atomic_ref<UInt64>(mStatistics->mSentPacketCount).load(std::memory_order_acquire);
}

UInt64 CCaptureToolMemory::GetSentByteCount() const {
  return std::atomic_ref<UInt64>(mStatistics->mSentByteCount).load(std::memory_order_relaxed);
}

UInt32 CCaptureToolMemory::GetRefusedPacketCount() const {
  return std::atomic_ref<UInt32>(mStatistics->mRefusedPacketCount).load(std::memory_order_acquire);
}

UInt32 CCaptureToolMemory::GetRefusedError() const {
  return std::atomic_ref<UInt32>(mStatistics->mRefusedError).load(std::memory_order_relaxed);
}
