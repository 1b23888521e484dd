// CSendToolCommunicator: writes send commands into the FIFO that the capture tool reads.
// No caller ever waits on the tool: each frame is queued whole, and a writer thread of the
// communicator waits for the tool to open its end of the pipe and writes the frames in
// the order they came, one after the other, so frames of several threads never
// interleave.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture/CPipeOpener.h"
#include "capture/ISendToolCommunicator.h"

class CSendToolCommunicator : public ISendToolCommunicator {
 public:
  // Starts opening the pipe for writing, and the writer, at once.
  CSendToolCommunicator(const std::string& inPipePath, CRingBufferContiguous& inFeedbackBuffer);
  // Frames still queued are written while the tool takes them; the wait ends early when the
  // tool has not opened its end of the pipe within kCloseMilliseconds, has closed it, or
  // has left the pipe full for kStalledMilliseconds, and after kCloseLimitMilliseconds in
  // any case. Then the writer ends and the communicator's end of the pipe is closed.
  ~CSendToolCommunicator() override;

  CRingBufferContiguous& GetFeedbackBuffer() override;
  void SendOnePacket(const void* inPacketData, unsigned long inByteCount) override;
  void StartSending(const void* inPacketData, unsigned long inByteCount,
                    unsigned long inPeriodMilliseconds, unsigned long inPerPeriodCount) override;
  void StopSending() override;
  void ResetPromiscuousMode() override;
  // The handler is called on the writer thread, with the communicator's lock held: it must
  // not call the communicator.
  void SetSentHandler(SentFn inSent) override;
  std::string GetFailure() override;

  // Waits for the open without a limit; the descriptor, or -1 when the open failed.
  int GetPipe();

  // Queues one frame: the count inByteCount, then the inByteCount bytes. Never waits.
  // Throws when an earlier frame could not be written (the tool did not open its end of
  // the pipe within the open time-out, or went away; nothing more is written then), and
  // when kMaxQueuedBytes already wait because the tool does not read.
  void Write(const void* inData, unsigned long inByteCount);
  // Waits at most inMilliseconds until every queued frame is written: true when it is.
  // Throws when a write failed.
  bool Flush(UInt32 inMilliseconds);

  // Makes a FIFO at a fresh path in a private folder of this process and gives its path.
  static std::string CreatePipe();
  // Makes a FIFO at the path.
  static void CreatePipe(const std::string& inPipePath);

  static constexpr UInt32 kOpenTimeoutMilliseconds = 10000;
  static constexpr UInt32 kCloseMilliseconds = 250;
  static constexpr UInt32 kStalledMilliseconds = 1000;
  static constexpr UInt32 kCloseLimitMilliseconds = 10000;
  static constexpr std::size_t kMaxQueuedBytes = 1 << 20;
  // How long the writer gives the tool, from the first frame on, to open its end.
  void SetOpenTimeout(UInt32 inMilliseconds) { mOpenTimeoutMilliseconds.store(inMilliseconds); }

 private:
  void WriterThread();
  // The tool's end of the pipe as it is now, seen without the writer thread.
  enum EToolEnd {
    kToolEndMissing,  // not opened yet
    kToolEndTaking,   // open, with room in the pipe
    kToolEndFull,     // open, the pipe full
    kToolEndGone      // closed again, or the pipe cannot be opened
  };
  EToolEnd LookAtToolEnd();
  // Waits for the pipe to open; its descriptor, or -1 (with outError) when it did not.
  int WaitForPipe(std::string& outError);
  // Writes the frame; empty when done, else why not.
  std::string WriteFrame(int inPipe, const std::vector<UInt8>& inFrame);
  // Write, for a frame to send of inSentByteCount bytes (0 for other commands).
  void Queue(const void* inData, unsigned long inByteCount, unsigned long inSentByteCount);
  bool Idle() const { return mQueue.empty() && !mWriting; }

  CPipeOpener mPipeOpener;
  CRingBufferContiguous& mFeedbackBuffer;
  std::atomic<UInt32> mOpenTimeoutMilliseconds{kOpenTimeoutMilliseconds};

  std::mutex mMutex;
  std::condition_variable mChanged;
  // Each frame, and whether it is a frame to send (counted once written).
  struct SQueued {
    std::vector<UInt8> bytes;
    unsigned long sentByteCount = 0;  // the frame's bytes; 0 for other commands
  };
  std::deque<SQueued> mQueue;
  SentFn mSent;
  std::size_t mQueuedBytes = 0;
  bool mWriting = false;   // a frame taken from the queue is being written
  bool mClosing = false;   // the writer ends once the queue is empty
  std::string mFailure;    // why nothing more is written; empty while all is well
  std::atomic<bool> mStop{false};  // the writer ends at once
  std::thread mWriter;
};
