/*
 * Checks the trigger event dialog against two triggers: a fixed one set for a time on 4 August
 * 1990 at 15:00:00 with no filter, and a default one. Each case builds the dialog for the start
 * slot and then reads one of two things. It reads either the window (the title, three check boxes
 * and the time and date clocks) or the trigger that GetTrigger gives back. setUp registers classes
 * before each case and tearDown unregisters them all, so every case starts from the same registry.
 */
#include "selftest/CTriggerEventDialogTest.h"

#include <memory>
#include <sstream>
#include <string>

#include <cppunit/TestSuite.h>

#include "app/RegisterClasses.h"
#include "foundation/ULog4Cpp.h"
#include "notify/CTrigger.h"
#include "notify/ui/CTriggerEventDialog.h"
#include "platform/ppgui/LClock.h"
#include "platform/ppgui/LWindow.h"
#include "platform/toolbox/DateTimeUtils.h"
#include "platform/toolbox/TextUtils.h"
#include "selftest/SelfTestAssert.h"
#include "selftest/UTestRegistrar.h"

namespace {

// The date shared by the trigger and the clock checks. testConstructor compares its hour, minute
// and second with the time clock, and its era, year, month and day with the date clock.
LongDateRec TestDate() {
  LongDateRec date{};
  date.ld.era = 0;
  date.ld.year = 1990;
  date.ld.month = 8;
  date.ld.day = 4;
  date.ld.hour = 15;
  date.ld.minute = 0;
  date.ld.second = 0;
  return date;
}

// Set for a time on a date (4 August 1990, 15:00:00), no filter.
CTrigger TestTrigger() {
  CTrigger trigger;
  trigger.SetTimeTrigger(true);
  trigger.SetUseDate(true);
  trigger.SetFilterTrigger(false);
  LongDateRec date = TestDate();
  LongDateTime seconds = 0;
  LongDateToSeconds(&date, &seconds);
  // LongDateToSeconds counts seconds from the start of 1904, and the trigger holds microseconds.
  // For 1990 the product is about 2.7e15, which needs the 64-bit cast because it is far beyond 32
  // bits.
  trigger.SetTime(UInt64(seconds) * 1'000'000u);
  return trigger;
}

LClock& ClockAt(LWindow& inWindow, PaneIDT inID) {
  // dynamic_cast yields null both when no pane has the ID and when the pane is not a clock.
  // ThrowIfNull_ turns either case into an exception instead of a null dereference.
  auto* clock = dynamic_cast<LClock*>(inWindow.FindPaneByID(inID));
  ThrowIfNull_(clock);
  return *clock;
}

std::string Fields(const LongDateRec& inDate) {
  std::ostringstream text;
  // Prints seven fields separated by spaces, in the order era year month day hour minute second.
  // For TestDate this gives "0 1990 8 4 15 0 0".
  text << inDate.ld.era << ' ' << inDate.ld.year << ' ' << inDate.ld.month << ' ' << inDate.ld.day << ' '
       << inDate.ld.hour << ' ' << inDate.ld.minute << ' ' << inDate.ld.second;
  return text.str();
}

}  // namespace

CppUnit::Test* CTriggerEventDialogTest::suite() {
  auto suite = std::make_unique<CppUnit::TestSuite>("CTriggerEventDialogTest");
  suite->addTest(SELFTEST_CASE(CTriggerEventDialogTest, testConstructor));
  suite->addTest(SELFTEST_CASE(CTriggerEventDialogTest, testGetTrigger));
  suite->addTest(SELFTEST_CASE(CTriggerEventDialogTest, testDefaultTime));
  // release hands ownership of the suite and its three cases to the caller.
  return suite.release();
}

void CTriggerEventDialogTest::setUp() { RegisterClasses(); }

void CTriggerEventDialogTest::tearDown() { UTestRegistrar::UnregisterAll(); }

void CTriggerEventDialogTest::testConstructor() {
  const CTrigger trigger = TestTrigger();
  CTriggerEventDialog dialog(trigger, CTrigger::kStartTrigger, nullptr);
  LWindow& window = *dialog.GetWindow();

  Str255 title;
  // GetDescriptor fills the Pascal string title and returns it, and it is converted for the
  // comparison.
  const std::string got = PascalToStdString(window.GetDescriptor(title));
  const std::string expected = "Start Trigger Event";
  SELFTEST_ASSERT_MESSAGE("window title mismatch, expected=\"" + expected + "\", got=\"" + got + "\"",
                          got == expected);

  SELFTEST_ASSERT_MESSAGE("must set time checkbox", window.GetValueForPaneID(CTriggerEventDialog::kTimeBox) == 1);
  SELFTEST_ASSERT_MESSAGE("must set date checkbox", window.GetValueForPaneID(CTriggerEventDialog::kDateBox) == 1);
  SELFTEST_ASSERT_MESSAGE("must clear filter checkbox",
                          window.GetValueForPaneID(CTriggerEventDialog::kFilterBox) == 0);

  const LongDateRec want = TestDate();
  LongDateRec time{};
  ClockAt(window, CTriggerEventDialog::kTimeClock).GetLongDate(time);
  std::ostringstream timeMessage;
  // The time clock is compared on hour, minute and second only, so the expected text shows zeros
  // for the date fields it ignores.
  timeMessage << "displaying wrong time { era year month day hour min sec }: expect={ 0 0 0 0 " << want.ld.hour
              << ' ' << want.ld.minute << ' ' << want.ld.second << " } got={ " << Fields(time) << " }";
  SELFTEST_ASSERT_MESSAGE(timeMessage.str(), time.ld.hour == want.ld.hour && time.ld.minute == want.ld.minute &&
                                                 time.ld.second == want.ld.second);

  LongDateRec date{};
  ClockAt(window, CTriggerEventDialog::kDateClock).GetLongDate(date);
  // The date clock is compared on era, year, month and day only, so its time fields appear as
  // zeros in the expected text.
  std::ostringstream dateMessage;
  dateMessage << "displaying wrong date { era year month day hour min sec }: expect={ " << want.ld.era << ' '
              << want.ld.year << ' ' << want.ld.month << ' ' << want.ld.day << " 0 0 0 } got={ " << Fields(date)
              << " }";
  SELFTEST_ASSERT_MESSAGE(dateMessage.str(), date.ld.era == want.ld.era && date.ld.year == want.ld.year &&
                                                 date.ld.month == want.ld.month && date.ld.day == want.ld.day);
}

void CTriggerEventDialogTest::testGetTrigger() {
  const CTrigger trigger = TestTrigger();
  CTriggerEventDialog dialog(trigger, CTrigger::kStartTrigger, nullptr);
  // GetTrigger gives back a trigger built from the dialog's controls. Each field must equal the
  // one the dialog was seeded with.
  std::unique_ptr<CTrigger> result = dialog.GetTrigger();
  ThrowIfNull_(result.get());
  SELFTEST_ASSERT_MESSAGE("m_bTimeTrigger mismatch", result->IsTimeTrigger() == trigger.IsTimeTrigger());
  SELFTEST_ASSERT_MESSAGE("m_bUseDate mismatch", result->GetUseDate() == trigger.GetUseDate());
  SELFTEST_ASSERT_MESSAGE("m_bFilterTrigger mismatch", result->IsFilterTrigger() == trigger.IsFilterTrigger());
  SELFTEST_ASSERT_MESSAGE("m_nTime mismatch", result->GetTime() == trigger.GetTime());
}

void CTriggerEventDialogTest::testDefaultTime() {
  // A default trigger. The dialog must give it a time, because a zero time stands for the 1
  // January 1904 start of the seconds count, as the failure text says.
  const CTrigger trigger;
  CTriggerEventDialog dialog(trigger, CTrigger::kStartTrigger, nullptr);
  std::unique_ptr<CTrigger> result = dialog.GetTrigger();
  ThrowIfNull_(result.get());
  SELFTEST_ASSERT_MESSAGE("dialog failed to seed the time with something other than 1/1/1904",
                          result->GetTime() != 0);
}
