// The trigger event dialog through its modal loop: what it accepts, what it refuses, and
// triggers set with it starting and stopping a capture.
#include "notify/ui/CTriggerEventDialog.h"

#include <memory>
#include <vector>

#include "filters/CFilter.h"
#include "filters/CFilterManager.h"
#include "notify/CTrigger.h"
#include "packets/CHandlePacketBuffer.h"
#include "packets/CPacket.h"
#include "packets/handlers/CCapturePacketHandler.h"
#include "platform/ppgui/LClock.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "tests/notify_ui/SettingsDialogsTestSupport.h"
#include "ui/CheckboxListView.h"
#include "ui/UAlertUtilsTesting.h"

namespace settingstest {
namespace {

// Trigger and packet times count millionths of a second on the same scale as GetDateTime's
// seconds, so a moment N seconds on is N * kSecond: 600 seconds is 600'000'000.
constexpr UInt64 kSecond = 1'000'000;

// Widens the toolbox clock's unsigned seconds to a signed 64-bit value, so an offset such as -60
// can be added without wrapping.
SInt64 NowSeconds() {
  UInt32 now = 0;
  GetDateTime(&now);
  return SInt64(now);
}

// Splits a seconds count into the calendar record that the clocks show and that SameDay compares.
LongDateRec DateOf(SInt64 inSeconds) {
  LongDateTime seconds = inSeconds;
  LongDateRec date{};
  LongSecondsToDate(&seconds, &date);
  return date;
}

// Both clocks show the moment.
void SetClocks(LWindow& ioWindow, SInt64 inSeconds) {
  // The clock is converted once and both panes get the same record, so the time clock and the date
  // clock cannot fall on two sides of a second or of midnight.
  const LongDateRec date = DateOf(inSeconds);
  // The reference dynamic_cast throws std::bad_cast if the pane with this ID is not an LClock,
  // which fails the test instead of setting some other pane.
  dynamic_cast<LClock&>(*ioWindow.FindPaneByID(CTriggerEventDialog::kTimeClock)).SetLongDate(date);
  dynamic_cast<LClock&>(*ioWindow.FindPaneByID(CTriggerEventDialog::kDateClock)).SetLongDate(date);
}

// block is declared before packet, so it is built first and already holds its bytes when the
// constructor points packet at them.
struct OwnPacket {
  std::vector<UInt8> block;
  CPacket packet;
  // The vector zero-fills all 76 bytes; only the record's length and time stamp are set, and the
  // rest stays zero.
  explicit OwnPacket(UInt64 inTime) : block(16 + 60) {
    auto* record = reinterpret_cast<QuibPacket7*>(block.data());
    record->fPacketLength = 60;
    record->fTimeStamp = inTime;
    packet.SetPacket(0, 0, record, nullptr, false, 0, nullptr);
  }
};

using TriggerDialogsTest = SettingsWindowsTest;

// Whether a moment offset seconds from now falls on today's date (a daily time of day
// is today's, so near midnight an offset would land on the wrong side of it).
bool SameDay(SInt64 inOffset) {
  // The clock is read once, so today and then are both taken from the same now. At 23:59:30 an
  // offset of 120 lands on tomorrow, SameDay returns false, and that case is skipped.
  const SInt64 now = NowSeconds();
  const LongDateRec today = DateOf(now), then = DateOf(now + inOffset);
  return today.ld.day == then.ld.day && today.ld.month == then.ld.month && today.ld.year == then.ld.year;
}

TEST_F(TriggerDialogsTest, OKIsRefusedForAPassedTimeOrAFilterBoxWithoutFilter) {
  struct Case {
    const char* what;
    bool time, date, filter;
    SInt64 offset;  // seconds from now
    SInt16 refusal;  // STR# 2000 item, 0: accepted
  };
  // The "no event at all" case keeps a passed moment on the clocks. Because it is accepted, an
  // unchecked time box is shown not to be checked against the clock.
  const Case cases[] = {
      {"a dated moment that has passed", true, true, false, -60, 35},
      {"a dated moment ahead", true, true, false, 600, 0},
      {"a daily time passed today", true, false, false, -2, 35},
      {"a daily time ahead today", true, false, false, 120, 0},
      {"no event at all", false, false, false, -60, 0},
      {"the filter box without a checked filter", false, false, true, 0, 36},
  };
  for (const Case& c : cases) {
    // Only daily times depend on today's date. A dated moment carries its own day on the date
    // clock, so it needs no skip.
    if (c.time && !c.date && !SameDay(c.offset)) continue;
    // A new dialog for each case, so that boxes set by one case do not carry over into the next.
    CTriggerEventDialog dialog(CTrigger(), CTrigger::kStartTrigger, nullptr);
    LWindow& window = *dialog.GetWindow();
    // The boxes and clocks are set directly on the panes, as a user's clicks would leave them.
    // Validate then reads them with no modal loop running.
    window.SetValueForPaneID(CTriggerEventDialog::kTimeBox, c.time);
    window.SetValueForPaneID(CTriggerEventDialog::kDateBox, c.date);
    window.SetValueForPaneID(CTriggerEventDialog::kFilterBox, c.filter);
    SetClocks(window, NowSeconds() + c.offset);
    std::string text;
    // Both the result and the text are checked, so an accepted case must also leave the refusal
    // text empty.
    EXPECT_EQ(dialog.Validate(text), c.refusal == 0) << c.what;
    // The expected refusal is item c.refusal of string list 2000 from the test's resource file,
    // not literal text.
    EXPECT_EQ(text, c.refusal == 0 ? "" : ListText(2000, c.refusal)) << c.what;
  }
}

// OK on a daily time already past today shows the refusal and keeps the dialog open;
// a time still ahead today is then taken as it stands.
TEST_F(TriggerDialogsTest, ADailyTimePassedTodayIsRefusedAndOneAheadIsTaken) {
  // Both the -60 and the 600 second moments must fall today, or the refused and accepted times
  // would not be the ones this test means.
  if (!SameDay(-60) || !SameDay(600)) GTEST_SKIP() << "too close to midnight";
  // Records each alert the dialog shows, for Shown() to list once the dialog has ended.
  StAlertScript alerts;
  CTrigger trigger;
  // The action flags and severity are set before editing and checked afterwards, to show that the
  // event dialog leaves them as they were.
  trigger.SetActionFlagSet(CTrigger::kAction_StartStop | CTrigger::kAction_Notify);
  trigger.SetSeverity(2);
  // Computed once, so the time set on the clocks and the time expected afterwards are the same
  // number.
  const SInt64 ahead = NowSeconds() + 600;
  // Cancel ends the dialog should OK be refused twice.
  Stepper user({{5021, [&](LWindow& w) { SetClocks(w, NowSeconds() - 60); }, CTriggerEventDialog::kTimeBox},
                {5021, {}, 1},
                {5021, [&](LWindow& w) { SetClocks(w, ahead); }, 1},
                {5021, {}, 2}});
  // The modal loop plays the steps in turn: a passed time with the time box checked, then pane 1,
  // which is refused with an alert and keeps the dialog open. Next the time ahead, and pane 1
  // again, which is accepted and ends the loop, so the last step is never played.
  ASSERT_TRUE(CTriggerEventDialog::EditTrigger(trigger, CTrigger::kStartTrigger, nullptr));
  // Exactly one alert: a second one would mean the time ahead was refused as well.
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].message, ListText(2000, 35));

  EXPECT_TRUE(trigger.IsTimeTrigger());
  // The date box was never checked, so the time is taken as a daily one, set to today at the
  // chosen moment.
  EXPECT_FALSE(trigger.GetUseDate());
  EXPECT_EQ(trigger.GetTime(), UInt64(ahead) * kSecond) << "today at the chosen time";
  // The action part is the capture window's and stays.
  EXPECT_EQ(trigger.GetActionFlagSet(), CTrigger::kAction_StartStop | CTrigger::kAction_Notify);
  EXPECT_EQ(trigger.GetSeverity(), 2);
}

TEST_F(TriggerDialogsTest, CancelLeavesTheTriggerAsItWas) {
  CTrigger trigger;
  trigger.SetTime(12345 * kSecond);
  // The steps check the time box and then click pane 2. EditTrigger returns false, and the trigger
  // keeps its own unchecked box and its earlier time.
  Stepper user({{5021, {}, CTriggerEventDialog::kTimeBox}, {5021, {}, 2}});
  EXPECT_FALSE(CTriggerEventDialog::EditTrigger(trigger, CTrigger::kStopTrigger, nullptr));
  EXPECT_FALSE(trigger.IsTimeTrigger());
  EXPECT_EQ(trigger.GetTime(), 12345 * kSecond);
}

// NewFilter's IDs are kept in creation order: ids[0] is "CRC errors", ids[1] "runts" and ids[2]
// "Broadcasts".
TEST_F(TriggerDialogsTest, TheFilterListShowsEveryFilterAndGivesBackTheCheckedOnes) {
  CFilterManager manager(nullptr);
  std::vector<FILTER_ID> ids;
  const std::pair<const char*, UInt32> filters[] = {{"CRC errors", 0x0000FF}, {"runts", 0x00FF00}, {"Broadcasts", 0}};
  for (const auto& [name, colour] : filters) {
    ids.push_back(manager.NewFilter());
    CFilter* filter = nullptr;
    ASSERT_TRUE(manager.FilterIDToFilter(ids.back(), filter));
    filter->SetName(name);
    filter->SetColor(colour);
  }
  CTrigger trigger;
  trigger.SetFilterTrigger(true);
  // The trigger starts with only "runts" (ids[1]) in its filter pack.
  trigger.GetFilterPack().AddFilter(ids[1], true);
  CTriggerEventDialog dialog(trigger, CTrigger::kStopTrigger, nullptr);
  auto& list = dynamic_cast<CCheckboxListView&>(*dialog.GetWindow()->FindPaneByID(CTriggerEventDialog::kFilterList));
  // One row for each filter of the manager, whether or not the trigger uses it.
  ASSERT_EQ(list.GetCount(), 3);
  // Sorted and coloured as the filter window shows them (colours are 0x00BBGGRR).
  const struct {
    const char* name;
    UInt16 red, green;
  } rows[] = {{"Broadcasts", 0, 0}, {"CRC errors", 0xFFFF, 0}, {"runts", 0, 0xFFFF}};
  // Rows are 1-based. B, C and r come in this order whether or not case is ignored.
  for (long row = 1; row <= 3; ++row) {
    EXPECT_EQ(list.GetTableCellString(row, 0), rows[row - 1].name);
    // Each byte of the 0x00BBGGRR colour becomes a 16-bit component, 0xFF becoming 0xFFFF:
    // 0x0000FF shows as red 0xFFFF, and 0x00FF00 as green 0xFFFF.
    const RGBColor colour = list.GetTableCellColor(row, 0);
    EXPECT_EQ(colour.red, rows[row - 1].red) << rows[row - 1].name;
    EXPECT_EQ(colour.green, rows[row - 1].green) << rows[row - 1].name;
    EXPECT_EQ(colour.blue, 0) << rows[row - 1].name;
  }
  // Row 1 is "Broadcasts", which is unchecked. Row 3 is "runts", which is checked.
  EXPECT_FALSE(list.IsCheckboxChecked(1, 0));
  EXPECT_TRUE(list.IsCheckboxChecked(3, 0)) << "the trigger's filter";
  EXPECT_TRUE(list.IsEnabled());

  // Also checks "Broadcasts" (ids[2]). The result should then hold ids[1] and ids[2], and not "CRC
  // errors" (ids[0]), whose row 2 stays unchecked.
  list.SetCheckboxChecked(true, 1, 0);
  std::string refusal;
  EXPECT_TRUE(dialog.Validate(refusal));
  // GetTrigger builds a new trigger from the dialog's panes and hands ownership to the caller.
  std::unique_ptr<CTrigger> result = dialog.GetTrigger();
  EXPECT_TRUE(result->IsFilterTrigger());
  EXPECT_TRUE(result->GetFilterPack().Contains(ids[1]));
  EXPECT_TRUE(result->GetFilterPack().Contains(ids[2]));
  EXPECT_FALSE(result->GetFilterPack().Contains(ids[0]));
}

TEST_F(TriggerDialogsTest, TriggersSetByTheirDialogsStartAndStopACapture) {
  // Two hours ahead, so a dated moment is still in the future when OK is pressed, even on a slow
  // run. The stop comes ten minutes after the start.
  const SInt64 start = NowSeconds() + 7200;
  const SInt64 stop = start + 600;
  CTrigger startTrigger;
  startTrigger.SetActionFlagSet(CTrigger::kAction_StartStop);
  CTrigger stopTrigger;
  stopTrigger.SetActionFlagSet(CTrigger::kAction_StartStop);
  // The steps set both clocks, check the time box and the date box, and click pane 1. Pane 2 is
  // reached only if OK was refused, and then EditTrigger returns false and the ASSERT stops the
  // test.
  auto dated = [](SInt64 inMoment) {
    return std::vector<Step>{
        {5021, [=](LWindow& w) { SetClocks(w, inMoment); }, CTriggerEventDialog::kTimeBox},
        {5021, {}, CTriggerEventDialog::kDateBox},
        {5021, {}, 1},
        {5021, {}, 2}};  // ends the dialog should OK be refused
  };
  {
    // Each Stepper lives in its own block and stops idling when it is destroyed, so the second
    // dialog's steps are never played by the first Stepper.
    Stepper user(dated(start));
    ASSERT_TRUE(CTriggerEventDialog::EditTrigger(startTrigger, CTrigger::kStartTrigger, nullptr));
  }
  {
    Stepper user(dated(stop));
    ASSERT_TRUE(CTriggerEventDialog::EditTrigger(stopTrigger, CTrigger::kStopTrigger, nullptr));
  }
  ASSERT_EQ(startTrigger.GetTime(), UInt64(start) * kSecond);
  ASSERT_EQ(stopTrigger.GetTime(), UInt64(stop) * kSecond);

  CHandlePacketBuffer buffer(0, 1 << 16);
  CCapturePacketHandler handler(&buffer);
  handler.SetStartTrigger(&startTrigger);
  handler.SetStopTrigger(&stopTrigger);
  // With a start trigger set, StartCapture does not receive yet: the check after the first packet
  // shows nothing taken until the start time.
  handler.StartCapture();
  auto deliver = [&](SInt64 inSeconds) {
    OwnPacket p(UInt64(inSeconds) * kSecond);
    handler.ReceivePacket(&p.packet);
  };
  // Traced: start-1 is refused, start and start+10 are stored (2), stop ends receiving, and
  // neither the stop packet nor stop+1 is stored, so the count stays 2.
  deliver(start - 1);
  EXPECT_FALSE(handler.IsReceiving());
  EXPECT_EQ(buffer.GetPacketCount(), 0);
  deliver(start);
  deliver(start + 10);
  EXPECT_TRUE(handler.IsReceiving());
  EXPECT_EQ(buffer.GetPacketCount(), 2);
  deliver(stop);
  EXPECT_FALSE(handler.IsReceiving());
  deliver(stop + 1);
  EXPECT_EQ(buffer.GetPacketCount(), 2);
}

}  // namespace
}  // namespace settingstest
