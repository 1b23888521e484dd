// The capture window's packet sink: applies the window's start and stop triggers and its
// capture filters, and writes the packets it accepts into the window's buffer.
//
// ReceivePacket may run on the replay thread while the main thread replaces a trigger,
// starts or stops the capture or gives idle time. The triggers are used and replaced
// under one lock, so a trigger is never deleted while a packet is being checked against it.
#pragma once

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "packets/sink/PacketHandler.h"
#include "platform/powerplant/LBroadcaster.h"
#include "platform/powerplant/LPeriodical.h"

class CTrigger;

class CCapturePacketHandler : public CPacketHandler, public LPeriodical, public LBroadcaster {
 public:
  // Broadcast with the handler as parameter when receiving stops.
  static constexpr MessageT msg_ReceivingStopped = 2005;
  // How long after its time the idle check fires a time stop trigger (microseconds): the
  // most a packet is expected to take from its stamp to the handler.
  static constexpr UInt64 kStopDeliveryAllowance = 2'000'000;

  explicit CCapturePacketHandler(CPacketBuffer* buffer);
  ~CCapturePacketHandler() override;

  void ReceivePacket(CPacket* packet) override;
  void StartCapture() override;
  void StopCapture() override;

  void SpendTime(const EventRecord& inMacEvent) override;

  // Installs a reset copy of the trigger (none for null) and deletes the one it replaces.
  virtual void SetStartTrigger(const CTrigger* trigger);
  virtual void SetStopTrigger(const CTrigger* trigger);
  virtual bool IsReceiving() const { return mReceiving.load(std::memory_order_acquire); }
  virtual bool StartTriggerTriggered();
  virtual bool StopTriggerTriggered();

  // After StopCapture: packets stamped at or before inTimeStamp that are still on their
  // way (the adapter hands them over a little later) are kept as the capture would have
  // kept them, until EndLatePackets or the next StartCapture. Only those of the capture's
  // own span: one stamped before its start (KeepOutBefore) is never kept.
  void KeepLatePackets(UInt64 inTimeStamp) {
    mLateGivenUp.store(false, std::memory_order_release);
    mLateThrough.store(inTimeStamp, std::memory_order_release);
  }
  // The wait for them is given up: those that still come are counted as lost, not kept.
  void GiveUpLatePackets() { mLateGivenUp.store(true, std::memory_order_release); }
  void EndLatePackets() {
    mLateThrough.store(0, std::memory_order_release);
    mLateGivenUp.store(false, std::memory_order_release);
  }
  bool IsKeepingLatePackets() const {
    return mLateThrough.load(std::memory_order_acquire) != 0 && !mLateGivenUp.load(std::memory_order_acquire);
  }
  // Late packets counted as lost since the last call.
  UInt64 TakeLateLost() { return mLateLost.exchange(0, std::memory_order_acq_rel); }
  // Packets stamped before inTimeStamp are not this capture's and never enter it, while it
  // captures or after its stop (an adapter that stamps packets as they come hands over
  // ones stamped before the start a little later); 0 lets every packet in. StartCapture
  // sets 0.
  void KeepOutBefore(UInt64 inTimeStamp) { mKeepOutBefore.store(inTimeStamp, std::memory_order_release); }
  // A resumed capture goes on counting the late packets of the stop before it, given up
  // on, as lost: those stamped from that capture's start up to inTimeStamp, and those of
  // the spans before it that it counted so, resumed in turn.
  void CountLatePacketsLost(UInt64 inTimeStamp);

  CPacketBuffer* GetBuffer() const { return mBuffer; }

 private:
  void StopReceiving();
  void ReplaceTrigger(CTrigger*& slot, const CTrigger* trigger);
  // Filters the packet into the buffer (the overruns count it when no filter takes it).
  void Store(CPacket* packet);
  // A packet stamped before the capture's start: a late one of the stop before a resumed
  // capture, given up on, counts as lost; anything else belongs to no capture here.
  void CountIfEarlierLost(UInt64 inTimeStamp);

  CPacketBuffer* mBuffer;
  std::mutex mTriggerLock;  // guards the two trigger pointers and their use
  CTrigger* mStartTrigger = nullptr;
  CTrigger* mStopTrigger = nullptr;
  std::atomic<bool> mReceiving{false};
  std::atomic<UInt64> mLateThrough{0};  // 0: no late packets are kept
  std::atomic<bool> mLateGivenUp{false};
  std::atomic<UInt64> mLateLost{0};
  std::atomic<UInt64> mKeepOutBefore{0};
  std::mutex mEarlierLock;  // guards the three below
  // The spans (from, through) of the stops before a resumed capture whose late packets
  // count as lost; at a start, those of the stopped capture and its start, until it is
  // resumed.
  std::vector<std::pair<UInt64, UInt64>> mEarlierLost;
  std::vector<std::pair<UInt64, UInt64>> mEarlierCarried;
  UInt64 mEarlierFrom = 0;
};
