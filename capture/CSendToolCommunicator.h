// CSendToolCommunicator: writes send commands into the FIFO that the capture tool reads.
// Frames from several threads never interleave: each frame is written under a lock.
#pragma once

#include <mutex>
#include <string>

#include "capture/CPipeOpener.h"
#include "capture/ISendToolCommunicator.h"

class CSendToolCommunicator : public ISendToolCommunicator {
 public:
  // Starts opening the pipe for writing at once.
  CSendToolCommunicator(const std::string& inPipePath, CRingBufferContiguous& inFeedbackBuffer);
  ~CSendToolCommunicator() override;

  CRingBufferContiguous& GetFeedbackBuffer() override;
  void SendOnePacket(const void* inPacketData, unsigned long inByteCount) override;
  void StartSending(const void* inPacketData, unsigned long inByteCount,
                    unsigned long inPeriodMilliseconds, unsigned long inPerPeriodCount) override;
  void StopSending() override;
  void ResetPromiscuousMode() override;

  // Waits for the open without a limit; the descriptor, or -1 when the open failed.
  int GetPipe();

  // Writes one frame: the count inByteCount, then the inByteCount bytes. Waits at most
  // the open time-out (kOpenTimeoutMilliseconds unless set) for the tool to open its end.
  void Write(const void* inData, unsigned long inByteCount);

  // Makes a FIFO at a fresh path in a private folder of this process and gives its path.
  static std::string CreatePipe();
  // Makes a FIFO at the path.
  static void CreatePipe(const std::string& inPipePath);

  static constexpr UInt32 kOpenTimeoutMilliseconds = 10000;
  void SetOpenTimeout(UInt32 inMilliseconds) { mOpenTimeoutMilliseconds = inMilliseconds; }

 private:
  CPipeOpener mPipeOpener;
  CRingBufferContiguous& mFeedbackBuffer;
  std::mutex mWriteMutex;
  UInt32 mOpenTimeoutMilliseconds = kOpenTimeoutMilliseconds;
};
