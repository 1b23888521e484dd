#include "packets/handlers/CCapturePacketHandler.h"

#include <exception>

#include "foundation/TimeStamp.h"
#include "foundation/ULog4Cpp.h"
#include "notify/CTrigger.h"

namespace {
log4cpp::Category* gLog = &log4cpp::Category::getInstance("CCapturePacketHandler");
}  // namespace

CCapturePacketHandler::CCapturePacketHandler(CPacketBuffer* buffer) : mBuffer(buffer) {
  SoftAssert_(buffer != 0);
  mCapturing.store(false, std::memory_order_release);
}

CCapturePacketHandler::~CCapturePacketHandler() {
  if (IsCapturing()) {
    mCapturing.store(false, std::memory_order_release);
  }
  delete mStartTrigger;
  delete mStopTrigger;
}

void CCapturePacketHandler::StartCapture() {
  if (IsCapturing() || mBuffer == nullptr) {
    return;
  }
  EndLatePackets();
  // A resume may count the late packets of the stopped capture, which began here.
  {
    std::lock_guard guard(mEarlierLock);
    mEarlierCarried = std::move(mEarlierLost);
    mEarlierLost.clear();
    mEarlierFrom = mKeepOutBefore.exchange(0, std::memory_order_acq_rel);
  }
  if (gLog->isDebugEnabled()) {
    gLog->debug("StartCapture calling SetStartTime() ");
  }
  mBuffer->SetStartTime(CTimeStamp::GetTimeStamp());
  bool idle = false;
  {
    std::lock_guard guard(mTriggerLock);
    if (mStartTrigger != nullptr) {
      mStartTrigger->Reset();
      mReceiving.store(false, std::memory_order_release);
    } else {
      mReceiving.store(true, std::memory_order_release);
    }
    if (mStopTrigger != nullptr) {
      mStopTrigger->Reset();
    }
    idle = mStartTrigger != nullptr || mStopTrigger != nullptr;
  }
  if (idle) {
    StartIdling();
  }
  mCapturing.store(true, std::memory_order_release);
}

void CCapturePacketHandler::StopCapture() {
  if (IsCapturing() && mBuffer != nullptr) {
    mCapturing.store(false, std::memory_order_release);
    mBuffer->SetStopTime(CTimeStamp::GetTimeStamp());
  }
  StopIdling();
}

void CCapturePacketHandler::StopReceiving() {
  mReceiving.store(false, std::memory_order_release);
  BroadcastMessage(msg_ReceivingStopped, this);
}

void CCapturePacketHandler::ReceivePacket(CPacket* packet) {
  if (gLog->isDebugEnabled()) {
    gLog->debug("ReceivePacket");
  }
  if (packet == nullptr || mBuffer == nullptr) {
    return;
  }
  const UInt64 stamp = packet->GetTimeStamp();
  if (const UInt64 start = mKeepOutBefore.load(std::memory_order_acquire); start != 0 && stamp < start) {
    CountIfEarlierLost(stamp);
    return;
  }
  if (!IsCapturing()) {
    // A packet of the stopped capture that comes late: stored as it would have been, the
    // triggers having had their say when the capture stopped; counted as lost once the
    // wait for such packets was given up.
    const UInt64 late = mLateThrough.load(std::memory_order_acquire);
    if (late != 0 && stamp <= late && IsReceiving()) {
      if (mLateGivenUp.load(std::memory_order_acquire)) {
        mLateLost.fetch_add(1, std::memory_order_acq_rel);
      } else {
        Store(packet);
      }
    }
    return;
  }
  bool stopAfter = false;
  bool stopNow = false;
  bool early = false;
  // Every handler on the adapter gets the same packet: the trigger mark this handler sets
  // is its own buffer's, and comes off again once the packet is stored.
  const bool markedBefore = packet->TestFlag(kPacketFlag_Trigger);
  {
    std::lock_guard guard(mTriggerLock);
    // The idle check may fire a time start trigger before packets stamped earlier have
    // come through: those stay out of the capture.
    early = mStartTrigger != nullptr && mStartTrigger->IsTriggered() &&
            mStartTrigger->TestFlag(CTrigger::kFired_Time) &&
            mStartTrigger->TestFlag(CTrigger::kAction_StartStop) &&
            packet->GetTimeStamp() < mStartTrigger->GetTime();
    if (early) {
      // Neither trigger looks at a packet from before the capture began.
    } else if (mStartTrigger != nullptr && !mStartTrigger->IsTriggered()) {
      if (mStartTrigger->CheckTrigger(*packet, nullptr)) {
        if (mStartTrigger->TestFlag(CTrigger::kAction_StartStop)) {
          packet->SetFlag(kPacketFlag_Trigger);
          mReceiving.store(true, std::memory_order_release);
        }
        if (mStopTrigger != nullptr) {
          mStopTrigger->Reset();
        }
      }
    } else if (mStopTrigger != nullptr && !mStopTrigger->IsTriggered() &&
               (mStartTrigger == nullptr || mStartTrigger->IsTriggered())) {
      if (mStopTrigger->CheckTrigger(*packet, nullptr)) {
        const bool byFilter = mStopTrigger->TestFlag(CTrigger::kFired_Filter);
        if (byFilter) {
          packet->SetFlag(kPacketFlag_Trigger);
        }
        if (mStopTrigger->TestFlag(CTrigger::kAction_StartStop)) {
          if (byFilter) {
            stopAfter = true;
          } else if (mStopTrigger->TestFlag(CTrigger::kFired_Time)) {
            stopNow = true;
          }
        }
      }
    }
  }
  if (stopNow) {
    StopReceiving();
  }
  if (IsReceiving() && !early) {
    Store(packet);
  }
  if (!markedBefore) {
    packet->ClearFlag(kPacketFlag_Trigger);
  }
  if (stopAfter) {
    StopReceiving();
  }
}

void CCapturePacketHandler::Store(CPacket* packet) {
  UInt16 slice = packet->GetActualLength();
  const FILTER_ID id = FilterPacket(packet, nullptr, slice);
  if (id != 0) {
    mBuffer->WritePacket(packet, id, slice);
  } else {
    mBuffer->IncrementOverruns();
  }
}

void CCapturePacketHandler::CountLatePacketsLost(UInt64 inTimeStamp) {
  std::lock_guard guard(mEarlierLock);
  mEarlierLost = std::move(mEarlierCarried);
  mEarlierCarried.clear();
  mEarlierLost.emplace_back(mEarlierFrom, inTimeStamp);
}

void CCapturePacketHandler::CountIfEarlierLost(UInt64 inTimeStamp) {
  std::lock_guard guard(mEarlierLock);
  // One span a resume after a wait given up on; the newest first.
  for (auto span = mEarlierLost.rbegin(); span != mEarlierLost.rend(); ++span) {
    if (inTimeStamp >= span->first && inTimeStamp <= span->second) {
      mLateLost.fetch_add(1, std::memory_order_acq_rel);
      return;
    }
  }
}

void CCapturePacketHandler::SpendTime(const EventRecord&) {
  bool stop = false;
  {
    std::lock_guard guard(mTriggerLock);
    if (mStartTrigger != nullptr && !mStartTrigger->IsTriggered()) {
      if (mStartTrigger->CheckTrigger()) {
        if (mStopTrigger != nullptr) {
          mStopTrigger->Reset();
        }
        if (mStartTrigger->TestFlag(CTrigger::kAction_StartStop)) {
          mReceiving.store(true, std::memory_order_release);
        }
      }
    }
    if (mStopTrigger != nullptr && !mStopTrigger->IsTriggered() &&
        (mStartTrigger == nullptr || mStartTrigger->IsTriggered())) {
      // Packets reach the handler a while after they were stamped: the clock stops the
      // capture only once those stamped before the stop time have had time to come
      // through. With traffic the first packet stamped at or after the time stops it.
      const UInt64 now = CTimeStamp::GetTimeStamp();
      if (now >= kStopDeliveryAllowance && mStopTrigger->CheckTriggerAt(now - kStopDeliveryAllowance) &&
          mStopTrigger->TestFlag(CTrigger::kAction_StartStop)) {
        stop = true;
      }
    }
  }
  if (stop) {
    StopReceiving();
  }
}

void CCapturePacketHandler::ReplaceTrigger(CTrigger*& slot, const CTrigger* trigger) {
  CTrigger* replaced = nullptr;
  try {
    CTrigger* fresh = nullptr;
    if (trigger != nullptr) {
      fresh = new CTrigger(*trigger);
      fresh->Reset();
    }
    std::lock_guard guard(mTriggerLock);
    replaced = slot;
    slot = fresh;
  } catch (const std::exception&) {
    return;  // the old trigger stays
  }
  delete replaced;
}

void CCapturePacketHandler::SetStartTrigger(const CTrigger* trigger) { ReplaceTrigger(mStartTrigger, trigger); }

void CCapturePacketHandler::SetStopTrigger(const CTrigger* trigger) { ReplaceTrigger(mStopTrigger, trigger); }

bool CCapturePacketHandler::StartTriggerTriggered() {
  std::lock_guard guard(mTriggerLock);
  return mStartTrigger != nullptr && mStartTrigger->IsTriggered();
}

bool CCapturePacketHandler::StopTriggerTriggered() {
  std::lock_guard guard(mTriggerLock);
  return mStopTrigger != nullptr && mStopTrigger->IsTriggered();
}
