// CLibPCapInterface: the adapter of one capture device. While it collects, the capture
// tool runs, a drain thread empties the shared packet ring as fast as the tool fills it,
// and a 0.1 s event-loop timer on the main thread reads the tool's status records and
// hands the drained packets to the handlers. Packets are sent through the tool's pipe.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/CInterface.h"
#include "capture/CLibPCapStatSet.h"
#include "capture/CLogRateLimiter.h"
#include "foundation/CTimeManagerTask.h"
#include "platform/system/Authorization.h"

class CCaptureToolCommunicator;
class CLibPCapRepromiscuator;
class CPacketRingDrain;
class CRingBufferContiguous;
class ICaptureTimer;
class ISendToolCommunicator;

// The capture tool's header at the start of every packet block, in host byte order: the
// time (seconds since 1970 GMT and microseconds), the captured length and the length,
// which counts the frame and the 4 zero bytes standing for its frame check sequence.
struct SPcapBlockHeader {
  UInt32 seconds;
  UInt32 microseconds;
  UInt32 capturedLength;
  UInt32 length;
};
static_assert(sizeof(SPcapBlockHeader) == 16);

class CLibPCapInterface : public CInterface {
 public:
  using UIAllowed = UInt8;
  enum : UIAllowed { kUINotAllowed = 0, kUIAllowed = 1 };

  static constexpr UInt32 kPacketTicks = 300;    // packets read per timer tick at most
  static constexpr UInt32 kFeedbackTicks = 120;  // feedback read per ring and tick at most
  static constexpr SInt32 kWatchdogMilliseconds = 100;
  // How often drained packets go to the handlers between two ticks of the 0.1 s timer.
  static constexpr double kDeliverySeconds = 0.005;
  // A flush whose tool has given nothing (no packet, no record) for this long is stalled.
  static constexpr UInt32 kFlushStallTicks = 300;
  // Time the timer did not look at the rings for longer than this (the main thread held
  // up, a modal dialog) is not the tool's: it says nothing of a stall.
  static constexpr UInt32 kAwayTicks = 30;
  // The longest frame a packet record holds whole (its length counts the check bytes).
  static constexpr UInt16 kMaxRecordLength = 0xFFFF;

  class WatchdogTimer : public CTimeManagerTask::IRunnable {
   public:
    explicit WatchdogTimer(CLibPCapInterface& inInterface) : mInterface(inInterface) {}
    void Run() override;

   private:
    CLibPCapInterface& mInterface;
  };

  // A null authorization is refused ('nilP' "inAuthorization").
  CLibPCapInterface(const std::string& inDeviceName, const AuthorizationOpaqueRef* inAuthorization);
  ~CLibPCapInterface() override;

  const std::string& GetDeviceName() const { return mDeviceName; }

  static OSStatus UnlockRights(UIAllowed inAllowed, const AuthorizationOpaqueRef* inAuthorizationRef);

  // Makes the tool reopen its device. Nothing happens while the adapter does not collect:
  // re-arming must never start a tool.
  void Repromiscuate();

  // The capture tool's program name (a stand-in for tests).
  void SetToolName(const std::string& inToolName) { mToolName = inToolName; }
  // The byte limit of the drain's queue, from the next drain on (a small one for tests).
  void SetQueueLimit(std::size_t inByteCount) { mQueueLimit = inByteCount; }
  // The text the user was shown when the capture last ended by itself; empty before.
  const std::string& GetEndText() const { return mEndText; }
  UInt64 GetDroppedPacketCount() const override { return mLastDroppedCount; }
  // The tool is asked for what its device holds now; flushed once its delivered record
  // for that time has come and every frame written before it has gone to the handlers.
  // Each flush is a request of its own, asked of the tool one after the other, so that
  // each gets the drops up to its own time. Nothing is on its way while the adapter does
  // not collect or its tool has not reported. Stalled once the tool has given nothing for
  // kFlushStallTicks while the rings were looked at; a stalled flush stays stalled until
  // it is done or cut short (the wait for it was given up on: a later gap in looking, a
  // later request or the tool giving again do not take that back). Cut short when the collection ended
  // (the tool ended, the adapter was stopped) before the tool had delivered it.
  void FlushThrough(UInt64 inTimeStamp) override;
  bool HasFlushedThrough(UInt64 inTimeStamp) const override;
  bool IsFlushStalled(UInt64 inTimeStamp) const override;
  // The tool's silence counted toward a stall as of now, in ticks: since it last gave
  // something or was asked, while the rings were looked at (after a gap in looking longer
  // than kAwayTicks it counts from the next look). A flush under way stalls once it
  // reaches kFlushStallTicks.
  UInt32 GetCountedSilenceTicks() const;
  bool IsFlushCutShort(UInt64 inTimeStamp) const override;
  bool IsFlushing() const override;
  // The tool's delivered record says how many of its drops came up to its time.
  bool TellsDroppedThrough() const override { return true; }
  UInt64 GetDroppedThrough(UInt64 inTimeStamp) const override;
  bool StampsAsPacketsCome() const override { return true; }

  CCaptureToolCommunicator& GetCaptureToolCommunicator();
  ISendToolCommunicator& GetSendToolCommunicator();
  // Replaces the send communicator (the adapter owns the new one); for tests.
  void SetSendToolCommunicator(std::unique_ptr<ISendToolCommunicator> inCommunicator);
  bool HasCaptureToolCommunicator() const { return mCaptureCommunicator != nullptr; }

  IStatSet* GetStatSet() override { return nullptr; }
  // The driver counters of the device (not handed to the statistics engine).
  CLibPCapStatSet& GetDriverStatistics() { return *mStatSet; }
  CLibPCapRepromiscuator& GetRepromiscuator() { return *mRepromiscuator; }

  void InternalSendPacket(UInt8* inBuffer, UInt16 inSize, UInt8 inOptions) override;
  // A send or a start of timed sending by the user: a refusal of the network that follows
  // is said again.
  bool SendPacket(CPacket& inPacket, UInt8 inFlags) override;
  SInt32 InitiateSend() override;
  // Frames the network refused to send, of every tool of this adapter, as the tools
  // reported them; frames handed to the tools through their pipes.
  UInt64 GetRefusedPacketCount() const { return mRefusedTotal; }
  UInt64 GetHandedPacketCount() const { return mHandedPackets.load(); }
  // Why the network refused a frame (inError, an errno of the send), in words.
  static std::string SendRefusalText(int inError, const std::string& inDeviceName);
  // Packets go through the tool of the running capture: none while there is none.
  bool CanSendNow() const override { return GetState() == kStateCollecting && mSendCommunicator != nullptr; }
  // A device that is not there is refused with the text the user sees.
  void CheckCollectable() override;

  // A frame whose length with its check bytes reaches kMaxRecordLength becomes a sliced
  // record of that length holding the frame's first bytes, at most kMaxRecordLength - 1,
  // and none of the check bytes.
  static void TranslateHeader(const SPcapBlockHeader& inHeader, QuibPacket7& outRecord);
  // The device's own hardware address; false when it has none.
  static bool FetchHardwareAddress(const std::string& inDeviceName, std::array<UInt8, 6>& outAddress);

  // One timer tick: feedback, packets, watchdog, dropped count. Called by the timer.
  // Packets come from the drain thread while collecting, else straight from the ring.
  void DrainRings();
  // Makes a packet record of one ring block and hands it to the handlers; throws on a
  // block that is not a packet.
  void DeliverBlock(UInt8* inBytes, unsigned long inByteCount);
  // Hands every packet the drain thread has gathered to the handlers; the count.
  std::size_t DeliverDrainedPackets();
  // Steps of a tick, reachable for tests.
  bool DrainFeedbackBuffer(CRingBufferContiguous& ioRing);
  bool ReadOneFeedback(CRingBufferContiguous& ioRing);
  bool ReadOnePacketFromRingBuffer();
  bool ReadOnePacket(CRingBufferContiguous& ioRing);
  void CheckForDroppedPackets();
  // Frames dropped so far: by the tool on a full ring, and by the drain on a full queue.
  UInt64 GetLastDroppedCount() const { return mLastDroppedCount; }
  // The same frames by where they were lost: in the device's buffer and on a full packet
  // ring (as the tool last reported them), and on the drain's full queue.
  UInt64 GetDeviceDroppedCount() const { return mDeviceDroppedTotal + mToolDeviceDropped; }
  UInt64 GetRingDroppedCount() const { return mRingDroppedTotal + mToolRingDropped; }
  UInt64 GetQueueDroppedCount() const;

 protected:
  // A frame counts as sent once the tool reports it sent (TakeSendCounts).
  bool CountsSendsWhenTaken() const override { return true; }
  void OpenSelf() override;
  void CloseSelf() override;
  void StartCollectionSelf() override;
  void StopCollectionSelf() override;

 private:
  void StartIdling();
  void StopIdling();
  void MyTimerProc();
  void MyDeliveryTimerProc();
  // Whether the tool has reported since StartCollection; starts the drain when it has.
  // Ends the capture when the launch failed.
  bool PollToolLaunch();
  // Ends the capture when the tool ended, failed or broke the shared block.
  void CheckTool();
  // Stops collecting and tells the user why, once.
  void EndCapture(const std::string& inWhy, bool inDeviceGone);
  // Takes the send communicator, which counts the frames the tool takes.
  void UseSendCommunicator(std::unique_ptr<ISendToolCommunicator> inCommunicator);
  // Counts the frames the tool has sent since the last look as sent, and those the
  // network refused as not; the first refusal after the user sent or started sending is
  // told, in words.
  void TakeSendCounts();
  // A send communicator that can send no more stops timed sending and tells the user
  // why: once, and again whenever timed sending is started after that.
  void CheckSending();
  // The tool has written every frame up to inMicroseconds (since 1970): once the drain
  // has emptied the ring after this and the frames went to the handlers, the adapter
  // has flushed through that time.
  void TakeDelivered(UInt64 inMicroseconds, UInt64 inToolDroppedThrough);
  void CompleteFlush();
  // Asks the tool for the oldest flush that waits its turn; false when it could not be.
  bool AskNextFlush();
  // At the end of a collection: delivered flushes are done, the others cut short.
  void EndFlushes();
  // At the end of a collection: what the drain gathered, and the ring's last blocks,
  // go to the handlers.
  void DeliverWhatIsLeft();
  // Kinds of lines and alerts kept from flooding.
  enum LimitedKind : std::size_t { kSkippedRecord, kToolError, kBadBlock, kTickFailure };
  void LogLimited(LimitedKind inKind, const std::string& inText);

  std::string mDeviceName;
  std::string mToolName;
  // Whether the tool of this collection has reported; read by the send timer's thread too.
  std::atomic<bool> mToolLaunched{false};
  // Set by a report that ends the capture; the tick then ends it.
  std::string mEndReason;
  bool mEndReasonDeviceGone = false;
  std::string mEndText;
  CLogRateLimiter mLogLimiter{300, 5};     // 5 lines of a kind per 5 s
  CLogRateLimiter mAlertLimiter{1800, 1};  // 1 alert of a kind per 30 s
  UInt32 mDropLogTicks = 0;
  UInt64 mDropsLogged = 0;
  // Frames from this address were sent by this host: captured before the link padded them.
  std::array<UInt8, 6> mOwnAddress{};
  bool mHasOwnAddress = false;
  std::unique_ptr<CCaptureToolCommunicator> mCaptureCommunicator;
  std::unique_ptr<ISendToolCommunicator> mSendCommunicator;
  bool mSendFailureShown = false;  // the failure of mSendCommunicator was said
  // The current tool's send counts at the last look, and the refusals of all tools.
  UInt64 mToolSentPackets = 0;
  UInt64 mToolSentBytes = 0;
  UInt32 mToolRefused = 0;
  UInt64 mRefusedTotal = 0;
  UInt64 mRefusedInRow = 0;     // since a frame last went out
  int mRefusalError = 0;
  bool mRefusalTold = false;    // since the user last sent or started sending
  std::atomic<UInt64> mHandedPackets{0};
  UInt64 mHandedBeforeTool = 0;  // of those, handed to the tools before the current one
  const AuthorizationOpaqueRef* mAuthorization;
  std::unique_ptr<ICaptureTimer> mEventLoopTimer;
  std::unique_ptr<ICaptureTimer> mDeliveryTimer;
  std::unique_ptr<CLibPCapStatSet> mStatSet;
  std::unique_ptr<CLibPCapRepromiscuator> mRepromiscuator;
  WatchdogTimer mWatchdogRunnable{*this};
  std::unique_ptr<CTimeManagerTask> mWatchdogTask;
  std::unique_ptr<CPacketRingDrain> mDrain;
  std::size_t mQueueLimit;
  UInt64 mLastDroppedCount = 0;
  // Delivery: the time (CTimeStamp) through which every frame has gone to the handlers.
  UInt64 mFlushedThrough = 0;
  // The flushes asked for, oldest first: each is asked of the tool once the one before
  // was delivered, and kept (at most kFlushRecords) so that its drops can be told.
  struct SFlush {
    enum State : UInt8 { kQueued, kAsked, kDelivered, kDone, kCutShort };
    UInt64 stamp;   // the time asked for (CTimeStamp)
    UInt64 micros;  // the request sent to the tool (microseconds since 1970)
    State state;
    UInt64 flushedTo;  // the request's time (CTimeStamp), once delivered
    UInt64 dropped;    // GetDroppedPacketCount's count up to the request, once delivered
    UInt64 pass;       // the drain's pass that gathers the frames before the record
    UInt64 toolDropped;  // the tools' drops up to the request, once delivered
    UInt64 watch;        // the drain's count of refused frames stamped up to the request
    bool stalled;        // the tool gave nothing for kFlushStallTicks while it was under way
  };
  static constexpr std::size_t kFlushRecords = 32;
  std::vector<SFlush> mFlushes;
  const SFlush* FindFlush(UInt64 inTimeStamp) const;
  // The drain's refusals of frames stamped up to the flush's request; with inEnd, the
  // count is final and the drain stops counting for it.
  UInt64 QueueDroppedThrough(const SFlush& inFlush, bool inEnd);
  // The tick the tool was last asked, or last gave something.
  UInt32 mProgressTicks = 0;
  // Whether the tool's silence, as of inNow, has reached the stall time while the rings
  // were looked at; the flushes under way then are marked stalled for good. Called before
  // the silence or the last look changes.
  bool SilenceIsStall(UInt32 inNow) const;
  // The silence that counts toward a stall as of inNow, in ticks.
  UInt32 CountedSilence(UInt32 inNow) const;
  void LatchStalls(UInt32 inNow);
  // The tool gave something, or was asked: its silence counts from inNow.
  void NoteProgress(UInt32 inNow);
  // The tick the timer last looked at the rings.
  UInt32 mDrainTicks = 0;
  UInt64 mToolDroppedTotal = 0;
  UInt32 mLastToolDropped = 0;
  UInt64 mDrainDroppedTotal = 0;
  // The current tool's report, and the reports of the tools before it.
  UInt64 mToolDeviceDropped = 0;
  UInt64 mToolRingDropped = 0;
  UInt64 mDeviceDroppedTotal = 0;
  UInt64 mRingDroppedTotal = 0;
};
