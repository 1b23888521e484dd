// CCaptureToolMemory: the layout of the block shared by the application and the capture
// tool. Offset 0: watchdog deadline (u32 ticks, 0 = not armed); 4: dropped-packet count
// (u32); 8: frames sent (u64); 16: their bytes (u64); 24: frames the network refused to
// send (u32); 28: the error of the last refusal (u32, an errno); 32: capture feedback
// ring (1024 bytes); 1056: send feedback ring (1024 bytes); 2080: packet ring (the rest).
// It does not own the memory.
#pragma once

#include <memory>

#include "capture/CRingBufferContiguous.h"
#include "platform/toolbox/MacTypes.h"

class CCaptureToolMemory {
 public:
  struct Statistics {
    UInt32 mWatchdogTimer;
    UInt32 mDroppedPacketCount;
    UInt64 mSentPacketCount;
    UInt64 mSentByteCount;
    UInt32 mRefusedPacketCount;
    UInt32 mRefusedError;
  };

  static constexpr unsigned long kFeedbackRingByteCount = 1024;
  static constexpr unsigned long kCaptureFeedbackOffset = sizeof(Statistics);
  static constexpr unsigned long kSendFeedbackOffset =
      kCaptureFeedbackOffset + kFeedbackRingByteCount;
  static constexpr unsigned long kPacketRingOffset = kSendFeedbackOffset + kFeedbackRingByteCount;
  static constexpr unsigned long kMinByteCount = kPacketRingOffset + 1024;

  // Zeroes the statistics and formats the three rings.
  CCaptureToolMemory(void* inSharedMemory, unsigned long inByteCount);
  ~CCaptureToolMemory();
  CCaptureToolMemory(const CCaptureToolMemory&) = delete;
  CCaptureToolMemory& operator=(const CCaptureToolMemory&) = delete;

  Statistics* GetStatistics() const { return mStatistics; }
  CRingBufferContiguous& GetCaptureFeedbackBuffer() const { return *mCaptureFeedbackBuffer; }
  CRingBufferContiguous& GetSendFeedbackBuffer() const { return *mSendFeedbackBuffer; }
  CRingBufferContiguous& GetPacketBuffer() const { return *mPacketBuffer; }

  // The statistics words are each written by one side only; these read and write them
  // as whole words.
  UInt32 GetWatchdogTimer() const;
  void SetWatchdogTimer(UInt32 inDeadline);
  UInt32 GetDroppedPacketCount() const;
  void IncrementDroppedPacketCount();
  void AddDroppedPacketCount(UInt32 inCount);
  // The send side's counts, kept by the tool from its start (the packet counts are whole
  // frames, the bytes without check sequence): frames it sent, and frames the network
  // refused with the error of the last refusal. Safe from several threads of the tool.
  void AddSentPacket(UInt64 inByteCount);
  void AddRefusedPacket(UInt32 inError);
  UInt64 GetSentPacketCount() const;
  UInt64 GetSentByteCount() const;
  // The refused count is read before the error it was written after.
  UInt32 GetRefusedPacketCount() const;
  UInt32 GetRefusedError() const;

 private:
  Statistics* mStatistics;
  std::unique_ptr<CRingBufferContiguous> mCaptureFeedbackBuffer;
  std::unique_ptr<CRingBufferContiguous> mSendFeedbackBuffer;
  std::unique_ptr<CRingBufferContiguous> mPacketBuffer;
};
