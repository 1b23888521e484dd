// Triggers: firing by time, by filter and by the clock; daily rescheduling; flags; copies.
#include "notify/CTrigger.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "filters/CErrorFilterNode.h"
#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "packets/CPacket.h"

namespace {

// Program time counts in microseconds, as these two constants show: an hour is 3,600 s × 1,000,000
// and a minute is 60 s × 1,000,000.
constexpr UInt64 kHour = 3'600'000'000ull;
constexpr UInt64 kMinute = 60'000'000ull;
// Some day at midnight, in program time.
constexpr UInt64 kDay0 = 40'000 * CTrigger::kOneDay;

// Builds one 64-byte packet whose header varies only in timestamp and flags, so each test controls
// exactly what a time or error-flag condition sees.
CPacket MakePacket(UInt64 timestamp, UInt8 flags) {
  std::vector<UInt8> block(16 + 64, 0);
  auto* record = reinterpret_cast<QuibPacket7*>(block.data());
  record->fTierkey = 0;
  record->fPacketLength = 64;
  record->fSliceLength = 0;
  record->fFlags = flags;
  record->fStatus = 0;
  record->fTimeStamp = timestamp;
  return CPacket(kMediaType_Ethernet, kPhysMedium_Native, record, nullptr, true, 0, nullptr);
}

// Each test gets a fresh CFilterManager; the triggers built here refer to their filters by the IDs
// this manager hands out.
class TriggerTest : public ::testing::Test {
 protected:
  // A filter matching packets with any of the error flags of mask.
  FILTER_ID ErrorFilter(UInt8 mask) {
    // The manager creates the filter and then maps its ID back to the object, so that the error
    // node can become the filter's root.
    const FILTER_ID id = manager.NewFilter();
    CFilter* filter = nullptr;
    manager.FilterIDToFilter(id, filter);
    auto* node = new CErrorFilterNode;
    node->SetData(mask);
    filter->SetRootNode(node);
    return id;
  }
  // Only filter firing is switched on, so the trigger's pack holds the single error filter and
  // packets alone can fire it, while the clock cannot.
  CTrigger FilterTrigger(UInt8 mask) {
    CTrigger trigger;
    trigger.SetFilterTrigger(true);
    trigger.GetFilterPack().AddFilter(ErrorFilter(mask), true);
    return trigger;
  }

  CFilterManager manager{nullptr};
};

}  // namespace

// A default trigger has neither time nor filter firing enabled, so even the most extreme packet
// leaves it unfired with all flags clear.
TEST_F(TriggerTest, ANewTriggerNeverFires) {
  CTrigger trigger;
  // ~0ull is the largest timestamp and 0xFF sets every flag bit, so any time or error condition
  // would be met if one were enabled.
  CPacket packet = MakePacket(~0ull, 0xFF);
  EXPECT_FALSE(trigger.CheckTrigger(packet, nullptr));
  EXPECT_FALSE(trigger.CheckTrigger());
  EXPECT_FALSE(trigger.IsTriggered());
  EXPECT_EQ(trigger.GetFlags(), 0);
}

// The comparison is inclusive: a packet one unit before 08:00 does not fire, and a packet at
// exactly 08:00 does.
TEST_F(TriggerTest, TimeTriggerFiresAtPacketsFromItsMomentOn) {
  CTrigger trigger;
  trigger.SetTimeTrigger(true);
  trigger.SetUseDate(true);
  trigger.SetTime(kDay0 + 8 * kHour);

  CPacket early = MakePacket(kDay0 + 8 * kHour - 1, 0);
  EXPECT_FALSE(trigger.CheckTrigger(early, nullptr));
  EXPECT_FALSE(trigger.IsTriggered());

  CPacket onTime = MakePacket(kDay0 + 8 * kHour, 0);
  EXPECT_TRUE(trigger.CheckTrigger(onTime, nullptr));
  EXPECT_TRUE(trigger.IsTriggered());
  // The fired bits record which condition fired, here only the time one.
  EXPECT_TRUE(trigger.TestFlag(CTrigger::kFired_Time));
  EXPECT_FALSE(trigger.TestFlag(CTrigger::kFired_Filter));
  // A fired trigger fires again; the callers look at IsTriggered.
  EXPECT_TRUE(trigger.CheckTrigger(onTime, nullptr));

  // A dated trigger keeps its moment across Reset and fires at once again.
  trigger.ResetAt(kDay0 + 9 * kHour);
  // With SetUseDate on, ResetAt clears the triggered state and every flag but leaves the moment at
  // 08:00, so a check at 09:00 fires straight away.
  EXPECT_FALSE(trigger.IsTriggered());
  EXPECT_EQ(trigger.GetFlags(), 0);
  EXPECT_EQ(trigger.GetTime(), kDay0 + 8 * kHour);
  EXPECT_TRUE(trigger.CheckTriggerAt(kDay0 + 9 * kHour));
}

// The filter's mask is 0x02, so a packet flagged 0x04 misses and one flagged 0x02 matches.
TEST_F(TriggerTest, FilterTriggerFiresOnMatchingPacketsOnly) {
  CTrigger trigger = FilterTrigger(0x02);
  CPacket other = MakePacket(0, 0x04);
  EXPECT_FALSE(trigger.CheckTrigger(other, nullptr));
  CPacket match = MakePacket(0, 0x02);
  EXPECT_TRUE(trigger.CheckTrigger(match, nullptr));
  EXPECT_TRUE(trigger.TestFlag(CTrigger::kFired_Filter));
  EXPECT_FALSE(trigger.TestFlag(CTrigger::kFired_Time));
  // The clock never fires a pure filter trigger.
  CTrigger fresh = FilterTrigger(0x02);
  // Neither the largest explicit time nor the real clock fires a trigger that has only filter
  // firing enabled.
  EXPECT_FALSE(fresh.CheckTriggerAt(~0ull));
  EXPECT_FALSE(fresh.CheckTrigger());
}

// The packet at kDay0 + 1 both passes the moment and matches the filter, yet only kFired_Time is
// recorded, so the time condition takes precedence.
TEST_F(TriggerTest, TimeWinsOverFilterWhenBothFire) {
  CTrigger trigger = FilterTrigger(0x02);
  trigger.SetTimeTrigger(true);
  trigger.SetUseDate(true);
  trigger.SetTime(kDay0);
  CPacket packet = MakePacket(kDay0 + 1, 0x02);
  EXPECT_TRUE(trigger.CheckTrigger(packet, nullptr));
  EXPECT_TRUE(trigger.TestFlag(CTrigger::kFired_Time));
  EXPECT_FALSE(trigger.TestFlag(CTrigger::kFired_Filter));

  // Before the moment the filter still fires it.
  trigger.ResetAt(kDay0);
  CPacket early = MakePacket(kDay0 - 1, 0x02);
  EXPECT_TRUE(trigger.CheckTrigger(early, nullptr));
  EXPECT_TRUE(trigger.TestFlag(CTrigger::kFired_Filter));
  EXPECT_FALSE(trigger.TestFlag(CTrigger::kFired_Time));
}

// CheckTriggerAt compares a given time with the moment, inclusively: kDay0 + kHour - 1 does not
// fire, kDay0 + kHour does.
TEST_F(TriggerTest, ClockFiresTimeTriggers) {
  CTrigger trigger;
  trigger.SetTimeTrigger(true);
  trigger.SetUseDate(true);
  trigger.SetTime(kDay0 + kHour);
  EXPECT_FALSE(trigger.CheckTriggerAt(kDay0 + kHour - 1));
  EXPECT_TRUE(trigger.CheckTriggerAt(kDay0 + kHour));
  EXPECT_TRUE(trigger.TestFlag(CTrigger::kFired_Time));

  // With the real clock: a moment in the past fires, one far ahead does not.
  CTrigger past;
  past.SetTimeTrigger(true);
  past.SetUseDate(true);
  past.SetTime(kDay0);
  // CheckTrigger() with no packet reads the real clock, and this test expects kDay0 to lie before
  // it.
  EXPECT_TRUE(past.CheckTrigger());
  // The copy starts out fired like past; Reset clears that state, and ~0ull then puts the moment
  // beyond any clock value.
  CTrigger future = past;
  future.Reset();
  future.SetTime(~0ull);
  EXPECT_FALSE(future.CheckTrigger());
}

// Without SetUseDate the stored date is ignored, and ResetAt moves the time to the first
// occurrence of its time of day strictly after now. For example, stored five days ahead at 08:00
// with now at 09:00 yields tomorrow at 08:00.
TEST_F(TriggerTest, DailyResetMovesToTheNextOccurrence) {
  struct Case {
    UInt64 stored;  // any date, only its time of day counts
    UInt64 now;
    UInt64 expected;
  };
  const UInt64 at8 = 8 * kHour;
  const Case cases[] = {
      {kDay0 - 30 * CTrigger::kOneDay + at8, kDay0 + at8 - kMinute, kDay0 + at8},  // today
      {kDay0 + at8, kDay0 + at8, kDay0 + CTrigger::kOneDay + at8},                  // equal: tomorrow
      {kDay0 + 5 * CTrigger::kOneDay + at8, kDay0 + 9 * kHour, kDay0 + CTrigger::kOneDay + at8},
      {kDay0 + at8, kDay0 + 23 * kHour, kDay0 + CTrigger::kOneDay + at8},
  };
  for (const Case& c : cases) {
    CTrigger trigger;
    trigger.SetTimeTrigger(true);
    trigger.SetTime(c.stored);
    // After the reset only the action bit survives, because the fired bit is cleared.
    trigger.SetFlag(CTrigger::kFired_Time | CTrigger::kAction_StartStop);
    trigger.ResetAt(c.now);
    EXPECT_EQ(trigger.GetTime(), c.expected) << "now " << c.now;
    EXPECT_EQ(trigger.GetFlags(), CTrigger::kAction_StartStop);
  }
}

// A daily trigger set at 08:00 when it is already 09:00 waits for tomorrow rather than
// firing at once or being refused.
TEST_F(TriggerTest, DailyTriggerSetAfterItsTimeFiresTheNextDay) {
  CTrigger window;
  window.SetTimeTrigger(true);
  window.SetTime(kDay0 + 8 * kHour);
  window.SetActionFlagSet(CTrigger::kAction_StartStop);
  EXPECT_EQ(CTrigger::NextDailyTime(window.GetTime(), kDay0 + 9 * kHour),
            kDay0 + CTrigger::kOneDay + 8 * kHour);

  CTrigger armed(window);  // what the packet handler does: copy and reset at once
  armed.ResetAt(kDay0 + 9 * kHour);
  // The trigger stays quiet until the next day's 08:00 and fires at exactly that moment.
  EXPECT_FALSE(armed.CheckTriggerAt(kDay0 + 9 * kHour));
  EXPECT_FALSE(armed.CheckTriggerAt(kDay0 + CTrigger::kOneDay + 8 * kHour - 1));
  EXPECT_TRUE(armed.CheckTriggerAt(kDay0 + CTrigger::kOneDay + 8 * kHour));
  // The next day, after firing, it moves on a day again.
  armed.ResetAt(kDay0 + CTrigger::kOneDay + 8 * kHour);
  EXPECT_EQ(armed.GetTime(), kDay0 + 2 * CTrigger::kOneDay + 8 * kHour);
}

// SetActionFlagSet(0x13) keeps only 0x03 as action bits, so 0x10 lies outside the action bits and
// survives only as the fired bit set earlier. SetActionFlagSet(0x20) then clears the action bits
// and drops 0x20, leaving 0x10. TestFlag(0x30) is true while any of those bits is set.
TEST_F(TriggerTest, ActionBitsAndFiredBitsAreKeptApart) {
  CTrigger trigger;
  trigger.SetFlag(CTrigger::kFired_Time | CTrigger::kAction_ChoiceA);
  trigger.SetActionFlagSet(0x13);
  EXPECT_EQ(trigger.GetActionFlagSet(), 0x03);
  EXPECT_EQ(trigger.GetFlags(), 0x13);
  trigger.SetActionFlagSet(0x20);
  EXPECT_EQ(trigger.GetFlags(), 0x10);
  EXPECT_TRUE(trigger.TestFlag(0x30));
  trigger.ClearFlag(0x10);
  EXPECT_FALSE(trigger.TestFlag(0x30));
}

// SetTriggerNotAction takes over the event's condition (time, date use, filter pack, triggered
// state and fired bits) but keeps the target's own action bits and severity.
TEST_F(TriggerTest, SetTriggerNotActionKeepsTheOwnAction) {
  CTrigger event = FilterTrigger(0x02);
  event.SetTimeTrigger(true);
  event.SetUseDate(true);
  event.SetTime(kDay0 + kHour);
  event.SetSeverity(1);
  // The event's own action bit and severity 1 must not reach the target; its kFired_Filter must
  // replace the target's kFired_Time.
  event.SetFlag(CTrigger::kFired_Filter | CTrigger::kAction_ChoiceB);
  CPacket packet = MakePacket(0, 0x02);
  // Timestamp 0 lies before kDay0 + kHour, so only the filter fires here.
  ASSERT_TRUE(event.CheckTrigger(packet, nullptr));

  CTrigger target;
  target.SetSeverity(3);
  target.SetFlag(CTrigger::kAction_Notify | CTrigger::kFired_Time);
  target.SetTriggerNotAction(event);
  EXPECT_EQ(target.GetFlags(), CTrigger::kAction_Notify | CTrigger::kFired_Filter);
  EXPECT_EQ(target.GetSeverity(), 3);
  EXPECT_TRUE(target.IsTimeTrigger());
  EXPECT_TRUE(target.GetUseDate());
  EXPECT_TRUE(target.IsFilterTrigger());
  EXPECT_TRUE(target.IsTriggered());
  EXPECT_EQ(target.GetTime(), kDay0 + kHour);
  EXPECT_TRUE(target.GetFilterPack().Contains(event.GetFilterPack().GetFilterList()[0]));
}

TEST_F(TriggerTest, CopiesAreCompleteAndIndependent) {
  // The original lives on the heap so that it can be destroyed while its copies are still in use.
  auto original = std::make_unique<CTrigger>(FilterTrigger(0x02));
  original->SetTimeTrigger(true);
  original->SetTime(kDay0 + kHour);
  original->SetSeverity(2);
  original->SetActionFlagSet(CTrigger::kAction_Notify);
  CPacket match = MakePacket(0, 0x02);
  ASSERT_TRUE(original->CheckTrigger(match, nullptr));

  CTrigger copy(*original);
  CTrigger assigned;
  assigned = *original;
  // Assigning through a reference to itself checks that self-assignment keeps the state intact.
  CTrigger& self = assigned;
  assigned = self;
  for (CTrigger* t : {&copy, &assigned}) {
    EXPECT_TRUE(t->IsTriggered());
    EXPECT_EQ(t->GetFlags(), CTrigger::kAction_Notify | CTrigger::kFired_Filter);
    EXPECT_EQ(t->GetSeverity(), 2);
    EXPECT_EQ(t->GetTime(), kDay0 + kHour);
    EXPECT_TRUE(t->IsTimeTrigger());
    // SetUseDate was never called on the original, so the copies must report false as well.
    EXPECT_FALSE(t->GetUseDate());
  }
  // The copy keeps working once the original is gone, and resetting it leaves no trace
  // on other copies.
  original.reset();
  // Resetting one copy clears only its own triggered state; the assigned copy still reports fired,
  // so the two share no state.
  copy.ResetAt(0);
  EXPECT_FALSE(copy.IsTriggered());
  EXPECT_TRUE(assigned.IsTriggered());
  // The copied filter pack still matches after the original is destroyed.
  CPacket early = MakePacket(0, 0x02);
  EXPECT_TRUE(copy.CheckTrigger(early, nullptr));
  EXPECT_TRUE(copy.TestFlag(CTrigger::kFired_Filter));
}
