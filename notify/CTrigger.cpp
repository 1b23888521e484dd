/*
 * Copies, fires and rearms capture triggers. A check tests the time before the filter pack, and a
 * fire sets its fired bit before it publishes the triggered state, so a reader whose acquire load
 * of IsTriggered sees true also sees the bit. ResetAt clears both and moves a daily trigger on.
 * The flag writers use compare-exchange loops, so a fired bit set concurrently by a packet check
 * is not lost.
 */
#include "notify/CTrigger.h"

#include "foundation/TimeStamp.h"
#include "packets/CPacket.h"

CTrigger::CTrigger() = default;

CTrigger::CTrigger(const CTrigger& other) : m_FilterPack(other.m_FilterPack) {
  CopyEvent(other);
  m_nSeverity = other.m_nSeverity;
  m_nFlags.store(other.GetFlags(), std::memory_order_relaxed);
}

CTrigger& CTrigger::operator=(const CTrigger& other) {
  if (this == &other) {
    return *this;
  }
  m_FilterPack = other.m_FilterPack;
  CopyEvent(other);
  m_nSeverity = other.m_nSeverity;
  m_nFlags.store(other.GetFlags(), std::memory_order_relaxed);
  return *this;
}

CTrigger::~CTrigger() = default;

void CTrigger::CopyEvent(const CTrigger& other) {
  m_bTimeTrigger = other.m_bTimeTrigger;
  m_bUseDate = other.m_bUseDate;
  m_bFilterTrigger = other.m_bFilterTrigger;
  m_nTime.store(other.GetTime(), std::memory_order_relaxed);
  // Stored last with release, after the time it goes with.
  m_bTriggered.store(other.IsTriggered(), std::memory_order_release);
}

void CTrigger::Fire(UInt8 firedBit) {
  SetFlag(firedBit);
  m_bTriggered.store(true, std::memory_order_release);
}

bool CTrigger::CheckTrigger(CPacket& packet, CPluginClient* client) {
  // A packet that would fire both ways records only kFired_Time.
  if (m_bTimeTrigger && packet.GetTimeStamp() >= GetTime()) {
    Fire(kFired_Time);
    return true;
  }
  if (m_bFilterTrigger) {
    UInt16 slice = packet.GetActualLength();
    if (m_FilterPack.ComparePacket(packet, client, slice) != 0) {
      Fire(kFired_Filter);
      return true;
    }
  }
  return false;
}

bool CTrigger::CheckTrigger() { return CheckTriggerAt(CTimeStamp::GetTimeStamp()); }

bool CTrigger::CheckTriggerAt(UInt64 now) {
  if (m_bTimeTrigger && now >= GetTime()) {
    Fire(kFired_Time);
    return true;
  }
  return false;
}

void CTrigger::Reset() { ResetAt(CTimeStamp::GetTimeStamp()); }

void CTrigger::ResetAt(UInt64 now) {
  m_bTriggered.store(false, std::memory_order_release);
  // A dated trigger keeps its time, so one already past fires again at the next check.
  if (m_bTimeTrigger && !m_bUseDate) {
    SetTime(NextDailyTime(GetTime(), now));
  }
  ClearFlag(kFired_Time | kFired_Filter);
}

UInt64 CTrigger::NextDailyTime(UInt64 time, UInt64 now) {
  // With time % kOneDay = 100 and now = 3·kOneDay + 200, today is 3·kOneDay + 100, not after now,
  // so 4·kOneDay + 100 is returned; equal times of day also give tomorrow.
  const UInt64 today = now - now % kOneDay + time % kOneDay;
  return now % kOneDay < time % kOneDay ? today : today + kOneDay;
}

void CTrigger::SetActionFlagSet(UInt8 set) {
  UInt8 flags = GetFlags();
  // On failure flags is reloaded, keeping fired bits set meanwhile.
  while (!m_nFlags.compare_exchange_weak(flags, UInt8((flags & ~kActionFlagMask) | (set & kActionFlagMask)),
                                         std::memory_order_relaxed)) {
  }
}

void CTrigger::SetTriggerNotAction(const CTrigger& other) {
  if (this == &other) {
    return;
  }
  m_FilterPack = other.m_FilterPack;
  CopyEvent(other);
  // The fired bits of other; this trigger's action bits stay.
  const UInt8 fired = other.GetFlags() & UInt8(~kActionFlagMask);
  UInt8 flags = GetFlags();
  while (!m_nFlags.compare_exchange_weak(flags, UInt8((flags & kActionFlagMask) | fired),
                                         std::memory_order_relaxed)) {
  }
}
