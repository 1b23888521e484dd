// A capture start or stop condition: the event (a moment, a daily time of day, or the
// first packet a filter pack matches), the action bits and severity, and the fired state.
//
// The packet handler checks its own copies for every packet, possibly on the replay task,
// while the main thread may read whether they fired: the fired state, the flags and the
// time are atomics, and a copy shares nothing with its source (the filter pack is copied
// whole), so a copy can be made, checked and deleted independently of the original.
#pragma once

#include <atomic>

#include "filters/CFilterPack.h"
#include "platform/toolbox/MacTypes.h"

class CPacket;
class CPluginClient;

class CTrigger {
 public:
  enum TriggerStartStop { kStartTrigger = 1, kStopTrigger = 2 };

  // Bits of the flags.
  enum : UInt8 {
    kAction_StartStop = 0x01,   // start (start trigger) or stop (stop trigger) the capture
    kAction_Notify = 0x02,      // send a notification with the severity
    kAction_ChoiceA = 0x04,     // the action dialog's pair of exclusive options; only stored
    kAction_ChoiceB = 0x08,
    kFired_Time = 0x10,
    kFired_Filter = 0x20,
    kActionFlagMask = 0x0F,
  };

  static constexpr UInt64 kOneDay = 86'400'000'000ull;

  // Never fires: no time, no filter, flags 0.
  CTrigger();
  CTrigger(const CTrigger& other);
  CTrigger& operator=(const CTrigger& other);
  virtual ~CTrigger();

  // True when the packet fires the trigger: by time first (the packet's timestamp at or
  // after the trigger's time), else by the filter pack. Does not look at IsTriggered.
  virtual bool CheckTrigger(CPacket& packet, CPluginClient* client);
  // True when the current time fires a time trigger.
  virtual bool CheckTrigger();
  // Ready to fire again; a daily trigger moves to its next occurrence.
  virtual void Reset();

  // The same with the current time given.
  bool CheckTriggerAt(UInt64 now);
  void ResetAt(UInt64 now);

  // The next moment after now at the time of day of time: today when that time of day is
  // still ahead, else tomorrow. A daily trigger is armed for this moment.
  static UInt64 NextDailyTime(UInt64 time, UInt64 now);

  bool TestFlag(UInt8 mask) const { return (m_nFlags.load(std::memory_order_relaxed) & mask) != 0; }
  void SetFlag(UInt8 mask) { m_nFlags.fetch_or(mask, std::memory_order_relaxed); }
  void ClearFlag(UInt8 mask) { m_nFlags.fetch_and(UInt8(~mask), std::memory_order_relaxed); }
  UInt8 GetFlags() const { return m_nFlags.load(std::memory_order_relaxed); }
  bool IsTriggered() const { return m_bTriggered.load(std::memory_order_acquire); }
  UInt8 GetActionFlagSet() const { return GetFlags() & kActionFlagMask; }
  // Replaces the action bits with set & 0x0F; the fired bits stay.
  void SetActionFlagSet(UInt8 set);
  // Takes everything from other but the action bits and the severity.
  void SetTriggerNotAction(const CTrigger& other);

  bool IsTimeTrigger() const { return m_bTimeTrigger; }
  void SetTimeTrigger(bool on) { m_bTimeTrigger = on; }
  bool GetUseDate() const { return m_bUseDate; }
  void SetUseDate(bool on) { m_bUseDate = on; }
  bool IsFilterTrigger() const { return m_bFilterTrigger; }
  void SetFilterTrigger(bool on) { m_bFilterTrigger = on; }
  UInt8 GetSeverity() const { return m_nSeverity; }
  void SetSeverity(UInt8 severity) { m_nSeverity = severity; }
  UInt64 GetTime() const { return m_nTime.load(std::memory_order_relaxed); }
  void SetTime(UInt64 time) { m_nTime.store(time, std::memory_order_relaxed); }
  CFilterPack& GetFilterPack() { return m_FilterPack; }
  const CFilterPack& GetFilterPack() const { return m_FilterPack; }

 private:
  void Fire(UInt8 firedBit);
  void CopyEvent(const CTrigger& other);

  bool m_bTimeTrigger = false;
  bool m_bUseDate = false;
  bool m_bFilterTrigger = false;
  UInt8 m_nSeverity = 0;
  CFilterPack m_FilterPack;
  std::atomic<UInt64> m_nTime{0};
  std::atomic<bool> m_bTriggered{false};
  std::atomic<UInt8> m_nFlags{0};
};
