// CSendTool: the send side of SkelvarCaptureTool. A listener thread reads command frames
// from the send pipe (u32 L, u32 command, L - 4 bytes of payload) and carries them out:
// send a frame once on a raw AF_PACKET socket bound to the device, send a stored frame
// periodically, stop, or make the capture loop reopen the device. Answers go into the
// send feedback ring as status records. Test hooks can stand in for the pipe's effects or for the
// socket.
#pragma once

#include <linux/if_packet.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "capture/CPipeOpener.h"
#include "capture/CRingBufferContiguous.h"
#include "capture/NSendToolComm.h"
#include "capture/SToolStatus.h"
#include "foundation/CTimeManagerTask.h"

class CCaptureTool;
class CCaptureToolMemory;

class CSendTool final : public CTimeManagerTask::IRunnable {
 public:
  class ICommTestHook {
   public:
    virtual void SendOne(const void* inData, unsigned long inByteCount) = 0;
    virtual void Start(const NSendToolComm::StartParam& inParam, const void* inData,
                       unsigned long inByteCount) = 0;
    virtual void Stop() = 0;

   protected:
    ~ICommTestHook() = default;
  };

  class ISendTestHook {
   public:
    virtual void SendOne(const void* inData, unsigned long inByteCount) = 0;

   protected:
    ~ISendTestHook() = default;
  };

  // Opens the pipe for reading at once (without waiting for a writer), or takes
  // inOpenedPipe, its read end opened already, when that is not -1.
  CSendTool(const std::string& inDeviceName, const std::string& inPipePath,
            CRingBufferContiguous& inFeedbackBuffer, CCaptureTool* inCaptureTool,
            int inOpenedPipe = -1);
  // Stops the listener and periodic sending, closes the socket and the pipe.
  ~CSendTool();
  CSendTool(const CSendTool&) = delete;
  CSendTool& operator=(const CSendTool&) = delete;

  // Opens the raw socket and binds it to the device. A device name longer than an
  // interface name can be (15 characters) is refused.
  void OpenSocket();
  // The raw socket bound to the device, as OpenSocket opens it, and its address.
  static int OpenBoundSocket(const std::string& inDeviceName, sockaddr_ll& outAddress);
  // Takes a socket opened by OpenBoundSocket.
  void AdoptSocket(int inSocket, const sockaddr_ll& inAddress);
  void StartListening();
  // Waits for the pipe's open; the descriptor or -1.
  int GetPipe();
  CRingBufferContiguous& GetFeedbackBuffer() { return mFeedbackBuffer; }
  const std::string& GetDeviceName() const { return mDeviceName; }

  // Where the frames sent and refused are counted for the application (not owned; null:
  // nowhere). To be set before listening starts.
  void SetCounters(CCaptureToolMemory* inCounters) { mCounters = inCounters; }
  void SetCommTestHook(ICommTestHook* inHook) { mCommTestHook = inHook; }
  void SetSendTestHook(ISendTestHook* inHook) { mSendTestHook = inHook; }

  static void* ListenerThread(void* inArg);
  // Carries out one command; every failure becomes a send failure record.
  void DispatchCommand(UInt32 inCommand, const void* inData, unsigned long inByteCount);

  // Sends the frame once. A frame the network refuses (the send fails) is counted as
  // refused, not reported frame by frame: the application tells the user.
  void SendOne(const void* inData, unsigned long inByteCount);
  void Start(const void* inData, unsigned long inByteCount);
  void Start(const NSendToolComm::StartParam& inParam, const void* inData,
             unsigned long inByteCount);
  void Stop();
  void Promiscuous();

  // One period of periodic sending (on the timer's thread).
  void Run() override;

  // One status record in the send feedback ring; a full ring loses it.
  void ReportStatus(const SToolStatus& inStatus);

  // Kept for the Time Manager interface; periodic sending runs through mTimer.
  static void SendTimerProc(TMTask* inTask);

 private:
  void Listen();
  // Reads exactly inByteCount bytes; false at the end of the stream or when stopping.
  bool ReadExactly(int inPipe, void* outBuffer, size_t inByteCount);
  // Reads and drops inByteCount bytes in pieces of at most the command buffer's size.
  bool Discard(int inPipe, UInt32 inByteCount, UInt8* ioBuffer);

  std::string mDeviceName;
  CPipeOpener mPipeOpener;
  CRingBufferContiguous& mFeedbackBuffer;
  std::atomic<ICommTestHook*> mCommTestHook{nullptr};
  std::atomic<ISendTestHook*> mSendTestHook{nullptr};
  std::unique_ptr<pthread_t> mListenerThread;
  CTimeManagerTask mTimer;
  UInt32 mPeriodMilliseconds = 0;
  UInt32 mPeriodSendCount = 0;
  UInt32 mPacketDataByteCount = 0;
  std::unique_ptr<UInt8[]> mPacketData;
  int mSocket = -1;
  sockaddr_ll mAddress{};
  CCaptureTool* mCaptureTool;
  CCaptureToolMemory* mCounters = nullptr;
  // Frames refused since the last one that went out (the listener's and the timer's).
  std::atomic<UInt64> mRefusedInRow{0};

  int mWakeFd = -1;                         // wakes the listener when the tool ends
  std::atomic<bool> mStopping{false};       // the listener is to end
  std::atomic<bool> mStopSending{false};    // the current period is to end early
  std::mutex mFeedbackMutex;                // one writer of the feedback ring at a time
};
