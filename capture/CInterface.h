// CInterface: the abstract network adapter. The registered packet handlers receive every
// packet of the adapter from it; it also keeps the send packet and sends packets, once or
// timed. The live adapter and the file-replay adapter derive from it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/CTimeManagerTask.h"
#include "packets/CPacket.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LCleanupTask.h"
#include "platform/toolbox/MacTypes.h"

class CPacketHandler;
class IStatSet;

class CInterface : public LBroadcaster, public LCleanupTask {
 public:
  using StateT = FourCharCode;
  static constexpr StateT kStateClosed = 'Clos';
  static constexpr StateT kStateIdle = 'Idle';
  static constexpr StateT kStateCollecting = 'QuiB';

  static constexpr std::size_t kSendBufferSize = 20000;
  static constexpr std::size_t kHeaderSize = sizeof(QuibPacket7);
  static constexpr UInt16 kNoSendPacket = 0xFFFF;

  // Runs one period of timed sending from the send timer.
  class TimerRunnable : public CTimeManagerTask::IRunnable {
   public:
    explicit TimerRunnable(CInterface& adapter) : mInterface(adapter) {}
    void Run() override;

   private:
    CInterface& mInterface;
  };

  CInterface();
  CInterface(const CInterface&) = delete;
  CInterface& operator=(const CInterface&) = delete;
  ~CInterface() override;

  // The send packet. SetSendPacket stores a copy of the packet (header and bytes) and
  // saves it to the preferences; returns 0. A packet longer than the send buffer holds
  // throws std::runtime_error and leaves the stored one as it was.
  virtual SInt32 SetSendPacket(CPacket& packet, UInt8 flags);
  virtual void SaveSendPacket();
  // A packet owning a copy of the send packet; invalid when there is none.
  virtual CPacket GetSendPacket();
  virtual UInt8 GetSendFlags();
  virtual void SetSendFlag(UInt8 mask);
  virtual bool CheckSendFlag(UInt8 mask) const;
  virtual void ClearSendFlag(UInt8 mask);
  // The packet length of the send packet; kNoSendPacket when none is set.
  virtual UInt16 GetSendPacketSize();

  // Sends one packet at once and counts it (an adapter that counts sends when taken counts
  // it once its transport reports it sent); returns true. Throws when it is too large or cannot
  // be sent.
  virtual bool SendPacket(CPacket& packet, UInt8 flags);
  // Whether a packet can be sent now: commands that send are dimmed while it cannot.
  virtual bool CanSendNow() const { return true; }

  // Timed sending: count packets of the send packet every interval.
  virtual void SetSendInterval(UInt32 milliseconds, UInt32 count);
  virtual void GetSendInterval(UInt32& milliseconds, UInt32& count) const;
  virtual SInt32 InitiateSend();
  virtual SInt32 HaltSend();
  virtual bool IsSending();

  virtual SInt32 CheckHardwareStatus();
  virtual SInt32 ReadStatistics();

  // Classifies one packet (the header's Tierkey ID is written in place) and hands it to
  // every registered handler, the most recently added first.
  virtual void HandleIncomingPacket(QuibPacket7* header, UInt8* data);

  // Halts sending, stops collection and closes.
  virtual void Cleanup();

  // Handlers are not owned. Adding one twice delivers each packet to it twice; removing
  // takes out the first entry equal to it.
  virtual void AddPacketHandler(CPacketHandler* handler);
  virtual void RemovePacketHandler(CPacketHandler* handler);

  virtual UInt8 GetMediaType() const { return mMediaType; }
  virtual UInt8 GetPhysMedium() const { return mPhysMedium; }
  virtual UInt64 GetSentPackets() const { return mSentPackets.load(); }
  virtual UInt64 GetSentBytes() const { return mSentBytes.load(); }
  virtual void ResetSendCounts();
  virtual IStatSet* GetStatSet() { return nullptr; }

  // Restores the send packet from the preferences, then FinishCreateSelf.
  void FinishCreate();
  void Open();
  void Close();
  void StartCollection();
  void StopCollection();
  StateT GetState() const { return mState.load(); }
  void SetState(StateT state);
  // The adapter ended its collection itself (its capture failed and the user was told):
  // windows that capture stop, and the next Start collects again through ResumeIfEnded.
  bool HasEndedByItself() const { return mEndedByItself; }
  // Starts collecting again when the adapter ended by itself; true then. Throws as
  // StartCollection does.
  bool ResumeIfEnded();
  // Why the collection cannot start now, having told the user where it is not the text
  // (a replay file this program cannot play); throws then. StartCollection checks it first,
  // so that nothing is torn down or emptied for a start that fails at once.
  virtual void CheckCollectable() {}
  // The close of the alert that says the collection ended by itself: what the user does to
  // collect again (device gone: once it is back). Who can restart the adapter says it; by
  // default a capture window's Start.
  using ResumeHintFn = std::function<std::string(bool inDeviceGone)>;
  void SetResumeHint(ResumeHintFn inHint) { mResumeHint = std::move(inHint); }
  std::string GetResumeHint(bool inDeviceGone) const;
  // The close that points at a capture window's Start.
  static std::string StartResumeHint(bool inDeviceGone);
  // Frames lost on the way in (dropped before they reached the handlers) since the
  // adapter was made.
  virtual UInt64 GetDroppedPacketCount() const { return 0; }
  // Packets stamped up to inTimeStamp (CTimeStamp) may still be on their way to the
  // handlers when a capture stops: FlushThrough asks the adapter to hand them over
  // without delay, HasFlushedThrough says when they all have been. An adapter that
  // delivers as it reads has nothing on its way.
  virtual void FlushThrough(UInt64 inTimeStamp) { (void)inTimeStamp; }
  virtual bool HasFlushedThrough(UInt64 inTimeStamp) const {
    (void)inTimeStamp;
    return true;
  }
  // True while a flush through inTimeStamp is not done and its source has stopped
  // giving anything, so that what is still on its way may never come.
  virtual bool IsFlushStalled(UInt64 inTimeStamp) const {
    (void)inTimeStamp;
    return false;
  }
  // True when a flush through inTimeStamp can no longer end: the collection ended (its
  // source died, the adapter was stopped) before everything up to then had come. What
  // was still on its way is lost, and how much of it there was is not known.
  virtual bool IsFlushCutShort(UInt64 inTimeStamp) const {
    (void)inTimeStamp;
    return false;
  }
  // True while a flush is under way and its source still gives.
  virtual bool IsFlushing() const { return false; }

  // Whether the adapter can tell, once a flush through a time has ended, how many of the
  // frames it lost on the way in came up to that time; GetDroppedThrough gives that count
  // on GetDroppedPacketCount's scale, so that drops after a stop are not counted with the
  // capture it stopped.
  virtual bool TellsDroppedThrough() const { return false; }
  virtual UInt64 GetDroppedThrough(UInt64 inTimeStamp) const {
    (void)inTimeStamp;
    return GetDroppedPacketCount();
  }
  // True when packets are stamped as they come in, so that a capture can tell those that
  // came before it began; a replayed file's packets keep their own stamps.
  virtual bool StampsAsPacketsCome() const { return false; }

  void SendFromTimerTask();
  void SentOnePacket(UInt32 byteCount);
  // Counts inCount packets of inByteCount bytes in all as sent.
  void SentPackets(UInt64 inCount, UInt64 inByteCount);

  std::size_t GetHandlerCount() const;

 protected:
  virtual void FinishCreateSelf() {}
  virtual void OpenSelf() {}
  virtual void CloseSelf() {}
  virtual void StartCollectionSelf() {}
  virtual void StopCollectionSelf() {}
  // Transmits a send-buffer image: the 16-byte header, then length bytes.
  virtual void InternalSendPacket(UInt8* buffer, UInt16 length, UInt8 options) = 0;
  // True when InternalSendPacket only hands the frame on and the adapter counts it
  // itself (SentOnePacket, SentPackets) once the frame has really gone.
  virtual bool CountsSendsWhenTaken() const { return false; }
  // Builds a send-buffer image of a packet: the header, then packet-length bytes (those
  // beyond the stored slice zero). Throws std::runtime_error when it does not fit.
  virtual SInt32 InternalPacketToSendBuffer(const QuibPacket7* header, const UInt8* data,
                                            UInt8 flags, UInt8* buffer, UInt32 capacity);

  void DoCleanup() override;
  // Stops collecting because the capture failed; HasEndedByItself() turns true.
  void EndCollectionByItself();

 private:
  // The most recently added first. Replayed packets are delivered on another thread while
  // the main thread adds and removes handlers: a handler removed here receives nothing
  // after RemovePacketHandler returns. A handler may add or remove handlers from its
  // ReceivePacket.
  mutable std::recursive_mutex mHandlerMutex;
  std::vector<CPacketHandler*> mHandlers;
  std::atomic<StateT> mState{kStateClosed};
  std::atomic<UInt64> mSentPackets{0};
  std::atomic<UInt64> mSentBytes{0};
  UInt8 mMediaType = kMediaType_Ethernet;
  UInt8 mPhysMedium = kPhysMedium_Native;

  // The send packet; the timer task reads it while the main thread may replace it.
  mutable std::mutex mSendMutex;
  UInt8 mSendBuffer[kSendBufferSize] = {};
  UInt16 mSendPacketSize = kNoSendPacket;
  UInt8 mSendFlags = 0;
  UInt32 mSendInterval = 1000;
  UInt16 mHowMany = 5;
  std::atomic<bool> mSending{false};
  bool mCleaningUp = false;
  bool mEndedByItself = false;
  ResumeHintFn mResumeHint;

  TimerRunnable mTimerRunnable{*this};
  CTimeManagerTask mSendTimer{mTimerRunnable};
};
